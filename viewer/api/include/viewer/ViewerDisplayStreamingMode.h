#pragma once

#include <optional>
#include <string_view>

namespace viewer {

// The two streaming modes whose raw texts the user settings hold.
enum class ViewerDisplayStreamingMode { BestQuality, BestResponsiveness };

[[nodiscard]] constexpr std::string_view rawValue(ViewerDisplayStreamingMode mode) {
    return mode == ViewerDisplayStreamingMode::BestQuality ? "BestQuality" : "BestResponsiveness";
}

// Exact, case-sensitive match; anything else gives nothing.
[[nodiscard]] constexpr std::optional<ViewerDisplayStreamingMode>
viewerDisplayStreamingModeFromRawValue(std::string_view raw) {
    if (raw == "BestQuality") {
        return ViewerDisplayStreamingMode::BestQuality;
    }
    if (raw == "BestResponsiveness") {
        return ViewerDisplayStreamingMode::BestResponsiveness;
    }
    return std::nullopt;
}

} // namespace viewer
