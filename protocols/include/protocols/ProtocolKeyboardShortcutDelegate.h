#pragma once

#include <string>

namespace protocols {

// Receives the keyboard shortcuts the library caught, on the library's thread, with the key's name.
class ProtocolKeyboardShortcutDelegate {
public:
    virtual ~ProtocolKeyboardShortcutDelegate() = default;

    // Whether a click with Control held acts as a right click.
    [[nodiscard]] virtual bool isControlClickAsRightClickEnabled() const = 0;
    virtual void onControlAltShiftAndKeyShortcut(const std::string &key) = 0;
    virtual void onControlAltAndKeyShortcut(const std::string &key) = 0;
    virtual void onControlShiftAndKeyShortcut(const std::string &key) = 0;
    virtual void onShiftAltAndKeyShortcut(const std::string &key) = 0;
};

} // namespace protocols
