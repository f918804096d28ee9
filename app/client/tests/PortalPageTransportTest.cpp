// The simulator's streaming page, loaded as the signed-in user, hands its session to the program's own portal page
// (on a fake web engine), and the program's composition streams it with the simulator's instance: over QUIC
// through the simulator's relay when the page offers it, by the page's transport or by its "udp" extended
// endpoints, at the first try; over WEBSOCKET when it does not. The remote-display transports are the program's.

#include "support/DelegateFixture.h"
#include "support/RecordingPage.h"

#include "app/client/DeploymentSettings.h"
#include "app/client/QuorvelClientProgram.h"
#include "app/interfaces/IPreSessionViewController.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/NavigationController.h"
#include "app/windows/NavigationWindowController.h"
#include "app/windows/WindowControllerFactory.h"

#include "platform/async/SyncWait.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/Screen.h"
#include "platform/web/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace {

using namespace std::chrono_literals;
using platform::foundation::Value;
using platform::logging::Level;
using Simulator = ::testsupport::Simulator;

// What the simulator's streaming page (with |endpoints| extended endpoints) hands to the client: the message of
// its invokeNative call, fetched as the web view of the user signed in through the user pool loads it.
std::string streamingPageMessage(int endpoints) {
    auto &sim = Simulator::shared();
    const std::string portal = *sim.ready().find("pages")->find("portal")->ifString();
    platform::net::UrlSessionConfiguration configuration;
    configuration.caFile = sim.caFile();
    configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
    auto session = platform::net::UrlSession::create(configuration);
    platform::net::UrlRequest signIn(*platform::foundation::Url::parse(portal + "userpools/signin"));
    signIn.httpMethod = "POST";
    signIn.setValue("application/x-www-form-urlencoded", "Content-Type");
    const std::string form = "username=sim-user&password=sim-password";
    signIn.httpBody = std::vector<std::uint8_t>(form.begin(), form.end());
    auto signedIn = platform::async::syncWait(session->load(std::move(signIn)));
    if (signedIn.error || !signedIn.response || signedIn.response->statusCode != 200) {
        return {};
    }
    platform::net::UrlRequest page(
        *platform::foundation::Url::parse(portal + "streaming?endpoints=" + std::to_string(endpoints)));
    auto loaded = platform::async::syncWait(session->load(std::move(page)));
    if (loaded.error || !loaded.data) {
        return {};
    }
    const std::string html(loaded.data->begin(), loaded.data->end());
    constexpr std::string_view call = "invokeNative(";
    const auto start = html.find(call);
    const auto end = html.rfind(");</script>");
    if (start == std::string::npos || end == std::string::npos || end < start + call.size()) {
        return {};
    }
    return html.substr(start + call.size(), end - start - call.size());
}

class PortalPageTransport : public app::testsupport::DelegateTest {
protected:
    void SetUp() override {
        DelegateTest::SetUp();
        platform::web::FakeWebEngine::installAsFactory(webPages);
        platform::ui::Application::shared().setScreens({std::make_shared<platform::ui::Screen>(
            "Main", platform::ui::Rect{{0, 0}, {1920, 1080}}, platform::ui::Rect{{0, 0}, {1920, 1050}}, 1)});
        // The deployment of the simulator: its portal hosts, its CA file; and the program's transports.
        auto deployment = std::make_shared<app::DeploymentSettings>();
        deployment->caFile = Simulator::shared().caFile();
        deployment->identityProviderEndpoint =
            *Simulator::shared().ready().find("identityProvider")->find("endpoint")->ifString();
        deployment->hosts.portalLabel = "portal";
        deployment->hosts.singleSignOnLabel = "sso";
        deployment->hosts.commercialDomain = "quorvel.localhost";
        deployment->apply();
        app::DeploymentSettings::setCurrent(deployment);
        (void)app::registerRemoteDisplayTransports(*deployment);
        delegate = std::make_shared<app::AppDelegate>(
            environment(app::testsupport::programAssemblies({"IPreSessionViewController"})));
        platform::ui::Application::shared().setDelegate(delegate);
        // The portal page's window: a failed start ends on its error page.
        app::WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        errorPageOnly =
            std::dynamic_pointer_cast<app::NavigationWindowController>(factory.createNavigationWindowController());
        std::dynamic_pointer_cast<app::NavigationController>(errorPageOnly->navigator())
            ->Register("/error-page", std::make_shared<::testsupport::RecordingPage>("error", shownPages));
    }
    void TearDown() override {
        platform::ui::Application::shared().terminate();
        delegate.reset();
        app::DeploymentSettings::setCurrent(nullptr);
        services::SessionConstants::configure({});
        DelegateTest::TearDown();
    }

    [[nodiscard]] bool streams() const {
        return log->contains(Level::info, "ViewerManager::onProtocolStateChanged ** connected  ->  streaming **");
    }
    static Value instanceLog() { return Simulator::shared().control("GET", "instance/log", Value()); }

    std::shared_ptr<std::vector<std::shared_ptr<platform::web::FakeWebEngine::Page>>> webPages =
        std::make_shared<std::vector<std::shared_ptr<platform::web::FakeWebEngine::Page>>>();
    std::shared_ptr<app::AppDelegate> delegate;
    std::shared_ptr<app::NavigationWindowController> errorPageOnly;
    std::shared_ptr<std::vector<std::string>> shownPages = std::make_shared<std::vector<std::string>>();
};

TEST_F(PortalPageTransport, AQuicOfferStreamsOverQuicAtTheFirstTryAndNoOfferOverWebSocket) {
    auto &sim = Simulator::shared();
    ASSERT_NE(sim.quicPort(), 0) << "the simulator runs no QUIC relay";
    struct Case {
        const char *what;
        bool offerQuic;
        int endpoints;
        std::int64_t transport; // of the one hello the instance hears
        const char *selected;
        const char *extensionData; // of that hello: the chosen endpoint's path in base64
    };
    const Case cases[] = {
        {"QUIC by the page's transport", true, 0, 2, "QUIC", ""},
        {"QUIC by the page's two \"udp\" extended endpoints", true, 2, 2, "QUIC", "L21pdm8="}, // their "/mivo"
        {"no QUIC offered", false, 0, 1, "WEBSOCKET", "bWl2bw=="},                             // the gateway's "mivo"
    };
    auto clientManager = provider->resolveService<app::IQuorvelClientManager>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        sim.offerQuic(c.offerQuic);
        const std::string message = streamingPageMessage(c.endpoints);
        ASSERT_FALSE(message.empty()) << "the streaming page handed nothing over";
        log->clear();

        // The program's portal page on the streaming page, which posts its message.
        auto page = std::dynamic_pointer_cast<app::BaseViewController>(
            provider->resolveService<app::IPreSessionViewController>());
        ASSERT_TRUE(page);
        (void)page->view();
        page->setWindowController(errorPageOnly);
        const auto web = webPages->back();
        web->commit(*sim.ready().find("pages")->find("portal")->ifString() + "streaming");
        ASSERT_TRUE(web->postMessage("native", message));

        ASSERT_TRUE(platform::async::runMainUntil([&] { return streams() || !shownPages->empty(); }, 30s));
        ASSERT_TRUE(streams()) << "no session streamed: " << ::testing::PrintToString(log->messages(Level::error));
        EXPECT_TRUE(log->contains(
            Level::info, std::string("== Mivo Connect Succeeded (SelectedTransport: ") + c.selected + " =="));
        EXPECT_FALSE(log->containsPrefix(Level::warning, "== Mivo Connect Failed")) << "not at the first try";
        const auto hellos = *instanceLog().find("hellos")->ifArray();
        ASSERT_EQ(hellos.size(), 1u);
        EXPECT_EQ(*hellos[0].find("transport")->ifInteger(), c.transport);
        EXPECT_TRUE(*hellos[0].find("tokenAccepted")->ifBool());
        EXPECT_EQ(*hellos[0].find("extensionData")->ifString(), c.extensionData);

        // The user pool's session renews its token at once, at the simulator's identity provider; the renewal's
        // round (its ping included) is over before the next case resets the pool.
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] {
                return log->containsPrefix(Level::info, "Setting userpool refresh timer") ||
                       log->containsPrefix(Level::warning, "Caught exception while refreshing userpool token cookies");
            },
            20s));
        const auto renewals =
            *Simulator::shared().control("GET", "userpool/requests", Value()).find("requests")->ifArray();
        ASSERT_EQ(renewals.size(), 1u);
        EXPECT_EQ(*renewals[0].find("status")->ifInteger(), 200);

        (void)clientManager->stopViewer(false, false);
        ASSERT_TRUE(
            platform::async::runMainUntil([] { return *instanceLog().find("connections")->ifInteger() == 0; }, 20s));
    }
}

} // namespace
