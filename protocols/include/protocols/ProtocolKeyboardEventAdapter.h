#pragma once

#include <cstdint>
#include <string>

namespace protocols {

class ProtocolKeyboardEventAdapter {
public:
    virtual ~ProtocolKeyboardEventAdapter() = default;

    // A key press and release as a PC set-1 scan code, with the extended (E0) flag.
    virtual void scanCodeDown(std::uint32_t scanCode, bool extended) = 0;
    virtual void scanCodeUp(std::uint32_t scanCode, bool extended) = 0;
    // A Windows virtual-key code.
    virtual void virtualKeyCodeDown(std::uint32_t keycode) = 0;
    virtual void virtualKeyCodeUp(std::uint32_t keycode) = 0;
    // The first Unicode scalar of `text`.
    virtual void unicodeCharacterDown(const std::string &text) = 0;
    virtual void unicodeCharacterUp(const std::string &text) = 0;
    // Whether keys reach the session through these calls: true for PCoIP; false for Mivo, whose library takes the
    // keys of its surfaces itself (docs/keyboard.md).
    [[nodiscard]] virtual bool isKeyboardEventSupported() = 0;
};

} // namespace protocols
