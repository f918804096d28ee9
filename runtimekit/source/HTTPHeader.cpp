/*
 * Converts headers and header block kinds between C and C++, and trims header values. Text going
 * to C is borrowed, while text coming from C is copied into strings.
 */
#include "runtimekit/HTTPHeader.h"

#include "runtimekit/CBridge.h"

#include <platform/logging/LoggingSystem.h>

namespace runtimekit {

// The cursors point into this header's own strings, so the result is valid only while the header
// lives and is not changed.
tazu_http_header HTTPHeader::cValue() const {
    return tazu_http_header{cursorOver(name), cursorOver(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE};
}

HTTPHeader HTTPHeader::fromC(const tazu_http_header &raw) {
    return HTTPHeader{stringFromCursor(raw.name), stringFromCursor(raw.value)};
}

HTTPHeaderBlock httpHeaderBlockFromC(int raw) {
    switch (raw) {
        case TAZU_HTTP_HEADER_BLOCK_MAIN:
            return HTTPHeaderBlock::main;
        case TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL:
            return HTTPHeaderBlock::informational;
        case TAZU_HTTP_HEADER_BLOCK_TRAILING:
            return HTTPHeaderBlock::trailing;
        default:
            platform::logging::fatalError("Unknown header block " + std::to_string(raw));
    }
}

// Strips spaces and tabs at both ends and leaves inner ones: a tab, "a b" and two spaces give "a
// b". A value of blanks alone ends up empty, which the checks before front and back allow for. The
// result is a view into the caller's text.
std::string_view trimmedHeaderValue(std::string_view value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && blank(value.back())) {
        value.remove_suffix(1);
    }
    return value;
}

} // namespace runtimekit
