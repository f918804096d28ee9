// The user-pool renewal against a scripted user-pool service whose id tokens are real JWTs (python3-jwt) with the
// test's expiry; the 60 s pauses run on a manual clock, the renewal timer is recorded.

#include "support/NeutralClientManager.h"
#include "support/OrchestratorFakes.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelTimer.h"
#include "app/interfaces/IQuorvelTimerFactory.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/session/UserpoolManager.h"

#include "services/IQuorvelUserpoolService.h"
#include "services/metrics/Metrics.h"
#include "services/models/StartCatalogRequestEntity.h"

#include "support/FakeTarnikViewer.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace app::userpoolmanagertest {

using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::async::Task;
using platform::logging::Level;
using ::testsupport::RecordingHandler;

// An HS256 id token expiring |expiresIn| seconds from now, made by python3-jwt.
std::string idToken(long expiresIn) {
    long exp = static_cast<long>(std::time(nullptr)) + expiresIn;
    std::string command =
        std::string(QUORVEL_PYTHON) +
        " -c \"import jwt; print(jwt.encode({'sub': 'user-1', 'token_use': 'id', 'exp': " + std::to_string(exp) +
        "}, 'test-key', algorithm='HS256'))\"";
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// Answers each renewal from its script (a token, or an empty entry for a failure); the refresh time is read from
// the token's expiry as the user-pool client does: 300 s before it, in milliseconds.
class ScriptedUserpoolService final : public services::IQuorvelUserpoolService {
public:
    Task<std::optional<services::TokenRenewal>>
    refreshToken(services::UserPoolInfoEntity, std::string region) override {
        std::optional<std::string> next;
        {
            std::lock_guard lock(mutex);
            ++renewals;
            regions.push_back(region);
            if (!script.empty()) {
                next = script.front();
                if (script.size() > 1) {
                    script.erase(script.begin());
                }
            }
        }
        if (!next || next->empty()) {
            throw std::runtime_error("InitiateAuth failed");
        }
        services::TokenRenewal output;
        output.authenticationResult.emplace();
        output.authenticationResult->idToken = *next;
        output.authenticationResult->accessToken = "access";
        output.authenticationResult->expiresIn = 3600;
        co_return output;
    }
    double getTokenRefreshTime(const std::string &token) override {
        auto first = token.find('.');
        auto second = token.find('.', first + 1);
        auto payload = platform::foundation::base64UrlDecoded(token.substr(first + 1, second - first - 1));
        auto claims = platform::foundation::readJson(payload.value_or("{}"));
        double exp = static_cast<double>(*claims.find("exp")->ifInteger());
        return (exp - 300.0 - static_cast<double>(std::time(nullptr))) * 1000.0;
    }
    Task<void>
    updateCookies(std::string, std::string endpoint, services::CSRFTokenEntity, services::CookiesDict) override {
        std::lock_guard lock(mutex);
        cookieUpdates.push_back(endpoint);
        co_return;
    }
    int renewalCount() {
        std::lock_guard lock(mutex);
        return renewals;
    }
    std::mutex mutex;
    std::vector<std::string> script;
    std::vector<std::string> regions;
    std::vector<std::string> cookieUpdates;
    int renewals = 0;
};

class RecordedTimer final : public app::IQuorvelTimer {
public:
    bool invalidate() override {
        bool was = valid;
        valid = false;
        return was;
    }
    bool valid = true;
    std::string name;
    double interval = 0;
    app::IQuorvelTimerFactory::Block block;
};

class RecordingTimerFactory final : public app::IQuorvelTimerFactory {
public:
    std::shared_ptr<app::IQuorvelTimer>
    scheduledTimer(const std::string &withName, double withTimeInterval, bool, Block block) override {
        auto timer = std::make_shared<RecordedTimer>();
        timer->name = withName;
        timer->interval = withTimeInterval;
        timer->block = std::move(block);
        timers.push_back(timer);
        return timer;
    }
    [[nodiscard]] std::vector<std::shared_ptr<RecordedTimer>> pending() const {
        std::vector<std::shared_ptr<RecordedTimer>> out;
        for (const auto &t : timers) {
            if (t->valid) {
                out.push_back(t);
            }
        }
        return out;
    }
    void fire(const std::shared_ptr<RecordedTimer> &timer) {
        timer->valid = false;
        timer->block(timer);
    }
    std::vector<std::shared_ptr<RecordedTimer>> timers;
};

class NoticeViewer final : public viewer::testsupport::FakeTarnikViewer {
public:
    void showInfoNotification(const std::string &title, const std::string &message) override {
        std::lock_guard lock(mutex);
        notices.push_back(title + ": " + message);
    }
    int count() {
        std::lock_guard lock(mutex);
        return static_cast<int>(notices.size());
    }
    std::mutex mutex;
    std::vector<std::string> notices;
};

class NoticeOrchestrator final : public ::testsupport::NeutralOrchestrator {
public:
    std::shared_ptr<viewer::TarnikViewer> tarnikViewer() override { return viewer; }
    std::shared_ptr<NoticeViewer> viewer = std::make_shared<NoticeViewer>();
};

class Userpool : public ::testing::Test {
protected:
    void SetUp() override { services::Metrics::bootstrap(std::make_shared<app::testsupport::RecordingMetrics>(calls)); }
    void TearDown() override { services::Metrics::resetForTesting(); }

    void signIn(bool userpool = true) {
        services::StartCatalogRequestEntity request;
        request.ApiEndpoint = "https://portal.example/api";
        request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "v");
        request.Region = "us-west-2";
        if (userpool) {
            request.UserPoolInfo = info();
        }
        context->configure(request, {});
    }
    static services::UserPoolInfoEntity info() {
        services::UserPoolInfoEntity entity;
        entity.Username = "user-1";
        entity.UserPoolId = "us-west-2_pool";
        entity.ClientId = "client";
        entity.RefreshToken = "refresh-secret";
        return entity;
    }
    void start(const std::string &endpoint = "https://portal.example/api") {
        manager->startUserpoolTimer(info(), endpoint);
    }
    [[nodiscard]] int metrics() const { return calls->count("count UserpoolRefreshTokenFailed 1"); }
    // Moves the clock by the 60 s pause once the manager is waiting in it.
    void pauseOnce() {
        ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 1; }, 10s));
        clock.advance(60s);
    }
    void settle() {
        (void)runMainUntil([] { return false; }, 30ms);
    }

    std::shared_ptr<app::testsupport::CallLog> calls = std::make_shared<app::testsupport::CallLog>();
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
    platform::async::ManualClock clock;
    std::shared_ptr<ScriptedUserpoolService> service = std::make_shared<ScriptedUserpoolService>();
    std::shared_ptr<RecordingTimerFactory> timers = std::make_shared<RecordingTimerFactory>();
    std::shared_ptr<app::CurrentUserContext> context = std::make_shared<app::CurrentUserContext>();
    std::shared_ptr<NoticeOrchestrator> orchestrator = std::make_shared<NoticeOrchestrator>();
    std::shared_ptr<app::UserpoolManager> manager = std::make_shared<app::UserpoolManager>(
        platform::logging::Logger("test.userpool", log), service, timers, context, orchestrator, clock);
};

// The renewal timer is due 300 s before the new token expires; a token expiring within 360 s gives the 60 s floor.
TEST_F(Userpool, ARenewalSetsOneTimerBeforeTheTokenExpires) {
    struct Case {
        long expiresIn;
        double low, high; // the timer's interval in seconds
    };
    const std::vector<Case> cases = {
        {3600, 3290, 3300}, {400, 60, 100}, {360, 60, 60.001}, {300, 60, 60}, {100, 60, 60}};
    signIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expiresIn);
        service->script = {idToken(c.expiresIn)};
        timers->timers.clear();
        start();
        ASSERT_TRUE(runMainUntil([&] { return !timers->timers.empty(); }, 10s));
        ASSERT_EQ(timers->pending().size(), 1u);
        EXPECT_EQ(timers->pending().front()->name, "UserpoolRefreshTimer");
        EXPECT_GE(timers->pending().front()->interval, c.low);
        EXPECT_LE(timers->pending().front()->interval, c.high);
    }
    EXPECT_EQ(service->cookieUpdates.back(), "https://portal.example/api");
    EXPECT_EQ(service->regions.back(), "us-west-2");
    EXPECT_EQ(metrics(), 0);
}

// A timer-started renewal renews again and sets the next timer; one that fails three times ends the chain.
TEST_F(Userpool, TheTimerRenewsAndAFailedTimerCycleEndsTheChain) {
    signIn();
    service->script = {idToken(3600)};
    start();
    ASSERT_TRUE(runMainUntil([&] { return timers->pending().size() == 1; }, 10s));
    timers->fire(timers->pending().front());
    ASSERT_TRUE(runMainUntil([&] { return timers->timers.size() == 2; }, 10s));
    EXPECT_EQ(service->renewalCount(), 2);

    service->script = {""};
    timers->fire(timers->pending().front());
    pauseOnce();
    pauseOnce();
    ASSERT_TRUE(runMainUntil([&] { return metrics() == 1; }, 10s));
    settle();
    EXPECT_EQ(service->renewalCount(), 5);
    EXPECT_EQ(orchestrator->viewer->count(), 1);
    EXPECT_TRUE(log->contains(Level::error, "Failed to refresh userpool tokens. Showing error dialog"));
    EXPECT_TRUE(timers->pending().empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A service that always fails: 50 cycles of three attempts, 60 s between all of them, one notice and one metric
// per cycle, then the setup's own metric.
TEST_F(Userpool, FiftyFailedCyclesGiveFiftyOneMetrics) {
    signIn();
    service->script = {""};
    start();
    for (int i = 0; i < 50 * 3 - 1; ++i) {
        pauseOnce();
    }
    ASSERT_TRUE(runMainUntil([&] { return metrics() == 51; }, 20s));
    settle();
    EXPECT_EQ(service->renewalCount(), 150);
    EXPECT_EQ(orchestrator->viewer->count(), 50);
    EXPECT_EQ(log->count(Level::error, "Failed to set up userpool refresh timer after retries"), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_TRUE(timers->timers.empty());
}

TEST_F(Userpool, NoUserpoolSessionOrNoHostSchedulesNothing) {
    signIn(false);
    start();
    ASSERT_TRUE(
        runMainUntil([&] { return log->contains(Level::warning, "Session is not userpool. Not starting refresh"); }));
    EXPECT_EQ(service->renewalCount(), 0);

    context = std::make_shared<app::CurrentUserContext>();
    manager = std::make_shared<app::UserpoolManager>(
        platform::logging::Logger("test.userpool", log), service, timers, context, orchestrator, clock);
    signIn();
    start("not a url");
    ASSERT_TRUE(runMainUntil([&] { return metrics() == 1; }));
    EXPECT_TRUE(log->contains(Level::error, "Failed to set up userpool refresh timer after retries"));
    EXPECT_EQ(service->renewalCount(), 0);
    EXPECT_EQ(orchestrator->viewer->count(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A second start while a timer is pending takes that timer away first; the refresh token is never logged.
TEST_F(Userpool, ASecondStartInvalidatesThePendingTimer) {
    signIn();
    service->script = {idToken(3600)};
    start();
    ASSERT_TRUE(runMainUntil([&] { return timers->pending().size() == 1; }, 10s));
    auto first = timers->pending().front();
    start();
    ASSERT_TRUE(runMainUntil([&] { return timers->timers.size() == 2; }, 10s));
    EXPECT_FALSE(first->valid);
    EXPECT_EQ(timers->pending().size(), 1u);
    for (auto level : {Level::trace, Level::debug, Level::info, Level::warning, Level::error}) {
        for (const auto &line : log->messages(level)) {
            EXPECT_EQ(line.find("refresh-secret"), std::string::npos) << line;
        }
    }
}

} // namespace app::userpoolmanagertest
