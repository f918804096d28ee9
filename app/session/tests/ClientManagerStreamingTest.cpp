// The client manager's wiring at launch and the start of a streaming session.

#include "support/ClientManagerFixture.h"

#include "support/RecordingPage.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/IApplicationsCatalogObserver.h"

#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"

namespace {

using namespace app;
using namespace app::testsupport;
using platform::logging::Level;

// Matches keep their order and their repeats, so a test can compare one collaborator's calls
// exactly and ignore whatever the others logged in between. No match gives an empty vector, which
// the tables below use for "nothing expected".
std::vector<std::string> withPrefix(const std::vector<std::string> &calls, const std::string &prefix) {
    std::vector<std::string> found;
    for (const auto &call : calls) {
        if (call.starts_with(prefix)) {
            found.push_back(call);
        }
    }
    return found;
}

// Writes the progress-bar notification into the shared log in the same form as the fakes' calls.
// The other notification leaves no entry, so it cannot disturb an exact comparison.
class CountingCatalogObserver final : public IApplicationsCatalogObserver {
public:
    explicit CountingCatalogObserver(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void notifyDynamicAppUpdate() override {}
    void notifyDynamicAppProgressBarUpdate() override { log_->add("catalog.notifyDynamicAppProgressBarUpdate()"); }

private:
    std::shared_ptr<CallLog> log_;
};

TEST_F(ClientManagerTest, StartWiresTheNeighboursBeforeTheUploadsStart) {
    // startCalls is filled before the test body runs. Comparing the whole vector pins the order as
    // well as the content: the menus get the client manager before the first upload begins, and
    // nothing may be started twice.
    EXPECT_EQ(
        startCalls,
        (std::vector<std::string>{
            "windows.configure()",
            "menus.renderMenus()",
            "windows.refreshLocalization(en)",
            "menus.setClientManager()",
            "uploads.startLogsUpload()",
            "uploads.startMetricsUpload()",
        }));
    // front() is safe from an empty list here, because the streamed message is evaluated just when
    // the expectation fails, and then there is at least one line.
    EXPECT_TRUE(lines().empty()) << lines().front();
}

TEST_F(ClientManagerTest, OnAFirstStartTheUploadsWaitUntilTheEndUserAgreementIsAccepted) {
    settings->eulaAccepted = false;
    manager->start();
    for (const auto &call : calls->calls()) {
        // rfind with position 0 can match at the start of the string and nowhere else, so npos
        // means that the call does not begin with "uploads.".
        EXPECT_EQ(call.rfind("uploads.", 0), std::string::npos) << call;
    }
    // Clearing first leaves the log with the effect of the acceptance alone. The exact list then
    // shows that accepting begins both uploads, logs before metrics, without configuring the
    // windows or the menus a second time.
    calls->clear();
    manager->onEndUserAgreementAccepted();
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"uploads.startLogsUpload()", "uploads.startMetricsUpload()"}));
}

TEST_F(ClientManagerTest, TheClientInformationComesFromThePortalsHandOver) {
    services::UserPoolInfoEntity pool("pool-user", "pool-1", "client-1", "refresh-1");
    services::UserPoolInfoEntity poolWithoutName = pool;
    // This pool is present but nameless, which differs from std::nullopt. The last row expects the
    // same empty user name for it as for no pool at all.
    poolWithoutName.Username.reset();
    struct Case {
        const char *name;
        services::TransportType transport;
        std::optional<services::UserPoolInfoEntity> pool;
        const char *wantTransport;
        const char *wantUserName;
    };
    const Case cases[] = {
        {"tcp, no user pool", services::TransportType::TCP, std::nullopt, "tcp", ""},
        {"udp, user pool", services::TransportType::UDP, pool, "udp", "pool-user"},
        {"a user pool without user name is no user-pool session",
         services::TransportType::UDP,
         poolWithoutName,
         "udp",
         ""},
    };
    endpoints = {viewer::ViewerConnectionEndpoint{}};
    endpoints[0].host = "extended.example";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request and a newly configured context for each row keep the pool of one row
        // from leaking into the next; the second row's "pool-user" would otherwise hide a mistake
        // in the third.
        auto request = streamingRequest();
        request.UserPoolInfo = c.pool;
        configureContext(request);

        // Three sources meet in this call: the transport comes from the pre-session data, the user
        // pool from the context configured above, and the extended endpoints from the argument.
        const auto client = manager->createViewerConfig(preSession(c.transport), endpoints);

        EXPECT_EQ(client->protocolType, protocols::ProtocolType::Mivo);
        EXPECT_EQ(client->clientName, "HalvoraApplicationsTarnikClient");
        EXPECT_EQ(client->protocolLogFileLevel, Level::trace) << "the logger's level";
        // The main host differs from "extended.example", so mixing up the instance's address with
        // the extended endpoint would show here or in the check of the endpoint below.
        EXPECT_EQ(client->host, "instance.example");
        EXPECT_EQ(client->port, 8443);
        EXPECT_EQ(client->webPort, 443);
        EXPECT_EQ(client->webUrlPath, "/mivo");
        EXPECT_EQ(client->transport, c.wantTransport);
        EXPECT_EQ(client->sessionID, "session-1");
        EXPECT_EQ(client->authToken, "auth-token-1");
        EXPECT_EQ(client->extensionData, "extension-1");
        EXPECT_FALSE(client->startSeamless) << "not taken from the hand-over";
        EXPECT_EQ(client->proxy.type, viewer::ViewerProxyType::system);
        // value_or lets an unset host or port pass as well as an empty or zero one; what counts is
        // that the system proxy carries no address of its own.
        EXPECT_EQ(client->proxy.host.value_or(""), "");
        EXPECT_EQ(client->proxy.port.value_or(0), 0);
        EXPECT_FALSE(client->proxy.username || client->proxy.password);
        EXPECT_EQ(
            client->shortcutKeys,
            (std::vector<viewer::ViewerShortcut>{
                {viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::Enter},
                {viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::F12},
                {viewer::ViewerShortcutType::ControlShift, viewer::ViewerShortcutKey::F8},
            }));
        // An ASSERT, since the next line reads element 0 and would run past the end of an empty
        // vector.
        ASSERT_EQ(client->customChannels.size(), 1u);
        EXPECT_EQ(client->customChannels[0].description(), "kalvor.KalvorMessageChannel");
        EXPECT_EQ(client->username, c.wantUserName);
        ASSERT_EQ(client->extendedEndpoints.size(), 1u);
        EXPECT_EQ(client->extendedEndpoints[0].host, "extended.example");
        EXPECT_FALSE(client->certificateManager) << "no CA file given: the system's anchors";
    }
}

TEST_F(ClientManagerTest, AStartConfiguresTheCategoryTheViewerSettingsAndTheSessionWatchers) {
    auto request = streamingRequest();
    // With the plain user name gone, the user pool holds the one name left. The viewer's client
    // takes that name, while the settings category still reports "(nil)".
    request.UserName.reset();
    request.UserPoolInfo = services::UserPoolInfoEntity("pool-user", "pool-1", "client-1", "refresh-1");
    configureContext(request);
    context->setIsReconnect(true);
    context->setAppId("app-7");
    settings->rememberAudioVideo = true;
    settings->microphone = true;
    settings->webcamName = "Front camera";
    settings->resolution = std::make_shared<viewer::ViewerDisplayResolution>(
        "1280 x 720", 3, viewer::ViewerDisplayResolution::Size{1280, 720});
    settings->streamingMode = "multiMonitor";
    settings->commandAsControl = true;

    startStreaming("app-7");

    // The viewer starts first and the watchers follow once it runs. The exact list also shows that
    // no health check is set up, as this session is not marked as external SAML.
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "viewer.start(isReconnect: true)",
            "sessionTime.configure()",
            "userpool.start(pool-user, " + simulator().portalUrl() + ")",
        }));
    const auto category = categories->provide();
    ASSERT_TRUE(category);
    EXPECT_EQ(category->tazuAccountId(), "(nil)");
    EXPECT_EQ(category->stackName(), "(nil)");
    EXPECT_EQ(category->userName(), "(nil)");
    EXPECT_TRUE(log->records->contains(
        Level::info, "UserSettingsCategory configured for (tazuAccountId: (nil), stackName: (nil), userName: (nil)"));
    EXPECT_EQ(context->appId(), std::nullopt) << "cleared once the viewer runs";

    ASSERT_TRUE(viewer->lastConfig);
    // A reference into the config held by the fake viewer, so it is read here and no longer used
    // after the second start further down.
    const auto &s = *viewer->lastConfig->viewerUserSettings;
    EXPECT_TRUE(s.RememberAVSettingsForEachSession);
    EXPECT_TRUE(s.MicrophoneEnabled);
    // The webcam stays off although a webcam name is stored: the name of the last device and the
    // switch are separate settings.
    EXPECT_FALSE(s.WebcamEnabled);
    EXPECT_EQ(s.LastActiveWebcamName, "Front camera");
    EXPECT_EQ(s.DisplayResolution, settings->resolution);
    EXPECT_EQ(s.DisplayStreamingMode, "multiMonitor");
    EXPECT_FALSE(s.KeyboardOptionKeyAsAltKeySetting);
    EXPECT_TRUE(s.KeyboardCommandKeyAsControlKeySetting);
    ASSERT_TRUE(viewer->lastClient);
    EXPECT_EQ(viewer->lastClient->username, "pool-user");

    // The stack's names reach the next category.
    manager->setStackInfo(services::QuorvelStackEntity("stack-1", "123456789012"));
    startStreaming();
    // The provider is asked again instead of reusing the category variable above, which was
    // fetched before the stack's names were known.
    EXPECT_EQ(categories->provide()->stackName(), "stack-1");
    EXPECT_EQ(categories->provide()->tazuAccountId(), "123456789012");
}

TEST_F(ClientManagerTest, TheHealthCheckRunsForExternalSamlSessionsAtThePortalsIntervalOrTheDefault) {
    struct Case {
        const char *name;
        bool externalSaml;
        std::optional<std::int64_t> millis;
        std::vector<std::string> want;
    };
    // The interval arrives in milliseconds and is handed on in seconds, with the fraction kept:
    // 1500 becomes 1.5. A missing, zero or negative interval falls back to 1200 seconds. The first
    // row carries a valid interval too, so the external-SAML flag alone decides there.
    const std::vector<Case> cases = {
        {"not an external-SAML session", false, 30000, {}},
        {"no interval", true, std::nullopt, {"health.configure()", "health.start(1200)"}},
        {"30000 ms", true, 30000, {"health.configure()", "health.start(30)"}},
        {"1500 ms", true, 1500, {"health.configure()", "health.start(1.5)"}},
        {"0 ms would check without pause", true, 0, {"health.configure()", "health.start(1200)"}},
        {"a negative interval", true, -1000, {"health.configure()", "health.start(1200)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = streamingRequest();
        request.AuthHealthCheckTimerIntervalInMillis = c.millis;
        configureContext(request);
        context->setExternalSamlSession(c.externalSaml);
        // The log grows across the rows, so it is emptied before each start; otherwise the health
        // calls of an earlier row would be counted again.
        calls->clear();
        startStreaming();
        EXPECT_EQ(withPrefix(calls->calls(), "health."), c.want);
    }
}

TEST_F(ClientManagerTest, BuilderSessionsCloseTheMainWindowAndDynamicSessionsShowTheCatalogsProgress) {
    struct Case {
        const char *name;
        // Both builder flags can be absent as well as false, and the first two rows expect the
        // same outcome for either: the main window is left alone.
        std::optional<bool> imageBuilder;
        std::optional<bool> appBlockBuilder;
        bool dynamicApps;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"neither flag", std::nullopt, std::nullopt, false, {}},
        {"both false", false, false, false, {}},
        {"an app-block builder", std::nullopt, true, false, {"windows.hideMainWindow()"}},
        {"an image builder", true, std::nullopt, false, {"windows.hideMainWindow()"}},
        {"dynamic applications", std::nullopt, std::nullopt, true, {"catalog.notifyDynamicAppProgressBarUpdate()"}},
    };
    // The observer is handed over as a temporary, so no variable of the test keeps it alive until
    // the last row needs it.
    context->setObserver(std::make_shared<CountingCatalogObserver>(calls));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = streamingRequest();
        request.IsImageBuilder = c.imageBuilder;
        request.IsAppBlockBuilder = c.appBlockBuilder;
        configureContext(request);
        context->setIsDynamicAppsEnabled(c.dynamicApps);
        startStreaming();
        // Main-thread work is run to its end before the log is read, because a call still queued
        // there would be missing from the comparison.
        drainMain();
        auto got = withPrefix(calls->calls(), "windows.");
        const auto catalog = withPrefix(calls->calls(), "catalog.");
        // Window calls are placed before catalog calls whatever their real order was, so the
        // expected lists do not depend on how the two interleave.
        got.insert(got.end(), catalog.begin(), catalog.end());
        EXPECT_EQ(got, c.want);
        calls->clear();
    }
}

TEST_F(ClientManagerTest, AFailedStartReachesTheCallerAndKeepsTheAppId) {
    // Without the pre-session data nothing is configured.
    EXPECT_THROW(startStreaming(), ApplicationError);
    // No category and no calls after the throw: the missing pre-session data stops the start
    // before its first side effect.
    EXPECT_FALSE(categories->provide());
    EXPECT_TRUE(calls->calls().empty());

    configureContext();
    context->setAppId("app-7");
    // The fake viewer reports its refusal as a result value, not by throwing. By the time it gets
    // back to the test it has become an ApplicationError.
    viewer->startResult = viewer::ViewerCommandResult::failed("refused");
    EXPECT_THROW(startStreaming("app-7"), ApplicationError);
    // A successful start clears this id, so its survival shows that the clearing waits for the
    // viewer's success.
    EXPECT_EQ(context->appId(), "app-7");
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"viewer.start(isReconnect: false)"})) << "no watcher is set up";
    EXPECT_TRUE(categories->provide()) << "configured before the start";
}

TEST_F(ClientManagerTest, ForwardersAnswerFromTheContextAndTheNeighbours) {
    // A new startup URL reaches the start-URL page only.
    const std::vector<std::shared_ptr<IViewController>> pages = {
        nullptr,
        std::make_shared<::testsupport::RecordingPage>("catalog", std::make_shared<std::vector<std::string>>()),
        std::make_shared<FakeStartUrlPage>(calls),
    };
    // One list entry is expected for three URL changes. The null page also shows that a change is
    // tolerated while no page is current.
    for (const auto &page : pages) {
        windows->currentPage = page;
        manager->onStartupUrlChanged("https://old.example/", "https://new.example/");
    }
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{"startPage.updateStartUrl(https://old.example/, https://new.example/)"}));
    windows->currentPage = nullptr;
    calls->clear();

    manager->setAppLaunchStreamingInProgress(false);
    EXPECT_FALSE(context->isAppLaunchStreamingInProgress());
    manager->setShowStreamingWindowToolbar(true);
    EXPECT_TRUE(context->showStreamingWindowToolbar());
    manager->refreshLocalization("fr");
    // The joint result of the three calls above, in order. The menus are rendered twice, and the
    // language passed in arrives at the windows last.
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "windows.onAppLaunchStreamingStarted()",
            "menus.renderMenus()",
            "menus.renderMenus()",
            "windows.refreshLocalization(fr)",
        }));

    // Without a user session these queries answer false instead of throwing, so callers may ask
    // before any session exists.
    EXPECT_FALSE(manager->isApplicationSettingsEnabled()) << "no user session";
    EXPECT_FALSE(manager->isOnDemandSession());
    EXPECT_FALSE(manager->isDomainJoinedSession());
    EXPECT_FALSE(manager->isLifecycleHookEnabled());
    // A foreign exception gives the general text and its own "x" stays hidden, whereas an
    // ApplicationError below is translated through its message key.
    EXPECT_EQ(manager->errorMessage(std::make_exception_ptr(std::runtime_error("x"))), "An unexpected error occurred.");
    EXPECT_EQ(
        manager->errorMessage(std::make_exception_ptr(
            ApplicationError::error(TranslationErrorMessages::UnexpectedValidationErrorOccured))),
        "An unexpected validation error occurred.");
}

TEST_F(ClientManagerTest, QuittingTellsTheViewerThroughTheOrchestrator) {
    manager->applicationWillTerminate();
    EXPECT_EQ(calls->calls(), std::vector<std::string>{"viewer.notifyShutdown()"});
}

} // namespace
