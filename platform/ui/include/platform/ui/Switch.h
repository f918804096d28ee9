#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"

namespace platform::ui {

// An on-off switch. Its state is on or off; a program may set mixed, which the switch shows as off. Main thread
// only.
class Switch : public Control {
public:
    using Control::Control;

    [[nodiscard]] ControlState state() const { return state_; }
    void setState(ControlState state);

    // A click by the user on an enabled switch: it turns over (mixed turns on), then the action is sent. Nothing
    // happens on a disabled switch.
    void performClick();

    [[nodiscard]] std::string_view kind() const override { return "Switch"; }

private:
    ControlState state_ = ControlState::off;
};

} // namespace platform::ui
