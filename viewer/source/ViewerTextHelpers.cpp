/*
 * Shortens text for display and gives text fields the usual editing shortcuts. Truncation counts
 * UTF-8 characters, not bytes. For shortcuts, a pure function turns a key event into an action
 * name, and the installed handler sends that action to the application.
 */
#include "viewer/ViewerTextHelpers.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"

#include <vector>

namespace viewer {

namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::string truncatingMiddle(std::string_view text, std::size_t maxLength) {
    // Where each character starts; a stray continuation byte stays with the character before it.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 || !isContinuationByte(static_cast<unsigned char>(text[i]))) {
            starts.push_back(i);
        }
    }
    if (starts.size() <= maxLength) {
        return std::string(text);
    }
    // Each side keeps n characters, leaving room for the ellipsis: a limit of 20 gives 9 + 1 + 9 =
    // 19. Limits below 4 give n = 0, and only the ellipsis remains. The two sides cannot overlap,
    // because the text has more than maxLength characters here.
    std::size_t n = maxLength / 2 > 0 ? maxLength / 2 - 1 : 0;
    std::size_t headEnd = n > 0 ? starts[n] : 0;
    std::size_t tailBegin = n > 0 ? starts[starts.size() - n] : text.size();
    return std::string(text.substr(0, headEnd)) + "\u2026" + std::string(text.substr(tailBegin));
}

std::optional<std::string> textFieldKeyEquivalentAction(const platform::ui::KeyEvent &event) {
    if (event.type != platform::ui::KeyEvent::Type::keyDown) {
        return std::nullopt;
    }
    // Drops the low 16 bits, then compares exactly, so a further modifier in the high bits
    // prevents a match.
    const std::uint32_t modifiers = event.modifierFlags & ~std::uint32_t{0xFFFF};
    if (modifiers == platform::ui::modifierCommand) {
        if (event.characters.size() != 1) {
            return std::nullopt;
        }
        switch (event.characters[0]) {
            case 'x':
            case 'X':
                return "cut:";
            case 'c':
            case 'C':
                return "copy:";
            case 'v':
            case 'V':
                return "paste:";
            case 'z':
            case 'Z':
                return "undo:";
            case 'a':
            case 'A':
                return "selectAll:";
            default:
                return std::nullopt;
        }
    }
    if (modifiers == (platform::ui::modifierCommand | platform::ui::modifierShift)) {
        if (event.characters == "z" || event.characters == "Z") {
            return "redo:";
        }
    }
    return std::nullopt;
}

void installTextFieldKeyEquivalents() {
    platform::ui::TextField::setKeyEquivalentHandler(
        [](platform::ui::TextField &field, const platform::ui::KeyEvent &event) {
            // The key counts as handled only if it maps to an action and sendAction reports
            // success.
            const auto action = textFieldKeyEquivalentAction(event);
            return action && platform::ui::Application::shared().sendAction(*action, nullptr, &field);
        });
}

} // namespace viewer
