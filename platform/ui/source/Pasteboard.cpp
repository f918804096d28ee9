/*
 * Keeps one text for the whole process and counts each write or clearing, even when the text stays
 * the same.
 */
#include "platform/ui/Pasteboard.h"

namespace platform::ui {

Pasteboard &Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::setString(std::string text) {
    text_ = std::move(text);
    ++changeCount_;
}

void Pasteboard::clearContents() {
    text_.reset();
    ++changeCount_;
}

} // namespace platform::ui
