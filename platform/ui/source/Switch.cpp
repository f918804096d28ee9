/*
 * Flips between on and off at a click while enabled, storing the new state before the action is
 * sent.
 */
#include "platform/ui/Switch.h"

namespace platform::ui {

void Switch::setState(ControlState state) {
    if (state != state_) {
        state_ = state;
        changed(Property::state);
    }
}

void Switch::performClick() {
    if (!isEnabled()) {
        return;
    }
    setState(state_ == ControlState::on ? ControlState::off : ControlState::on);
    sendAction();
}

} // namespace platform::ui
