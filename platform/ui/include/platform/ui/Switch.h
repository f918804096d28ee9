#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"

namespace platform::ui {

// An on and off switch. Main thread only.
class Switch : public Control {
public:
    using Control::Control;

    [[nodiscard]] ControlState state() const { return state_; }
    // Sets the state without sending the action.
    void setState(ControlState state);
    [[nodiscard]] bool isOn() const { return state_ == ControlState::on; }

    // The user flipping an enabled switch: on becomes off and anything else on, then the action is sent.
    void performClick();

    [[nodiscard]] std::string_view kind() const override { return "Switch"; }

private:
    ControlState state_ = ControlState::off;
};

} // namespace platform::ui
