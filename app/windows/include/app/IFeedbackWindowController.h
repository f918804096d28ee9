#pragma once

namespace app {

// The feedback window.
class IFeedbackWindowController {
public:
    virtual ~IFeedbackWindowController() = default;
    virtual void show() = 0;
};

} // namespace app
