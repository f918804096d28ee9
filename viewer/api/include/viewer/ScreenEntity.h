#pragma once

#include "protocols/ScreenRotation.h"

#include "platform/foundation/Coding.h"
#include "platform/ui/Geometry.h"

#include <string>

namespace viewer {

// One local screen as the layout code sees it: name, frame in global desktop points (y up, the primary screen's
// lower-left corner at the origin), primary flag, rotation and backing scale factor. A value: a copy is a clone.
struct ScreenEntity {
    std::string screenName;
    platform::ui::Rect screenFrame;
    bool screenIsPrimary = false;
    protocols::ScreenRotation screenRotation = protocols::ScreenRotation::Degree0;
    double screenScalingFactor = 1.0;

    [[nodiscard]] const std::string &name() const { return screenName; }
    [[nodiscard]] const std::string &getName() const { return screenName; }
    [[nodiscard]] const platform::ui::Rect &frame() const { return screenFrame; }
    [[nodiscard]] bool isPrimary() const { return screenIsPrimary; }
    [[nodiscard]] protocols::ScreenRotation rotation() const { return screenRotation; }
    [[nodiscard]] double scalingFactor() const { return screenScalingFactor; }

    void setOrigin(double x, double y) { screenFrame.origin = {x, y}; }
    // Exact comparison of the four values of the frames; names and the rest do not count.
    [[nodiscard]] bool hasSameFrame(const ScreenEntity &as) const { return screenFrame == as.screenFrame; }

    // The entity's JSON text, or "<description.failed!>".
    [[nodiscard]] std::string description() const;

    // "Empty": a zero frame, not primary, Degree0, scale 1.0; one object for the process, never changed. It stands
    // for the absence of a screen.
    [[nodiscard]] static const ScreenEntity &empty();
};

// True when the rectangle is taller than wide (a square is not portrait).
[[nodiscard]] inline bool isPortraitFrame(const platform::ui::Rect &frame) {
    return frame.size.height > frame.size.width;
}

} // namespace viewer

// {"screenName", "screenFrame": [[x, y], [width, height]], "screenIsPrimary", "screenRotation": 0 to 3,
// "screenScalingFactor"}; reading requires all five with their types and ignores other keys.
template <> struct platform::foundation::CodingTraits<viewer::ScreenEntity> {
    static Value encode(const viewer::ScreenEntity &v);
    static viewer::ScreenEntity decode(const Value &v, const DecodingContext &c);
};
