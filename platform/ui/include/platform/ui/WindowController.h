#pragma once

#include <memory>
#include <string>

namespace platform::ui {

class Window;

// Owns a window that it builds on first use from its layout. Main thread only.
class WindowController {
public:
    WindowController() = default;
    explicit WindowController(std::shared_ptr<Window> window) : window_(std::move(window)) {}
    virtual ~WindowController() = default;
    WindowController(const WindowController &) = delete;
    WindowController &operator=(const WindowController &) = delete;

    // The window: on first use windowWillLoad(), loadWindow(), windowDidLoad(). Null when the layout gives none.
    [[nodiscard]] std::shared_ptr<Window> window();
    [[nodiscard]] bool isWindowLoaded() const { return window_ != nullptr; }
    void setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }
    // Shows the window in front and makes it key.
    virtual void showWindow();
    // Closes the window when it is loaded.
    virtual void close();

protected:
    // Builds the window (the layout); none by default.
    virtual std::shared_ptr<Window> loadWindow() { return nullptr; }
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}

private:
    std::shared_ptr<Window> window_;
    bool loading_ = false;
};

} // namespace platform::ui
