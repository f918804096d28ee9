#include "viewer/ScreenList.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace viewer {

std::vector<ScreenEntity> getAllScreenEntities() {
    std::vector<ScreenEntity> entities;
    for (const auto &screen : platform::ui::Application::shared().screens()) {
        platform::ui::Rect r = screen->frame();
        // Normalised, as a rectangle with a negative extent reads through its minimum corner.
        platform::ui::Rect frame{
            {std::min(r.origin.x, r.origin.x + r.size.width), std::min(r.origin.y, r.origin.y + r.size.height)},
            {std::abs(r.size.width), std::abs(r.size.height)}};
        ScreenEntity entity;
        entity.screenName = screen->name();
        entity.screenFrame = frame;
        entity.screenIsPrimary = frame.origin.x == 0.0 && frame.origin.y == 0.0;
        entity.screenRotation =
            isPortraitFrame(frame) ? protocols::ScreenRotation::Degree90 : protocols::ScreenRotation::Degree0;
        entity.screenScalingFactor = screen->backingScaleFactor();
        entities.push_back(std::move(entity));
    }
    return entities;
}

std::size_t getScreenCount() {
    return platform::ui::Application::shared().screens().size();
}

} // namespace viewer
