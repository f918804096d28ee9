#pragma once

#include <optional>
#include <string_view>

namespace protocols {

enum class ProtocolFileType { download, upload };

// "download", "upload".
[[nodiscard]] constexpr std::string_view rawValue(ProtocolFileType type) {
    return type == ProtocolFileType::download ? "download" : "upload";
}

// Exact and case-sensitive ("Download" gives nothing).
[[nodiscard]] constexpr std::optional<ProtocolFileType> protocolFileTypeFromRawValue(std::string_view raw) {
    if (raw == "download") {
        return ProtocolFileType::download;
    }
    if (raw == "upload") {
        return ProtocolFileType::upload;
    }
    return std::nullopt;
}

} // namespace protocols
