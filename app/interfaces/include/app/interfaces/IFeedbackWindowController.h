#pragma once

#include <memory>

namespace services {
class IQuorvelFeedbackService;
}

namespace app {

class CurrentUserContext;
class ITarnikViewerOrchestrator;

// The feedback form: two rows of stars and a comment, sent to the portal. Main thread only. configure() and
// resetAndClose() do nothing unless the window has them, so that a fake needs only show().
class IFeedbackWindowController {
public:
    virtual ~IFeedbackWindowController() = default;
    // Replaces what was configured before.
    virtual void configure(
        std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
        std::shared_ptr<services::IQuorvelFeedbackService> feedbackService,
        std::shared_ptr<CurrentUserContext> currentUserContext) {
        (void)viewerOrchestrator;
        (void)feedbackService;
        (void)currentUserContext;
    }
    virtual void show() = 0;
    // Empties the form and closes the window.
    virtual void resetAndClose() {}
};

} // namespace app
