#pragma once

#include <string>
#include <vector>

namespace app {

// The program itself, which main() calls with its arguments (the program path first): the deployment's settings,
// the GTK back end with WebKitGTK and the remote-display transports, the application delegate (the whole
// start-up), launch finished and the launch URLs among the arguments, then the main loop until the application
// terminates. Returns the exit status; 1 when there is no display to show windows on. Main thread.
int runQuorvelClient(const std::vector<std::string> &arguments);

} // namespace app
