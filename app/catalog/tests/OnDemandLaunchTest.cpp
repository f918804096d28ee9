/*
 * Drives the catalog page through launches named by the start URL and checks what the simulator,
 * the journal and the navigator recorded. The page polls on the fixture's manual clock, so a test
 * makes a poll due by advancing that clock and then runs the main loop until the answer has been
 * taken. An ACTIVE instance leads to a hand-off to the client manager, while a timeout, a bad
 * state or an error leads to the error page. Tests that loop over cases reset the simulator, the
 * recorded errors and the page before each case, because these outlive a single pass.
 */
#include "support/CatalogFixture.h"

#include "app/catalog/AppItemView.h"

#include "platform/ui/CollectionView.h"

namespace {

using namespace catalogtest;
namespace ui = platform::ui;
using std::chrono::seconds;

class OnDemandLaunch : public CatalogPageTest {
protected:
    // Sets the fleet up and launches "app-Word" from the start URL; the page then polls on the manual clock.
    void launch(const std::string &fleet) {
        (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["Calc", "Word"]}]})");
        (void)control("POST", "ondemand", fleet);
        // A fresh context drops the in-progress flag of an earlier launch. It has to be in place
        // before signIn() configures it and before arrive() builds the page, since a page keeps
        // the context it was constructed with; callers that loop therefore reset the page first.
        context = std::make_shared<app::CurrentUserContext>();
        signIn("app-Word");
        arrive();
    }
    [[nodiscard]] static std::int64_t simCount(const char *member) {
        // The control reply is a temporary, so the number is read out within the same expression.
        // The member has to exist and be an integer, because both lookups are dereferenced
        // unchecked.
        return *control("GET", "ondemand").find(member)->ifInteger();
    }
    // One tick of |interval|: waits until the page has taken the poll's answer.
    void tick(std::chrono::milliseconds interval) {
        // Read before the clock moves, so that the poll set off by the advance counts as new.
        auto before = page->currentOnDemandPollingCount();
        clock.advance(interval);
        // A failed assertion here returns from tick() alone and the calling test carries on, which
        // is why loops around it need their own bound.
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] {
                auto n = page->currentOnDemandPollingCount();
                // A final answer ends polling and logs no "continuing" line, so the end of polling
                // is accepted too. Otherwise the count must have risen and the line for that very
                // number must be logged: the count by itself does not show that the answer has
                // arrived.
                return !page->isSessionPollingInProgress() ||
                       (n > before && log->contains(
                                          platform::logging::Level::info,
                                          "Instance still in CREATING state, continuing to poll. Current Poll number " +
                                              std::to_string(n)));
            },
            seconds(20)));
    }
    [[nodiscard]] bool onErrorPage() const { return !window->recorder()->errors.empty(); }
};

// The polling advice decides the interval and the number of polls; the state each poll reads decides what follows.
TEST_F(OnDemandLaunch, PollsAsAdvisedUntilTheInstanceIsActiveFailsOrTimesOut) {
    struct Case {
        const char *name;
        const char *polling; // the launch answer's advice (JSON), "null" for none
        int creating;        // polls answering "CREATING"
        const char *then;    // what comes after: a state, "never", "none" or "error"
        int interval;        // seconds between polls
        int polls;           // polls made in all
        bool handedOff;
    };
    // The interval is cut to whole seconds, 2,500 ms giving 2 and 15,999 ms giving 15. With
    // CREATING throughout, the expected polls are total / interval + 2: 60 / 2 + 2 = 32, 10 / 2 +
    // 2 = 7, 60 / 15 + 2 = 6 and 30 / 15 + 2 = 4. Cases that reach another state stop at that
    // poll, so three CREATING answers and then ACTIVE make 4.
    const std::vector<Case> cases = {
        {"no advice: 21 polls, the 22nd CREATING times out", "null", 0, "never", 15, 22, false},
        {"total 60 s, 2,500 ms",
         R"({"totalWaitTimeInSeconds": 60, "nextRetryIntervalInMillis": 2500})",
         0,
         "never",
         2,
         32,
         false},
        {"total 10 s, 2,500 ms",
         R"({"totalWaitTimeInSeconds": 10, "nextRetryIntervalInMillis": 2500})",
         0,
         "never",
         2,
         7,
         false},
        {"15,999 ms",
         R"({"totalWaitTimeInSeconds": 60, "nextRetryIntervalInMillis": 15999})",
         0,
         "never",
         15,
         6,
         false},
        {"under 1000 ms gives 15 s",
         R"({"totalWaitTimeInSeconds": 60, "nextRetryIntervalInMillis": 999})",
         0,
         "never",
         15,
         6,
         false},
        {"no interval", R"({"totalWaitTimeInSeconds": 30})", 0, "never", 15, 4, false},
        {"active after three",
         R"({"totalWaitTimeInSeconds": 60, "nextRetryIntervalInMillis": 5000})",
         3,
         "ACTIVE",
         5,
         4,
         true},
        {"\"active\"", R"({"nextRetryIntervalInMillis": 5000})", 0, "active", 5, 1, true},
        {"\"Creating\" goes on",
         R"({"totalWaitTimeInSeconds": 10, "nextRetryIntervalInMillis": 5000})",
         0,
         "Creating",
         5,
         4,
         false},
        {"FAILED", R"({"nextRetryIntervalInMillis": 5000})", 1, "FAILED", 5, 2, false},
        {"an empty state", R"({"nextRetryIntervalInMillis": 5000})", 0, "", 5, 1, false},
        {"no state", R"({"nextRetryIntervalInMillis": 5000})", 0, "none", 5, 1, false},
        {"a failing describe", R"({"nextRetryIntervalInMillis": 5000})", 2, "error", 5, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().reset();
        journal->entries.clear();
        window->recorder()->errors.clear();
        // tick() looks for log lines by poll number, and numbers start again with each case; a
        // line left from the previous case would satisfy it too early.
        log->clear();
        page.reset();
        // The state goes in quotes but the advice does not, as it is already JSON: "null" becomes
        // a JSON null and an object stays an object.
        launch(
            std::string(R"({"creating": )") + std::to_string(c.creating) + R"(, "then": ")" + c.then +
            R"(", "polling": )" + c.polling + "}");
        ASSERT_TRUE(page->isSessionPollingInProgress());
        EXPECT_EQ(simCount("launches"), 1);
        // Nothing before the first interval has passed.
        clock.advance(seconds(c.interval) - std::chrono::milliseconds(1));
        // Gives a poll that started too early the chance to reach the simulator, so that the zero
        // below means something.
        settle();
        EXPECT_EQ(simCount("describes"), 0);
        // The last millisecond completes the first interval, which pins the first poll to exactly
        // that moment.
        tick(std::chrono::milliseconds(1));
        EXPECT_EQ(page->currentOnDemandPollingCount(), 1);
        int guard = 0;
        // The longest case needs 31 more ticks after the first poll, so 40 leaves room and still
        // ends the loop if polling does not stop.
        while (page->isSessionPollingInProgress() && guard++ < 40) {
            tick(seconds(c.interval));
        }
        // The loop can also end through its guard; this tells a finished run from one that is
        // still polling.
        ASSERT_TRUE(platform::async::runMainUntil([&] { return !page->isSessionPollingInProgress(); }, seconds(20)));
        settle();
        EXPECT_EQ(simCount("describes"), c.polls);
        EXPECT_EQ(page->currentOnDemandPollingCount(), c.polls);
        EXPECT_EQ(journal->count("startStreaming app-Word"), c.handedOff ? 1 : 0);
        // A hand-off is expected to bring a second launch request, whereas a run that fails leaves
        // the count at the first one.
        EXPECT_EQ(simCount("launches"), c.handedOff ? 2 : 1);
        EXPECT_EQ(onErrorPage(), !c.handedOff);
        EXPECT_EQ(context->isAppLaunchStreamingInProgress(), c.handedOff);
        // The run is over: later intervals poll no more.
        clock.advance(seconds(c.interval) * 3);
        settle();
        EXPECT_EQ(simCount("describes"), c.polls);
        // Compared as a string_view because == on two char pointers would compare addresses, not
        // text.
        if (std::string_view(c.then) == "none") {
            EXPECT_TRUE(log->contains(
                platform::logging::Level::warning, "Instance not in expected state: nil. Reverting to Error Page"));
        }
    }
}

// A describe that takes longer than the interval: the ticks meanwhile are skipped, one poll is in flight and the
// session is handed off once.
TEST_F(OnDemandLaunch, ASlowDescribeKeepsOnePollInFlightAndOneHandOff) {
    launch(R"({"creating": 0, "then": "ACTIVE", "describeDelayMs": 500,
               "polling": {"totalWaitTimeInSeconds": 60, "nextRetryIntervalInMillis": 2000}})");
    // The clock is advanced directly, as tick() would wait for the poll's answer and the later
    // intervals would then no longer overlap it.
    clock.advance(seconds(2));
    ASSERT_TRUE(platform::async::runMainUntil([&] {
        return !Simulator::shared().requests().empty() &&
               *Simulator::shared().requests().back().find("path")->ifString() == "/api/session/ondemand-session-1";
    }));
    // Each settle() runs for 30 ms, so the five rounds take about 150 ms while the describe is
    // held for 500 ms. All five intervals thus fall due with the first poll still unanswered.
    for (int i = 0; i < 5; ++i) {
        clock.advance(seconds(2));
        settle();
    }
    ASSERT_TRUE(platform::async::runMainUntil([&] { return journal->count("startStreaming") > 0; }, seconds(20)));
    // Ten more intervals after the hand-off, to show that no timer is left that could poll or hand
    // off again.
    clock.advance(seconds(20));
    settle();
    EXPECT_EQ(simCount("describes"), 1);
    EXPECT_EQ(page->currentOnDemandPollingCount(), 1);
    EXPECT_EQ(simCount("launches"), 2);
    EXPECT_EQ(journal->count("startStreaming"), 1);
    EXPECT_FALSE(page->isSessionPollingInProgress());
}

// A failed hand-off ends the launch: the error page shows and a later tile click launches again.
TEST_F(OnDemandLaunch, AFailedHandOffLetsTheNextTileClickLaunch) {
    // Has to be set before the poll that reads ACTIVE, because the hand-off follows from that
    // answer.
    client->failStreaming = true;
    launch(R"({"creating": 0, "then": "ACTIVE", "polling": {"nextRetryIntervalInMillis": 2000}})");
    tick(seconds(2));
    // tick() returns as soon as polling has stopped, which can be before the failed hand-off has
    // reached the navigator.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return onErrorPage(); }));
    EXPECT_EQ(journal->count("stopViewer keep"), 1);
    // If this flag stayed set, the next click would be turned away as a launch in progress.
    EXPECT_FALSE(context->isAppLaunchStreamingInProgress());
    client->failStreaming = false;
    // Item 0 is Calc, the first application in the catalog that launch() sets up, so the click is
    // told apart from the Word launch before it.
    auto tile = std::dynamic_pointer_cast<app::AppItemView>(page->outlets().applicationsView->itemAt(0));
    ASSERT_TRUE(tile);
    // The click is taken (the session answer is still in the user context, so it launches inside it).
    tile->mouseDown(ui::MouseEvent{});
    ASSERT_TRUE(platform::async::runMainUntil([&] { return journal->count("launchApp Calc") == 1; }));
    EXPECT_FALSE(log->containsPrefix(platform::logging::Level::warning, "Application Launch is In Progress"));
}

// The certificate step runs before streaming only for a session whose directory is on and that brings the
// directory's name and an encryption context; its failure ends the launch on the error page.
TEST_F(OnDemandLaunch, TheCertificateStepRunsForADirectorySessionWithItsContext) {
    struct Case {
        const char *name;
        const char *extra; // members added to the launch answer
        bool failPreWarm;
        bool prewarmed;
        bool streamed;
    };
    // Added to the answer in each case, so the cases differ just in the directory details and in
    // whether the certificate step fails.
    const char *encryption = R"("sessionEncryptionContext": {"inlineKey": "k", "keyContext": {"a": "b"}})";
    const std::vector<Case> cases = {
        {"enabled",
         R"("instanceDirectoryDetails": {"status": "ENABLED", "directoryZerna": "dir-1"}, )",
         false,
         true,
         true},
        {"disabled",
         R"("instanceDirectoryDetails": {"status": "DISABLED", "directoryZerna": "dir-1"}, )",
         false,
         false,
         true},
        {"no status", R"("instanceDirectoryDetails": {"directoryZerna": "dir-1"}, )", false, false, true},
        {"no directory name", R"("instanceDirectoryDetails": {"status": "ENABLED"}, )", false, false, true},
        {"no directory", "", false, false, true},
        {"the certificate fails",
         R"("instanceDirectoryDetails": {"status": "ENABLED", "directoryZerna": "dir-1"}, )",
         true,
         true,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().reset();
        journal->entries.clear();
        window->recorder()->errors.clear();
        page.reset();
        // The certificate manager is shared by the cases, so the flag is set on each pass and does
        // not carry over from the one before.
        certificate->failPreWarm = c.failPreWarm;
        // The extra members come first and end in a comma of their own, so an empty string still
        // leaves valid JSON. The instance is ACTIVE at once, which is why this test does not
        // advance the clock.
        std::string answer = std::string(R"([{"json": {)") + c.extra + encryption +
                             R"(, "instanceStatus": "ACTIVE", "capacityType": "ALWAYS_ON", "connectionInformation": {
                "webSocketUrl": "wss://localhost:1/mivo", "mivoConnectionAuthToken": "sessionId=s&KalvorAuthToken=t",
                "sessionId": "s"}}}])";
        Simulator::shared().script("GET", "/api/fleet/sim-fleet/session", answer, true);
        (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["Calc"]}]})");
        context = std::make_shared<app::CurrentUserContext>();
        signIn("app-Calc");
        arrive();
        settle();
        EXPECT_EQ(journal->count("certificate.configure dir-1"), c.prewarmed ? 1 : 0);
        EXPECT_EQ(journal->count("certificate.preWarm"), c.prewarmed ? 1 : 0);
        EXPECT_EQ(journal->count("startStreaming"), c.streamed ? 1 : 0);
        EXPECT_EQ(onErrorPage(), !c.streamed);
        EXPECT_EQ(context->isAppLaunchStreamingInProgress(), c.streamed);
        if (c.prewarmed) {
            // The certificate step comes before the hand-off.
            auto at = [&](const std::string &entry) {
                // Matches the whole entry, unlike Journal::count(), and gives the journal's size
                // when the entry is missing.
                return std::find(journal->entries.begin(), journal->entries.end(), entry) - journal->entries.begin();
            };
            // Without streaming there is no entry to compare with, so 1000 serves as a position
            // beyond the journal's end.
            EXPECT_LT(at("certificate.preWarm"), c.streamed ? at("startStreaming app-Calc") : 1000);
        }
    }
}

// Spoils one part of an otherwise valid request per case. Empty strings and a single space both
// count as blank, and each case has to end with one error and no request sent.
TEST_F(OnDemandLaunch, BlankRequestPartsAreRefusedBeforeAnyRequest) {
    struct Case {
        const char *name;
        std::function<void(services::StartCatalogRequestEntity &)> change;
    };
    const std::vector<Case> cases = {
        {"endpoint", [](auto &r) { r.ApiEndpoint = " "; }},
        {"token value", [](auto &r) { r.CSRFToken = services::CSRFTokenEntity("x-csrf-token", ""); }},
        {"token name", [](auto &r) { r.CSRFToken = services::CSRFTokenEntity(" ", "v"); }},
        {"fleet", [](auto &r) { r.FleetName = ""; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().reset();
        // The count below is exact, so the previous case's error must be gone.
        window->recorder()->errors.clear();
        page.reset();
        // Built here and not through signIn(), because the change has to be made before the
        // context is configured with the request.
        services::StartCatalogRequestEntity request;
        request.ApiEndpoint = Simulator::shared().portalUrl();
        request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "csrf-value");
        request.Region = "us-west-2";
        request.FleetName = "sim-fleet";
        c.change(request);
        context = std::make_shared<app::CurrentUserContext>();
        context->configure(request, {});
        arrive();
        // arrive() returns after the load sequence has ended, so an empty list means that the
        // whole sequence sent nothing.
        EXPECT_TRUE(requestPaths().empty());
        ASSERT_EQ(window->recorder()->errors.size(), 1u);
    }
}

} // namespace
