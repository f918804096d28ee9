#pragma once

#include "app/interfaces/IFeedbackWindowController.h"

#include "services/models/SendFeedbackRequest.h"

#include "platform/async/Task.h"
#include "platform/logging/Logger.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {
class Button;
class TextField;
class View;
} // namespace platform::ui

namespace app {

namespace nib {
// The views of the layout "FeedbackWindow".
struct FeedbackWindowOutlets {
    std::shared_ptr<platform::ui::TextField> lblFeedbackWindowTitle;
    std::shared_ptr<platform::ui::TextField> lblExperienceQuestion;
    std::shared_ptr<platform::ui::TextField> lblSessionLoadTimeQuestion;
    std::shared_ptr<platform::ui::TextField> lblOtherFeedbackQuestion;
    std::shared_ptr<platform::ui::TextField> lblOtherFeedbackDescription;
    // The two rows of stars: the stars are their subviews, left to right.
    std::shared_ptr<platform::ui::View> stackViewOverallStars;
    std::shared_ptr<platform::ui::View> stackViewSessionLoadStars;
    std::shared_ptr<platform::ui::Button> cancelButton;
    std::shared_ptr<platform::ui::Button> submitButton;
    std::shared_ptr<platform::ui::TextField> feedbackText;
    std::shared_ptr<platform::ui::Button> closeButton;
};
// "FeedbackWindow": 460 x 440, titled, closed by its own buttons only; every view carries its outlet's name as
// identifier.
[[nodiscard]] std::shared_ptr<platform::ui::Window> FeedbackWindow(FeedbackWindowOutlets &outlets);
} // namespace nib

// The client's own feedback form: a row of five stars for the overall experience, one for the session's load
// time, a comment, and Send, Cancel and Close. Send is enabled once both rows are rated; a sent form is emptied
// and closed; a form the portal did not take stays open as the user filled it. Leaving the window (it resigns
// key) or Cancel and Close discard the form. Main thread only.
class FeedbackWindowController final : public platform::ui::WindowController,
                                       public IFeedbackWindowController,
                                       public platform::ui::WindowDelegate,
                                       public platform::ui::TrackingAreaOwner,
                                       public std::enable_shared_from_this<FeedbackWindowController> {
public:
    explicit FeedbackWindowController(platform::logging::Logger logger);

    void configure(
        std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
        std::shared_ptr<services::IQuorvelFeedbackService> feedbackService,
        std::shared_ptr<CurrentUserContext> currentUserContext) override;
    void show() override;
    void resetAndClose() override;

    // The star buttons' action.
    void starClicked(platform::ui::Button &sender);
    // The free-text field's editing commands: "insertNewline:" (Return) is handled here, and sends the form while
    // Send is enabled; every other command is left to the field.
    bool doCommandBySelector(std::string_view command);
    void mouseEntered(const platform::ui::MouseEvent &event) override;
    void mouseExited(const platform::ui::MouseEvent &event) override;
    void windowDidResignKey(platform::ui::Window &window) override;

    // The request the form makes of the user context; throws ApplicationError::validation naming what is missing.
    [[nodiscard]] services::SendFeedbackRequest
    buildFeedbackRequest(const std::shared_ptr<CurrentUserContext> &currentUserContext) const;

    [[nodiscard]] const nib::FeedbackWindowOutlets &outlets() const { return outlets_; }
    [[nodiscard]] int selectedRatingOverall() const { return selectedRatingOverall_; }
    [[nodiscard]] int selectedRatingSessionLoadTime() const { return selectedRatingSessionLoadTime_; }

    static constexpr int ratingBase = 100;
    static constexpr int overallRatingStarsFirstTag = 100;
    static constexpr int sessionLoadRatingStarsFirstTag = 200;
    static constexpr int totalStarsPerStackView = 5;
    static constexpr std::string_view feedbackDescriptionMacClientPrefix =
        "MAC CLIENT FEEDBACK - Session Load Time Rating: {0}. Description: ";

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    void applyLocalization();
    void createStars(platform::ui::View &row, int firstTag);
    static void fillStars(platform::ui::View &row, int rating);
    void handleStarClicked(const platform::ui::Button &star);
    void submitFeedback();
    platform::async::Task<void> sendForm();
    void enableSubmitButton();
    [[nodiscard]] platform::ui::View *rowOfTag(std::int64_t tag) const;

    platform::logging::Logger logger;
    std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator;
    std::shared_ptr<services::IQuorvelFeedbackService> quorvelFeedbackService;
    std::shared_ptr<CurrentUserContext> currentUserContext;
    nib::FeedbackWindowOutlets outlets_;
    int selectedRatingOverall_ = 0;
    int selectedRatingSessionLoadTime_ = 0;
    bool closing_ = false;
};

// The feedback window's maker for WindowControllerFactory::OtherWindows::feedback.
[[nodiscard]] std::shared_ptr<IFeedbackWindowController> makeFeedbackWindowController(
    std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
    std::shared_ptr<services::IQuorvelFeedbackService> feedbackService,
    std::shared_ptr<CurrentUserContext> currentUserContext);

} // namespace app
