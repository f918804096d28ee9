#pragma once
// The catalog page against the simulator's portal: the real catalog and session services over loopback TLS, a
// manual clock for the page's timers, and recording stand-ins for the window, the navigation, the menus, the
// client manager and the certificate step.

#include "support/Fixtures.h"
#include "support/NeutralClientManager.h"

#include "app/catalog/AppLaunchViewController.h"
#include "app/catalog/CatalogApplicaionsDataSource.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"

#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/QuorvelCatalogService.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelSessionService.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/Metrics.h"
#include "services/models/StartCatalogRequestEntity.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace catalogtest {

using platform::async::Task;
using platform::foundation::Value;
using testsupport::Simulator;

// The user agent carries the same id that getClientId() returns; keep the two in step when
// changing either.
class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "MacClient/1.0 ClientID: 00000000-0000-0000-0000-000000000036"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-000000000036"; }
};

// Reaches none of the extended endpoints (the simulator's answers have none).
class NoProber final : public viewer::IViewerEndpointsProber {
public:
    Task<std::vector<viewer::ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<viewer::ViewerProbeEndpoint>) override {
        // The endpoints passed in are ignored and the result is empty, so the session service
        // carries on as if none had answered.
        co_return std::vector<viewer::ViewerProbeEndpoint>{};
    }
};

class NoDimensions final : public services::ICommonDimensionProvider {
public:
    services::MetricDimensionList provide() override { return {}; }
};

// Metrics still pass through the real MetricService and are discarded here at the last step, so
// nothing is sent and no test can observe them.
class DroppedMetrics final : public services::IMetricPublisher {
public:
    void publish(const services::MetrivoClientTypes::MetricDatum &) override {}
};

// One instance is shared by the navigator, the client manager and the certificate manager, so the
// entries stand in the order of the calls across all three.
struct Journal {
    std::vector<std::string> entries;
    // Counts by prefix: "startStreaming" matches a hand-off of any application, "startStreaming
    // app-Word" that of one. A short prefix also takes in longer entries, as "stopViewer keep"
    // does with "stopViewer keep home".
    [[nodiscard]] int count(const std::string &prefix) const {
        return static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [&](const std::string &e) { return e.starts_with(prefix); }));
    }
};

// Keeps routes in the journal and error models in its own list. Clearing one leaves the other, so
// a test that reuses the fixture for several cases clears both if it checks both.
class RecordingNavigator final : public app::INavigationController {
public:
    explicit RecordingNavigator(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void navigateTo(const std::string &route, const app::NavParams &params) override {
        journal_->entries.push_back("navigate " + route);
        for (const auto &p : params) {
            // Params are variants; those of other kinds are passed over, so a navigation without
            // an error model adds a route and no error.
            if (const auto *model = std::get_if<app::ErrorPageNavParam>(&p)) {
                // Stored as a copy, so it stays readable after the navigation's params are gone.
                // The param must carry a model, as it is dereferenced unchecked.
                errors.push_back(*model->Value);
            }
        }
    }
    void navigateHome() override { journal_->entries.push_back("home"); }
    bool navigateBack() override { return false; }
    [[nodiscard]] bool canQuitApplication() const override { return true; }
    void refreshLocalization(const std::string &) override {}
    void onAppLaunchStreamingStarted() override {}
    // There is no current controller in these tests, so callers get an empty pointer.
    [[nodiscard]] std::shared_ptr<app::IViewController> getCurrentViewController() const override { return {}; }
    std::vector<app::ErrorViewModel> errors;

private:
    std::shared_ptr<Journal> journal_;
};

class RecordingMenuManager final : public app::IApplicationMenuManager {
public:
    void showViewerMenu() override {}
    void showApplicationMenu() override {}
    void renderMenus() override {}
    void setViewerMenuItemsEnabled(bool) override {}
    // Adds one list of names per call, in the order given: the last list is the menu as it stands,
    // and the number of lists is the number of updates. An empty catalog still adds an empty list.
    void updateCatalogMenu(const std::vector<services::CatalogApplicationEntity> &applications) override {
        std::vector<std::string> names;
        for (const auto &a : applications) {
            names.push_back(a.appName());
        }
        menus.push_back(names);
    }
    std::vector<std::vector<std::string>> menus;
};

// Hands out the same navigator and menu manager for its whole life. The page sees them through
// navigator() and menuManager() as interfaces, while tests reach the same objects with their
// recorded data through recorder() and menus().
class RecordingWindow final : public app::INavigationWindowController {
public:
    explicit RecordingWindow(std::shared_ptr<Journal> journal)
        : navigator_(std::make_shared<RecordingNavigator>(journal)) {}
    [[nodiscard]] std::shared_ptr<app::INavigationController> navigator() const override { return navigator_; }
    [[nodiscard]] std::shared_ptr<app::IApplicationMenuManager> menuManager() const override { return menus_; }
    void setCurrentViewController(const std::shared_ptr<app::IViewController> &) override {}
    void center() override {}
    void navigateBack() override {}
    void show() override {}
    void hide() override {}
    void activate() override {}
    void minimize() override {}
    [[nodiscard]] bool isOpen() override { return true; }
    void refreshLocalization(const std::string &) override {}
    void setCanCloseWindow(bool) override {}
    // Ignored, so that the recording navigator stays in place and no error goes unrecorded.
    void setNavigator(std::shared_ptr<app::INavigationController>) override {}
    [[nodiscard]] const std::shared_ptr<RecordingNavigator> &recorder() const { return navigator_; }
    [[nodiscard]] const std::shared_ptr<RecordingMenuManager> &menus() const { return menus_; }

private:
    std::shared_ptr<RecordingNavigator> navigator_;
    std::shared_ptr<RecordingMenuManager> menus_ = std::make_shared<RecordingMenuManager>();
};

// Records the launch, hand-off and stop calls; streaming succeeds unless told to fail.
class RecordingClientManager final : public testsupport::NeutralClientManager {
public:
    explicit RecordingClientManager(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void setStackInfo(const services::QuorvelStackEntity &stack) override {
        journal_->entries.push_back("stack " + stack.stackName());
    }
    Task<void> startStreaming(std::optional<std::string> appId) override {
        // Written before the failure check, so a failed attempt is counted as well. A missing
        // application id shows as "-".
        journal_->entries.push_back("startStreaming " + appId.value_or("-"));
        if (failStreaming) {
            throw std::runtime_error("the viewer did not start");
        }
        co_return;
    }
    viewer::ViewerCommandResult stopViewer(bool endSession, bool shouldNavigateHome) override {
        // Spells out the two flags: false, false gives "stopViewer keep" and true, true gives
        // "stopViewer end home".
        journal_->entries.push_back(
            std::string("stopViewer ") + (endSession ? "end" : "keep") + (shouldNavigateHome ? " home" : ""));
        return {};
    }
    // The second argument is dropped and only the application id is recorded. failStreaming has no
    // effect here.
    Task<void> launchAppAsync(std::string appId, std::optional<std::string>) override {
        journal_->entries.push_back("launchApp " + appId);
        co_return;
    }
    bool failStreaming = false;

private:
    std::shared_ptr<Journal> journal_;
};

// Records the certificate step without producing a certificate. configure() and clear() switch the
// state that isConfigured() reports, and the encryption context is ignored.
class FakeCertificateManager final : public app::ICertificateBasedAuthManager {
public:
    explicit FakeCertificateManager(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void configure(const std::string &directoryZerna, const services::InboundEncryptionContextModel &) override {
        journal_->entries.push_back("certificate.configure " + directoryZerna);
        configured = true;
    }
    [[nodiscard]] bool isConfigured() override { return configured; }
    void clear() override { configured = false; }
    // The entry is written before the throw, so tests can tell a step that failed from one that
    // was not run.
    Task<void> preWarmCertificate() override {
        journal_->entries.push_back("certificate.preWarm");
        if (failPreWarm) {
            throw std::runtime_error("no certificate");
        }
        co_return;
    }
    void sendCertificate() override {}
    bool configured = false;
    bool failPreWarm = false;

private:
    std::shared_ptr<Journal> journal_;
};

class CatalogPageTest : public testsupport::AppWindowsTest {
protected:
    void SetUp() override {
        AppWindowsTest::SetUp();
        // Metrics are process-wide state, which is why TearDown() resets them after the last page
        // has gone.
        services::Metrics::bootstrap(std::make_shared<services::MetricService>(
            std::make_shared<NoDimensions>(), std::make_shared<DroppedMetrics>()));
        // The simulator is shared by the whole process, so requests and settings of an earlier
        // test are dropped before this one begins.
        Simulator::shared().reset();
        platform::net::UrlSessionConfiguration configuration;
        // The simulator's own CA file lets the client verify its loopback TLS certificate.
        configuration.caFile = Simulator::shared().caFile();
        // A new cookie store per test keeps session cookies from reaching the next one.
        configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
        session = platform::net::UrlSession::create(configuration);
        // Both services use this factory and so the same URL session, which is also the one handed
        // to the page; cookies set for one are there for the other.
        auto factory = std::make_shared<services::KalvorPortalApiGatewayFactory>(
            std::make_shared<services::JsonConverterService>(), std::make_shared<FixedClientId>(), session);
        catalogService = std::make_shared<services::QuorvelCatalogService>(factory);
        sessionService = std::make_shared<services::QuorvelSessionService>(
            factory, std::make_shared<services::QuorvelEndpointParser>(), std::make_shared<NoProber>(), catalogService);
        // A sign-in without an application, so a test can call arrive() straight away. Tests that
        // need an application sign in again before the page is made.
        signIn();
    }
    void TearDown() override {
        // Every page ends with its test. Work the test started may still hold one: a tile's launch whose last step
        // waits for the main loop keeps its page, and so the page's overlay with its timer on this test's clock.
        // That work runs to its end here, while the clock is still there; otherwise it would run in the next test
        // of the process and drop the page after the clock had gone.
        page.reset();
        // The pages are held weakly, so this waits for their real destruction and not just for the
        // fixture's own reference. With no page made, the condition is true at once.
        EXPECT_TRUE(platform::async::runMainUntil(
            [&] { return std::all_of(pages_.begin(), pages_.end(), [](const auto &made) { return made.expired(); }); },
            std::chrono::seconds(20)))
            << "a catalog page outlives its test";
        services::Metrics::resetForTesting();
        AppWindowsTest::TearDown();
    }

    // The portal page's hand-over, with the application named by the start URL when given.
    void signIn(std::optional<std::string> appId = std::nullopt) {
        services::StartCatalogRequestEntity request;
        request.ApiEndpoint = Simulator::shared().portalUrl();
        request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "csrf-value");
        request.Region = "us-west-2";
        request.FleetName = "sim-fleet";
        request.AppId = std::move(appId);
        // Configures whichever context is current. A page made earlier with another context does
        // not see the change.
        context->configure(request, {});
    }

    // The page, made on first use.
    std::shared_ptr<app::AppLaunchViewController> &thePage() {
        // Returns the member itself, so after page.reset() the next call builds a new page from
        // the context held at that moment.
        if (!page) {
            page = std::make_shared<app::AppLaunchViewController>(
                context, browser.uiUtility(), client, catalogService, sessionService, certificate, session, clock);
            page->setWindowController(window);
            // The transition timers get the same manual clock as the page; on a different clock,
            // advancing this one would move just part of the page's timers.
            page->setTransitionTimerFactory(
                std::make_shared<app::QuorvelTimerFactory>(platform::logging::Logger("test.transition"), clock));
            pages_.push_back(page);
        }
        return page;
    }

    // Arrives at the page and waits for its load sequence to end.
    void arrive(bool reconnect = false) {
        app::NavParams params;
        if (reconnect) {
            // Added for a reconnect only; a plain arrival passes no params at all.
            params.push_back(app::AppLauncherNavParam{true});
        }
        thePage()->onNavigatedTo(params);
        // On a timeout this returns from arrive() alone, and the calling test goes on with a page
        // that is still loading.
        ASSERT_TRUE(
            platform::async::runMainUntil([&] { return page->isLoadSequenceDone(); }, std::chrono::seconds(20)));
    }

    // Lets work already on its way to the main thread run.
    static void settle() {
        (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    // The body must be valid JSON, and the default is an empty object. Being static, it can also
    // be called from static helpers such as simCount().
    static Value control(const std::string &method, const std::string &route, const std::string &body = "{}") {
        return Simulator::shared().control(method, route, platform::foundation::readJson(body));
    }

    [[nodiscard]] std::vector<std::string> requestPaths() const {
        std::vector<std::string> paths;
        for (const auto &r : Simulator::shared().requests()) {
            // Gives entries such as "GET /api/session/ondemand-session-1", in the simulator's
            // order.
            paths.push_back(*r.find("method")->ifString() + " " + *r.find("path")->ifString());
        }
        return paths;
    }

    [[nodiscard]] std::vector<std::string> shownApplications() const {
        std::vector<std::string> names;
        // Needs a page, so arrive() or thePage() has to come first.
        for (const auto &a : page->applicationsDataSource()->catalogApplications()) {
            names.push_back(a.appName());
        }
        return names;
    }

    testsupport::BrowserRecorder browser;
    // Declared before the page, so it is destroyed after it; the page's timers rely on this clock.
    platform::async::ManualClock clock;
    std::shared_ptr<platform::net::UrlSession> session;
    std::shared_ptr<services::QuorvelCatalogService> catalogService;
    std::shared_ptr<services::QuorvelSessionService> sessionService;
    std::shared_ptr<app::CurrentUserContext> context = std::make_shared<app::CurrentUserContext>();
    // Must stay above the window, the client and the certificate manager: members are initialised
    // in declaration order, and these three take the journal in their initialisers.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>(journal);
    std::shared_ptr<RecordingClientManager> client = std::make_shared<RecordingClientManager>(journal);
    std::shared_ptr<FakeCertificateManager> certificate = std::make_shared<FakeCertificateManager>(journal);
    std::shared_ptr<app::AppLaunchViewController> page;

private:
    std::vector<std::weak_ptr<app::AppLaunchViewController>> pages_; // every page made, for TearDown
};

} // namespace catalogtest
