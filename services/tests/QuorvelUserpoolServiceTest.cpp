#include "services/QuorvelUserpoolService.h"
#include "services/DomainError.h"

#include "platform/async/CancellationError.h"
#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Continuation.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/JsonWebToken.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace services;
using platform::async::syncWait;
using platform::logging::Level;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

std::string part(const std::string &json) {
    return platform::foundation::base64UrlEncoded(json, platform::foundation::Base64UrlPadding::omitted);
}

// An unsigned token whose claims are |claims|.
std::string token(const std::string &claims) {
    return part(R"({"alg":"none"})") + "." + part(claims) + ".c2ln";
}

// Answers InitiateAuth as told, or holds the call until the test answers it; a held call notes its cancellation and,
// when |endsWhenCancelled|, ends with it as the real client does.
class FakeIdentityProvider final : public IIdentityProviderClient {
public:
    platform::async::Task<TokenRenewal>
    initiateAuth(TokenRenewalRequest input, platform::async::CancellationToken cancellation) override {
        std::unique_lock lock(mutex);
        inputs.push_back(std::move(input));
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!hold) {
            co_return answer;
        }
        lock.unlock();
        // A named lambda that refers to the frame's token: GCC 12 destroys a temporary lambda's copies twice when it
        // is an operand of co_await.
        auto hold = [this, &cancellation](platform::async::Continuation<TokenRenewal> continuation) {
            std::lock_guard held(mutex);
            waiting = std::move(continuation);
            registration = cancellation.onCancel([this] {
                std::lock_guard noted(mutex);
                cancelled = true;
                if (endsWhenCancelled) {
                    waiting->resumeThrowing(std::make_exception_ptr(platform::async::CancellationError()));
                }
            });
            changed.notify_all();
        };
        co_return co_await platform::async::withContinuation<TokenRenewal>(hold);
    }

    void awaitHeldCall() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting.has_value(); });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TokenRenewalRequest> inputs;
    TokenRenewal answer;
    std::exception_ptr failure;
    bool hold = false;
    bool endsWhenCancelled = true;
    bool cancelled = false;
    std::optional<platform::async::Continuation<TokenRenewal>> waiting;
    platform::async::CancellationRegistration registration;
};

class ThrownError final : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "the service said no"; }
};

class UserpoolServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<QuorvelUserpoolService> make() {
        return std::make_shared<QuorvelUserpoolService>(
            nullptr,
            [this](const std::string &region) -> std::shared_ptr<IIdentityProviderClient> {
                regions.push_back(region);
                return identityProvider;
            },
            clock,
            ::testsupport::recordingLogger(log),
            [] { return kNow; });
    }

    // The domain of what |call| threw, or "" when it threw something else.
    template <class Call> static std::string thrownDomain(Call call) {
        try {
            call();
        } catch (const DomainError &error) {
            EXPECT_EQ(error.code(), -1);
            return error.domain();
        } catch (...) {
            return "";
        }
        ADD_FAILURE() << "nothing thrown";
        return "";
    }

    void expectNoLineHolds(const std::string &secret) {
        for (const auto &line : log->lines()) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::async::ManualClock clock;
    std::shared_ptr<FakeIdentityProvider> identityProvider = std::make_shared<FakeIdentityProvider>();
    std::vector<std::string> regions;
};

TEST_F(UserpoolServiceTest, ARenewalSendsTheRefreshTokenFlowAndReturnsTheAnswerUnchanged) {
    auto service = make();
    identityProvider->answer.authenticationResult.emplace();
    identityProvider->answer.authenticationResult->idToken = "the-id-token";
    identityProvider->answer.session = "kept";
    const auto output = syncWait(
        service->refreshToken(UserPoolInfoEntity("alice", "pool", "client-7", "secret-refresh-token"), "eu-west-1"));
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->authenticationResult->idToken, "the-id-token");
    EXPECT_EQ(output->session, "kept");
    EXPECT_EQ(regions, std::vector<std::string>{"eu-west-1"});
    ASSERT_EQ(identityProvider->inputs.size(), 1u);
    const auto &input = identityProvider->inputs[0];
    EXPECT_EQ(input.authFlow, "REFRESH_TOKEN_AUTH");
    EXPECT_EQ(input.authParameters, (std::map<std::string, std::string>{{"REFRESH_TOKEN", "secret-refresh-token"}}));
    EXPECT_EQ(input.clientId, "client-7");
    EXPECT_EQ(log->lines(), std::vector<std::string>{"info Fetching refresh token from user pool."});

    // A missing client id is passed on as missing; the service's answer decides.
    UserPoolInfoEntity withoutClient("alice", "pool", "", "r");
    withoutClient.ClientId.reset();
    (void)syncWait(service->refreshToken(withoutClient, "eu-west-1"));
    EXPECT_FALSE(identityProvider->inputs.at(1).clientId.has_value());
}

TEST_F(UserpoolServiceTest, AFailedRenewalIsLoggedAndThrownUnchangedWithoutTheToken) {
    auto service = make();
    UserPoolInfoEntity withoutToken;
    withoutToken.ClientId = "client";
    EXPECT_EQ(
        thrownDomain([&] { (void)syncWait(service->refreshToken(withoutToken, "eu-west-1")); }),
        "RefreshTokenNilError");
    EXPECT_EQ(
        log->lines(),
        (std::vector<std::string>{
            "info Fetching refresh token from user pool.",
            "error Refresh token is nil.",
            "error Failed to refresh token: RefreshTokenNilError (code -1)"}));
    // Without a refresh token no client is made and nothing is sent.
    EXPECT_TRUE(regions.empty());
    EXPECT_TRUE(identityProvider->inputs.empty());

    log->clear();
    identityProvider->failure = std::make_exception_ptr(ThrownError());
    const UserPoolInfoEntity info("alice", "pool", "client", "secret-refresh-token");
    EXPECT_THROW((void)syncWait(service->refreshToken(info, "eu-west-1")), ThrownError);
    EXPECT_TRUE(log->contains(Level::error, "Failed to refresh token: the service said no"));
    expectNoLineHolds("secret-refresh-token");

    // A client that cannot be made fails the same way.
    auto refusing = std::make_shared<QuorvelUserpoolService>(
        nullptr,
        makeIdentityProviderClientFactory({"http://127.0.0.1:9/", std::nullopt}),
        clock,
        ::testsupport::recordingLogger(log),
        [] { return kNow; });
    EXPECT_THROW((void)syncWait(refusing->refreshToken(info, "eu-west-1")), IdentityProviderEndpointError);
    EXPECT_TRUE(log->contains(
        Level::error,
        "Failed to refresh token: IdentityProviderEndpoint \"http://127.0.0.1:9/\" is not used: the identity "
        "provider is reached over https only"));
    expectNoLineHolds("secret-refresh-token");
}

// At the limit the call is cancelled, and the time-out is reported once the call has ended, whatever it ends with.
TEST_F(UserpoolServiceTest, NoAnswerWithinSixtySecondsOfTheClockCancelsTheCallAndIsATimeOut) {
    for (const bool endsWhenCancelled : {true, false}) {
        SCOPED_TRACE(endsWhenCancelled ? "the call ends with its cancellation" : "the call answers late anyway");
        identityProvider = std::make_shared<FakeIdentityProvider>();
        identityProvider->hold = true;
        identityProvider->endsWhenCancelled = endsWhenCancelled;
        auto service = make();
        std::promise<std::string> outcome;
        std::thread renewal([&] {
            outcome.set_value(thrownDomain([&] {
                (void)syncWait(service->refreshToken(UserPoolInfoEntity("alice", "pool", "client", "r"), "eu-west-1"));
            }));
        });
        identityProvider->awaitHeldCall();
        auto result = outcome.get_future();
        clock.advance(std::chrono::seconds(59));
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        EXPECT_FALSE(identityProvider->cancelled);
        clock.advance(std::chrono::seconds(1));
        if (!endsWhenCancelled) {
            // The call goes on until it ends: the renewal waits for it.
            EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
            TokenRenewal late;
            late.session = "late";
            identityProvider->waiting->resume(std::move(late));
        }
        EXPECT_EQ(result.get(), "RefreshTokenTimeout");
        renewal.join();
        EXPECT_TRUE(identityProvider->cancelled);
        EXPECT_TRUE(log->contains(Level::error, "Token refresh timed out after 60 seconds"));
        EXPECT_FALSE(log->contains(Level::error, "Failed to refresh token: "));
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

// An answer within the limit stops the timer and leaves the call uncancelled.
TEST_F(UserpoolServiceTest, AnAnswerWithinTheLimitStopsTheTimer) {
    identityProvider->hold = true;
    auto service = make();
    std::promise<std::optional<TokenRenewal>> outcome;
    std::thread renewal([&] {
        outcome.set_value(syncWait(service->refreshToken(UserPoolInfoEntity("alice", "pool", "client", "r"), "r")));
    });
    identityProvider->awaitHeldCall();
    clock.advance(std::chrono::seconds(59));
    TokenRenewal answer;
    answer.session = "in time";
    identityProvider->waiting->resume(std::move(answer));
    EXPECT_EQ(outcome.get_future().get()->session, "in time");
    renewal.join();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(identityProvider->cancelled);
}

TEST_F(UserpoolServiceTest, OnlyAnHttpsEndpointWithAHostIsUsed) {
    const std::pair<const char *, bool> cases[] = {
        {"https://idp.example/", true},
        {"HTTPS://idp.example:8443", true},
        {"https://127.0.0.1:4443/path", true},
        {"http://idp.example/", false},
        {"ftp://idp.example/", false},
        {"https://", false},
        {"idp.example", false},
        {"", false},
    };
    for (const auto &[endpoint, usable] : cases) {
        EXPECT_EQ(isUsableIdentityProviderEndpoint(endpoint), usable) << endpoint;
    }
}

TEST_F(UserpoolServiceTest, TheRenewalIsDueFiveMinutesBeforeTheTokenExpires) {
    auto service = make();
    struct Case {
        const char *name;
        std::string idToken;
        double wantMilliseconds; // NaN: fails with |wantDomain|
        const char *wantDomain;
    };
    const Case cases[] = {
        {"ten minutes left", token(R"({"exp":1800000600})"), 300000.0, nullptr},
        {"two minutes left", token(R"({"exp":1800000120})"), -180000.0, nullptr},
        {"fractional expiry", token(R"({"exp":1800000600.5})"), 300500.0, nullptr},
        {"empty", "", NAN, "TokenError"},
        {"no expiry", token(R"({"sub":"alice"})"), NAN, "TokenError"},
        {"expiry as text", token(R"({"exp":"1800000600"})"), NAN, "TokenError"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wantDomain == nullptr) {
            EXPECT_DOUBLE_EQ(service->getTokenRefreshTime(c.idToken), c.wantMilliseconds);
        } else {
            EXPECT_EQ(thrownDomain([&] { (void)service->getTokenRefreshTime(c.idToken); }), c.wantDomain);
        }
    }
    EXPECT_EQ(log->count(Level::info, "Userpool token expiry time missing"), 2);
    // A text that is no token fails with the decoder's own error.
    EXPECT_THROW((void)service->getTokenRefreshTime("two.parts"), platform::foundation::JsonWebTokenError);
}

} // namespace
