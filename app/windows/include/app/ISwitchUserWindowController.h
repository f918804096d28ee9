#pragma once

#include <memory>

namespace platform::ui {
class Window;
}

namespace app {

// The switch-user window of builder sessions.
class ISwitchUserWindowController {
public:
    virtual ~ISwitchUserWindowController() = default;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> window() = 0;
    virtual void close() = 0;
};

} // namespace app
