/*
 * Checks the session service: sorting URLs into portal, single sign-on and SAML kinds, decoding
 * start links, reading stack names, and building the answer to a launch. The real endpoint parser
 * is used, while probing is replaced by a fake that reaches only listed endpoints. A launch either
 * asks for polling, when the instance is still being created, or probes the extended endpoints and
 * parses the gateway endpoint, and a parse failure is fatal only if no extended endpoint was
 * reachable. Tests that change host settings or logging change state of the whole process and must
 * put it back at their end.
 */
#include "services/QuorvelSessionService.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelEndpointParserError.h"
#include "services/ServiceError.h"
#include "services/SessionConstants.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace services;
using platform::async::syncWait;
using platform::async::Task;
using platform::foundation::Url;
using viewer::ViewerProbeEndpoint;

// Reaches the endpoints whose "host:port" it holds and counts its calls.
class FakeProber final : public viewer::IViewerEndpointsProber {
public:
    // Without a list the prober reaches nothing, which is what most launch tests want.
    explicit FakeProber(std::vector<std::string> reachable = {}) : reachable_(std::move(reachable)) {}
    Task<std::vector<ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<ViewerProbeEndpoint> endpoints) override {
        // Counted when the coroutine body runs, so a call shows up even if no endpoint is
        // reachable.
        ++calls;
        std::vector<ViewerProbeEndpoint> out;
        for (auto &e : endpoints) {
            // Compared as text, so host "b" with port 444 matches only the entry "b:444". The
            // matches are returned in the order of the input and not of the reachable list, which
            // the order test below relies on.
            if (std::find(reachable_.begin(), reachable_.end(), e.host + ":" + std::to_string(e.port)) !=
                reachable_.end()) {
                out.push_back(e);
            }
        }
        co_return out;
    }
    // Public so that tests can tell "probed and nothing answered" from "not probed at all".
    int calls = 0;

private:
    std::vector<std::string> reachable_;
};

std::shared_ptr<QuorvelSessionService> makeService(std::shared_ptr<FakeProber> prober = {}) {
    // The first and last dependencies are null, so a service made here suits only tests of methods
    // that work without them.
    return std::make_shared<QuorvelSessionService>(
        nullptr, std::make_shared<QuorvelEndpointParser>(), prober ? prober : std::make_shared<FakeProber>(), nullptr);
}

TEST(QuorvelSessionService, UrlTypeTellsPortalSingleSignOnAndSamlUrlsOnTheHostPythonSees) {
    struct Case {
        const char *url;
        URLType want;
        const char *host; // the host the decision is about, as urllib.parse splits it
    };
    const Case cases[] = {
        {"https://portal.us-east-1.quorvel.example/x", URLType::ValidURL, "portal.us-east-1.quorvel.example"},
        {"http://portal.us-east-1.quorvel.example/x", URLType::InvalidURL, "portal.us-east-1.quorvel.example"},
        {"https://portal-fips.eu-west-1.quorvel.example:8443/",
         URLType::ValidURL,
         "portal-fips.eu-west-1.quorvel.example"},
        {"https://PORTAL.US-EAST-1.QUORVEL.EXAMPLE/", URLType::ValidURL, "portal.us-east-1.quorvel.example"},
        {"https://portal-gamma.us-west-2.quorvel.example/",
         URLType::ValidURL,
         "portal-gamma.us-west-2.quorvel.example"},
        {"https://portal.a.b.quorvel.example/", URLType::InvalidURL, "portal.a.b.quorvel.example"},
        {"https://portal.us-east-1.quorvel.example.evil.example/",
         URLType::InvalidURL,
         "portal.us-east-1.quorvel.example.evil.example"},
        {"https://portal.us-east-1.quorvel.example@evil.example/", URLType::InvalidURL, "evil.example"},
        {"https://evil.example/?h=portal.us-east-1.quorvel.example", URLType::InvalidURL, "evil.example"},
        {"https://alpha.portal.quorvel.example/", URLType::ValidURL, "alpha.portal.quorvel.example"},
        {"https://sso.us-east-1.quorvel.example/saml2/start",
         URLType::EucSamlStreamingUrl,
         "sso.us-east-1.quorvel.example"},
        {"http://sso-fips.us-gov-west-1.quorvel-gov.example/",
         URLType::EucSamlStreamingUrl,
         "sso-fips.us-gov-west-1.quorvel-gov.example"},
        {"https://sso-beta.us-east-1.quorvel.example/",
         URLType::EucSamlStreamingUrl,
         "sso-beta.us-east-1.quorvel.example"},
        {"https://sso.a.b.quorvel.example/", URLType::InvalidURL, "sso.a.b.quorvel.example"},
        {"https://portal.us-east-1.quorvel.example/saml2/acs", URLType::SamlDomain, "portal.us-east-1.quorvel.example"},
        {"https://evil.example/saml2/acs", URLType::InvalidURL, "evil.example"},
        {"http://portal.us-east-1.quorvel.example/saml2/acs", URLType::InvalidURL, "portal.us-east-1.quorvel.example"},
        {"https://portal.us-east-1.quorvel.example@evil.example/saml2", URLType::InvalidURL, "evil.example"},
        {"quorvel:start:c2FtbDI=", URLType::InvalidURL, nullptr},
    };
    // One URL per line and one printed host per line keep row and answer in step. A URL without a
    // host prints "-", so its line isn't lost.
    std::ostringstream input;
    for (const auto &c : cases) {
        input << c.url << "\n";
    }
    auto oracle = ::testsupport::runPython(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1]).read().splitlines():\n"
        "    print(urllib.parse.urlsplit(line).hostname or '-')\n",
        input.str());
    // Stops here if Python failed, because the rows below would otherwise be compared with missing
    // output.
    ASSERT_EQ(oracle.status, 0);
    std::istringstream hosts(oracle.out);
    auto service = makeService();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        std::string pythonHost;
        // Read for every row, also the one with no expected host; skipping it there would shift
        // any rows added after it.
        std::getline(hosts, pythonHost);
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url);
        if (c.host != nullptr) {
            EXPECT_EQ(pythonHost, c.host);
            ASSERT_TRUE(url->host());
            // Python returns the host in lower case while the URL type may keep it as written, as
            // in the PORTAL row, so case is ignored here.
            EXPECT_TRUE(platform::foundation::equalCaseInsensitive(
                std::string_view(*url->host()), std::string_view(pythonHost)));
        }
        EXPECT_EQ(service->getURLType(*url), c.want);
    }
}

TEST(QuorvelSessionService, HostChecksFollowTheirPatternsAndTheExactHostList) {
    auto service = makeService();
    struct Case {
        const char *text;
        bool portal;
        bool singleSignOn;
    };
    // Text that is blank, no URL or without a host gives false from both checks instead of an
    // error. The list of exact hosts is compared with its case: "alpha.portal..." is valid in the
    // test above, "ALPHA.portal..." is not. The single sign-on check looks at the host alone, so
    // even an ftp URL passes, and it knows the quorvel-gov domain, which the portal check refuses.
    const Case cases[] = {
        {"", false, false},
        {"  ", false, false},
        {"not a url", false, false},
        {"https:///path", false, false},
        {"https://ALPHA.portal.quorvel.example/", false, false},
        {"https://beta.portal.us-west-2.quorvel.example/", true, false},
        {"https://xportal.us-east-1.quorvel.example/", true, false},
        {"https://sso.quorvel.example/", false, false},
        {"https://sso-.us-east-1.quorvel.example/", false, true},
        {"https://sso-beta.x.y.quorvel.example/", false, false},
        {"ftp://sso.us-east-1.quorvel.example/", false, true},
        {"https://sso.us-east-1.quorvel-gov.example/", false, true},
        {"https://portal.us-east-1.quorvel-gov.example/", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(service->isValidQuorvelDomain(c.text), c.portal);
        EXPECT_EQ(service->isSamlDomain(c.text), c.singleSignOn);
    }
}

TEST(QuorvelSessionService, HostPatternsAreSettings) {
    SessionConstants::Hosts hosts;
    hosts.commercialDomain = "localhost.test";
    hosts.nonProdDomains = {"localhost"};
    // Replaces the host settings for the whole process, not just for one service.
    SessionConstants::configure(hosts);
    auto service = makeService();
    EXPECT_TRUE(service->isValidQuorvelDomain("https://portal.r1.localhost.test/"));
    EXPECT_FALSE(service->isValidQuorvelDomain("https://portal.us-east-1.quorvel.example/"));
    // The exact list holds "localhost" without a port, so the port plays no part in the
    // comparison.
    EXPECT_TRUE(service->isValidQuorvelDomain("https://localhost:8443/"));
    // The given list replaces the default one and is not added to it, so a host that was valid
    // before is now refused.
    EXPECT_FALSE(service->isValidQuorvelDomain("https://alpha.portal.quorvel.example/"));
    // An empty value brings the defaults back. The service was made under the other settings and
    // still accepts the default domain afterwards, so hosts are read at each check and not stored
    // when it is constructed.
    SessionConstants::configure({});
    EXPECT_TRUE(service->isValidQuorvelDomain("https://portal.us-east-1.quorvel.example/"));
}

TEST(QuorvelSessionService, DecodesTheStandardBase64AfterTheLastColonAndLogsItMasked) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>();
    // Process-wide logging is pointed at this test's handler and reset again at the end, so that
    // other tests don't write into it.
    platform::logging::LogManager::resetForTesting();
    platform::logging::LoggingSystem::bootstrap([handler](const std::string &) { return handler; });
    struct Case {
        std::string url;
        std::optional<std::string> want;
    };
    // The payload is the last non-empty piece between colons, so "aGk=::" still gives "hi". The
    // failing rows are the URL-safe alphabet, "+/8=", which decodes to the bytes FB FF and so to
    // no UTF-8 text, a payload without its padding, and one with an encoded space inside. The
    // first two rows hold a two-byte UTF-8 character to show that text beyond ASCII survives.
    const Case cases[] = {
        {"quorvel:start:" + platform::foundation::toBase64("s\xc3\xa9ssion-42"), "s\xc3\xa9ssion-42"},
        {"https://portal.example/start:" + platform::foundation::toBase64("s\xc3\xa9ssion-42"), "s\xc3\xa9ssion-42"},
        {"quorvel:start:aGk=::", "hi"},
        {"quorvel:start:-_8=", std::nullopt},
        {"quorvel:start:+/8=", std::nullopt},
        {"quorvel:start:aGk", std::nullopt},
        {"quorvel:start:aG%20k=", std::nullopt},
    };
    auto service = makeService();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(service->decodeBase64Url(*url), c.want);
    }
    int failures = 0;
    for (const auto &entry : handler->entries()) {
        // The payload must not appear in any message at any level, whether decoding worked or not.
        EXPECT_EQ(entry.message.find(platform::foundation::toBase64("s\xc3\xa9ssion-42")), std::string::npos)
            << entry.message;
        EXPECT_EQ(entry.message.find("aGk="), std::string::npos) << entry.message;
        failures += entry.message == "Url not decodable, please check your encoding format" ? 1 : 0;
    }
    // Four of the seven rows can't be decoded, and each is logged once.
    EXPECT_EQ(failures, 4);
    platform::logging::LogManager::resetForTesting();
}

TEST(QuorvelSessionService, StackEntityComesFromTheStacksResourceName) {
    auto service = makeService();
    struct Case {
        std::optional<std::string> zerna; // none: no model at all
        bool model;
        const char *stack; // nullptr: throws naming |objectType|
        const char *account;
        const char *objectType;
    };
    // Everything after "stack/" is the name, including further slashes, so "stack/team/stack-a"
    // gives "team/stack-a", and an empty name is accepted. The account is the field just before
    // the resource. A resource of another kind or an unknown partition fails as "StackModel", a
    // missing resource name as "stackModel.zerna".
    const Case cases[] = {
        {"zerna:tazu:kalvor:us-east-1:123456789012:stack/team/stack-a", true, "team/stack-a", "123456789012", ""},
        {"zerna:tazu-civora:kalvor:us-gov-west-1:210987654321:stack/s", true, "s", "210987654321", ""},
        {"zerna:tazu:kalvor:us-east-1:123456789012:stack/", true, "", "123456789012", ""},
        {"zerna:tazu:kalvor:us-east-1:123456789012:fleet/f", true, nullptr, nullptr, "StackModel"},
        {"zerna:other:kalvor:us-east-1:123456789012:stack/s", true, nullptr, nullptr, "StackModel"},
        {std::nullopt, true, nullptr, nullptr, "stackModel.zerna"},
        {std::nullopt, false, nullptr, nullptr, "stackModel.zerna"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zerna.value_or("(none)"));
        // Three inputs are possible: no model, a model without a resource name, and a full one.
        // The first two have to end in the same error.
        std::optional<StackModel> model;
        if (c.model) {
            model.emplace();
            model->zerna = c.zerna;
        }
        if (c.stack != nullptr) {
            auto entity = service->convertToStackEntity(model);
            EXPECT_EQ(entity.stackName(), c.stack);
            EXPECT_EQ(entity.tazuAccountId(), c.account);
            continue;
        }
        try {
            (void)service->convertToStackEntity(model);
            ADD_FAILURE();
        } catch (const ServiceError &e) {
            EXPECT_EQ(e.methodName(), "getStackEntity");
            EXPECT_EQ(e.detail(), c.objectType);
        }
    }
}

UserSessionModel sessionWith(
    std::optional<std::string> status,
    std::optional<std::string> capacity,
    std::optional<std::string> webSocketUrl,
    std::optional<std::string> quicEndpoint,
    std::optional<std::string> preferredProtocol) {
    // The members are set in the model's terms and not in parameter order; a nullopt argument
    // simply leaves the member unset.
    UserSessionModel session;
    session.instanceStatus = std::move(status);
    session.capacityType = std::move(capacity);
    session.quicEndpoint = std::move(quicEndpoint);
    session.preferredProtocol = std::move(preferredProtocol);
    ConnectionInformationModel info;
    info.webSocketUrl = std::move(webSocketUrl);
    // The token is itself a query with both items. Joined to the web-socket URL by "?", it forms
    // the gateway endpoint that is parsed later, which is why "s1" is expected as the session
    // there.
    info.mivoConnectionAuthToken = "sessionId=s1&KalvorAuthToken=t1";
    info.sessionId = "s1";
    session.connectionInformation = info;
    return session;
}

TEST(QuorvelSessionService, LaunchAnswerPollsForACreatingInstanceElseParsesTheEndpoints) {
    struct Case {
        const char *name;
        UserSessionModel session;
        bool polling;
        bool onDemand;
        TransportType transport;
        std::string host; // of the parsed data; empty when polling
    };
    const std::string ws = "wss://gw.example/mivo/ws";
    const std::string quic = "https://quic.example:4433/q";
    // Status and capacity are compared without regard to case, and a missing status doesn't lead
    // to polling. Both "udp" and "quic" select UDP, but only with a QUIC endpoint that isn't
    // blank; otherwise the answer falls back to TCP and the host comes from the web-socket URL,
    // "gw.example" instead of "quic.example". The transport of the polling rows is only a filler
    // and is not compared.
    const Case cases[] = {
        {"creating in any case", sessionWith("creating", "on_demand", ws, quic, "udp"), true, true, {}, ""},
        {"creating always on", sessionWith("CREATING", "ALWAYS_ON", ws, quic, "udp"), true, false, {}, ""},
        {"active on demand",
         sessionWith("ACTIVE", "ON_DEMAND", ws, quic, "udp"),
         false,
         true,
         TransportType::UDP,
         "quic.example"},
        {"no status",
         sessionWith(std::nullopt, std::nullopt, ws, quic, "quic"),
         false,
         false,
         TransportType::UDP,
         "quic.example"},
        {"udp without QUIC endpoint",
         sessionWith("ACTIVE", {}, ws, std::nullopt, "udp"),
         false,
         false,
         TransportType::TCP,
         "gw.example"},
        {"udp with blank QUIC endpoint",
         sessionWith("ACTIVE", {}, ws, " ", "udp"),
         false,
         false,
         TransportType::TCP,
         "gw.example"},
        {"tcp with blanks",
         sessionWith("ACTIVE", {}, ws, quic, " tcp \n"),
         false,
         false,
         TransportType::TCP,
         "gw.example"},
        {"no preferred protocol",
         sessionWith("ACTIVE", {}, ws, quic, std::nullopt),
         false,
         false,
         TransportType::TCP,
         "gw.example"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new prober for each row, so that its count starts at zero.
        auto prober = std::make_shared<FakeProber>();
        auto service = makeService(prober);
        auto answer = syncWait(service->createLaunchUserSessionResponse(c.session, true, "app-1"));
        EXPECT_EQ(answer.initSessionPolling, c.polling);
        EXPECT_EQ(answer.isOnDemand, c.onDemand);
        EXPECT_EQ(answer.applicationId, "app-1");
        EXPECT_EQ(answer.userSession, c.session);
        if (c.polling) {
            // A creating instance has nothing to connect to yet, so the answer is given before any
            // probing or parsing, even though this session holds valid URLs.
            EXPECT_EQ(prober->calls, 0);
            EXPECT_EQ(answer.preSessionData, PreSessionData{});
            EXPECT_TRUE(answer.gatewayEndpoint.empty());
            continue;
        }
        // The gateway endpoint is built from the web-socket URL and the token whatever the
        // transport, so the UDP rows expect the same text as the TCP ones.
        EXPECT_EQ(answer.gatewayEndpoint, ws + "?sessionId=s1&KalvorAuthToken=t1");
        EXPECT_EQ(answer.preSessionData.transport, c.transport);
        EXPECT_EQ(answer.preSessionData.host, c.host);
        EXPECT_EQ(answer.preSessionData.sessionID, "s1");
        EXPECT_TRUE(answer.isLifecycleHookEnabled);
        EXPECT_FALSE(answer.isImageBuilder);
        EXPECT_FALSE(answer.isAppBlockBuilder);
        EXPECT_TRUE(answer.reconnectEndpoint.empty());
        EXPECT_FALSE(answer.applicationClickTimeInUtc);
    }
}

TEST(QuorvelSessionService, AnUnparsableEndpointFailsTheLaunchOnlyWhenNoExtendedEndpointAnswered) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>();
    // Logging is shared by the whole process, so the recording handler is installed after a reset
    // and removed by another one at the end.
    platform::logging::LogManager::resetForTesting();
    platform::logging::LoggingSystem::bootstrap([handler](const std::string &) { return handler; });

    // No web-socket URL: the gateway endpoint is "?" and the token, which names no host.
    UserSessionModel session = sessionWith("ACTIVE", {}, std::nullopt, std::nullopt, {});
    {
        auto service = makeService();
        // No extended endpoints are set and the default prober reaches nothing, so there is no
        // other way to connect and the parser's error has to reach the caller.
        EXPECT_THROW(
            (void)syncWait(service->createLaunchUserSessionResponse(session, false, "")), QuorvelEndpointParserError);
    }
    // Two entries are needed, because a single extended endpoint is never probed and would leave
    // the launch failing as above.
    session.extendedMivoEndpoints = std::vector<ExtendedMivoEndpointModel>{
        ExtendedMivoEndpointModel("UDP", "a.example", "443", {}, {}, {}, {}, "Ipv4", {}),
        ExtendedMivoEndpointModel("UDP", "b.example", "443", {}, {}, {}, {}, "Ipv4", {}),
    };
    auto prober = std::make_shared<FakeProber>(std::vector<std::string>{"a.example:443", "b.example:443"});
    auto answer = syncWait(makeService(prober)->createLaunchUserSessionResponse(session, false, ""));
    EXPECT_EQ(answer.gatewayEndpoint, "?sessionId=s1&KalvorAuthToken=t1");
    EXPECT_EQ(answer.extendedConnectionEndpoints.size(), 2u);
    // What can still be known without parsing: TCP, plus the session id and token taken straight
    // from the connection information. Host, ports and paths keep their defaults, since the
    // extended endpoints are the ones to connect to.
    PreSessionData fallback;
    fallback.transport = TransportType::TCP;
    fallback.sessionID = "s1";
    fallback.authToken = "sessionId=s1&KalvorAuthToken=t1";
    EXPECT_EQ(answer.preSessionData, fallback);

    int warnings = 0;
    for (const auto &entry : handler->entries()) {
        EXPECT_EQ(entry.message.find("KalvorAuthToken=t1"), std::string::npos) << entry.message;
        warnings += entry.message.starts_with("failed to parse gatewayEndpoint in createLaunchUserSessionResponse. "
                                              "Error: ")
                        ? 1
                        : 0;
    }
    // One warning for the launch that threw and one for the launch that went on, so the failure is
    // logged in both outcomes.
    EXPECT_EQ(warnings, 2);
    platform::logging::LogManager::resetForTesting();
}

TEST(QuorvelSessionService, ReachableEndpointsAreTheProbedOnesInTheirOrder) {
    using E = ExtendedMivoEndpointModel;
    struct Case {
        const char *name;
        std::optional<std::vector<E>> endpoints;
        std::vector<std::string> reachable;
        int probes;
        std::vector<std::string> wantHosts;
    };
    // A list with fewer than two entries isn't probed, so even a reachable single endpoint gives
    // an empty result. Otherwise the whole list goes to the prober in one call. "+444" is read as
    // port 444. The web-socket row is converted to "tcp-host" and 8443, not "public" and 443, so
    // it is matched by those. In the order row the reachable list names "a" first, yet "b" stays
    // first as in the input.
    const Case cases[] = {
        {"none", std::nullopt, {}, 0, {}},
        {"one is never enough", std::vector<E>{E("UDP", "a", "443", {}, {}, {}, {}, "Ipv4", {})}, {"a:443"}, 0, {}},
        {"two of which one answers",
         std::vector<E>{
             E("UDP", "a", "443", {}, {}, {}, {}, "Ipv4", {}), E("QUIC", "b", "+444", {}, {}, {}, {}, "ipv6", {})},
         {"b:444"},
         1,
         {"b"}},
        {"all answer, order kept",
         std::vector<E>{E("UDP", "b", "1", {}, {}, {}, {}, "Ipv4", {}), E("UDP", "a", "2", {}, {}, {}, {}, "Ipv4", {})},
         {"a:2", "b:1"},
         1,
         {"b", "a"}},
        {"web socket matched by its tcp host and port",
         std::vector<E>{
             E("TCP", "public", "443", "tcp-host", "8443", {}, {}, "Ipv4", {}),
             E("UDP", "x", "1", {}, {}, {}, {}, "Ipv4", {})},
         {"tcp-host:8443"},
         1,
         {"tcp-host"}},
        {"none answers",
         std::vector<E>{E("UDP", "a", "1", {}, {}, {}, {}, "Ipv4", {}), E("UDP", "b", "1", {}, {}, {}, {}, "Ipv4", {})},
         {},
         1,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto prober = std::make_shared<FakeProber>(c.reachable);
        // The fallback identifier and token must be the same as in the conversion below, or the
        // complete endpoints would differ even with equal hosts.
        auto kept = syncWait(makeService(prober)->getReachableConnectionEndpoints(c.endpoints, "fid", "ftoken"));
        EXPECT_EQ(prober->calls, c.probes);
        std::vector<viewer::ViewerConnectionEndpoint> want;
        // The expected list is made by converting the row's endpoints in their own order and
        // keeping the wanted hosts, so the final comparison covers every converted member as well
        // as the order.
        for (const auto &e : c.endpoints.value_or(std::vector<E>{})) {
            auto converted = e.toViewerConnectionEndpoint("fid", "ftoken");
            if (std::find(c.wantHosts.begin(), c.wantHosts.end(), converted.host) != c.wantHosts.end()) {
                want.push_back(converted);
            }
        }
        // Guards the table itself: a wanted host that matches no endpoint would otherwise shorten
        // the expected list without notice.
        EXPECT_EQ(want.size(), c.wantHosts.size());
        EXPECT_EQ(kept, want);
    }
}

} // namespace
