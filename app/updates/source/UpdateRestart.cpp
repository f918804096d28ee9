/*
 * Asks in a modal alert whether to restart into an installed update. On a yes, the caller hands
 * over the program's path, which is kept in one slot of this file until it is taken.
 */
#include "app/updates/UpdateRestart.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

#include <utility>

namespace app {

namespace {

// Main thread only, as the request and its taking are.
std::optional<std::filesystem::path> requestedProgram;

} // namespace

bool UpdateRestart::shouldRestart(const std::string &version) {
    platform::ui::Alert alert;
    alert.alertStyle = platform::ui::Alert::Style::informational;
    alert.messageText = "Quorvel " + version + " is installed";
    alert.informativeText = "Restart Quorvel now to use it? Later keeps this version running until the next start.";
    alert.addButton("Restart");
    alert.addButton("Later");
    return alert.runModal() == platform::ui::Alert::firstButtonReturn;
}

void UpdateRestart::restart(const std::filesystem::path &program) {
    // Stored before terminate(), so that the path is there for whatever runs while the application
    // ends.
    requestedProgram = program;
    platform::ui::Application::shared().terminate();
}

std::optional<std::filesystem::path> UpdateRestart::takeRequestedProgram() {
    return std::exchange(requestedProgram, std::nullopt);
}

} // namespace app
