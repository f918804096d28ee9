/*
 * Runs a small form that asks for two star ratings and a free text and sends them to the feedback
 * service. The controller is made and configured by the factory at the end; loading its window
 * fills the outlets, and windowDidLoad then wires the controls and builds the stars. Clicks store
 * the two ratings, and sending becomes possible once both are set. Submitting disables the button,
 * builds the request from the user context, awaits the service and returns to the main thread.
 * Success empties and closes the form, while a failure leaves it open.
 */
#include "app/menus/FeedbackWindowController.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include "services/IQuorvelFeedbackService.h"
#include "services/MetricNames.h"
#include "services/ServiceError.h"
#include "services/metrics/Metrics.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The system symbols of a star, and the glyph that stands for each where no symbol is drawn.
constexpr std::string_view emptyStarSymbol = "star";
constexpr std::string_view filledStarSymbol = "star.fill";
constexpr std::string_view emptyStarGlyph = "\u2606";
constexpr std::string_view filledStarGlyph = "\u2605";
// Width and height of a star. The two rows are 225 by 45, which holds five stars side by side; a
// larger side or more stars needs wider rows.
constexpr double starSide = 45;

// Hands back the pointer it was given, so a view can be made, named and stored in its outlet in
// one expression.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> view, std::string identifier) {
    view->setIdentifier(std::move(identifier));
    return view;
}

std::shared_ptr<ui::TextField> label(ui::Rect frame, std::string identifier, ui::Font font) {
    auto field = ui::TextField::label("", frame);
    field->setFont(font);
    field->setAlignment(ui::TextAlignment::left);
    return named(field, std::move(identifier));
}

// The item names the value that was missing, which is how one failed check is told from another in
// the log.
ApplicationError validationError(std::string item) {
    return ApplicationError::validation(TranslationErrorMessages::UnexpectedValidationErrorOccured, std::move(item));
}

} // namespace

namespace nib {

// Builds the view tree and fills every outlet, which windowDidLoad then uses without null checks.
// Labels and the cancel and submit buttons are made without text, which applyLocalization
// supplies, and the two star rows stay empty until createStars.
std::shared_ptr<ui::Window> FeedbackWindow(FeedbackWindowOutlets &outlets) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {460, 440}}, ui::windowStyleTitled);
    window->setIdentifier("FeedbackWindow");
    auto content = std::make_shared<ui::View>(ui::Rect{{0, 0}, {460, 440}});
    outlets.closeButton = named(ui::Button::push("\u00d7", {{410, 395}, {36, 32}}), "closeButton");
    outlets.lblFeedbackWindowTitle =
        label({{20, 395}, {380, 30}}, "lblFeedbackWindowTitle", ui::Font::boldSystemFont(18));
    outlets.lblExperienceQuestion = label({{20, 360}, {420, 22}}, "lblExperienceQuestion", ui::Font::systemFont(14));
    outlets.stackViewOverallStars =
        named(std::make_shared<ui::View>(ui::Rect{{20, 310}, {225, 45}}), "stackViewOverallStars");
    outlets.lblSessionLoadTimeQuestion =
        label({{20, 275}, {420, 22}}, "lblSessionLoadTimeQuestion", ui::Font::systemFont(14));
    outlets.stackViewSessionLoadStars =
        named(std::make_shared<ui::View>(ui::Rect{{20, 225}, {225, 45}}), "stackViewSessionLoadStars");
    outlets.lblOtherFeedbackQuestion =
        label({{20, 190}, {420, 22}}, "lblOtherFeedbackQuestion", ui::Font::systemFont(14));
    outlets.lblOtherFeedbackDescription =
        label({{20, 166}, {420, 20}}, "lblOtherFeedbackDescription", ui::Font::systemFont(12));
    outlets.feedbackText = std::make_shared<ui::TextField>(ui::Rect{{20, 90}, {420, 64}});
    outlets.feedbackText->setIdentifier("feedbackText");
    outlets.cancelButton = named(ui::Button::push("", {{220, 24}, {100, 32}}), "cancelButton");
    outlets.submitButton = named(ui::Button::push("", {{330, 24}, {110, 32}}), "submitButton");
    // A control missing from this list would have an outlet but never appear in the window. Each
    // view is shared between its outlet and the content view.
    for (const std::shared_ptr<ui::View> &view : std::initializer_list<std::shared_ptr<ui::View>>{
             outlets.closeButton,
             outlets.lblFeedbackWindowTitle,
             outlets.lblExperienceQuestion,
             outlets.stackViewOverallStars,
             outlets.lblSessionLoadTimeQuestion,
             outlets.stackViewSessionLoadStars,
             outlets.lblOtherFeedbackQuestion,
             outlets.lblOtherFeedbackDescription,
             outlets.feedbackText,
             outlets.cancelButton,
             outlets.submitButton}) {
        content->addSubview(view);
    }
    window->setContentView(content);
    return window;
}

} // namespace nib

FeedbackWindowController::FeedbackWindowController(platform::logging::Logger logger) : logger(std::move(logger)) {}

// Null arguments are accepted here and dealt with later: show() skips the window level without an
// orchestrator, and sendForm treats a missing service or context as a failed validation.
void FeedbackWindowController::configure(
    std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
    std::shared_ptr<services::IQuorvelFeedbackService> feedbackService,
    std::shared_ptr<CurrentUserContext> currentUserContext) {
    this->viewerOrchestrator = std::move(viewerOrchestrator);
    quorvelFeedbackService = std::move(feedbackService);
    this->currentUserContext = std::move(currentUserContext);
}

std::shared_ptr<ui::Window> FeedbackWindowController::loadWindow() {
    return nib::FeedbackWindow(outlets_);
}

// Needs the controller to be owned by a shared_ptr already, since the handlers take
// weak_from_this(). They hold it weakly because the controller owns these controls through its
// outlets, and a strong capture would form a cycle that keeps both alive.
void FeedbackWindowController::windowDidLoad() {
    window()->setDelegate(weak_from_this());
    // Both ratings start at zero, so there is nothing to submit yet; handleStarClicked enables the
    // button.
    outlets_.submitButton->setEnabled(false);
    auto weak = weak_from_this();
    // The text field's action is passed on as the newline command, so it submits only when the
    // submit button could be pressed.
    outlets_.feedbackText->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            (void)self->doCommandBySelector("insertNewline:");
        }
    });
    outlets_.submitButton->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            self->submitFeedback();
        }
    });
    outlets_.cancelButton->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            self->resetAndClose();
        }
    });
    outlets_.closeButton->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            self->resetAndClose();
        }
    });
    createStars(*outlets_.stackViewOverallStars, overallRatingStarsFirstTag);
    createStars(*outlets_.stackViewSessionLoadStars, sessionLoadRatingStarsFirstTag);
    applyLocalization();
    window()->setMovable(true);
}

void FeedbackWindowController::applyLocalization() {
    using localized::label;
    using localized::message;
    outlets_.lblFeedbackWindowTitle->setStringValue(label("ProvideFeedbackTitle"));
    outlets_.lblExperienceQuestion->setStringValue(message("FeedbackOverallExperienceQuestion"));
    outlets_.lblSessionLoadTimeQuestion->setStringValue(message("FeedbackSessionLoadQuestion"));
    outlets_.lblOtherFeedbackQuestion->setStringValue(message("FeedbackOtherQuestion"));
    outlets_.lblOtherFeedbackDescription->setStringValue(message("FeedbackOtherQuestionDescription"));
    outlets_.feedbackText->setPlaceholder(label("EnterFeedbackPlaceholder"));
    outlets_.cancelButton->setTitle(label("Cancel"));
    outlets_.submitButton->setTitle(label("SendFeedbackButtonText"));
}

// Encodes the row and the position in one tag. Taking the tag modulo ratingBase must give the
// position back, so firstTag has to be a multiple of ratingBase and a row must have fewer stars
// than ratingBase. The overall row's tags must also all stay below sessionLoadRatingStarsFirstTag,
// which is the border between the rows. If a first tag were 20 and the base 10, the third star
// would be 23 and give a rating of 3.
void FeedbackWindowController::createStars(ui::View &row, int firstTag) {
    auto weak = weak_from_this();
    for (int position = 1; position <= totalStarsPerStackView; ++position) {
        auto star = ui::Button::push(std::string(emptyStarGlyph), {{0, 0}, {starSide, starSide}});
        star->setImageName(std::string(emptyStarSymbol));
        star->setImagePosition(ui::Button::ImagePosition::imageOnly);
        star->setAccessibilityLabel("Empty star");
        const std::int64_t tag = firstTag + position;
        star->setTag(tag);
        star->setIdentifier("star-" + std::to_string(tag));
        star->setAction([weak](ui::Control &sender) {
            if (auto self = weak.lock()) {
                self->starClicked(static_cast<ui::Button &>(sender));
            }
        });
        // The tag travels in the area's user info because the hover handlers look only at the
        // event's tracking area, not at a button. This call needs shared ownership of the
        // controller as well.
        star->addTrackingArea(std::make_shared<ui::TrackingArea>(
            ui::trackingMouseEnteredAndExited | ui::trackingActiveAlways,
            std::static_pointer_cast<ui::TrackingAreaOwner>(shared_from_this()),
            ui::TrackingArea::UserInfo{{"tag", tag}}));
        // The row lays its stars out left to right, as they are added.
        star->setFrame({{starSide * static_cast<double>(row.subviews().size()), 0}, {starSide, starSide}});
        // Added only after its frame is set, since the frame counts the stars already in the row.
        // The third star finds two there and is placed at x = 90.
        row.addSubview(star);
    }
}

// Only draws; the stored ratings are left alone, which lets the hover handlers use it for a
// preview. A rating of 3 fills positions 1 to 3 and empties the rest, and 0 empties the whole row.
void FeedbackWindowController::fillStars(ui::View &row, int rating) {
    int position = 0;
    for (const auto &view : row.subviews()) {
        if (++position > totalStarsPerStackView) {
            break;
        }
        // A subview that is not a button is skipped but still uses up a position, so stars after
        // it would be numbered one too high. The rows should hold nothing but stars.
        if (auto *star = dynamic_cast<ui::Button *>(view.get())) {
            const bool filled = position <= rating;
            star->setImageName(std::string(filled ? filledStarSymbol : emptyStarSymbol));
            star->setTitle(std::string(filled ? filledStarGlyph : emptyStarGlyph));
            star->setAccessibilityLabel("");
        }
    }
}

void FeedbackWindowController::starClicked(ui::Button &sender) {
    handleStarClicked(sender);
}

// Reads row and rating back out of the tag, stores the rating and redraws just that row. Clicking
// another star of the row replaces the earlier rating.
void FeedbackWindowController::handleStarClicked(const ui::Button &star) {
    const std::int64_t tag = star.tag();
    const int rating = static_cast<int>(tag % ratingBase);
    if (tag >= sessionLoadRatingStarsFirstTag) {
        selectedRatingSessionLoadTime_ = rating;
        fillStars(*outlets_.stackViewSessionLoadStars, rating);
    } else {
        selectedRatingOverall_ = rating;
        fillStars(*outlets_.stackViewOverallStars, rating);
    }
    // Both questions need an answer. With 4 stars overall and no load time rating yet, the button
    // stays disabled; the text is optional.
    outlets_.submitButton->setEnabled(selectedRatingOverall_ >= 1 && selectedRatingSessionLoadTime_ >= 1);
}

// Uses the same border as handleStarClicked, and the two must agree. The hover handlers
// dereference the result, so the outlets must be filled by then.
ui::View *FeedbackWindowController::rowOfTag(std::int64_t tag) const {
    return tag >= sessionLoadRatingStarsFirstTag ? outlets_.stackViewSessionLoadStars.get()
                                                 : outlets_.stackViewOverallStars.get();
}

// Previews the rating that a click would give, without storing it. An event with no tracking area,
// or with one that carries no tag, is ignored.
void FeedbackWindowController::mouseEntered(const ui::MouseEvent &event) {
    if (!event.trackingArea) {
        return;
    }
    const auto &info = event.trackingArea->userInfo();
    auto tag = info.find("tag");
    if (tag == info.end()) {
        return;
    }
    fillStars(*rowOfTag(tag->second), static_cast<int>(tag->second % ratingBase));
}

// Undoes the preview by drawing the stored rating again. After a click on star 2, hovering over
// star 5 fills five, and leaving it brings the row back to two. With nothing chosen the stored
// value is 0 and the row empties.
void FeedbackWindowController::mouseExited(const ui::MouseEvent &event) {
    if (!event.trackingArea) {
        return;
    }
    const auto &info = event.trackingArea->userInfo();
    auto tag = info.find("tag");
    if (tag == info.end()) {
        return;
    }
    const bool sessionLoad = tag->second >= sessionLoadRatingStarsFirstTag;
    fillStars(*rowOfTag(tag->second), sessionLoad ? selectedRatingSessionLoadTime_ : selectedRatingOverall_);
}

// Returns whether the command was dealt with. A newline counts as dealt with even while submitting
// is disabled, when it does nothing; other commands are refused.
bool FeedbackWindowController::doCommandBySelector(std::string_view command) {
    if (command != "insertNewline:") {
        return false;
    }
    if (outlets_.submitButton && outlets_.submitButton->isEnabled()) {
        submitFeedback();
    }
    return true;
}

// Switching to another window therefore discards the ratings and the text, not just the window.
void FeedbackWindowController::windowDidResignKey(ui::Window &) {
    resetAndClose();
}

void FeedbackWindowController::show() {
    auto shown = window();
    if (!shown) {
        return;
    }
    shown->center();
    if (viewerOrchestrator) {
        // Above the streaming window.
        shown->setLevel(viewerOrchestrator->getStreamingWindowLevel() + 1);
    }
    shown->makeKeyAndOrderFront();
}

// Does nothing before the window is loaded, because the outlets are still null then. Clearing the
// stars, the text, the button and the ratings together keeps them consistent, so that the next
// show() starts from an empty form.
void FeedbackWindowController::resetAndClose() {
    // Closing resigns key, which asks for this again.
    if (!isWindowLoaded() || closing_) {
        return;
    }
    // Set before close(), which can lead back here through windowDidResignKey; the nested call
    // then returns at the check above.
    closing_ = true;
    fillStars(*outlets_.stackViewOverallStars, 0);
    fillStars(*outlets_.stackViewSessionLoadStars, 0);
    outlets_.feedbackText->setStringValue("");
    outlets_.submitButton->setEnabled(false);
    selectedRatingOverall_ = 0;
    selectedRatingSessionLoadTime_ = 0;
    close();
    closing_ = false;
}

// Enables without looking at the ratings. sendForm uses it to undo the disabling done by
// submitFeedback, which was reached with both ratings set.
void FeedbackWindowController::enableSubmitButton() {
    outlets_.submitButton->setEnabled(true);
}

// Throws a validation error for the first value that is missing, so just one is reported at a
// time. It reads the ratings and the text as they are at the moment of the call.
services::SendFeedbackRequest
FeedbackWindowController::buildFeedbackRequest(const std::shared_ptr<CurrentUserContext> &context) const {
    if (!context) {
        throw validationError(std::string("currentUserContext"));
    }
    auto stackName = context->stackName();
    if (!stackName) {
        throw validationError(std::string("stackName"));
    }
    auto accountId = context->tazuAccountId();
    if (!accountId) {
        throw validationError(std::string("tazuAccountId"));
    }
    auto region = context->region();
    if (!region) {
        throw validationError(std::string("region"));
    }
    // An unknown builder state is an error here and is not taken as false.
    auto imageBuilder = context->isImageBuilder();
    if (!imageBuilder) {
        throw validationError(std::string("isImageBuilder"));
    }
    auto userName = context->getUserName();
    if (!userName) {
        throw validationError(std::string("userName"));
    }
    std::string description(feedbackDescriptionMacClientPrefix);
    // The prefix must contain "{0}", because std::string::replace throws when find yields npos.
    // The load time rating goes into the description this way, while the overall rating has a
    // field of its own. The user's text is appended afterwards, so a "{0}" typed there is left as
    // it is.
    description.replace(description.find("{0}"), 3, std::to_string(selectedRatingSessionLoadTime_));
    description += outlets_.feedbackText ? outlets_.feedbackText->stringValue() : std::string();
    return services::SendFeedbackRequest(
        std::move(description),
        static_cast<std::int32_t>(selectedRatingOverall_),
        services::FeedbackUserMetaDataModel(
            *stackName, *accountId, *region, std::nullopt, *imageBuilder, *userName, "SIGNED_URL", false));
}

void FeedbackWindowController::submitFeedback() {
    // Disabled before the task starts, so that a second click or Enter cannot send the same form
    // twice while the first is under way.
    outlets_.submitButton->setEnabled(false);
    platform::async::spawn(
        platform::async::MainExecutor::shared(), [self = shared_from_this()] { return self->sendForm(); }, logger);
}

// Failures are kept in an exception_ptr because C++ does not allow co_await inside a catch
// handler, and the switch back to the main thread has to happen after success and failure alike. A
// missing value takes the same path as an error from the service.
platform::async::Task<void> FeedbackWindowController::sendForm() {
    std::exception_ptr failure;
    try {
        services::SendFeedbackRequest request = buildFeedbackRequest(currentUserContext);
        // The context can be dereferenced here without a check, since buildFeedbackRequest has
        // already thrown if it was null.
        auto apiEndpoint = currentUserContext->getApiEndpoint();
        if (!apiEndpoint) {
            throw validationError(std::string("apiEndpoint"));
        }
        auto csrfToken = currentUserContext->getCsrfToken();
        if (!csrfToken) {
            throw validationError(std::string("csrfToken"));
        }
        if (!quorvelFeedbackService) {
            throw validationError(std::string("halvoraApplicationFeedbackService"));
        }
        co_await quorvelFeedbackService->sendFeedback(
            std::move(request), *apiEndpoint, *csrfToken, currentUserContext->getCookies());
    } catch (...) {
        failure = std::current_exception();
    }
    // The service answers on its own thread; the form is the main thread's.
    co_await platform::async::resumeOn(platform::async::MainExecutor::shared());
    // One metric name serves both outcomes; the emitSuccess and emitError calls make the
    // difference.
    const std::string metric(services::MetricNames::UserFeedbackSubmitSuccessMetric);
    if (!failure) {
        services::Metrics::emitSuccess(metric, {});
        // Comes before the reset, which disables the button again. The other way round, an emptied
        // form would be left with its button enabled.
        runOnMainThread([self = shared_from_this()] { self->enableSubmitButton(); });
        runOnMainThread([self = shared_from_this()] { self->resetAndClose(); });
        co_return;
    }
    // Lets the user try again with the same ratings and text, which have not been cleared.
    runOnMainThread([self = shared_from_this()] { self->enableSubmitButton(); });
    // Rethrown just to sort the failure by type: errors of these two types are logged and counted
    // in the metric.
    try {
        std::rethrow_exception(failure);
    } catch (const services::ServiceError &e) {
        logger.error("sendFeedbackAsync failed: " + e.description());
        services::Metrics::emitError(metric, {});
    } catch (const ApplicationError &e) {
        logger.error("sendFeedbackAsync failed: " + e.description());
        services::Metrics::emitError(metric, {});
    } catch (...) {
        // Neither the service's nor ours: the form stays as it is, with Send enabled.
    }
    // A form that was not taken stays open as the user filled it, so that it can be sent again.
}

std::shared_ptr<IFeedbackWindowController> makeFeedbackWindowController(
    std::shared_ptr<ITarnikViewerOrchestrator> viewerOrchestrator,
    std::shared_ptr<services::IQuorvelFeedbackService> feedbackService,
    std::shared_ptr<CurrentUserContext> currentUserContext) {
    // Has to be a shared_ptr, as the handlers and tasks use weak_from_this() and
    // shared_from_this(). The collaborators are set before the controller is handed out, so no
    // caller sees it without them.
    auto controller = std::make_shared<FeedbackWindowController>(platform::logging::LoggingSystem::defaultLogger());
    controller->configure(std::move(viewerOrchestrator), std::move(feedbackService), std::move(currentUserContext));
    return controller;
}

} // namespace app
