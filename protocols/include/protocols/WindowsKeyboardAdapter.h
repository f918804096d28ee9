#pragma once

#include "protocols/BaseKeyHandler.h"
#include "protocols/KeyHandler.h"

#include "platform/ui/KeyboardInputSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace protocols {

// Follows the selected keyboard input source and applies the layout fix that matches it (British or German) to the
// scan codes sent to a Windows session; with no match, or no input source at all, codes pass unchanged. The
// handler is chosen once at creation and again on every change notice of the source. Main thread only.
class WindowsKeyboardAdapter {
public:
    // On the X11 display's input source.
    WindowsKeyboardAdapter();
    explicit WindowsKeyboardAdapter(std::shared_ptr<platform::ui::KeyboardInputSource> inputSource);
    ~WindowsKeyboardAdapter();
    WindowsKeyboardAdapter(const WindowsKeyboardAdapter &) = delete;
    WindowsKeyboardAdapter &operator=(const WindowsKeyboardAdapter &) = delete;

    // The current handler's remap, or the code unchanged without one.
    [[nodiscard]] std::optional<std::uint32_t>
    remapWindowsLayoutKey(std::uint32_t windowsScanCode, std::uint64_t flagModifier) const;

    // Keeps the current handler when the source tells nothing; otherwise writes "Current keyboard input language: "
    // and the identifier to standard output and makes the first handler that supports it current (none when none
    // does).
    void updateCurrentKeyboardHandler();

    // Stops following the source; called on destruction.
    void deregisterObserveKeyboardSelectionDidChange();

    [[nodiscard]] const std::shared_ptr<KeyHandler> &currentKeyboardHandler() const { return currentKeyboardHandler_; }
    // Exactly one British and one German handler.
    [[nodiscard]] const std::vector<std::shared_ptr<BaseKeyHandler>> &keyHandlers() const { return keyHandlers_; }

private:
    std::vector<std::shared_ptr<BaseKeyHandler>> keyHandlers_;
    std::shared_ptr<platform::ui::KeyboardInputSource> inputSource_;
    std::optional<std::uint64_t> onKeyboardSelectionDidChangeObserver_;
    std::shared_ptr<KeyHandler> currentKeyboardHandler_;
};

} // namespace protocols
