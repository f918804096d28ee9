#pragma once

#include <tazu/common/byte_buf.h>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct tazu_array_list;
struct tazu_string;

namespace runtimekit {

// Values crossing between the facade and C. What goes into C is valid for the one call that receives it; what
// comes back from C is copied.

// A byte range over a text's or a byte array's own storage.
[[nodiscard]] inline tazu_byte_cursor cursorOver(std::string_view text) {
    return tazu_byte_cursor_from_array(text.data(), text.size());
}
[[nodiscard]] inline tazu_byte_cursor cursorOver(std::span<const std::uint8_t> bytes) {
    return tazu_byte_cursor_from_array(bytes.data(), bytes.size());
}

// A text that C keeps as a C string (credentials, the options of credentials providers): one holding a NUL byte
// would become a shorter text there, a secret or a role name silently changed, so it throws
// TAZU_ERROR_INVALID_ARGUMENT instead. An absent text is the empty range.
[[nodiscard]] tazu_byte_cursor cursorOverCText(std::string_view text);
[[nodiscard]] inline tazu_byte_cursor cursorOverCText(const std::string &text) {
    return cursorOverCText(std::string_view(text));
}
[[nodiscard]] tazu_byte_cursor cursorOverCText(const std::optional<std::string> &text);

// |value| rounded to the nearest whole number, halves away from zero, or truncated toward zero, when the result is
// finite and |T| holds it; otherwise none.
namespace detail {
template <std::integral T> [[nodiscard]] std::optional<T> wholeNumberIn(double whole) {
    // 2^digits is the first value past T's range; every double below it converts exactly.
    constexpr double kEnd = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    constexpr double kStart = std::numeric_limits<T>::is_signed ? -kEnd : 0.0;
    if (!std::isfinite(whole) || whole < kStart || whole >= kEnd) {
        return std::nullopt;
    }
    return static_cast<T>(whole);
}
} // namespace detail
template <std::integral T> [[nodiscard]] std::optional<T> roundedWholeNumber(double value) {
    return detail::wholeNumberIn<T>(std::round(value));
}
template <std::integral T> [[nodiscard]] std::optional<T> truncatedWholeNumber(double value) {
    return detail::wholeNumberIn<T>(std::trunc(value));
}

// |bytes| as UTF-8 with every invalid sequence replaced by U+FFFD (each maximal invalid subpart once).
[[nodiscard]] std::string decodeUtf8Lossily(std::string_view bytes);

// A byte range from C as text, decoded as above; a range of length 0 is "" whatever its pointer.
[[nodiscard]] std::string stringFromCursor(tazu_byte_cursor cursor);

// A C string object's bytes as text, decoded as above; null is "".
[[nodiscard]] std::string stringFromTazuString(const tazu_string *string);

// A C list of byte ranges, and a C list of C string objects, as texts in list order. A list of non-zero length
// without storage breaks the list's invariant and stops the process.
[[nodiscard]] std::vector<std::string> stringsFromCursorList(const tazu_array_list &list);
[[nodiscard]] std::vector<std::string> stringsFromStringList(const tazu_array_list &list);

// A list of texts as an array of byte ranges over zero-terminated copies, for one C call.
class CursorArray {
public:
    explicit CursorArray(const std::vector<std::string> &texts);
    CursorArray(const CursorArray &) = delete;
    CursorArray &operator=(const CursorArray &) = delete;

    [[nodiscard]] const tazu_byte_cursor *data() const { return cursors_.data(); }
    [[nodiscard]] std::size_t size() const { return cursors_.size(); }

private:
    std::vector<std::string> copies_;
    std::vector<tazu_byte_cursor> cursors_;
};

} // namespace runtimekit
