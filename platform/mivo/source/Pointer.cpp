/*
 * Turns pointer and scroll events into messages on the session link. Button changes update
 * buttons_ first; then the event goes out as relative movement if the server has that mode active,
 * or else as an absolute position. The wish for relative mode is stored and requested, but only
 * serverModeChanged switches the reports.
 */
#include "platform/mivo/Pointer.h"

#include "SessionLink.h"

#include "platform/remoting/messages/PointerAbsolute.h"
#include "platform/remoting/messages/PointerButtons.h"
#include "platform/remoting/messages/PointerModeRequest.h"
#include "platform/remoting/messages/PointerRelative.h"
#include "platform/remoting/messages/Wheel.h"

#include <algorithm>
#include <cmath>

namespace platform::mivo {

namespace {

namespace buttons = platform::remoting::pointer_buttons;
using platform::ui::PointerEvent;

constexpr double kPointsPerNotch = 10;

std::uint8_t bitOf(PointerEvent::Button button) {
    switch (button) {
        case PointerEvent::Button::left:
            return buttons::kLeft;
        case PointerEvent::Button::middle:
            return buttons::kMiddle;
        case PointerEvent::Button::right:
            return buttons::kRight;
        case PointerEvent::Button::back:
            return buttons::kBack;
        case PointerEvent::Button::forward:
            return buttons::kForward;
    }
    return 0;
}

std::int16_t clamp16(double v) {
    // Rounds first and then limits, so 40000 becomes 32767 instead of wrapping to a negative
    // number.
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// Scales a position to 0..65535 and pins positions outside the view to its edges. 960 of 1920
// gives 32768; an empty extent gives 0 and avoids a division by zero.
std::uint16_t normalized(double v, double extent) {
    if (extent <= 0) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::lround(std::clamp(v / extent, 0.0, 1.0) * 65535));
}

} // namespace

Pointer::Pointer(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

// The preference is kept even if the send fails, so connected() can ask for it again.
void Pointer::setPrefersRelativePosition(bool prefers) {
    prefers_.store(prefers);
    (void)link_->send(platform::remoting::PointerModeRequest{prefers});
}

void Pointer::serverModeChanged(bool supported, bool active) {
    supported_.store(supported);
    active_.store(active);
}

void Pointer::connected() {
    if (prefers_.load()) {
        (void)link_->send(platform::remoting::PointerModeRequest{true});
    }
}

void Pointer::handlePointerEvent(
    std::uint16_t headId, double width, double height, double scale, const PointerEvent &event) {
    // Held through the send, so that reports leave in the order in which buttons_ changed.
    std::lock_guard lock(mutex_);
    if (event.type != PointerEvent::Type::moved) {
        auto bit = bitOf(event.button);
        if (event.type == PointerEvent::Type::buttonDown) {
            if (bit == buttons::kLeft && controlClick_.load() &&
                (event.modifierFlags & platform::ui::modifierControl) != 0) {
                bit = buttons::kRight;
                // Remembered so that the release is also sent as the right button, even if Control
                // was let go first.
                rightFromControl_ = true;
            }
            buttons_ |= bit;
        } else {
            if (bit == buttons::kLeft && rightFromControl_) {
                bit = buttons::kRight;
                rightFromControl_ = false;
            }
            buttons_ &= static_cast<std::uint8_t>(~bit);
        }
    }
    if (active_.load()) {
        // A scale of zero or less counts as 1. At scale 0.5, a deltaX of 3 is sent as 6.
        const double perPixel = scale > 0 ? scale : 1;
        platform::remoting::PointerRelative m;
        // A button event reports no movement, only the new button state.
        m.dx = event.type == PointerEvent::Type::moved ? clamp16(event.deltaX / perPixel) : 0;
        m.dy = event.type == PointerEvent::Type::moved ? clamp16(-event.deltaY / perPixel) : 0;
        m.buttons = buttons_;
        (void)link_->send(m);
        return;
    }
    lastHead_ = headId;
    lastX_ = normalized(event.location.x, width);
    // Flips the y axis, so a location.y equal to height becomes 0.
    lastY_ = normalized(height - event.location.y, height);
    (void)link_->send(platform::remoting::PointerAbsolute{lastHead_, lastX_, lastY_, buttons_});
}

void Pointer::handleScrollEvent(const platform::ui::ScrollEvent &event) {
    platform::remoting::Wheel m;
    if (event.precise) {
        // Ten points make 120, so a precise delta of 5 is sent as 60. Other deltas are only
        // rounded and limited.
        m.dx = clamp16(event.deltaX / kPointsPerNotch * 120);
        m.dy = clamp16(event.deltaY / kPointsPerNotch * 120);
        m.flags = platform::remoting::Wheel::kPrecise;
    } else {
        m.dx = clamp16(event.deltaX);
        m.dy = clamp16(event.deltaY);
    }
    // Deltas that round to zero on both axes send nothing.
    if (m.dx != 0 || m.dy != 0) {
        (void)link_->send(m);
    }
}

} // namespace platform::mivo
