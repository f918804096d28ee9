#pragma once

#include <memory>

namespace platform::ui {
class Window;
}

namespace app {

class IAboutAppWindowController {
public:
    virtual ~IAboutAppWindowController() = default;
    // The window, or null (logged at warning).
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> getWindow() = 0;
};

} // namespace app
