#pragma once

#include <tazu/http/connection.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace runtimekit {

// HTTP/2 settings to send; those absent are not sent, and the peer keeps its value for them.
struct HTTP2Settings {
    using RawType = std::vector<tazu_http2_setting>;

    std::optional<std::uint32_t> headerTableSize = std::nullopt;
    std::optional<bool> enablePush = std::nullopt;
    std::optional<std::uint32_t> maxConcurrentStreams = std::nullopt;
    std::optional<std::uint32_t> initialWindowSize = std::nullopt;
    std::optional<std::uint32_t> maxFrameSize = std::nullopt;
    std::optional<std::uint32_t> maxHeaderListSize = std::nullopt;

    // One C setting for each field present, in field order, with the identifiers 1 to 6 (push: 1 or 0).
    [[nodiscard]] std::vector<tazu_http2_setting> cSettings() const;

    template <typename Body> auto withCStruct(Body &&body) const {
        const std::vector<tazu_http2_setting> settings = cSettings();
        return body(settings);
    }
};

} // namespace runtimekit
