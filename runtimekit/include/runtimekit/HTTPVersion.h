#pragma once

#include <cstdint>

namespace runtimekit {

// A connection's protocol, with the C value as its raw value.
enum class HTTPVersion : std::uint32_t { unknown = 0, version_1_1 = 2, version_2 = 3 };

// Any C value without a case (HTTP/1.0 among them) is unknown.
[[nodiscard]] constexpr HTTPVersion httpVersionFromC(int raw) {
    switch (raw) {
        case 2:
            return HTTPVersion::version_1_1;
        case 3:
            return HTTPVersion::version_2;
        default:
            return HTTPVersion::unknown;
    }
}

} // namespace runtimekit
