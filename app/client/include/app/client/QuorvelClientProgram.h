#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::di {
class Assembly;
}
namespace platform::remoting {
class WebSocketConnector;
}

namespace app {

// What a test running the program inside its own process adds to it.
struct QuorvelClientOptions {
    // Registered after the program's own assemblies, replacing what they register under the same type.
    std::vector<std::shared_ptr<platform::di::Assembly>> extraAssemblies;
    // Runs on the main thread once launching has finished, before the program's own URLs are opened.
    std::function<void()> launched;
};

struct DeploymentSettings;

// The connectors the remote-display libraries reach their servers with: WEBSOCKET and QUIC for the Mivo library's
// sessions and probes (the probes verifying servers against the deployment's CA file, as the sessions do), and the
// websocket connector, returned, for PCoIP's. Main thread, before any session.
std::shared_ptr<platform::remoting::WebSocketConnector>
registerRemoteDisplayTransports(const DeploymentSettings &deployment);

// Removes from the program's XDG cache |cacheFolder| the folders WebKit's sandbox left for web processes of
// programs no longer running (".flatpak/webkit-<pid>-<n>", which WebKit never removes); those of a running process
// stay. Any thread.
void removeLeftWebProcessFolders(const std::filesystem::path &cacheFolder);

// The program itself, which main() calls with its arguments (the program path first): the deployment's settings,
// the GTK back end as the application of the bundle's identifier, unique on the session bus, with WebKitGTK and
// the remote-display transports, the main menu, the application delegate (the whole start-up), then the
// application's run until it terminates: launch finished, the launch URLs among the arguments and those that
// later starts of the program hand over. A start while another process runs the client hands its launch URLs (or
// the start itself) over to that process and returns at once. Returns the exit status; 1 when there is no display
// to show windows on. Main thread.
int runQuorvelClient(const std::vector<std::string> &arguments, QuorvelClientOptions options = {});

} // namespace app
