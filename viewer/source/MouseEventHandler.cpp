#include "viewer/MouseEventHandler.h"

#include "viewer/IViewerManager.h"

#include "protocols/ProtocolAdapter.h"

#include "platform/ui/Application.h"
#include "platform/ui/ModifierFlags.h"
#include "platform/ui/PointerEvent.h"
#include "platform/ui/ScrollEvent.h"

#include <climits>
#include <cmath>
#include <optional>

namespace viewer {

namespace {

struct IntPoint {
    int x;
    int y;
};

// The fraction dropped, or none when the value is not finite or leaves the adapter's integers.
std::optional<int> toInt(double value) {
    if (!std::isfinite(value) || value <= static_cast<double>(INT_MIN) - 1 ||
        value >= static_cast<double>(INT_MAX) + 1) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<IntPoint>
scaled(const platform::ui::Rect &agent, const platform::ui::Rect &local, platform::ui::Point p) {
    double x = p.x;
    double y = p.y;
    if (local.size.width != 0 && local.size.height != 0) {
        x = x * agent.size.width / local.size.width;
        y = y * agent.size.height / local.size.height;
    }
    auto ix = toInt(x);
    auto iy = toInt(y);
    if (!ix || !iy) {
        return std::nullopt;
    }
    return IntPoint{*ix, *iy};
}

protocols::MouseButtonPressedState stateOf(std::uint32_t mask) {
    protocols::MouseButtonPressedState state;
    state.leftPressed = (mask & 1u) != 0;
    state.middlePressed = (mask & 4u) != 0;
    state.rightPressed = (mask & 2u) != 0;
    return state;
}

// The event's button number, as the pressed-buttons mask counts buttons.
std::uint32_t buttonNumber(platform::ui::PointerEvent::Button button) {
    using Button = platform::ui::PointerEvent::Button;
    switch (button) {
        case Button::left:
            return 0;
        case Button::right:
            return 1;
        case Button::middle:
            return 2;
        case Button::back:
            return 3;
        case Button::forward:
            return 4;
    }
    return 31;
}

// The integer part of a scroll delta, when it and 40 times it are finite integers of 64 bits.
std::optional<std::int64_t> deltaOf(double value) {
    constexpr double limit = 9.2e18 / 40;
    if (!std::isfinite(value) || std::abs(value) >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

MouseEventHandler::MouseEventHandler(
    const std::shared_ptr<IViewerManager> &viewerManager, const platform::async::Clock &clock)
    : viewerManager_(viewerManager), throttler_(std::chrono::duration<double>(0.004), clock) {}

void MouseEventHandler::sendMouseButtonEvent(
    const platform::ui::PointerEvent &event,
    protocols::MouseButtonChanged button,
    bool isDown,
    const platform::ui::Rect &agent,
    const platform::ui::Rect &local,
    platform::ui::Point location) {
    auto manager = viewerManager_.lock();
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    if (!adapter) {
        return;
    }
    std::uint32_t mask = platform::ui::Application::shared().pressedMouseButtons();
    if (isDown) {
        mask |= 1u << buttonNumber(event.button);
    }
    auto state = stateOf(mask);
    if ((event.modifierFlags & platform::ui::modifierControl) != 0 && state.leftPressed &&
        adapter->isControlClickAsRightClickEnabled()) {
        state.leftPressed = false;
        state.rightPressed = true;
    }
    if (auto p = scaled(agent, local, location)) {
        adapter->sendMouseButtonEvent(agent, p->x, p->y, state, button);
    }
}

void MouseEventHandler::sendMouseMoveEvent(
    const platform::ui::PointerEvent &,
    const platform::ui::Rect &agent,
    const platform::ui::Rect &local,
    platform::ui::Point location) {
    auto manager = viewerManager_.lock();
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    if (!adapter) {
        return;
    }
    throttler_.throttle([&] {
        auto state = stateOf(platform::ui::Application::shared().pressedMouseButtons());
        if (auto p = scaled(agent, local, location)) {
            adapter->sendMouseMoveEvent(agent, p->x, p->y, state, protocols::MouseButtonChanged::None);
        }
    });
}

void MouseEventHandler::sendScrollWheelEvent(
    const platform::ui::ScrollEvent &event,
    const platform::ui::Rect &agent,
    const platform::ui::Rect &local,
    platform::ui::Point location) {
    auto manager = viewerManager_.lock();
    auto adapter = manager ? manager->getProtocolAdapter() : nullptr;
    if (!adapter) {
        return;
    }
    const auto dX = deltaOf(event.deltaX);
    const auto dY = deltaOf(event.deltaY);
    const auto p = scaled(agent, local, location);
    if (!dX || !dY || !p) {
        return;
    }
    auto state = stateOf(platform::ui::Application::shared().pressedMouseButtons());
    if (!event.precise) {
        state.mouseWheelChangedY = event.deltaY > 0 ? 1 : event.deltaY < 0 ? -1 : 0;
        state.mouseWheelChangedPreciseY = *dY * MOUSE_WHEEL_DELTA_THRESHOULD;
        state.mouseWheelChangedPreciseX = -(*dX * MOUSE_WHEEL_DELTA_THRESHOULD);
    } else {
        const std::int64_t sum = accumulateDeltaY_ + *dY;
        state.mouseWheelChangedY = sum / MOUSE_WHEEL_DELTA_THRESHOULD;
        accumulateDeltaY_ = sum % MOUSE_WHEEL_DELTA_THRESHOULD;
        state.mouseWheelChangedPreciseY = *dY;
        state.mouseWheelChangedPreciseX = -*dX;
    }
    state.mouseWheelChangedX = *dX;
    adapter->sendMouseButtonEvent(agent, p->x, p->y, state, protocols::MouseButtonChanged::Wheel);
}

} // namespace viewer
