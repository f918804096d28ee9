/*
 * Drives the feedback form as a user would, by clicking stars, typing and pressing Send, and
 * checks what reached a fake service, the log, the metrics recorder and the widgets. The fixture
 * shows a fresh form for each test, and fixture and controller share one user context. The helpers
 * rate() and submit() take a form from two chosen ratings to its outcome, which is either a closed
 * window or a Send button that is enabled again. Send stays disabled until both rows are rated, so
 * rate() has to come before submit().
 */
#include "support/MenuFixtures.h"
#include "support/RecordingMetrics.h"

#include "app/menus/FeedbackWindowController.h"

#include "services/IQuorvelFeedbackService.h"
#include "services/ServiceError.h"
#include "services/metrics/Metrics.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <chrono>

namespace {

using namespace app;
using namespace app::testsupport;
using namespace std::chrono_literals;
using platform::logging::Level;

// Keeps every request; answers as it is told.
class FakeFeedbackService final : public services::IQuorvelFeedbackService {
public:
    // Two kinds of failure are kept apart because the controller treats them differently: a
    // ServiceError is logged and counted in the metrics, while a std::runtime_error leaves neither
    // trace.
    enum class Answer { taken, serviceError, otherError };
    Answer answer = Answer::taken;
    std::vector<services::SendFeedbackRequest> requests;
    std::vector<std::string> endpoints;

    platform::async::Task<void> sendFeedback(
        services::SendFeedbackRequest request,
        std::string apiEndpoint,
        services::CSRFTokenEntity,
        services::CookiesDict) override {
        // Recorded before the answer is chosen, so a refused request counts too: one refusal, one
        // other error and one success leave three entries.
        requests.push_back(std::move(request));
        endpoints.push_back(std::move(apiEndpoint));
        if (answer == Answer::serviceError) {
            throw services::ServiceError::gateway("QuorvelFeedbackService", "sendFeedback", "Server Error");
        }
        if (answer == Answer::otherError) {
            throw std::runtime_error("neither ours nor the service's");
        }
        co_return;
    }
};

class FeedbackWindowTest : public MenusTest {
protected:
    FeedbackWindowTest() {
        // Member initializers run before this body, so the form is already configured and shown
        // when the context is filled here. That works because the controller was given the same
        // shared context, and a request sent later carries the values set now.
        services::Metrics::bootstrap(metrics);
        fillContext(*context);
    }
    ~FeedbackWindowTest() override { services::Metrics::resetForTesting(); }

    // Static, so that the captureless lambdas in the table of missing facts can call it.
    static void fillContext(CurrentUserContext &c) {
        configure(c, {});
        c.setStackName("Stack");
        c.setTazuAccountId("123456789012");
    }
    // Used as the initializer of controller below, so it may touch only members that exist by
    // then: those of the base class and service.
    std::shared_ptr<FeedbackWindowController> show(std::shared_ptr<CurrentUserContext> userContext) {
        auto made = std::make_shared<FeedbackWindowController>(platform::logging::Logger("feedback", log));
        made->configure(orchestrator, service, std::move(userContext));
        made->show();
        return made;
    }
    // Finds a star by its identifier, which is the row's base plus its place: 100 for the overall
    // rating, 200 for the session load time. The third star of the second row is star-203.
    ui::Button &star(int tag) {
        auto found = controller->window()->contentView()->find<ui::Button>("star-" + std::to_string(tag));
        EXPECT_NE(found, nullptr) << tag;
        return *found;
    }
    // A row as the user sees it: "*" for a filled star, "." for an empty one.
    std::string row(int firstTag) {
        // firstTag is the row's base, one below its first star, so row(100) reads 101 to 105 and
        // gives "***.." after a click on 103. Each star's title is checked against its image on
        // the way, since both must tell the same state.
        std::string out;
        for (int tag = firstTag + 1; tag <= firstTag + 5; ++tag) {
            const bool filled = star(tag).imageName() == "star.fill";
            EXPECT_EQ(star(tag).title(), filled ? "\u2605" : "\u2606");
            out += filled ? '*' : '.';
        }
        return out;
    }
    const nib::FeedbackWindowOutlets &outlets() { return controller->outlets(); }
    void rate(int overall, int sessionLoad) {
        star(100 + overall).performClick();
        star(200 + sessionLoad).performClick();
    }
    // Sends the form and waits for its outcome: Send enabled again, or the window closed.
    void submit() {
        // Send has to be disabled by the click itself, before anything is awaited: the wait below
        // takes an enabled button as the sign of a failed attempt and would otherwise end at once.
        // ASSERT_TRUE leaves only this helper on a timeout, and the calling test goes on.
        outlets().submitButton->performClick();
        EXPECT_FALSE(outlets().submitButton->isEnabled()) << "no second submission while one runs";
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] { return outlets().submitButton->isEnabled() || !controller->window()->isVisible(); }, 10s));
    }

    std::shared_ptr<RecordingMetrics> metrics = std::make_shared<RecordingMetrics>();
    // The order of these members matters: show() hands service to the controller, so service must
    // be initialized before controller.
    std::shared_ptr<FakeFeedbackService> service = std::make_shared<FakeFeedbackService>();
    std::shared_ptr<FeedbackWindowController> controller = show(context);
};

TEST_F(FeedbackWindowTest, StarsRateTheirRowHoverShowsWithoutChoosingAndSendWaitsForBothRows) {
    EXPECT_EQ(outlets().lblFeedbackWindowTitle->stringValue(), "Provide feedback");
    EXPECT_EQ(outlets().submitButton->title(), "Send feedback");
    EXPECT_EQ(outlets().feedbackText->placeholder(), "Enter your feedback");
    EXPECT_EQ(star(101).accessibilityLabel(), "Empty star");
    EXPECT_FALSE(outlets().submitButton->isEnabled());

    star(103).performClick();
    EXPECT_EQ(row(100), "***..");
    EXPECT_EQ(row(200), ".....");
    EXPECT_EQ(controller->selectedRatingOverall(), 3);
    EXPECT_FALSE(outlets().submitButton->isEnabled());
    EXPECT_TRUE(controller->doCommandBySelector("insertNewline:")) << "Return is the form's";
    outlets().feedbackText->userCommit();
    EXPECT_TRUE(service->requests.empty()) << "Return does nothing while Send is disabled";
    EXPECT_FALSE(controller->doCommandBySelector("deleteBackward:")) << "other commands edit as usual";

    star(105).pointerEntered();
    EXPECT_EQ(row(100), "*****");
    star(105).pointerExited();
    EXPECT_EQ(row(100), "***..");
    star(202).pointerEntered();
    EXPECT_EQ(row(200), "**...");
    star(202).pointerExited();
    EXPECT_EQ(row(200), ".....");
    EXPECT_EQ(controller->selectedRatingOverall(), 3) << "hovering chooses nothing";

    // Choosing the same star twice must not act as a toggle: a rating taken back would disable
    // Send again.
    star(201).performClick();
    star(201).performClick();
    EXPECT_EQ(controller->selectedRatingSessionLoadTime(), 1) << "the chosen star again keeps the rating";
    EXPECT_TRUE(outlets().submitButton->isEnabled());
}

TEST_F(FeedbackWindowTest, ASentFormCarriesBothRatingsAndTheTextAndIsEmptiedAndClosed) {
    rate(5, 1);
    outlets().feedbackText->userType("Sound was \"choppy\"");
    outlets().feedbackText->userCommit(); // Return with Send enabled sends
    ASSERT_TRUE(platform::async::runMainUntil([&] { return !controller->window()->isVisible(); }, 10s));

    ASSERT_EQ(service->requests.size(), 1u);
    const auto &request = service->requests[0];
    EXPECT_EQ(
        request.description, "MAC CLIENT FEEDBACK - Session Load Time Rating: 1. Description: Sound was \"choppy\"");
    EXPECT_EQ(request.rating, 5);
    EXPECT_EQ(
        request.userMetaData,
        services::FeedbackUserMetaDataModel(
            "Stack", "123456789012", "eu-west-1", std::nullopt, false, "alice", "SIGNED_URL", false));
    EXPECT_EQ(service->endpoints[0], "https://portal.example");
    EXPECT_EQ(metrics->take(), std::vector<std::string>{"UserFeedbackSubmitSuccess success"});
    // The form is emptied as part of a successful send, not by the next show().
    EXPECT_EQ(row(100), ".....");
    EXPECT_EQ(outlets().feedbackText->stringValue(), "");
    EXPECT_FALSE(outlets().submitButton->isEnabled());
    EXPECT_EQ(controller->selectedRatingOverall(), 0);

    // Shown again: the same form, empty; without text the description ends in the prefix's blank.
    controller->show();
    rate(2, 4);
    submit();
    ASSERT_EQ(service->requests.size(), 2u);
    EXPECT_EQ(service->requests[1].description, "MAC CLIENT FEEDBACK - Session Load Time Rating: 4. Description: ");
}

// The same form is submitted three times without being touched in between, which is possible only
// because both kinds of failure keep the ratings and the text and enable Send again.
TEST_F(FeedbackWindowTest, AFormThePortalRefusedStaysOpenAsTheUserFilledIt) {
    service->answer = FakeFeedbackService::Answer::serviceError;
    rate(4, 3);
    outlets().feedbackText->userType("Keep this");
    submit();
    EXPECT_TRUE(log->contains(
        Level::error,
        "sendFeedbackAsync failed: QuorvelFeedbackService had error making API call sendFeedback: Server Error"));
    EXPECT_EQ(metrics->take(), std::vector<std::string>{"UserFeedbackSubmitSuccess error"});
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(outlets().feedbackText->stringValue(), "Keep this");
    EXPECT_EQ(row(100), "****.");
    EXPECT_EQ(row(200), "***..");
    EXPECT_TRUE(outlets().submitButton->isEnabled()) << "it can be sent again";

    service->answer = FakeFeedbackService::Answer::otherError;
    // Without this the ServiceError logged by the first attempt would still be found below.
    log->clear();
    submit();
    EXPECT_TRUE(log->messages(Level::error).empty()) << "an error of another kind is not ours to report";
    EXPECT_TRUE(metrics->take().empty());
    EXPECT_TRUE(controller->window()->isVisible());

    service->answer = FakeFeedbackService::Answer::taken;
    submit();
    EXPECT_FALSE(controller->window()->isVisible());
    ASSERT_EQ(service->requests.size(), 3u);
    EXPECT_EQ(service->requests[2].description, service->requests[0].description) << "the same form, sent again";
}

// Each case leaves out one thing the request needs and expects its name as the last line of the
// one logged error. Such a failure takes the reported path, with a log entry and the error metric,
// and the form stays filled.
TEST_F(FeedbackWindowTest, AMissingSessionFactIsReportedAndNothingIsSent) {
    auto without = [](const std::function<void(CurrentUserContext &)> &change) {
        auto c = std::make_shared<CurrentUserContext>();
        change(*c);
        return c;
    };
    services::StartStreamingRequestEntity noRegion;
    noRegion.ApiEndpoint = "https://portal.example";
    noRegion.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "token");
    noRegion.UserName = "alice";
    noRegion.IsImageBuilder = false;
    struct Case {
        const char *detail;
        std::shared_ptr<CurrentUserContext> context;
        bool withService = true;
    };
    const Case cases[] = {
        {"currentUserContext", nullptr},
        {"stackName", without([](auto &c) {
             configure(c, {});
             c.setTazuAccountId("1");
         })},
        {"tazuAccountId", without([](auto &c) {
             configure(c, {});
             c.setStackName("Stack");
         })},
        {"region", without([&](auto &c) {
             // configure() throws on a request without a region, and the case goes on with the
             // context as the throw left it. The stack name and account id are set afterwards so
             // that neither of them is the fact reported.
             EXPECT_ANY_THROW(c.configure(noRegion, services::PreSessionData{}, {}, {}));
             c.setStackName("Stack");
             c.setTazuAccountId("1");
         })},
        {"isImageBuilder", without([](auto &c) {
             fillContext(c);
             Session unknown;
             unknown.imageBuilder = std::nullopt;
             configure(c, unknown);
             c.setStackName("Stack");
             c.setTazuAccountId("1");
         })},
        {"csrfToken", without([](auto &c) {
             configure(c, {});
             c.resetSession();
             c.openSession("gw", false, false, false, "app", std::nullopt, {}, "", false, {}, {}, {});
             c.setStackName("Stack");
             c.setTazuAccountId("1");
         })},
        {"halvoraApplicationFeedbackService", without([](auto &c) { fillContext(c); }), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.detail);
        log->clear();
        controller->configure(orchestrator, c.withService ? service : nullptr, c.context);
        controller->show();
        rate(3, 3);
        outlets().feedbackText->userType("text");
        submit();
        EXPECT_EQ(
            log->messages(Level::error),
            std::vector<std::string>{
                std::string("sendFeedbackAsync failed: An unexpected validation error occurred.\n") + c.detail});
        EXPECT_EQ(metrics->take(), std::vector<std::string>{"UserFeedbackSubmitSuccess error"});
        EXPECT_TRUE(controller->window()->isVisible());
        EXPECT_EQ(outlets().feedbackText->stringValue(), "text");
        controller->resetAndClose();
    }
    // Holds for all cases together: a missing fact stops the send before the service is called.
    EXPECT_TRUE(service->requests.empty());
}

TEST_F(FeedbackWindowTest, FloatsAboveTheStreamingWindowAndLeavingItDiscardsTheForm) {
    // The level is worked out at each show(), one above the orchestrator's, so raising that level
    // moves the form up with it on the next call.
    EXPECT_EQ(controller->window()->level(), 1);
    orchestrator->level = ui::windowLevelFloating;
    controller->show();
    EXPECT_EQ(controller->window()->level(), ui::windowLevelFloating + 1);
    EXPECT_TRUE(controller->window()->isKeyWindow());

    rate(2, 2);
    outlets().feedbackText->userType("half written");
    // Losing key status is enough to close the form, and the form shown next is empty, so a half
    // written text is lost.
    auto other = std::make_shared<ui::Window>();
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(controller->window()->isVisible()) << "clicking into another window closes the form";
    controller->show();
    EXPECT_EQ(row(100), ".....");
    EXPECT_EQ(outlets().feedbackText->stringValue(), "");
    EXPECT_FALSE(outlets().submitButton->isEnabled());

    rate(1, 1);
    outlets().cancelButton->performClick();
    EXPECT_FALSE(controller->window()->isVisible());
    controller->show();
    EXPECT_EQ(controller->selectedRatingOverall(), 0);
    outlets().closeButton->performClick();
    EXPECT_FALSE(controller->window()->isVisible());
}

} // namespace
