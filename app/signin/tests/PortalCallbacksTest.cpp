/*
 * Posts the portal's messages to a page that is waiting for them and checks where each leads: the
 * catalog, a streaming start, the error page or home. A message passes from post() through the
 * page into the context, the settings and the client manager, and the tests read the outcome
 * there, in the journal and in the log. These shared objects keep their contents between the cases
 * of a loop, so a loop clears the lists it compares whole.
 */
#include "support/SignInFixture.h"

#include "app/interfaces/ApplicationError.h"

namespace {

using platform::logging::Level;
using testsupport::errorMessage;
using testsupport::label;

// The portal page waiting on a portal page of its visit, with the portal's cookies in the web view.
class PortalCallbacksTest : public testsupport::SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        auto cookie = [](std::string name, std::string value, std::string domain) {
            auto c = platform::web::Cookie::make(std::move(name), std::move(value), std::move(domain));
            c.httpOnly = true;
            c.secure = true;
            return c;
        };
        // Two of these domains cover the API host: its own name and the parent domain with the
        // leading dot. The cookie of the unrelated host must not reach the context.
        web->cookies = {
            cookie("kalvor-portal-session", "s3ss", ".quorvel.localhost"),
            cookie("api-only", "a", "api.us-west-2.quorvel.localhost"),
            cookie("elsewhere", "e", "other.localhost"),
        };
        openPortal(std::string(portal) + "/stack/sim");
        complete(std::string(portal) + "/catalog");
        // Opening and completing the page write log lines too. Left in place, they could satisfy a
        // check meant for the message under test.
        log->clear();
    }

    // extra is pasted directly behind the last member, so it has to begin with a comma. Left
    // empty, it gives a request without a Region, which the context refuses.
    static std::string catalogRequest(const std::string &extra = "") {
        return R"({"ApiEndpoint":")" + std::string(api) +
               R"(","CSRFToken":{"TokenName":"x-kalvor-csrf-token","TokenValue":"c5rf"},"UserName":"sim-user",)"
               R"("FleetName":"sim-fleet")" +
               extra + "}";
    }
    // members follows the same comma rule. No TransportType is given, so a case that wants UDP has
    // to add it.
    static std::string streamingRequest(const std::string &members) {
        return R"({"ApiEndpoint":")" + std::string(api) +
               R"(","CSRFToken":{"TokenName":"x-kalvor-csrf-token","TokenValue":"c5rf"},"Region":"eu-west-1",)"
               R"("ApplicationId":"app-1","SessionId":"sess-1")" +
               members + "}";
    }
    // The host fills both Hostname and TcpHostname, so one name in prober->reachableHosts decides
    // about the endpoint, whichever of the two is probed.
    static std::string endpoint(const std::string &host) {
        return R"({"Transport":"tcp","Hostname":")" + host + R"(","Port":"443","TcpHostname":")" + host +
               R"(","TcpPort":"443","GatewayType":"mivo","IpVersion":"ipv4","GatewayAuthToken":"t0k"})";
    }
    // The names come out in the order of the context's container. The tests expect api-only first,
    // which is name order and not the order in which SetUp lists the cookies.
    [[nodiscard]] std::vector<std::string> cookieNames() const {
        std::vector<std::string> out;
        for (const auto &[name, c] : context->getCookies()) {
            out.push_back(name);
        }
        return out;
    }
    // Works out the expected error text by giving the same payload to a fresh context, which
    // leaves the shared one untouched. Should configure() accept the payload, "no error" comes
    // back and the comparison with the error page fails.
    [[nodiscard]] std::string validationError(const std::string &payload) const {
        auto request = json->deserialize<services::StartCatalogRequestEntity>(payload);
        try {
            app::CurrentUserContext().configure(request, {});
        } catch (const app::ApplicationError &error) {
            return label("ValidationError") + " / " + error.description();
        }
        return "no error";
    }
};

TEST_F(PortalCallbacksTest, ACatalogHandOverFillsTheContextAndOpensTheCatalog) {
    post(
        "startNativeCatalog", catalogRequest(R"(,"Region":"us-west-2","AuthHealthCheckTimerIntervalInMillis":300000)"));
    EXPECT_TRUE(portalPage->kalvorJsCallbackOccured());
    EXPECT_TRUE(journaled("catalog.to()"));
    EXPECT_EQ(context->getApiEndpoint(), api);
    ASSERT_TRUE(context->getCsrfToken());
    EXPECT_EQ(context->getCsrfToken()->TokenValue, "c5rf");
    EXPECT_EQ(context->region(), "us-west-2");
    EXPECT_EQ(context->fleetName(), "sim-fleet");
    EXPECT_EQ(context->authHealthCheckTimerIntervalInMillis(), 300000);
    EXPECT_EQ(cookieNames(), (std::vector<std::string>{"api-only", "kalvor-portal-session"}))
        << "the cookies of the API host's domains";
    EXPECT_TRUE(context->getCookies().at("kalvor-portal-session").isHTTPOnly);
    EXPECT_EQ(settings->lastAccessedRegion(), "us-west-2");
    EXPECT_TRUE(logged(Level::info, "Setting last Accessed Region as: us-west-2"));
}

TEST_F(PortalCallbacksTest, ACatalogHandOverThatTheContextRefusesEndsOnTheErrorPage) {
    const std::string noRegion = catalogRequest();
    post("startNativeCatalog", noRegion);
    EXPECT_EQ(errorPages(), (std::vector<std::string>{validationError(noRegion)}));
    EXPECT_FALSE(journaled("catalog.to()"));
    EXPECT_FALSE(settings->lastAccessedRegion());
    EXPECT_TRUE(logged(Level::error, "onStartCatalog failed: "));
}

TEST_F(PortalCallbacksTest, ACatalogHandOverWhoseNavigationFailsEndsOnTheErrorPageAndKeepsNoRegion) {
    auto failing = errorPageOnlyWindowController();
    // Replaced only now, after SetUp has opened the page, so it is the navigation to the catalog
    // that fails.
    portalPage->setWindowController(failing);
    post("startNativeCatalog", catalogRequest(R"(,"Region":"us-west-2")"));
    EXPECT_EQ(
        errorPages(),
        (std::vector<std::string>{label("ValidationError") + " / " + errorMessage("UnexpectedErrorOccured")}))
        << "a navigation error is no application error";
    EXPECT_FALSE(journaled("catalog.to()"));
    EXPECT_EQ(context->getApiEndpoint(), api) << "what the context took stays";
    // The region is remembered only after the navigation has succeeded, whereas the context is
    // filled before it.
    EXPECT_FALSE(settings->lastAccessedRegion());
    EXPECT_TRUE(log->containsPrefix(Level::error, "onStartCatalog failed: "));
}

TEST_F(PortalCallbacksTest, AHandOverWithoutAnApiEndpointOnlyLogs) {
    for (const char *name : {"startNativeCatalog", "startStreamingRequest"}) {
        // Region and ApplicationId are present, so the absent ApiEndpoint is what stops both
        // messages. Each logs the error once, which makes the count two.
        post(name, R"({"Region":"us-west-2","ApplicationId":"app-1"})");
    }
    EXPECT_EQ(log->count(Level::error, "ApiEndpoint is null"), 2);
    EXPECT_TRUE(errorPages().empty());
    EXPECT_TRUE(clientManager->streamingStarts.empty());
    EXPECT_FALSE(context->getApiEndpoint());
    // Even a message that leads nowhere counts as the callback, so the page no longer treats the
    // portal as silent.
    EXPECT_TRUE(portalPage->kalvorJsCallbackOccured());
}

TEST_F(PortalCallbacksTest, AStreamingHandOverStartsStreamingWithTheParsedGateway) {
    post(
        "startStreamingRequest",
        streamingRequest(R"(,"GatewayEndpoint":"wss://localhost:8443/mivo?sessionId=sess-1&KalvorAuthToken=t0k")"));
    ASSERT_EQ(clientManager->streamingStarts, (std::vector<std::optional<std::string>>{"app-1"}));
    ASSERT_TRUE(context->preSessionData());
    const auto data = *context->preSessionData();
    EXPECT_EQ(data.host, "localhost");
    EXPECT_EQ(data.sessionID, "sess-1");
    // The token is everything behind the question mark, not the bare t0k.
    EXPECT_EQ(data.authToken, "sessionId=sess-1&KalvorAuthToken=t0k");
    EXPECT_EQ(data.transport, services::TransportType::TCP) << "TCP when the request names none";
    EXPECT_EQ(cookieNames(), (std::vector<std::string>{"api-only", "kalvor-portal-session"}));
    EXPECT_EQ(settings->lastAccessedRegion(), "eu-west-1");
    EXPECT_TRUE(errorPages().empty());
}

TEST_F(PortalCallbacksTest, AnUnparsableGatewayFallsBackOnlyToReachableEndpoints) {
    struct Case {
        const char *what;
        std::string members;
        std::vector<std::string> reachable;
        bool streams;
        services::TransportType transport = services::TransportType::TCP; // of the fallback streamed with
    };
    // In the second case the request lists a.example and b.example but only b.example answers: one
    // is enough to stream, and the request's UDP carries over to the fallback. With none
    // reachable, nothing starts and the error page opens.
    const std::vector<Case> cases = {
        {"two reachable endpoints",
         R"(,"GatewayEndpoint":"not a gateway","ExtendedMivoEndpoints":[)" + endpoint("a.example") + "," +
             endpoint("b.example") + "]",
         {"a.example", "b.example"},
         true},
        {"one reachable endpoint of two, over UDP",
         R"(,"TransportType":"UDP","GatewayEndpoint":"not a gateway","ExtendedMivoEndpoints":[)" +
             endpoint("a.example") + "," + endpoint("b.example") + "]",
         {"b.example"},
         true,
         services::TransportType::UDP},
        {"no gateway and an unreachable endpoint",
         R"(,"ExtendedMivoEndpoints":[)" + endpoint("a.example") + "]",
         {},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errorPage->models.clear();
        clientManager->streamingStarts.clear();
        prober->reachableHosts = c.reachable;
        post("startStreamingRequest", streamingRequest(c.members));
        // A missing gateway is treated like an unparsable one, so the third case expects the same
        // warning.
        EXPECT_TRUE(logged(Level::warning, "failed to parse gatewayEndpoint in onStartStreaming. Error: "));
        if (c.streams) {
            EXPECT_EQ(clientManager->streamingStarts.size(), 1u);
            ASSERT_TRUE(context->preSessionData());
            EXPECT_EQ(context->preSessionData()->sessionID, "sess-1") << "the fallback carries the request's id";
            EXPECT_EQ(context->preSessionData()->transport, c.transport);
            EXPECT_TRUE(errorPages().empty());
        } else {
            EXPECT_TRUE(clientManager->streamingStarts.empty());
            EXPECT_EQ(
                errorPages(),
                (std::vector<std::string>{label("ValidationError") + " / " + errorMessage("UnexpectedErrorOccured")}));
        }
    }
}

TEST_F(PortalCallbacksTest, AFailedStreamingStartEndsOnTheErrorPageAndKeepsNoRegion) {
    struct Case {
        const char *what;
        std::function<void()> failure;
        std::string description;
    };
    // An ApplicationError brings its own description to the page. The text of another exception,
    // "viewer gone", is not shown; the general message takes its place.
    const std::vector<Case> cases = {
        {"an application error",
         [] { throw app::ApplicationError::error(app::TranslationErrorMessages::UnexpectedErrorOccured); },
         app::ApplicationError::error(app::TranslationErrorMessages::UnexpectedErrorOccured).description()},
        {"any other error", [] { throw std::runtime_error("viewer gone"); }, errorMessage("UnexpectedErrorOccured")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errorPage->models.clear();
        clientManager->streamingFailure = c.failure;
        post(
            "startStreamingRequest",
            streamingRequest(R"(,"GatewayEndpoint":"wss://localhost:8443/mivo?sessionId=sess-1&KalvorAuthToken=t")"));
        EXPECT_EQ(errorPages(), (std::vector<std::string>{label("ValidationError") + " / " + c.description}));
        EXPECT_FALSE(settings->lastAccessedRegion());
        EXPECT_TRUE(logged(Level::error, "onStartStreaming failed: "));
    }
}

TEST_F(PortalCallbacksTest, ARedirectGoesHomeOpeningOnlyAnHttpsAddressFirst) {
    struct Case {
        std::string url;
        std::vector<std::string> opened;
        const char *warning;
    };
    const std::vector<Case> cases = {
        {"https://example.com/signed-out", {"https://example.com/signed-out"}, nullptr},
        {"http://example.com/signed-out", {}, "Could not launch url: http://example.com/signed-out"},
        {"  ", {}, nullptr},
        {"", {}, nullptr},
        {"::not a url", {}, "Cannot open redirect url in system browser as it is invalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        browser.opened->clear();
        log->clear();
        journal->clear();
        // The case before ended at home, so each case needs a new visit. The log is cleared ahead
        // of it, so opening the page may not warn either.
        openPortal(std::string(portal) + "/stack/sim");
        complete(std::string(portal) + "/catalog");
        // The payload is a JSON string, hence the quotes. Nothing is escaped, so a url in the
        // table must hold no quote or backslash.
        std::string quoted = "\"" + c.url + "\"";
        post("redirectToHome", quoted);
        EXPECT_EQ(*browser.opened, c.opened);
        EXPECT_TRUE(journaled("home.to()"));
        EXPECT_EQ(log->messages(Level::warning).size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_TRUE(logged(Level::warning, c.warning));
        }
        EXPECT_FALSE(portalPage->kalvorJsCallbackOccured()) << "a redirect is no hand-over";
    }
}

} // namespace
