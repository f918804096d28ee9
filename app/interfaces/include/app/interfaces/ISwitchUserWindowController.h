#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Window;
}

namespace app {

class IQuorvelClientManager;

// The switch-user window of builder sessions. Main thread only.
class ISwitchUserWindowController {
public:
    virtual ~ISwitchUserWindowController() = default;
    // Brings the window to the front as key window, when it exists.
    virtual void show() = 0;
    // Keeps the client manager and the account names present on the instance (nothing is redrawn).
    virtual void
    configure(std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> instanceUsers) = 0;
    // Closes the window and returns it to its first tab.
    virtual void closeWindow() = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> window() = 0;
};

} // namespace app
