#include "services/QuorvelUserpoolService.h"
#include "services/DomainError.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/JsonWebToken.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <cmath>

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

class UserpoolServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<QuorvelUserpoolService> make() {
        return std::make_shared<QuorvelUserpoolService>(
            nullptr, testsupport::recordingLogger(log), [] { return kNow; });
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

    std::shared_ptr<testsupport::RecordingHandler> log;
};

TEST_F(UserpoolServiceTest, ARenewalWithoutARefreshTokenOrWithoutAClientFailsAndSaysWhy) {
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

    log->clear();
    try {
        (void)syncWait(service->refreshToken(UserPoolInfoEntity("alice", "pool", "client", "refresh"), "eu-west-1"));
        FAIL() << "renewed without an identity-provider client";
    } catch (const IdentityProviderUnavailableError &error) {
        EXPECT_EQ(
            error.description(),
            "no identity-provider client in this build: the user pool's tokens cannot be renewed (region "
            "\"eu-west-1\")");
        EXPECT_TRUE(log->contains(Level::error, "Failed to refresh token: " + error.description()));
    }
    // The refresh token itself is never written anywhere.
    for (const auto &line : log->lines()) {
        EXPECT_EQ(line.find("refresh\""), std::string::npos) << line;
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
