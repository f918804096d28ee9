/*
 * Gives tests a wired and started client manager, which they steer through public fields of the
 * fakes and observe through one call list and one log. SetUp replaces the process-wide resources,
 * logging and metrics, builds the objects in the order they depend on each other, and sets the
 * calls of the start aside. A test then fills the context, chooses the fakes' answers, acts on the
 * manager and waits with called() or logged(), which pump the main thread meanwhile. TearDown
 * undoes the links between the objects and the process-wide settings.
 */
#pragma once
// One client manager between the real orchestrator (over the scripted viewer and the fake agent), the real user
// context, the real session service and portal gateways against the simulator's portal, the real language service,
// category provider and UI utility (whose browser is a recorder), and recording fakes of the window, menu,
// log-upload, health-check, session-time, user-pool and SAML managers. Every fake writes into the one CallLog of
// the orchestrator's fakes; every logger of the process writes into |log|.

#include "support/OrchestratorFakes.h"

#include "app/diagnostics/IQuorvelLogFileUploadManager.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IExternalSAMLManager.h"
#include "app/interfaces/IHealthCheckManager.h"
#include "app/interfaces/IHeartBeatDelegate.h"
#include "app/interfaces/ISessionTimeDelegate.h"
#include "app/interfaces/ISessionTimeManager.h"
#include "app/interfaces/IStartAppUrlViewController.h"
#include "app/interfaces/IUserpoolManager.h"
#include "app/interfaces/UIUtility.h"
#include "app/session/QuorvelClientManager.h"
#include "app/session/TarnikViewerOrchestrator.h"

#include "services/IQuorvelClientIdProvider.h"
#include "services/JsonConverterService.h"
#include "services/KalvorDataChannelService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/LanguageService.h"
#include "services/QuorvelCatalogService.h"
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelSessionService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"
#include "services/metrics/Metrics.h"
#include "services/models/StartStreamingRequestEntity.h"

#include "support/FakeAgentSender.h"

#include "platform/logging/LogManager.h"

#include "platform/async/Clock.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace app::testsupport {

// "name=value" for the values pages are given: texts, Booleans and error models.
inline std::string describe(const NavParams &params) {
    std::string text;
    for (const auto &p : params) {
        // Stays for a parameter of another type, so that one still appears under its name instead
        // of dropping out of the record.
        std::string value = "?";
        if (const auto *url = std::get_if<PreSessionNavParam>(&p)) {
            value = url->Value;
        } else if (const auto *reconnect = std::get_if<AppLauncherNavParam>(&p)) {
            value = boolText(reconnect->Value);
        } else if (const auto *m = std::get_if<ErrorPageNavParam>(&p)) {
            value = "error(" + m->Value->errorTitle + ", " + m->Value->errorDescription + ")";
        }
        // Entries keep the order of the params and are separated by a semicolon and a space, so
        // expected texts depend on that order. No params give an empty text.
        text += (text.empty() ? "" : "; ") + std::string(navParamName(p)) + "=" + value;
    }
    return text;
}

// Stream formatting drops trailing zeros, so 1200.0 becomes "1200" where std::to_string would give
// "1200.000000". It keeps six significant digits, so 1234567 becomes "1.23457e+06".
inline std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Opens no window. Overrides with an empty body leave no record, so the absence of, say,
// showLogonWindow from the calls proves nothing; add a record there before testing for it.
class FakeClientWindowManager final : public IQuorvelClientWindowManager {
public:
    explicit FakeClientWindowManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // What showReconnectAlert returns, in place of the user's choice. It has to be set before the
    // alert is asked for.
    bool reconnectAnswer = false;
    bool navigationFails = false;
    // Null until a test puts a page here, for example a FakeStartUrlPage, so by default there is
    // no current page.
    std::shared_ptr<IViewController> currentPage;

    void configure(const std::shared_ptr<IQuorvelClientManager> &) override { log_->add("windows.configure()"); }
    void activateMainWindow() override { log_->add("windows.activateMainWindow()"); }
    void minimizeMainWindow() override { log_->add("windows.minimizeMainWindow()"); }
    void hideMainWindow() override { log_->add("windows.hideMainWindow()"); }
    void showMainWindow() override { log_->add("windows.showMainWindow()"); }
    void navigateTo(const std::string &route, const NavParams &params) override {
        log_->add("windows.navigateTo(" + route + ", " + describe(params) + ")");
        // The call is recorded before the throw, so a failed navigation can still be found in the
        // calls.
        if (navigationFails) {
            throw std::runtime_error("no such page");
        }
    }
    std::shared_ptr<IViewController> getCurrentViewController() override { return currentPage; }
    void showSwitchUserWindow(const std::vector<std::string> &) override {}
    void showClientOptionWindow() override {}
    void showFleetLoginModal(UserLoginType) override {}
    void showLogonWindow(UserLoginType, const std::vector<std::string> &) override {}
    void showUserSettingsUI() override {}
    bool openFileBrowser() override { return false; }
    void openSystemBrowser(const std::optional<platform::foundation::Url> &) override {}
    void showThirdPartyNoticesWindow() override {}
    void showPerformanceWindow() override {}
    void showAboutAppWindow() override {}
    void showFeedbackWindow() override { log_->add("windows.showFeedbackWindow()"); }
    void showEndUserLicenseAgreement() override {}
    void closeModalWindow() override { log_->add("windows.closeModalWindow()"); }
    void closeSwitchUserWindow() override { log_->add("windows.closeSwitchUserWindow()"); }
    void closeClientOptionWindow() override {}
    bool showReconnectAlert(const std::string &message) override {
        log_->add("windows.showReconnectAlert(" + message + ")");
        return reconnectAnswer;
    }
    void refreshLocalization(const std::string &code) override {
        log_->add("windows.refreshLocalization(" + code + ")");
    }
    void onAppLaunchStreamingStarted() override { log_->add("windows.onAppLaunchStreamingStarted()"); }

private:
    std::shared_ptr<CallLog> log_;
};

// The start-URL page, as far as the client manager reaches it.
class FakeStartUrlPage final : public IStartAppUrlViewController {
public:
    explicit FakeStartUrlPage(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    void updateStartUrl(const std::string &oldUrl, const std::string &newUrl) override {
        log_->add("startPage.updateStartUrl(" + oldUrl + ", " + newUrl + ")");
    }
    // Hands out a reference to the member, so it is valid as long as the page lives. The params
    // stay empty, because onNavigatedTo drops what it is given.
    const NavParams &navParams() const override { return params_; }
    std::shared_ptr<INavigationWindowController> windowController() const override { return {}; }
    std::shared_ptr<IApplicationMenuManager> menuManager() const override { return {}; }
    void onNavigatedFrom() override {}
    void onNavigatedTo(const NavParams &) override {}
    void setWindowController(const std::shared_ptr<INavigationWindowController> &) override {}
    void navigateToErrorPage(const std::shared_ptr<ErrorViewModel> &) override {}
    void updateLocalization(const std::string &) override {}
    void showLoadingPage(const std::string &, bool, const std::string &) override {}
    void updateLoadingPage(const LoadingViewModel &) override {}
    void hideLoadingPage() override {}
    K::Size minContentSize() const override { return {}; }
    K::Size maxContentSize() const override { return {}; }

private:
    std::shared_ptr<CallLog> log_;
    NavParams params_;
};

class FakeHealthCheckManager final : public IHealthCheckManager {
public:
    explicit FakeHealthCheckManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    // Kept so a test can lock it and raise a heartbeat event itself, as no timer runs here. Being
    // weak, it does not keep the delegate alive, and lock() gives null once the delegate is gone.
    std::weak_ptr<IHeartBeatDelegate> delegate;

    void configure(std::shared_ptr<IHeartBeatDelegate> heartBeatDelegate) override {
        delegate = heartBeatDelegate;
        log_->add("health.configure()");
    }
    // Records the interval and starts nothing. With the default below the record reads
    // health.start(1200).
    void startHealthCheck(double healthCheckIntervalInSecs) override {
        log_->add("health.start(" + number(healthCheckIntervalInSecs) + ")");
    }
    void stopHealthCheck() override { log_->add("health.stop()"); }
    double defaultHealthCheckIntervalInSecs() const override { return 1200.0; }

private:
    std::shared_ptr<CallLog> log_;
};

class FakeSessionTimeManager final : public ISessionTimeManager {
public:
    explicit FakeSessionTimeManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    // The way for a test to report session time, since startSessionRemainingTimer counts nothing
    // down. It is empty until configure has run, and it does not own the delegate.
    std::weak_ptr<ISessionTimeDelegate> delegate;

    void configure(std::shared_ptr<ISessionTimeDelegate> sessionTimeDelegate) override {
        delegate = sessionTimeDelegate;
        log_->add("sessionTime.configure()");
    }
    void startSessionRemainingTimer(int seconds) override {
        log_->add("sessionTime.start(" + std::to_string(seconds) + ")");
    }

private:
    std::shared_ptr<CallLog> log_;
};

class FakeUserpoolManager final : public IUserpoolManager {
public:
    explicit FakeUserpoolManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void startUserpoolTimer(const services::UserPoolInfoEntity &info, const std::string &apiEndpoint) override {
        // A missing user name is written as "none", so the record keeps its two-part form.
        log_->add("userpool.start(" + info.Username.value_or("none") + ", " + apiEndpoint + ")");
    }

private:
    std::shared_ptr<CallLog> log_;
};

// Keeps one sign-in between its start and its redirect, as the real manager keeps the verifier.
class FakeSAMLManager final : public IExternalSAMLManager {
public:
    explicit FakeSAMLManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    std::optional<std::string> createExternalSAMLSession(const std::string &url) override {
        log_->add("saml.create(" + url + ")");
        started_ = true;
        // The suffix begins with an ampersand, so it extends a query that the given URL already
        // has. The fixed text lets a test write down the whole result in advance.
        return url + "&state=c3RhdGU";
    }
    std::optional<std::string> authenticateRedirectedSAMLRequest(const std::string &url) override {
        log_->add("saml.authenticate(" + url + ")");
        // Without a sign-in in progress the redirect is refused with nullopt, though the attempt
        // is recorded. A successful answer does not end the sign-in: a second redirect is answered
        // too, until destroySession is called.
        if (!started_) {
            return std::nullopt;
        }
        return url + "&pkceCodeVerifier=verifier&sessionid=sid";
    }
    void destroySession() override {
        log_->add("saml.destroy()");
        started_ = false;
    }

private:
    std::shared_ptr<CallLog> log_;
    // True from createExternalSAMLSession until destroySession. There is one flag and not one per
    // URL, so a redirect is accepted whatever URL the sign-in began with.
    bool started_ = false;
};

// Records that an upload was asked for and sends nothing, so tests can check the request without
// an upload target.
class FakeLogUploadManager final : public IQuorvelLogFileUploadManager {
public:
    explicit FakeLogUploadManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void startLogsUpload() override { log_->add("uploads.startLogsUpload()"); }
    void startMetricsUpload() override { log_->add("uploads.startMetricsUpload()"); }

private:
    std::shared_ptr<CallLog> log_;
};

// The settings the client manager and the options window read, as plain values; the stores are recorded.
class ClientSettings final : public services::IQuorvelSettingsService {
public:
    explicit ClientSettings(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // These fields are read anew on each getter call, so a change made by a test takes effect at
    // the next read, even after the manager has started.
    std::optional<std::string> startUrl;
    bool logUpload = false;
    bool rememberAudioVideo = false;
    bool microphone = false;
    bool webcam = false;
    std::string webcamName;
    std::shared_ptr<const viewer::ViewerDisplayResolution> resolution;
    std::string streamingMode;
    bool optionAsAlt = false;
    bool commandAsControl = false;
    // True by default, so a test that is about the agreement has to set it to false.
    // setEndUserAgreementAccepted has no effect on it.
    bool eulaAccepted = true;

    bool silentUpdatesEnabled() override { return true; }
    std::optional<std::string> lastAccessedRegion() override { return {}; }
    // The setters with empty bodies drop their value and leave no record; lastAccessedRegion, for
    // instance, stays empty after a region was set.
    void setLastAccessedRegion(const std::optional<std::string> &) override {}
    void setLastReleaseNotes(const std::string &) override {}
    void setLastAppVersion(const std::string &) override {}
    bool clientLogUploadEnabled() override { return logUpload; }
    void setClientLogUploadEnabled(bool enabled) override {
        // Changes the field as well as recording the call, so a later clientLogUploadEnabled()
        // returns what was stored. setSavedStartUrl does the same for startUrl.
        logUpload = enabled;
        log_->add("settings.setClientLogUploadEnabled(" + boolText(enabled) + ")");
    }
    bool endUserAgreementAccepted() override { return eulaAccepted; }
    void setEndUserAgreementAccepted(bool) override {}
    std::optional<std::string> savedStartUrl() override { return startUrl; }
    void setSavedStartUrl(const std::string &url) override {
        startUrl = url;
        log_->add("settings.setSavedStartUrl(" + url + ")");
    }
    bool rememberAudioVideoSettingsForEachSession() override { return rememberAudioVideo; }
    bool microphoneEnabled() override { return microphone; }
    bool webcamEnabled() override { return webcam; }
    std::string lastActiveWebcamName() override { return webcamName; }
    std::shared_ptr<const viewer::ViewerDisplayResolution> displayResolution() override { return resolution; }
    std::string displayStreamingMode() override { return streamingMode; }
    bool keyboardOptionKeyAsAltKey() override { return optionAsAlt; }
    bool keyboardCommandKeyAsControlKey() override { return commandAsControl; }
    // Reports success but neither records the setting nor changes the fields above: after storing
    // a microphone setting, microphone still has the value the test gave it.
    bool setViewerSetting(const viewer::ViewerUserSetting &) override { return true; }

private:
    std::shared_ptr<CallLog> log_;
};

// Gives the same identity in each run, so expected request texts can be written as constants. The
// id in the user agent and the one from getClientId have to stay equal.
class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "QuorvelClient/1.0 ClientID: 00000000-0000-0000-0000-00000000c1d0"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-00000000c1d0"; }
};

class ClientManagerTest : public ::testing::Test {
protected:
    // The resources, the log handler and the metrics are process-wide and are put in place before
    // the objects that may use them are built.
    void SetUp() override {
        useResources(QUORVEL_APP_RESOURCES);
        platform::logging::LogManager::resetForTesting();
        platform::logging::LoggingSystem::bootstrap(
            [h = log](const std::string &) -> std::shared_ptr<platform::logging::LogHandler> { return h; });
        services::Metrics::bootstrap(std::make_shared<RecordingMetrics>(calls));
        // The simulator is shared by the tests of the process, so what an earlier test left in it
        // has to be cleared here.
        simulator().reset();

        agent = std::make_shared<services::testsupport::FakeAgentSender>();
        dataChannel = std::make_shared<services::KalvorDataChannelService>(logger, clock);
        // Links both directions: the viewer sends to the agent, and the agent delivers to the
        // viewer. The receiver is a raw pointer, so TearDown has to clear it while the viewer
        // still exists.
        viewer->sender = agent;
        agent->setReceiver(viewer.get());
        // Built before the client manager, which takes it as a collaborator. The time source is
        // fixed at 1'700'000'010'000, so a click at 1'700'000'000'000 lies 10000 ms back in each
        // run.
        orchestrator = std::make_shared<TarnikViewerOrchestrator>(
            viewer, dataChannel, nullptr, settings, certificates, logger, [] { return 1'700'000'010'000.0; });

        platform::net::UrlSessionConfiguration configuration;
        // The requests go over TLS to the simulator, whose own CA file is needed to verify its
        // certificate. A new cookie store per test keeps one test's session cookies out of the
        // next.
        configuration.caFile = simulator().caFile();
        configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
        configuration.timeoutInterval = std::chrono::seconds(10);
        // The session service, the catalog service and the manager below share this factory, and
        // with it one URL session and its cookies.
        gateways = std::make_shared<services::KalvorPortalApiGatewayFactory>(
            std::make_shared<services::JsonConverterService>(),
            std::make_shared<FixedClientId>(),
            platform::net::UrlSession::create(configuration));
        sessionService = std::make_shared<services::QuorvelSessionService>(
            gateways,
            std::make_shared<services::QuorvelEndpointParser>(),
            nullptr,
            std::make_shared<services::QuorvelCatalogService>(gateways));

        // externalSAMLManager() is called here, in SetUp and not in a constructor, so an override
        // in a derived fixture already takes effect.
        manager = std::make_shared<QuorvelClientManager>(
            QuorvelClientManager::Collaborators{
                context,
                menus,
                orchestrator,
                std::make_shared<services::LanguageService>(),
                sessionService,
                categories,
                std::make_shared<UIUtility>([this](const platform::foundation::Url &url) {
                    calls->add("browser.open(" + url.absoluteString() + ")");
                    // Lets a test play the browser's part, such as following a sign-in URL, before
                    // the open call returns. It runs even when browserOpens is false, as that
                    // value affects just the answer.
                    if (browserFollows) {
                        browserFollows(url);
                    }
                    return browserOpens.load();
                }),
                gateways,
                sessionTime,
                healthCheck,
                settings,
                externalSAMLManager(),
                uploads,
                windows,
                userpool,
                std::nullopt},
            logger);
        manager->start();
        // Saves the calls made by start() for tests that check them, then empties the list so that
        // a test counts its own calls from zero. Both steps have to follow start().
        startCalls = calls->calls();
        calls->clear();
    }

    void TearDown() override {
        // The orchestrator, the viewer, the data channel and the client manager hold each other, as they do for
        // the whole process.
        orchestrator->configure(nullptr);
        // Drops the viewer's and the data channel's references to the objects they call back,
        // which would otherwise keep the whole group alive after the test.
        viewer->setTarnikViewerDelegate(nullptr);
        dataChannel->configure(nullptr, nullptr);
        // Done while the viewer still exists, so the agent is not left with a dangling receiver.
        agent->setReceiver(nullptr);
        agent.reset();
        // Metrics, logging and the main bundle outlive the fixture. Without these resets, code
        // running after this test would still write into its records.
        services::Metrics::resetForTesting();
        platform::logging::LogManager::resetForTesting();
        platform::foundation::Bundle::setMain(nullptr);
    }

    static ::testsupport::Simulator &simulator() { return ::testsupport::Simulator::shared(); }

    // The SAML manager the client manager is made with; a test fixture may give the real one in place of |saml|.
    virtual std::shared_ptr<IExternalSAMLManager> externalSAMLManager() { return saml; }

    // Replaces the main bundle for the whole process. It is static and may be called again in a
    // test to switch to another resource folder; TearDown clears the bundle in either case.
    static void useResources(const std::filesystem::path &folder) {
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{{"CFBundleIdentifier", "com.quorvel.client.tests"}}, folder));
    }

    // Connection data that is the same in each call apart from the transport, so a test about the
    // transport needs to name nothing else.
    static services::PreSessionData preSession(services::TransportType transport = services::TransportType::TCP) {
        services::PreSessionData data;
        data.host = "instance.example";
        data.port = 8443;
        data.webPort = 443;
        data.webUrlPath = "/mivo";
        data.transport = transport;
        data.sessionID = "session-1";
        data.authToken = "auth-token-1";
        data.startSeamless = true;
        data.extensionData = "extension-1";
        return data;
    }

    // A portal hand-over for the simulator's portal; tests change its members before configuring the context.
    static services::StartStreamingRequestEntity streamingRequest() {
        services::StartStreamingRequestEntity r;
        // The portal address is read from the running simulator at each call, so requests built
        // from this entity reach it.
        r.ApiEndpoint = simulator().portalUrl();
        r.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "csrf-1");
        r.Region = "us-west-2";
        r.UserName = "alice";
        r.ReconnectEndpoint = "";
        return r;
    }

    // The default arguments are evaluated at each call, so a test that changes its own copy of the
    // request or the data does not affect later calls.
    void configureContext(
        const services::StartStreamingRequestEntity &request = streamingRequest(),
        const services::PreSessionData &data = preSession()) {
        // Passes on the fixture's endpoints as they are now. They are empty unless the test filled
        // them before this call.
        context->configure(request, data, endpoints, {});
    }

    // Stores a user session (with |regionalSettings|) in the context, as the launch of a session does.
    void openSession(std::optional<std::vector<services::RegionalSettingModel>> regionalSettings = std::nullopt) {
        // The session goes into the context directly, without the manager taking part.
        // regionalSettings keeps the difference between nullopt and an empty list, so a test can
        // open a session with either.
        services::UserSessionModel session;
        session.instanceStatus = "ACTIVE";
        session.regionalSettings = std::move(regionalSettings);
        context->openSession(
            "wss://gateway.example/",
            false,
            false,
            false,
            "app-1",
            std::nullopt,
            {},
            "",
            false,
            session,
            preSession(),
            endpoints);
    }

    void startStreaming(std::optional<std::string> appId = std::nullopt) {
        // Blocks until the start has finished; an error of the task comes out of syncWait, so
        // tests can catch it around this call.
        platform::async::syncWait(manager->startStreaming(std::move(appId)));
    }

    // Pumps the main thread until |call| has been made |times| times.
    bool called(const std::string &call, int times = 1) {
        // Succeeds on times or more calls, so it cannot show that a call was made exactly once;
        // compare count() afterwards for that. After 10 seconds it returns false, which the test
        // has to check itself.
        return platform::async::runMainUntil([&] { return calls->count(call) >= times; }, std::chrono::seconds(10));
    }
    // Pumps the main thread until a record "<level> <message>" has been written.
    bool logged(platform::logging::Level level, const std::string &message) {
        return platform::async::runMainUntil(
            [&] { return log->records->contains(level, message); }, std::chrono::seconds(10));
    }
    // Runs what other threads handed to the main thread before now.
    void drainMain() {
        // Posts a marker behind the work already queued and pumps until the marker has run. The
        // flag is shared with the posted task because that task may still be queued when the wait
        // gives up and this function returns.
        auto done = std::make_shared<std::atomic<bool>>(false);
        platform::async::MainExecutor::shared().post([done] { *done = true; });
        ASSERT_TRUE(platform::async::runMainUntil([&] { return done->load(); }, std::chrono::seconds(10)));
    }
    [[nodiscard]] std::vector<std::string> lines() const { return log->records->lines(); }

    ::testsupport::TempHome home;
    // Declared ahead of the fakes because members are initialised in order of declaration and the
    // initialisers below pass this pointer on. Moving it under them would hand them a null list.
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    std::shared_ptr<WaitableLog> log = std::make_shared<WaitableLog>();
    platform::logging::Logger logger{"test", log};
    // Time for the data-channel service moves when a test moves it, so request time-outs do not
    // depend on how fast the test runs.
    platform::async::ManualClock clock;
    // Atomic, so a test can change the browser's answer while the utility asks for it from another
    // thread.
    std::atomic<bool> browserOpens = true;
    // Called with every URL the system browser is asked to open, after it is recorded.
    std::function<void(const platform::foundation::Url &)> browserFollows;
    // Used by both configureContext and openSession at the moment they are called; filling it
    // afterwards does not repeat those calls.
    std::vector<viewer::ViewerConnectionEndpoint> endpoints;
    std::vector<std::string> startCalls;

    std::shared_ptr<ScriptedViewer> viewer = std::make_shared<ScriptedViewer>(calls);
    std::shared_ptr<FakeCertificateManager> certificates = std::make_shared<FakeCertificateManager>(calls);
    std::shared_ptr<ClientSettings> settings = std::make_shared<ClientSettings>(calls);
    std::shared_ptr<FakeClientWindowManager> windows = std::make_shared<FakeClientWindowManager>(calls);
    std::shared_ptr<RecordingMenuManager> menus = std::make_shared<RecordingMenuManager>(calls);
    std::shared_ptr<FakeHealthCheckManager> healthCheck = std::make_shared<FakeHealthCheckManager>(calls);
    std::shared_ptr<FakeSessionTimeManager> sessionTime = std::make_shared<FakeSessionTimeManager>(calls);
    std::shared_ptr<FakeUserpoolManager> userpool = std::make_shared<FakeUserpoolManager>(calls);
    std::shared_ptr<FakeSAMLManager> saml = std::make_shared<FakeSAMLManager>(calls);
    std::shared_ptr<FakeLogUploadManager> uploads = std::make_shared<FakeLogUploadManager>(calls);
    std::shared_ptr<services::QuorvelUserSettingCategoryProvider> categories =
        std::make_shared<services::QuorvelUserSettingCategoryProvider>(logger);
    std::shared_ptr<CurrentUserContext> context = std::make_shared<CurrentUserContext>();
    // This and the members below stay null until SetUp builds them, so a derived fixture has to
    // run this SetUp before it uses them.
    std::shared_ptr<services::testsupport::FakeAgentSender> agent;
    std::shared_ptr<services::KalvorDataChannelService> dataChannel;
    std::shared_ptr<TarnikViewerOrchestrator> orchestrator;
    std::shared_ptr<services::KalvorPortalApiGatewayFactory> gateways;
    std::shared_ptr<services::QuorvelSessionService> sessionService;
    std::shared_ptr<QuorvelClientManager> manager;
};

} // namespace app::testsupport
