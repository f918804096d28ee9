#pragma once

#include "platform/foundation/StringExtensions.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {
struct KeyEvent;
}

namespace viewer {

// Whitespace and newlines are Unicode's, as common's helpers, which these use, take them.

// True when |text| is absent, empty, or only whitespace and newlines.
[[nodiscard]] inline bool isNilOrBlank(const std::optional<std::string> &text) {
    return platform::foundation::isNullOrWhitespace(text);
}
// True when |text| is empty or only whitespace and newlines.
[[nodiscard]] inline bool isEmptyOrWhitespace(std::string_view text) {
    return platform::foundation::isEmptyOrWhitesapce(text);
}
[[nodiscard]] inline std::string trimmingWhitespace(std::string_view text) {
    return platform::foundation::trim(text);
}
[[nodiscard]] inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return platform::foundation::equalCaseInsensitive(a, b);
}

// |text| unchanged when it has at most |maxLength| characters (Unicode code points of its UTF-8), else its first n
// characters, "…" and its last n, n being maxLength / 2 - 1: at 20 a longer name shows as 9, "…", 9. A UTF-8
// sequence is never split. |maxLength| is at least 2.
[[nodiscard]] std::string truncatingMiddle(std::string_view text, std::size_t maxLength);

// The edit action a text field takes for a key-down with exactly Command ("cut:", "copy:", "paste:", "undo:",
// "selectAll:" for x, c, v, z, a in either case) or exactly Command and Shift ("redo:" for Z); none for any other
// event or modifier, Caps Lock included, which is left to the toolkit (GTK's Ctrl bindings stay as they are).
[[nodiscard]] std::optional<std::string> textFieldKeyEquivalentAction(const platform::ui::KeyEvent &event);

// Makes those the key equivalents of every text field of the process: a field offered a key-down for which
// textFieldKeyEquivalentAction decides an action sends it, with itself as sender, along the responder chain (to the
// field with the keyboard focus) and takes the key when a responder carried it out; otherwise the toolkit decides.
// Once at start-up, on the main thread.
void installTextFieldKeyEquivalents();

} // namespace viewer
