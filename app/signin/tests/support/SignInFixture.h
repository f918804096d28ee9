/*
 * Builds the sign-in pages' surroundings for tests: real settings, endpoint parser and session
 * service, with fakes for the web engine, clock, endpoint prober, client manager and metrics. A
 * test opens the portal page through the navigator, plays the web view's part with complete() and
 * post(), moves time with advance(), and then reads the page's outlets or what the fakes recorded.
 * Page work runs on the main executor, so these helpers call settle() before they return. SetUp
 * configures the process-wide state before it creates objects that may use it, and TearDown resets
 * the host names and metrics.
 */
#pragma once

#include "support/Fixtures.h"
#include "support/NeutralClientManager.h"
#include "support/RecordingMetrics.h"
#include "support/RecordingPage.h"
#include "support/SimulatorHosts.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/K.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/signin/KalvorPortalJSBridge.h"
#include "app/signin/PreSessionViewController.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/NavigationController.h"
#include "app/windows/NavigationWindowController.h"
#include "app/windows/TransitionView.h"
#include "app/windows/WindowControllerFactory.h"

#include "services/JsonConverterService.h"
#include "services/QuorvelClientIdProvider.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelSessionService.h"
#include "services/QuorvelSettingsService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"
#include "services/SessionConstants.h"
#include "services/metrics/IMetricService.h"
#include "services/metrics/Metrics.h"

#include "viewer/IViewerEndpointsProber.h"

#include "platform/async/Clock.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/web/FakeWebEngine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Reaches the endpoints whose host it was told of; every other one is unreachable.
class HostProber final : public viewer::IViewerEndpointsProber {
public:
    // Empty at first, so no endpoint is reachable until a test adds its host. Hosts are compared
    // as exact strings.
    std::vector<std::string> reachableHosts;
    // Keeps the order of the endpoints given, and returns an empty list rather than an error when
    // none is reachable.
    platform::async::Task<std::vector<viewer::ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<viewer::ViewerProbeEndpoint> endpoints) override {
        std::vector<viewer::ViewerProbeEndpoint> out;
        for (auto &e : endpoints) {
            if (std::find(reachableHosts.begin(), reachableHosts.end(), e.host) != reachableHosts.end()) {
                out.push_back(e);
            }
        }
        co_return out;
    }
};

// The client manager of the sign-in pages: portal addresses are the session service's, and every streaming start
// is recorded (and fails while |streamingFailure| is set).
class RecordingClientManager final : public NeutralClientManager {
public:
    // Must be set before a domain is checked, as it is used without a null test; SignInTest::SetUp
    // does this.
    std::shared_ptr<services::IQuorvelSessionService> sessionService;
    // One entry for each start in call order, empty where no application id was given.
    std::vector<std::optional<std::string>> streamingStarts;
    // Makes a start fail by throwing. It is called after the start was recorded, so failed
    // attempts appear in streamingStarts too.
    std::function<void()> streamingFailure;
    // Held weakly, so this fake does not keep the window manager alive; the getter gives null when
    // none was set or it is gone.
    std::weak_ptr<app::IQuorvelClientWindowManager> windowManager;
    int clientOptionWindows = 0;

    bool isValidQuorvelDomain(const std::string &domain) override {
        return sessionService->isValidQuorvelDomain(domain);
    }
    platform::async::Task<void> startStreaming(std::optional<std::string> appId) override {
        streamingStarts.push_back(appId);
        if (streamingFailure) {
            streamingFailure();
        }
        co_return;
    }
    std::shared_ptr<app::IQuorvelClientWindowManager> quorvelClientWindowManager() override {
        return windowManager.lock();
    }
};

using services::testsupport::RecordingMetrics;

// The error page of the tests: records each model it is shown with.
class ErrorJournalPage final : public app::BaseViewController {
public:
    ErrorJournalPage() : BaseViewController(nullptr, nullptr, nullptr, "ErrorPageView") {}
    std::vector<std::shared_ptr<app::ErrorViewModel>> models;
    void onNavigatedTo(const app::NavParams &params) override {
        BaseViewController::onNavigatedTo(params);
        // Parameters of other kinds are skipped, so a navigation without an error model adds
        // nothing to the list.
        for (const auto &p : params) {
            if (const auto *model = std::get_if<app::ErrorPageNavParam>(&p)) {
                models.push_back(model->Value);
            }
        }
    }
};

// The key is also passed as the fallback, so a missing table entry gives the key itself and not an
// empty text. To prove that an entry exists, compare with the literal text instead.
inline std::string label(const char *key) {
    return app::TranslationLabels::localizedString(key, key);
}
inline std::string errorMessage(const char *key) {
    return app::TranslationErrorMessages::localizedString(key, key);
}

// The sign-in pages in a headless main window: the portal page on the fake web engine and a manual clock, the
// navigator with recording pages for the catalog, the error page and home, the real services over a temporary
// home, the simulator's host names, and every metric recorded.
class SignInTest : public AppWindowsTest {
protected:
    // Has no slash at the end, unlike the API address below, so a path appended to it must start
    // with one.
    static constexpr const char *portal = "https://portal.us-west-2.quorvel.localhost";
    static constexpr const char *api = "https://api.us-west-2.quorvel.localhost/";

    // The order matters: host names, metrics and the fake web engine are installed first, since
    // the services and pages built afterwards rely on them. The portal page comes after the
    // navigator and services, and its view is loaded last.
    void SetUp() override {
        AppWindowsTest::SetUp();
        services::SessionConstants::configure(simulatorHosts());
        services::Metrics::bootstrap(metrics);
        platform::web::FakeWebEngine::installAsFactory(webPages);
        json = std::make_shared<services::JsonConverterService>();
        // The defaults file lies in the test's own home folder, so saved settings such as the
        // start URL do not pass from one test to another.
        settings = std::make_shared<services::QuorvelSettingsService>(
            json,
            std::make_shared<services::QuorvelUserSettingCategoryProvider>(),
            std::make_shared<platform::foundation::UserDefaults>(home.root() / "defaults.plist"));
        auto parser = std::make_shared<services::QuorvelEndpointParser>();
        sessionService = std::make_shared<services::QuorvelSessionService>(nullptr, parser, prober, nullptr);
        // The client manager was created along with the fixture, before there was a session
        // service to give it.
        clientManager->sessionService = sessionService;
        context = std::make_shared<app::CurrentUserContext>();
        app::WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        windowController =
            std::dynamic_pointer_cast<app::NavigationWindowController>(factory.createNavigationWindowController());
        navigator = std::dynamic_pointer_cast<app::NavigationController>(windowController->navigator());
        // The page gets the address of the fixture's clock, so the clock must outlive it, and time
        // moves for the page only when a test calls advance().
        portalPage = std::make_shared<app::PreSessionViewController>(
            context,
            browser.uiUtility(),
            clientManager,
            std::make_shared<app::KalvorPortalJSBridgeFactory>(
                json, std::make_shared<services::QuorvelClientIdProvider>()),
            settings,
            sessionService,
            parser,
            app::PreSessionPageSettings{&clock, std::nullopt});
        // The recording pages write into the journal that journaled() searches. A test may
        // register its own page on one of these routes afterwards to replace the recording one.
        navigator->Register("/application-url", std::make_shared<RecordingPage>("home", journal));
        navigator->Register("/app-launcher", std::make_shared<RecordingPage>("catalog", journal));
        navigator->Register("/error-page", errorPage);
        navigator->Register("/pre-session", portalPage);
        (void)portalPage->view();
        // Loading the view has just created the page's web view, so the newest fake page is the
        // portal's. Taking it any earlier would find the list empty.
        web = webPages->back();
        log->clear();
    }
    void TearDown() override {
        // The portal page goes first, while the metrics and host names it was built with are still
        // in place; both are process-wide and would otherwise leak into the next test.
        portalPage.reset();
        services::Metrics::resetForTesting();
        services::SessionConstants::configure({});
        AppWindowsTest::TearDown();
    }

    // A window controller whose navigator knows only the error page, so every other navigation throws; a page
    // given it fails its next navigation.
    [[nodiscard]] std::shared_ptr<app::NavigationWindowController> errorPageOnlyWindowController() const {
        // The error page registered here is the fixture's own, so errors shown through this
        // controller are still seen by errorPages().
        app::WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        auto controller =
            std::dynamic_pointer_cast<app::NavigationWindowController>(factory.createNavigationWindowController());
        std::dynamic_pointer_cast<app::NavigationController>(controller->navigator())
            ->Register("/error-page", errorPage);
        return controller;
    }

    // Runs the main thread's queued work, and the work that work queues, for a few rounds.
    static void settle(int rounds = 8) {
        // Each round posts a marker and runs the main thread until the marker has run. Work queued
        // by earlier work may land behind the marker and is left to the next round, so a chain of
        // more than eight such steps needs a higher count. A failed assertion leaves only this
        // function; the calling test goes on, marked as failed.
        for (int i = 0; i < rounds; ++i) {
            // The flag is shared with the posted closure, which could still run after this round
            // has given up waiting.
            auto done = std::make_shared<bool>(false);
            platform::async::MainExecutor::shared().post([done] { *done = true; });
            ASSERT_TRUE(platform::async::runMainUntil([done] { return *done; }));
        }
    }
    // Time moves first, then the work that has thereby come due gets its turn on the main thread.
    void advance(platform::async::Clock::Duration by) {
        clock.advance(by);
        settle();
    }

    // Only starts the navigation and does not settle, so a test can look at the loading state
    // before calling complete().
    void openPortal(const std::string &url) { navigator->navigateTo("/pre-session", {app::PreSessionNavParam{url}}); }
    // The web view finishing |url| with a document of |html|.
    void complete(const std::string &url, const std::string &html = "<html><body>portal</body></html>") {
        // Answers whatever script the page runs with the document as a quoted string: a"b comes
        // back as "a\"b". Only quotes and backslashes are escaped, so the html should hold no line
        // breaks or other control characters.
        web->scriptResponder = [html](const std::string &) {
            std::string quoted = "\"";
            for (char c : html) {
                quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
            }
            return platform::web::ScriptResult{quoted + "\"", std::nullopt};
        };
        // The responder has to be in place by now, because the page may ask for the document as
        // soon as the load is reported.
        web->commit(url);
        web->finish(url);
        settle();
    }
    // The payload is inserted as raw JSON and must be valid by itself: post("x", "{}") sends
    // {"name":"x","version":1,"payload":{}}. The name is not escaped.
    void post(const std::string &name, const std::string &payloadJson) {
        web->postMessage("native", R"({"name":")" + name + R"(","version":1,"payload":)" + payloadJson + "}");
        settle();
    }

    // This and showsLoadingContent() are not opposites: both are false when the outlets are in a
    // mixed state. Expect the wanted one to be true rather than the other to be false.
    [[nodiscard]] bool showsWebView() const {
        const auto &o = portalPage->outlets();
        return !o.webViewContainer->isHidden() && !o.webViewBox->isHidden() && o.contentContainer->isHidden() &&
               o.btnBack->isEnabled();
    }
    [[nodiscard]] bool showsLoadingContent() const {
        const auto &o = portalPage->outlets();
        return o.webViewContainer->isHidden() && o.webViewBox->isHidden() && !o.contentContainer->isHidden() &&
               !o.btnBack->isEnabled();
    }
    // The page may have no transition view yet, which counts as not visible.
    [[nodiscard]] bool overlayVisible() const {
        const auto &overlay = portalPage->transitionView();
        return overlay && !overlay->isHidden() && !overlay->progressIndicator->isHidden();
    }
    // "<title> / <description>" of each error page shown, checking that each has no codes and a way home.
    [[nodiscard]] std::vector<std::string> errorPages() const {
        // Models pile up in the order shown until a test clears them, so a second call returns the
        // earlier errors again and repeats the checks on them.
        std::vector<std::string> out;
        for (const auto &m : errorPage->models) {
            EXPECT_EQ(m->returnAction(), app::ReturnAction::navigateHome);
            EXPECT_FALSE(m->getErrorCode());
            EXPECT_FALSE(m->getStatusCode());
            EXPECT_TRUE(m->isTroubleshootingEnabled());
            out.push_back(m->title() + " / " + m->description());
        }
        return out;
    }
    // Whether navigation showed the recording page |entry| ("catalog.to()") since the journal was last cleared.
    [[nodiscard]] bool journaled(const std::string &entry) const {
        return std::find(journal->begin(), journal->end(), entry) != journal->end();
    }
    // Looks for the text anywhere in a message of exactly this level, so a part of the message is
    // enough.
    [[nodiscard]] bool logged(platform::logging::Level level, const std::string &part) const {
        auto all = log->messages(level);
        return std::any_of(all.begin(), all.end(), [&](const std::string &m) { return m.find(part) != m.npos; });
    }

    // Declared before the portal page, which points to it, so it is also destroyed after that
    // page.
    platform::async::ManualClock clock;
    // Shared with the installed factory, which adds an entry for every web view created. A test
    // that makes another page finds its web view at the back, while |web| stays with the portal's.
    std::shared_ptr<std::vector<std::shared_ptr<platform::web::FakeWebEngine::Page>>> webPages =
        std::make_shared<std::vector<std::shared_ptr<platform::web::FakeWebEngine::Page>>>();
    std::shared_ptr<platform::web::FakeWebEngine::Page> web;
    std::shared_ptr<RecordingMetrics> metrics = std::make_shared<RecordingMetrics>();
    std::shared_ptr<HostProber> prober = std::make_shared<HostProber>();
    std::shared_ptr<services::JsonConverterService> json;
    std::shared_ptr<services::QuorvelSettingsService> settings;
    std::shared_ptr<services::QuorvelSessionService> sessionService;
    std::shared_ptr<RecordingClientManager> clientManager = std::make_shared<RecordingClientManager>();
    std::shared_ptr<app::CurrentUserContext> context;
    BrowserRecorder browser;
    std::shared_ptr<app::NavigationWindowController> windowController;
    std::shared_ptr<app::NavigationController> navigator;
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ErrorJournalPage> errorPage = std::make_shared<ErrorJournalPage>();
    std::shared_ptr<app::PreSessionViewController> portalPage;
};

} // namespace testsupport
