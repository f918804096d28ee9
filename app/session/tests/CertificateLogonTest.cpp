// The logon certificate from the simulator's portal to the fake agent over the data channel; the polling timer runs
// on a manual clock of its own.

#include "support/OrchestratorFixture.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/session/CertificateBasedAuthManager.h"

#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/models/StartCatalogRequestEntity.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"

namespace app::certificatelogontest {

using namespace app::testsupport;
using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::foundation::Value;
using ::testsupport::Simulator;

class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "MacClient/1.0 ClientID: 00000000-0000-0000-0000-000000000036"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-000000000036"; }
};

class CertificateLogon : public OrchestratorTest {
protected:
    void SetUp() override {
        OrchestratorTest::SetUp();
        Simulator::shared().reset();
        platform::net::UrlSessionConfiguration configuration;
        configuration.caFile = Simulator::shared().caFile();
        configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
        factory = std::make_shared<services::KalvorPortalApiGatewayFactory>(
            std::make_shared<services::JsonConverterService>(),
            std::make_shared<FixedClientId>(),
            platform::net::UrlSession::create(configuration));
        startViewer();
        openCustomChannel();
        makeManager(true);
    }
    void makeManager(bool withUserName) {
        services::StartCatalogRequestEntity request;
        request.ApiEndpoint = Simulator::shared().portalUrl();
        request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "v");
        request.Region = "us-west-2";
        if (withUserName) {
            request.UserName = "user-1";
        }
        context = std::make_shared<CurrentUserContext>();
        context->configure(request, {});
        manager = std::make_shared<CertificateBasedAuthManager>(
            logger, factory, service, std::make_shared<QuorvelTimerFactory>(logger, pollClock), context);
    }
    void configure() {
        services::InboundEncryptionContextModel encryption;
        encryption.inlineKey = "inline-key-material";
        encryption.keyContext = std::map<std::string, std::string>{{"purpose", "logon"}};
        manager->configure("zerna:directory/d-1", encryption);
    }
    // Sets the portal's sequence up; gives the blobs it will issue.
    Value portal(const std::string &sequence) {
        return Simulator::shared().control("POST", "certificate", platform::foundation::readJson(sequence));
    }
    [[nodiscard]] static std::int64_t portalCalls() {
        return *Simulator::shared().control("GET", "certificate", Value::emptyObject()).find("calls")->ifInteger();
    }
    // The certificate responses the agent received.
    std::vector<Value> responses() {
        std::vector<Value> out;
        for (const auto &r : agent->requests()) {
            if (const Value *payload = r.find("getUserLogonCertificateResponse")) {
                out.push_back(*payload);
            }
        }
        return out;
    }
    // Polls whose answer has been taken: a pending answer or a failed call, each logged once.
    [[nodiscard]] int pollsTaken() const {
        int n = 0;
        for (const auto &e : log->records->entries()) {
            n += e.message.starts_with("Certificate still PENDING, continuing to poll.") ||
                         e.message.starts_with("Failed while polling for certificate")
                     ? 1
                     : 0;
        }
        return n;
    }
    // One poll: the timer's interval passes and the poll's answer has been taken.
    void poll(std::chrono::seconds interval) {
        auto before = portalCalls();
        int taken = pollsTaken();
        pollClock.advance(interval);
        ASSERT_TRUE(runMainUntil([&] { return portalCalls() > before; }, 10s));
        ASSERT_TRUE(runMainUntil([&] { return pollsTaken() > taken || !polling(); }, 10s));
    }
    void settle() {
        (void)runMainUntil([] { return false; }, 50ms);
    }
    [[nodiscard]] bool polling() const { return !log->records->contains(Level::info, "Stopping polling for cert"); }

    platform::async::ManualClock pollClock;
    std::shared_ptr<services::KalvorPortalApiGatewayFactory> factory;
    std::shared_ptr<CurrentUserContext> context;
    std::shared_ptr<CertificateBasedAuthManager> manager;
};

TEST_F(CertificateLogon, AnIssuedCertificateReachesTheAgentByteForByte) {
    EXPECT_FALSE(manager->isConfigured());
    configure();
    EXPECT_TRUE(manager->isConfigured());
    EXPECT_TRUE(context->isCertificateBasedAuthSession());
    Value issued = portal(R"({"pending": 0})");
    platform::async::syncWait(manager->preWarmCertificate());
    EXPECT_EQ(portalCalls(), 1);
    // The request names the directory and carries the session's encryption context.
    std::string body;
    for (const auto &r : Simulator::shared().requests()) {
        if (*r.find("path")->ifString() == "/api/certificate") {
            body = *r.find("body")->ifString();
        }
    }
    auto sent = platform::foundation::readJson(body);
    EXPECT_EQ(*sent.find("resourceZerna")->ifString(), "zerna:directory/d-1");
    EXPECT_EQ(*sent.find("encryptionContext")->find("inlineKey")->ifString(), "inline-key-material");

    // Pre-warmed: sent at once, with no portal call and no polling.
    manager->sendCertificate();
    ASSERT_TRUE(agent->waitForSends(1));
    ASSERT_TRUE(runMainUntil([&] { return responses().size() == 1; }, 10s));
    auto response = responses().front();
    const Value &blobs = *issued.find("blobs");
    EXPECT_EQ(*response.find("userCert")->ifString(), *blobs.find("certificate")->ifString());
    EXPECT_EQ(*response.find("privateKey")->ifString(), *blobs.find("privateKey")->ifString());
    EXPECT_EQ(*response.find("username")->ifString(), "user-1");
    EXPECT_EQ(*response.find("success")->ifBool(), true);
    EXPECT_EQ(portalCalls(), 1);
    EXPECT_EQ(pollClock.pendingTimers(), 0u);
    // Neither blob, nor the keys, nor the inline key are in any log line.
    for (const auto &record : log->records->entries()) {
        for (const char *name : {"certificate", "certificateKey", "privateKey", "privateKeyKey"}) {
            EXPECT_EQ(record.message.find(*blobs.find(name)->ifString()), std::string::npos) << record.message;
        }
        EXPECT_EQ(record.message.find("inline-key-material"), std::string::npos) << record.message;
    }
    manager->clear();
    EXPECT_FALSE(manager->isConfigured());
}

// The portal's retry time decides the interval and the number of polls (about 30 s in all); a certificate that
// stays pending takes the time-out path, another status or the 7th failing poll the error path.
TEST_F(CertificateLogon, PollsAsThePortalAdvises) {
    struct Case {
        const char *name;
        const char *sequence;
        int interval;
        int polls; // after the first fetch
        bool issued;
    };
    const std::vector<Case> cases = {
        {"issued on the third poll", R"({"pending": 3, "retryTimeSeconds": 5})", 5, 3, true},
        {"no retry time: 7 retries", R"({"pending": 100, "retryTimeSeconds": null})", 5, 8, false},
        {"10 s: 4 retries", R"({"pending": 100, "retryTimeSeconds": 10})", 10, 5, false},
        {"7 s: 5 retries", R"({"pending": 100, "retryTimeSeconds": 7})", 7, 6, false},
        {"60 s: 1 retry", R"({"pending": 100, "retryTimeSeconds": 60})", 60, 2, false},
        {"0 s gives 5 s", R"({"pending": 100, "retryTimeSeconds": 0})", 5, 8, false},
        {"-3 s gives 5 s", R"({"pending": 100, "retryTimeSeconds": -3})", 5, 8, false},
        {"another status", R"({"pending": 2, "then": "issued", "retryTimeSeconds": 5})", 5, 2, false},
        {"portal errors", R"({"pending": 1, "then": "error", "retryTimeSeconds": 5})", 5, 7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().reset();
        log->records->clear();
        makeManager(true);
        configure();
        (void)portal(c.sequence);
        const auto earlier = responses().size();
        manager->sendCertificate();
        ASSERT_TRUE(runMainUntil([&] { return pollClock.pendingTimers() == 1; }, 10s));
        EXPECT_EQ(portalCalls(), 1);
        for (int i = 0; i < c.polls; ++i) {
            ASSERT_TRUE(polling()) << "poll " << i;
            poll(std::chrono::seconds(c.interval));
        }
        settle();
        EXPECT_FALSE(polling());
        EXPECT_EQ(portalCalls(), 1 + c.polls);
        pollClock.advance(std::chrono::seconds(c.interval) * 3);
        settle();
        EXPECT_EQ(portalCalls(), 1 + c.polls);
        if (c.issued) {
            ASSERT_TRUE(runMainUntil([&] { return responses().size() == earlier + 1; }, 10s));
            EXPECT_EQ(*responses().back().find("success")->ifBool(), true);
        } else {
            // A pending answer carries no certificate: no failure response can be made from it.
            EXPECT_TRUE(log->records->contains(Level::error, "Failed to build failure response"));
            EXPECT_TRUE(log->records->contains(Level::error, "Certificate info is missing from the certificate"));
            EXPECT_EQ(responses().size(), earlier);
        }
    }
}

TEST_F(CertificateLogon, ANewSendWhilePollingStartsCountingAgain) {
    configure();
    (void)portal(R"({"pending": 100, "retryTimeSeconds": 10})");
    manager->sendCertificate();
    ASSERT_TRUE(runMainUntil([&] { return pollClock.pendingTimers() == 1; }, 10s));
    poll(10s);
    poll(10s);
    poll(10s);
    manager->sendCertificate();
    ASSERT_TRUE(runMainUntil([&] { return portalCalls() == 5; }, 10s));
    ASSERT_TRUE(runMainUntil(
        [&] {
            return log->records->count(
                       Level::info, "Start certificate polling. Max retries: 4, Interval: 10.0 seconds") == 2;
        },
        10s));
    settle();
    log->records->clear();
    // Five more polls: the count began at 0 again.
    for (int i = 0; i < 5; ++i) {
        poll(10s);
    }
    settle();
    EXPECT_EQ(portalCalls(), 10);
    EXPECT_TRUE(log->records->contains(Level::warning, "Certificate polling timed out."));
}

TEST_F(CertificateLogon, NoUserNameSendsNothing) {
    makeManager(false);
    configure();
    (void)portal(R"({"pending": 0})");
    manager->sendCertificate();
    ASSERT_TRUE(runMainUntil(
        [&] { return log->records->contains(Level::error, "Username is missing from currentUserContext"); }, 10s));
    settle();
    EXPECT_TRUE(responses().empty());
}

} // namespace app::certificatelogontest
