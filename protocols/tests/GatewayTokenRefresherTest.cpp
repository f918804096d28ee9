// The gateway token refresher against the simulator's "/api/refreshToken" over loopback TLS: the request it sends,
// its reading of every kind of answer, the session's proxy (tinyproxy on loopback), and its schedule on a manual
// clock.
#include "protocols/MivoProtocolGatewayTokenRefresher.h"
#include "protocols/ProtocolGatewayTokenError.h"

#include "support/MivoPluginSupport.h"

#include "platform/async/Clock.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace protocolstest::gatewaytokenrefresher {

using namespace protocols;
using namespace protocols::testsupport;
using namespace std::chrono_literals;
using platform::foundation::Value;
using R = GatewayRefreshResult;

constexpr auto kWait = 20s;
const std::string kSessionId = "gw-session/7 a";
const std::string kInitialToken = "gw-initial/token%1";

::testsupport::Simulator &sim() {
    return ::testsupport::Simulator::shared();
}

Value::Array refreshes() {
    return *sim().control("GET", "refreshToken", Value()).find("requests")->ifArray();
}

std::string text(const Value &entry, const std::string &key) {
    const auto *value = entry.find(key);
    return value != nullptr && value->ifString() != nullptr ? *value->ifString() : std::string("<none>");
}

struct Rig {
    explicit Rig(std::shared_ptr<ProtocolProxyConfiguration> proxy = nullptr, std::string host = "localhost") {
        sim().reset();
        MivoProtocolGatewayTokenRefresherFactory factory(sim().caFile().string(), logger, &clock);
        refresher = std::dynamic_pointer_cast<MivoProtocolGatewayTokenRefresher>(factory.create(
            host, static_cast<std::uint16_t>(sim().port()), kSessionId, kInitialToken, std::move(proxy), tokens));
    }
    ~Rig() {
        if (refresher) {
            (void)refresher->stop();
        }
        expectNoSecretsLogged();
    }

    R refreshOnce() {
        auto done = awaitTask(refresher->onRefresh(), kWait);
        EXPECT_TRUE(done.ended);
        if (done.error) {
            ADD_FAILURE() << "onRefresh threw";
        }
        return done.value.value_or(R::Failed(-999, "did not end"));
    }
    [[nodiscard]] std::size_t count(const std::string &message) const {
        const auto entries = records->entries();
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto &e) {
            return e.message.find(message) != std::string::npos;
        }));
    }
    void expectNoSecretsLogged() const {
        for (const auto &e : records->entries()) {
            for (const std::string &secret :
                 {kSessionId, kInitialToken, std::string("sim-gw-token"), std::string("gw-")}) {
                EXPECT_EQ(e.message.find(secret), std::string::npos) << e.message;
            }
            EXPECT_EQ(e.message.find(Tinyproxy::kPassword), std::string::npos) << e.message;
        }
    }
    // The schedule's next sleep is set: the task is back waiting after a tick.
    bool sleeping() {
        const bool ok = platform::async::runMainUntil([&] { return clock.pendingTimers() == 1; }, kWait);
        if (!ok) {
            for (const auto &e : records->entries()) {
                ADD_FAILURE() << e.message;
            }
        }
        return ok;
    }
    // The 5 s initial delay, then the first 240 s: each sleep is set by the task once the one before ended.
    bool untilFirstRefresh() {
        if (!sleeping()) {
            return false;
        }
        clock.advance(5s);
        if (!sleeping()) {
            return false;
        }
        clock.advance(240s);
        return true;
    }
    bool refreshedTimes(std::size_t n) {
        return platform::async::runMainUntil([&] { return refreshes().size() >= n; }, kWait) && refreshes().size() == n;
    }

    platform::async::ManualClock clock;
    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();
    platform::logging::Logger logger{"gateway", records};
    std::shared_ptr<RecordingTokenDelegate> tokens = std::make_shared<RecordingTokenDelegate>();
    std::shared_ptr<MivoProtocolGatewayTokenRefresher> refresher;
};

TEST(GatewayTokenRefresher, PercentEncodesAsPythonQuotesWithTheHostSet) {
    const std::vector<std::string> samples = {
        "a/b",
        "100%",
        "plain-Text_1.2~",
        "!$&'()*+,;=:[]",
        "sp ace?#@\"\\{}|^`<>",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        std::string("nul\0byte", 8),
        ""};
    std::string input;
    for (const auto &s : samples) {
        input += platform::foundation::hexEncoded(s);
        input += "\n";
    }
    const auto python = ::testsupport::runPython(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    print(urllib.parse.quote(bytes.fromhex(line).decode('utf-8'), safe=\"!$&'()*+,;=:[]\"))\n",
        input);
    ASSERT_EQ(python.status, 0);
    std::vector<std::string> expected;
    std::string line;
    for (char c : python.out) {
        if (c == '\n') {
            expected.push_back(std::exchange(line, {}));
        } else {
            line += c;
        }
    }
    ASSERT_EQ(expected.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(percentEncodeHostComponent(samples[i]), expected[i]) << i;
    }
    for (const char *bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        EXPECT_FALSE(percentEncodeHostComponent(bad).has_value());
    }
}

TEST(GatewayTokenRefresher, PostsTheTwoMembersWithExactlyItsThreeHeadersAndSendsTheRenewedTokenNext) {
    Rig rig;
    ASSERT_TRUE(rig.refresher);
    EXPECT_EQ(rig.refreshOnce(), R::Success("Token received"));
    EXPECT_EQ(rig.refreshOnce(), R::Success("Token received"));
    EXPECT_EQ(rig.tokens->lines(), (std::vector<std::string>{"sim-gw-token-1", "sim-gw-token-2"}));

    const auto sent = refreshes();
    ASSERT_EQ(sent.size(), 2u);
    const Value &first = sent[0];
    std::multiset<std::string> names;
    for (const auto &pair : *first.find("headers")->ifArray()) {
        names.insert(*(*pair.ifArray())[0].ifString());
    }
    // Host is HTTP's own, and Accept-Encoding the transport's.
    names.erase("Host");
    names.erase("Accept-Encoding");
    EXPECT_EQ(names, (std::multiset<std::string>{"Content-Type", "Content-Length", "Accept"}));
    EXPECT_EQ(text(first, "contentLength"), std::to_string(*first.find("bodyLength")->ifInteger()));
    std::set<std::string> members;
    for (const auto &m : *first.find("members")->ifArray()) {
        members.insert(*m.ifString());
    }
    EXPECT_EQ(members, (std::set<std::string>{"SessionId", "GatewayAuthToken"}));
    EXPECT_EQ(text(first, "sessionId"), kSessionId);
    EXPECT_EQ(text(first, "gatewayAuthToken"), kInitialToken);
    EXPECT_EQ(text(first, "sessionIdSent"), "gw-session%2F7%20a");
    EXPECT_EQ(text(first, "gatewayAuthTokenSent"), "gw-initial%2Ftoken%251");
    EXPECT_EQ(text(sent[1], "gatewayAuthToken"), "sim-gw-token-1");
}

TEST(GatewayTokenRefresher, ReadsEveryKindOfAnswer) {
    const std::string empty = "Mivo gateway token refresh failed. Error: Parse Response failed: Gateway token is empty";
    const std::string undecodable =
        "Mivo gateway token refresh failed. Error: Parse Response failed: Gateway token json decode failed: ";
    struct Case {
        const char *name;
        const char *answer;
        R expected;
        bool prefix = false;
    } cases[] = {
        {"plain member", R"({"json": {"GatewayAuthToken": "abc", "other": 1}})", R::Success("Token received")},
        {"snake case", R"({"json": {"gateway_auth_token": "abc"}})", R::Success("Token received")},
        {"upper case", R"({"json": {"GATEWAYAUTHTOKEN": "abc"}})", R::Success("Token received")},
        {"first match wins",
         R"({"body": "{\"gatewayAuthToken\": \"abc\", \"GatewayAuthToken\": 5}"})",
         R::Success("Token received")},
        {"empty token", R"({"json": {"GatewayAuthToken": ""}})", R::Failed(-1, empty)},
        {"blank token", R"({"json": {"GatewayAuthToken": " \n\t"}})", R::Failed(-1, empty)},
        {"null token", R"({"json": {"GatewayAuthToken": null}})", R::Failed(-1, empty)},
        {"no member", R"({"json": {"Token": "abc"}})", R::Failed(-1, empty)},
        {"not JSON", R"({"body": "<html>nope</html>", "contentType": "text/html"})", R::Failed(-1, undecodable), true},
        {"array", R"({"json": ["abc"]})", R::Failed(-1, undecodable), true},
        {"number", R"({"json": {"GatewayAuthToken": 42}})", R::Failed(-1, undecodable), true},
        {"302", R"({"status": 302, "json": {"GatewayAuthToken": "abc"}})", R::Failed(302, "Redirection.")},
        {"404", R"({"status": 404, "json": {}})", R::Failed(404, "Client Error.")},
        {"429", R"({"status": 429, "json": {}})", R::Failed(429, "Client Error.")},
        {"503", R"({"status": 503, "json": {}})", R::Failed(503, "Server Error.")},
        {"600", R"({"status": 600, "json": {}})", R::Failed(600, "Http Error.")},
        {"cut transfer",
         R"({"json": {"GatewayAuthToken": "abc"}, "cut": true})",
         R::Failed(-1, "sendRequest to refresh gateway token failed. Error: "),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        sim().script("POST", "/api/refreshToken", std::string("[") + c.answer + "]");
        const R result = rig.refreshOnce();
        if (c.prefix) {
            EXPECT_EQ(result.resultCase(), R::Case::Failed);
            EXPECT_EQ(result.statusCode(), c.expected.statusCode());
            EXPECT_EQ(result.errorMessage().rfind(c.expected.errorMessage(), 0), 0u) << result.errorMessage();
        } else {
            EXPECT_EQ(result, c.expected) << result.errorMessage();
        }
        const bool success = c.expected.resultCase() == R::Case::Success;
        EXPECT_EQ(rig.tokens->lines(), success ? std::vector<std::string>{"abc"} : std::vector<std::string>{});
    }
}

TEST(GatewayTokenRefresher, RefusesABlankHostAndAnUnusableUrl) {
    MivoProtocolGatewayTokenRefresherFactory factory(std::nullopt, platform::logging::Logger("gateway"));
    try {
        (void)factory.create("  ", 443, "s", "t", nullptr, {});
        ADD_FAILURE() << "no error";
    } catch (const ProtocolGatewayTokenError &e) {
        EXPECT_EQ(e, ProtocolGatewayTokenError::validationFailed("host is empty"));
    }
    Rig rig(nullptr, "bad host");
    EXPECT_EQ(
        rig.refreshOnce(),
        R::Failed(
            -1,
            "Mivo gateway token refresh failed. Generated api endpoint url is invalid (host: bad host, port:" +
                std::to_string(sim().port()) + ")"));
    EXPECT_TRUE(refreshes().empty());
}

TEST(GatewayTokenRefresher, GoesThroughTheSessionsProxy) {
    const auto proxyPort = Tinyproxy::shared().port();
    ASSERT_NE(proxyPort, 0);
    const auto closed = unusedPort();
    auto custom = [&](const char *password) {
        return std::make_shared<ProtocolProxyConfiguration>(
            ProtocolProxyType::Custom, "127.0.0.1", proxyPort, Tinyproxy::kUser, password);
    };
    // The environment's proxy: tinyproxy with its credentials, or a port where nothing answers.
    const std::string viaProxy = "http://" + std::string(Tinyproxy::kUser) + ":" + Tinyproxy::kPassword +
                                 "@127.0.0.1:" + std::to_string(proxyPort);
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed);
    struct Case {
        const char *name;
        std::shared_ptr<ProtocolProxyConfiguration> proxy;
        std::string environment;
        bool succeeds;
    } cases[] = {
        {"custom with its credentials", custom(Tinyproxy::kPassword), nowhere, true},
        {"custom with a wrong password", custom("wrong"), "", false},
        {"system: the environment's",
         std::make_shared<ProtocolProxyConfiguration>(ProtocolProxyType::System),
         viaProxy,
         true},
        {"system: the environment's, unreachable",
         std::make_shared<ProtocolProxyConfiguration>(ProtocolProxyType::System),
         nowhere,
         false},
        {"no proxy, whatever the environment says",
         std::make_shared<ProtocolProxyConfiguration>(ProtocolProxyType::NoProxy),
         nowhere,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.proxy);
        // Only while the refresh runs: the simulator's control requests take the environment's proxy too.
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        if (!c.environment.empty()) {
            ::setenv("https_proxy", c.environment.c_str(), 1);
        }
        const R result = rig.refreshOnce();
        ::unsetenv("https_proxy");
        EXPECT_EQ(result.resultCase() == R::Case::Success, c.succeeds) << result.errorMessage();
        EXPECT_EQ(refreshes().size(), c.succeeds ? 1u : 0u);
        if (!c.succeeds) {
            EXPECT_EQ(result.statusCode(), -1);
        }
    }
}

TEST(GatewayTokenRefresher, RefreshesFirstAfter245SecondsThenEvery240) {
    Rig rig;
    ASSERT_TRUE(rig.refresher->start());
    ASSERT_TRUE(rig.sleeping());
    rig.clock.advance(5s);
    ASSERT_TRUE(rig.sleeping());
    rig.clock.advance(239s);
    EXPECT_TRUE(refreshes().empty());
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.refreshedTimes(1));
    ASSERT_TRUE(rig.sleeping());
    rig.clock.advance(239s);
    EXPECT_EQ(refreshes().size(), 1u);
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.refreshedTimes(2));
    ASSERT_TRUE(rig.sleeping());
    EXPECT_EQ(rig.tokens->size(), 2u);
    EXPECT_EQ(rig.count("Gateway token refresh succeed."), 2u);
    EXPECT_EQ(rig.count("startTimer called (initialDelay: 5.0 seconds, timeInterval: 240.0 seconds"), 1u);
    // A second start leaves one schedule, begun anew.
    ASSERT_TRUE(rig.refresher->start());
    ASSERT_TRUE(
        platform::async::runMainUntil([&] { return rig.count("timer task cancelled or failed: ") == 1; }, kWait));
    ASSERT_TRUE(rig.untilFirstRefresh());
    ASSERT_TRUE(rig.refreshedTimes(3));
    ASSERT_TRUE(rig.sleeping());
}

TEST(GatewayTokenRefresher, RetriesA429RunTwentyTimesOneSecondApartThenWaits240) {
    Rig rig;
    std::string answers = "[";
    for (int i = 0; i < 21; ++i) {
        answers += std::string(i ? "," : "") + R"({"status": 429, "json": {}})";
    }
    sim().script("POST", "/api/refreshToken", answers + "]");
    ASSERT_TRUE(rig.refresher->start());
    ASSERT_TRUE(rig.untilFirstRefresh());
    ASSERT_TRUE(rig.refreshedTimes(1));
    for (std::size_t n = 2; n <= 21; ++n) {
        ASSERT_TRUE(rig.sleeping());
        rig.clock.advance(1s);
        ASSERT_TRUE(rig.refreshedTimes(n));
    }
    ASSERT_TRUE(rig.sleeping());
    for (int attempt = 2; attempt <= 21; ++attempt) {
        EXPECT_EQ(rig.count("since recevied 429 status code. currentAttempt: " + std::to_string(attempt) + "."), 1u);
    }
    EXPECT_EQ(rig.count("Set timeout to :1.0 seconds"), 20u);
    EXPECT_EQ(
        rig.count("Stop immediate gateway token refresh as retry count is exceeded from 20. currentAttempt: 21."), 1u);
    rig.clock.advance(239s);
    EXPECT_EQ(refreshes().size(), 21u);
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.refreshedTimes(22));
    ASSERT_TRUE(rig.sleeping());
    EXPECT_EQ(rig.tokens->size(), 1u);
}

TEST(GatewayTokenRefresher, A404EndsTheSchedule) {
    Rig rig;
    sim().script("POST", "/api/refreshToken", R"([{"status": 404, "json": {}}])");
    ASSERT_TRUE(rig.refresher->start());
    ASSERT_TRUE(rig.untilFirstRefresh());
    ASSERT_TRUE(rig.refreshedTimes(1));
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] { return rig.count("Gateway token refresh timer task cancelled.") == 1; }, kWait));
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    EXPECT_EQ(rig.count("Gateway token refresh failed. (statusCode: 404, errorMessage: Client Error.)"), 1u);
    EXPECT_EQ(rig.count("Stop gateway token refresh since received 404 status code."), 1u);
    rig.clock.advance(2400s);
    EXPECT_EQ(refreshes().size(), 1u);
}

TEST(GatewayTokenRefresher, ASecondRefreshMeanwhileIsRefusedAtOnce) {
    Rig rig;
    sim().script("POST", "/api/refreshToken", R"([{"delayMs": 2000, "json": {"GatewayAuthToken": "slow"}}])");
    auto first = std::make_shared<Awaited<R>>();
    auto firstDone = std::make_shared<std::atomic<bool>>(false);
    auto refresher = rig.refresher;
    platform::async::spawn(
        platform::async::ThreadPool::shared(), [refresher, first, firstDone]() -> platform::async::Task<void> {
            auto refreshing = refresher->onRefresh();
            first->value.emplace(co_await std::move(refreshing));
            firstDone->store(true);
        });
    ASSERT_TRUE(platform::async::runMainUntil([&] { return refreshes().size() == 1; }, kWait));
    EXPECT_EQ(rig.refreshOnce(), R::Failed(-1, "A refresh already in progress"));
    ASSERT_TRUE(platform::async::runMainUntil([&] { return firstDone->load(); }, kWait));
    EXPECT_EQ(first->value, R::Success("Token received"));
    EXPECT_EQ(rig.tokens->lines(), std::vector<std::string>{"slow"});
    EXPECT_EQ(refreshes().size(), 1u);
}

} // namespace protocolstest::gatewaytokenrefresher
