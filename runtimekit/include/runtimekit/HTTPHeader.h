#pragma once

#include <tazu/http/request_response.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtimekit {

// One header, stored as given (no check, no change of case). A value: nothing shares or changes it once made.
struct HTTPHeader {
    using RawType = tazu_http_header;

    std::string name;
    std::string value;

    // Byte ranges over the two texts, with the compression that lets an HTTP/2 header table cache the header.
    template <typename Body> auto withCStruct(Body &&body) const {
        const tazu_http_header raw = cValue();
        return body(raw);
    }
    [[nodiscard]] tazu_http_header cValue() const;

    // A C header's texts, copied and decoded as UTF-8 with every invalid sequence replaced by U+FFFD.
    [[nodiscard]] static HTTPHeader fromC(const tazu_http_header &raw);

    friend bool operator==(const HTTPHeader &, const HTTPHeader &) = default;
};

// |value| without the spaces and tabs around it: what a C message stores of a header's value.
[[nodiscard]] std::string_view trimmedHeaderValue(std::string_view value);

// The kind of a received header block, with the C value as its raw value.
enum class HTTPHeaderBlock : std::uint32_t { main = 0, informational = 1, trailing = 2 };

// A C block kind; any other value breaks the C runtime's contract and stops the program.
[[nodiscard]] HTTPHeaderBlock httpHeaderBlockFromC(int raw);

} // namespace runtimekit
