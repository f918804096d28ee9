#pragma once

#include "protocols/FullScreenMode.h"

#include "platform/ui/Geometry.h"

#include <optional>

namespace protocols {

// What the viewer asks an adapter to arrange: a mode and, unless the resolution adapts, a resolution.
class DisplayLayoutRequest {
public:
    DisplayLayoutRequest(FullScreenMode fullscreenMode, std::optional<platform::ui::Size> requestedResolution)
        : fFullscreenMode(fullscreenMode), fRequestedResolution(requestedResolution) {}

    [[nodiscard]] FullScreenMode fullscreenMode() const { return fFullscreenMode; }
    [[nodiscard]] std::optional<platform::ui::Size> requestedResolution() const { return fRequestedResolution; }
    // True exactly when no resolution was requested.
    [[nodiscard]] bool isAdaptiveResolution() const { return !fRequestedResolution.has_value(); }

private:
    FullScreenMode fFullscreenMode;
    std::optional<platform::ui::Size> fRequestedResolution;
};

} // namespace protocols
