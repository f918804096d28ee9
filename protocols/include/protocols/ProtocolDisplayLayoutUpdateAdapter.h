#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>

namespace protocols {

// Display layout requests and the limits of the remote display.
class ProtocolDisplayLayoutUpdateAdapter {
public:
    virtual ~ProtocolDisplayLayoutUpdateAdapter() = default;

    // Asks the remote side for the layout the display-layout delegate supplies; throws ProtocolAdapterError when
    // the delegate supplies none or one without heads.
    virtual void requestNewLayout(bool multiScreens) = 0;
    // Whether the session runs with image scaling on, which the viewer calls high-DPI mode.
    [[nodiscard]] virtual bool isInHighDpiMode() = 0;
    // The largest head size in pixels; none when there is no limit.
    [[nodiscard]] virtual std::optional<platform::ui::Size> getMaxDisplayResolution() = 0;
    [[nodiscard]] virtual std::optional<std::uint32_t> getMaxHeads() = 0;
    [[nodiscard]] virtual bool isHighDpiModeSupported() const = 0;
};

} // namespace protocols
