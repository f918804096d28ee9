/*
 * Tests the shared session context: its answers when new, how the two configure overloads and
 * openSession fill it, which viewer permissions and features it derives, what a reset keeps, and
 * how changes to dynamic applications reach an observer. Small builders supply complete requests
 * and session answers, which the tests then alter one aspect at a time. A counting observer reads
 * the context back from inside its callback. The last test uses one context from three threads at
 * once.
 */
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/TranslationLabels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace app::currentusercontexttest {

using services::CSRFTokenEntity;
using services::StartCatalogRequestEntity;
using services::StartStreamingRequestEntity;
using services::UserPoolInfoEntity;
using services::UserSessionModel;
using services::UserSettingModel;

// Success is fixed at true, so the tests vary only whether the feature is enabled.
platform::datachannel::GetSupportedRegionalSettingsMessage regionalSettings(bool enabled) {
    platform::datachannel::GetSupportedRegionalSettingsMessage message;
    message.success = true;
    message.enabled = enabled;
    return message;
}

// A 1 x 1 PNG.
constexpr const char *kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Fills the endpoint, token and region that configure insists on, so a test can remove one and
// know that it is the only gap. No platform type is set here.
StartCatalogRequestEntity catalogRequest() {
    StartCatalogRequestEntity r;
    r.ApiEndpoint = "https://portal.example/api";
    r.CSRFToken = CSRFTokenEntity("x-csrf-token", "v");
    r.Region = "us-east-1";
    r.FleetName = "fleet";
    r.AppId = "app";
    r.UserName = "user";
    return r;
}

// The platform type is passed as an optional because absent and empty give different results: an
// empty text counts as Windows, an absent one does not. The user name is left unset, which the
// overwriting test relies on.
StartStreamingRequestEntity streamingRequest(std::optional<std::string> platformType) {
    StartStreamingRequestEntity r;
    r.ApiEndpoint = "https://portal.example/api";
    r.CSRFToken = CSRFTokenEntity("x-csrf-token", "v");
    r.Region = "eu-west-1";
    r.PlatformType = std::move(platformType);
    r.ReconnectEndpoint = "wss://reconnect.example/";
    return r;
}

// The settings list is created even when there are no entries, so the session carries an empty
// list and not an absent one. Order and duplicates are kept, because a later entry for the same
// action has to win.
UserSessionModel sessionModel(std::vector<std::pair<std::string, std::optional<std::string>>> settings) {
    UserSessionModel session;
    session.instanceStatus = "ACTIVE";
    session.userSettings.emplace();
    for (auto &[action, permission] : settings) {
        UserSettingModel setting;
        setting.action = action;
        setting.permission = permission;
        session.userSettings->push_back(setting);
    }
    return session;
}

// Fixes the openSession arguments that these tests do not vary, leaving the two builder flags and
// the session answer to the caller.
void open(CurrentUserContext &context, bool imageBuilder, bool appBlockBuilder, UserSessionModel session) {
    context.openSession(
        "wss://gw.example/",
        imageBuilder,
        appBlockBuilder,
        false,
        "app",
        std::nullopt,
        {},
        "",
        false,
        std::move(session),
        {},
        {});
}

// Counts the announcements and records how many dynamic applications the context reports at that
// moment. It holds the context by reference, so the context must still exist whenever a
// notification arrives.
class CountingObserver final : public IApplicationsCatalogObserver {
public:
    explicit CountingObserver(CurrentUserContext &context) : context_(context) {}
    // Reads the context back: the change is announced after its lock is let go.
    void notifyDynamicAppUpdate() override {
        ++calls;
        seen = context_.dynamicApps().size();
    }
    // The context never asks for the loading indicator: the client manager does.
    void notifyDynamicAppProgressBarUpdate() override { ++progressCalls; }
    // Atomic because the threaded test triggers notifications from a worker thread, while the
    // checks read the counts on the test's own thread.
    std::atomic<int> calls{0};
    std::atomic<std::size_t> seen{0};
    std::atomic<int> progressCalls{0};

private:
    CurrentUserContext &context_;
};

// Pins the answers given before any configure or openSession call: the session and platform flags
// are false, yet the toolbar is shown, adaptive resolution is selected and the initial window is
// 800 by 600.
TEST(CurrentUserContext, ANewContextAnswersWithItsDefaults) {
    CurrentUserContext context;
    EXPECT_FALSE(context.isUserpoolSession());
    EXPECT_FALSE(context.isSessionOpen());
    EXPECT_FALSE(context.isVL2Platform());
    EXPECT_FALSE(context.isWindowOsPlatform());
    EXPECT_FALSE(context.isBuilderSession());
    EXPECT_FALSE(context.isApplicationSettingsPersistenceEnabled());
    EXPECT_TRUE(context.showStreamingWindowToolbar());
    EXPECT_EQ(context.selectedDisplayResolution(), viewer::ViewerDisplayResolution::AdaptiveDisplayResolution());
    EXPECT_TRUE(context.isAdaptiveDisplayResolutionSelected());
    EXPECT_EQ(context.getInitialWindowSize(), (K::Size{800, 600}));
    EXPECT_FALSE(context.getApiEndpoint());
    EXPECT_TRUE(context.getCookies().empty());
}

// Members are checked and stored one after another, so a failing hand-over leaves the context
// partly filled. The order is endpoint, token, region: without a token the endpoint is already
// stored, and without a region both are. Region and user name stay unset in all three cases.
TEST(CurrentUserContext, AHandOverWithoutARequiredMemberKeepsWhatWasStoredBeforeTheCheck) {
    struct Case {
        const char *name;
        void (*strip)(StartCatalogRequestEntity &);
        TranslationLabels::Case label;
        // What the failed call must have left behind; for the missing token these two are true and
        // false.
        bool apiEndpointStored;
        bool csrfTokenStored;
    };
    const Case cases[] = {
        {"no endpoint",
         [](StartCatalogRequestEntity &r) { r.ApiEndpoint.reset(); },
         TranslationLabels::ApiEndpoint,
         false,
         false},
        {"no token",
         [](StartCatalogRequestEntity &r) { r.CSRFToken.reset(); },
         TranslationLabels::CSRFToken,
         true,
         false},
        {"no region", [](StartCatalogRequestEntity &r) { r.Region.reset(); }, TranslationLabels::Region, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentUserContext context;
        StartCatalogRequestEntity request = catalogRequest();
        request.ApiEndpoint = "https://other.example/api";
        request.CSRFToken = CSRFTokenEntity("other", "w");
        c.strip(request);
        try {
            context.configure(request, {});
            // Reached only when configure returns normally. Without this line a hand-over that
            // wrongly succeeds would skip the checks in the catch block unnoticed.
            ADD_FAILURE() << "configured";
        } catch (const ApplicationError &e) {
            EXPECT_EQ(e.errorCase(), ApplicationError::Case::validation);
            EXPECT_EQ(e.key(), TranslationErrorMessages::UnexpectedValidationErrorOccured);
            // The detail names the missing member by its localized label. Building the expectation
            // through the same lookup, with the key as default, keeps the test independent of
            // whether translations are installed.
            std::string key(TranslationLabels(c.label).rawValue());
            EXPECT_EQ(e.detail(), TranslationLabels::localizedString(key, key));
        }
        EXPECT_EQ(context.getApiEndpoint().has_value(), c.apiEndpointStored);
        EXPECT_EQ(context.getCsrfToken().has_value(), c.csrfTokenStored);
        EXPECT_FALSE(context.region());
        EXPECT_FALSE(context.getUserName());
    }
}

// One context receives both hand-overs in turn, so the second half also shows what the streaming
// one replaces: fleet and application become empty texts, and the cookies are gone.
TEST(CurrentUserContext, TheTwoHandOversFillTheUserPartEachItsOwnWay) {
    CurrentUserContext context;
    services::CookiesDict cookies{{"sid", services::HttpCookie{"sid", "s", "portal.example", "/", true, true, {}}}};
    context.configure(catalogRequest(), cookies);
    // The catalogue request brings no platform type, which is stored as an empty text and counts
    // as Windows.
    EXPECT_EQ(context.platformType(), "");
    EXPECT_EQ(context.isWindowOsPlatform(), true);
    EXPECT_FALSE(context.isVL2Platform());
    EXPECT_EQ(context.reconnectEndpoint(), "");
    EXPECT_EQ(context.isImageBuilder(), false);
    EXPECT_EQ(context.fleetName(), "fleet");
    EXPECT_EQ(context.appId(), "app");
    EXPECT_EQ(context.getCookies().at("sid").value, "s");
    EXPECT_FALSE(context.preSessionData());

    services::PreSessionData data;
    data.host = "gw.example";
    // Here the platform type is absent, not empty, and that must not count as Windows, neither in
    // the context nor in the viewer's user session configuration.
    context.configure(streamingRequest(std::nullopt), data, {viewer::ViewerConnectionEndpoint{}}, {});
    EXPECT_FALSE(context.isWindowOsPlatform());
    EXPECT_FALSE(context.getViewerUserSessionConfiguration().isWindowsPlatform);
    EXPECT_EQ(context.fleetName(), "");
    EXPECT_EQ(context.appId(), "");
    EXPECT_EQ(context.region(), "eu-west-1");
    EXPECT_EQ(context.reconnectEndpoint(), "wss://reconnect.example/");
    EXPECT_EQ(context.preSessionData()->host, "gw.example");
    EXPECT_EQ(context.extendedEndpoints().size(), 1u);
    EXPECT_TRUE(context.getCookies().empty());
    EXPECT_FALSE(context.getUserName()) << "a second hand-over overwrites, it does not merge";
}

// The rows vary case and padding: " rocky_linux8\n" must be recognised after trimming and case
// folding, so it is not Windows. The empty text counts as Windows, and only the veltrix_linux2 row
// sets the VL2 flag.
TEST(CurrentUserContext, PlatformTextsAreTrimmedAndComparedWithoutCase) {
    struct Case {
        const char *platform;
        bool windows;
        bool vl2;
    };
    const Case cases[] = {
        {"Rhel8", false, false},
        {" rocky_linux8\n", false, false},
        {"veltrix_linux2", false, true},
        {"WINDOWS", true, false},
        {"", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.platform);
        CurrentUserContext context;
        context.configure(streamingRequest(c.platform), {}, {}, {});
        EXPECT_EQ(context.isWindowOsPlatform(), c.windows);
        EXPECT_EQ(context.isVL2Platform(), c.vl2);
        EXPECT_EQ(context.getViewerUserSessionConfiguration().isWindowsPlatform, c.windows);
    }
}

// The starting point depends on the session: a builder begins with all five transfers allowed, any
// other session here with none. Each entry then changes only its own action, and only the exact
// text ENABLED grants it, so a builder entry with no permission takes that one transfer away.
TEST(CurrentUserContext, UserSettingsGrantTransfersOnlyWhenEnabledExactly) {
    using Settings = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Case {
        const char *name;
        bool builder;
        Settings settings;
        std::array<bool, 5> want; // upload, download, copy from local, copy from remote, print
    };
    // An expectation written as {} value-initialises the array, so it means that all five are
    // false.
    const Case cases[] = {
        {"builder without settings", true, {}, {true, true, true, true, true}},
        {"session without settings", false, {}, {false, false, false, false, false}},
        {"every action enabled",
         false,
         {{"FILE_UPLOAD", "ENABLED"},
          {"FILE_DOWNLOAD", "ENABLED"},
          {"CLIPBOARD_COPY_FROM_LOCAL_DEVICE", "ENABLED"},
          {"CLIPBOARD_COPY_TO_LOCAL_DEVICE", "ENABLED"},
          {"PRINTING_TO_LOCAL_DEVICE", "ENABLED"}},
         {true, true, true, true, true}},
        {"a later entry overrides", false, {{"FILE_UPLOAD", "ENABLED"}, {"FILE_UPLOAD", "DISABLED"}}, {}},
        {"lower-case permission", false, {{"FILE_UPLOAD", "enabled"}}, {}},
        {"lower-case action", false, {{"file_upload", "ENABLED"}}, {}},
        {"builder, permission absent", true, {{"FILE_DOWNLOAD", std::nullopt}}, {true, false, true, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentUserContext context;
        open(context, c.builder, false, sessionModel(c.settings));
        auto s = context.getViewerUserSessionConfiguration();
        // The comparison is by position, so the flags must stay in the order given for the
        // expected array.
        EXPECT_EQ(
            (std::array<bool, 5>{
                s.isUploadAllowed,
                s.isDownloadAllowed,
                s.isCopyFromLocalAllowed,
                s.isCopyFromRemoteAllowed,
                s.isPrintAllowed}),
            c.want);
        EXPECT_TRUE(s.setupIdleWarningHandler);
        EXPECT_FALSE(s.isRegionalSettingsAllowed);
    }
    // A fresh context without openSession shows that the regional flag comes from the data-channel
    // message alone. It must appear both in the user session configuration and in the copy nested
    // inside the viewer configuration.
    CurrentUserContext context;
    context.setSupportedRegionalSettings(regionalSettings(true));
    EXPECT_TRUE(context.getViewerUserSessionConfiguration().isRegionalSettingsAllowed);
    EXPECT_TRUE(context.getViewerConfiguration()->viewerUserSessionConfiguration.isRegionalSettingsAllowed);
}

// Compares the viewer's feature flags across session kinds. A user pool swaps ending the session
// for logging out, and both builder kinds lose the application, session and settings features.
// Switching users is left to the image builder, and not on every platform.
TEST(CurrentUserContext, ViewerFeaturesFollowTheKindOfSession) {
    struct Case {
        const char *name;
        bool imageBuilder;
        bool appBlockBuilder;
        bool userPool;
        std::optional<std::string> platform;
        // The first flag stands for two features, since applications and window switching are
        // expected to go together.
        bool apps, endSession, logOut, rememberSettings, switchUser;
    };
    // For an image builder a missing platform still allows switching users, while "
    // Veltrix_Linux2" turns it off despite the leading space and mixed case.
    const Case cases[] = {
        {"plain session", false, false, false, "WINDOWS", true, true, false, true, false},
        {"user pool", false, false, true, "WINDOWS", true, false, true, true, false},
        {"image builder", true, false, false, "WINDOWS", false, false, false, false, true},
        {"image builder without platform", true, false, false, std::nullopt, false, false, false, false, true},
        {"image builder on veltrix", true, false, false, " Veltrix_Linux2", false, false, false, false, false},
        {"app-block builder", false, true, false, "WINDOWS", false, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentUserContext context;
        auto request = streamingRequest(c.platform);
        if (c.userPool) {
            // Four empty texts are enough for a user pool session: what counts is that the members
            // are present, not what they contain.
            request.UserPoolInfo = UserPoolInfoEntity("", "", "", "");
        }
        request.IsImageBuilder = c.imageBuilder;
        request.IsAppBlockBuilder = c.appBlockBuilder;
        context.configure(request, {}, {}, {});
        EXPECT_EQ(context.isUserpoolSession(), c.userPool);
        auto configuration = context.getViewerConfiguration();
        const auto &f = configuration->viewerFeatureConfiguration;
        EXPECT_EQ(f.appsFeature, c.apps);
        EXPECT_EQ(f.switchWindowsFeature, c.apps);
        EXPECT_EQ(f.endSessionFeature, c.endSession);
        EXPECT_EQ(f.logOutFeature, c.logOut);
        EXPECT_EQ(f.rememberUserSettingsFeature, c.rememberSettings);
        EXPECT_EQ(f.switchUserFeature, c.switchUser);
        EXPECT_FALSE(f.highDpiModeFeature);
        EXPECT_TRUE(f.disconnectFeature) << "untouched flags keep their defaults";
    }
    CurrentUserContext context;
    auto request = streamingRequest("WINDOWS");
    // Starts with all four members filled and removes one, so the missing refresh token alone
    // decides the result.
    UserPoolInfoEntity partial("u", "p", "c", "r");
    partial.RefreshToken.reset();
    request.UserPoolInfo = partial;
    context.configure(request, {}, {}, {});
    EXPECT_FALSE(context.isUserpoolSession()) << "three of four members";
}

// A reset is partial. Endpoint, region, user name, platform, domain join, remaining time, the
// reconnect flag, the toolbar choice and the observer survive; what belongs to the session itself
// is cleared.
TEST(CurrentUserContext, ResetClearsTheSessionPartAndKeepsTheUserPart) {
    CurrentUserContext context;
    context.configure(
        catalogRequest(), {{"sid", services::HttpCookie{"sid", "s", "portal.example", "/", true, true, {}}}});
    // Platform, domain membership and remaining time come in with the session answer, not the
    // hand-over, and still have to survive the reset. WINDOWS also replaces the empty platform
    // text left by the catalogue request.
    UserSessionModel session = sessionModel({});
    session.sessionRemainingTime = 3600;
    session.platformType = "WINDOWS";
    session.metadata.emplace();
    session.metadata->domainJoin = true;
    open(context, true, false, session);
    // Values set before the reset need to differ from their defaults, or the later checks could
    // not tell kept from cleared. The toolbar is shown by default, so it is switched off here.
    context.setIsReconnect(true);
    context.setStackName("stack");
    context.setTazuAccountId("123456789012");
    context.setExternalSamlSession(true);
    context.setApplicationClickTimeInUtc(1.5);
    context.setShowStreamingWindowToolbar(false);
    auto observer = std::make_shared<CountingObserver>(context);
    context.setObserver(observer);
    context.setIsDynamicAppsEnabled(true);
    context.addDynamicApplications({{"d1", "Dynamic", ""}});
    context.setSupportedRegionalSettings(regionalSettings(true));
    EXPECT_TRUE(context.isSessionOpen());
    // The setup has already caused notifications, so the count is taken here and compared
    // afterwards to isolate what the reset does.
    int notified = observer->calls;

    context.resetSession();
    EXPECT_EQ(observer->calls, notified) << "reset notifies nobody";
    EXPECT_EQ(context.region(), "us-east-1");
    EXPECT_EQ(context.getApiEndpoint(), "https://portal.example/api");
    EXPECT_EQ(context.getUserName(), "user");
    EXPECT_EQ(context.platformType(), "WINDOWS");
    EXPECT_EQ(context.isDomainJoined(), true);
    EXPECT_EQ(context.sessionRemainingSeconds(), 3600);
    EXPECT_TRUE(context.getIsReconnect());
    EXPECT_FALSE(context.showStreamingWindowToolbar());
    EXPECT_EQ(context.getApplicationsCatalogObserver(), observer);

    // From here on come the cleared values. Cookies and token go even though they arrived with the
    // same hand-over as the region and user name, which stay.
    EXPECT_TRUE(context.getCookies().empty());
    EXPECT_FALSE(context.getCsrfToken());
    EXPECT_FALSE(context.isSessionOpen());
    EXPECT_FALSE(context.isBuilderSession());
    EXPECT_FALSE(context.stackName());
    EXPECT_FALSE(context.tazuAccountId());
    EXPECT_FALSE(context.applicationClickTimeInUtc());
    EXPECT_FALSE(context.isExternalSamlSession());
    EXPECT_FALSE(context.isDynamicAppsEnabled());
    EXPECT_TRUE(context.dynamicApps().empty());
    EXPECT_FALSE(context.supportedRegionalSettings());
}

// Checks that applications are unique by identifier and that each call to add, remove or clear
// notifies once, however many entries it changes.
TEST(CurrentUserContext, DynamicApplicationsAreAddedOnceAndEveryChangeIsAnnouncedOnce) {
    CurrentUserContext context;
    auto observer = std::make_shared<CountingObserver>(context);
    context.setObserver(observer);

    // Five entries give four applications: the second "a" is dropped and the first keeps its name.
    // An icon that cannot be decoded does not reject its entry, so "b" and "c" are added without
    // one.
    context.addDynamicApplications(
        {{"a", "App A", kPngBase64},
         {"a", "Again", ""},
         {"b", "App B", "not base64!"},
         {"c", "App C", "aGk="},
         {"e", std::nullopt, std::nullopt}});
    EXPECT_EQ(observer->calls, 1);
    EXPECT_EQ(observer->seen, 4u);
    auto apps = context.dynamicApps();
    // An assertion that stops the test, because the lines below index up to 3. The icon check
    // further down stops for the same reason before the image is dereferenced.
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[3].displayName(), "e") << "no display name: the identifier";
    EXPECT_FALSE(apps[3].iconImage());
    EXPECT_EQ(apps[0].appId(), "a");
    EXPECT_EQ(apps[0].displayName(), "App A");
    EXPECT_TRUE(apps[0].isDynamic());
    ASSERT_TRUE(apps[0].iconImage());
    EXPECT_EQ(apps[0].iconImage()->width(), 1);
    EXPECT_FALSE(apps[1].iconImage()) << "text that is not base64";
    EXPECT_FALSE(apps[2].iconImage()) << "bytes that are no image";

    // A known identifier changes nothing but still notifies, as the empty list after it does,
    // which takes the count from 1 to 3.
    context.addDynamicApplications({{"a", "Later", ""}});
    EXPECT_EQ(context.dynamicApps().size(), 4u);
    context.addDynamicApplications({});
    EXPECT_EQ(observer->calls, 3) << "an empty list still notifies";

    // The unknown identifier is ignored and only "b" goes. The order of the rest is kept as a, c,
    // e, so index 1 is now "c". This is the fourth notification and the clearing below is the
    // fifth.
    context.removeDynamicApps({"b", "unknown"});
    EXPECT_EQ(observer->seen, 3u);
    EXPECT_EQ(context.dynamicApps()[1].appId(), "c");
    context.clearDynamicApps();
    EXPECT_EQ(observer->calls, 5);
    EXPECT_EQ(observer->seen, 0u);
    EXPECT_EQ(observer->progressCalls, 0);

    // Passing null detaches the observer, so the next addition leaves the count at 5. The test's
    // own pointer keeps the observer alive for that check.
    context.setObserver(nullptr);
    context.addDynamicApplications({{"d", "D", ""}});
    EXPECT_EQ(observer->calls, 5);
}

// How the threads interleave differs from run to run, so only results that hold in any order are
// checked: a viewer configuration is always returned and the number of announcements is exact.
TEST(CurrentUserContext, PagesTheClientManagerAndTheDataChannelMayUseItAtOnce) {
    CurrentUserContext context;
    auto observer = std::make_shared<CountingObserver>(context);
    context.setObserver(observer);
    constexpr int kRounds = 300;
    // The worker only records a failure here, and the expectation itself is evaluated after the
    // threads have been joined.
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    // The pages: hand-overs and resets.
    threads.emplace_back([&] {
        // Alternating between Windows and RHEL8 makes each hand-over change the platform that the
        // second thread reads meanwhile.
        for (int i = 0; i < kRounds; ++i) {
            context.configure(streamingRequest(i % 2 == 0 ? "WINDOWS" : "RHEL8"), {}, {}, {});
            context.resetSession();
        }
    });
    // The client manager: the session answer and the viewer configuration.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Even rounds open an image builder session and odd rounds a plain one, so the viewer
            // configuration is built for both kinds while the other threads write.
            open(context, i % 2 == 0, false, sessionModel({{"FILE_UPLOAD", "ENABLED"}}));
            auto configuration = context.getViewerConfiguration();
            if (!configuration) {
                failed = true;
            }
            (void)context.isSessionOpen();
            (void)context.isWindowOsPlatform();
        }
    });
    // The data channel: dynamic applications and regional settings.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Seven identifiers are reused in turn: round 7 comes back to app-0, which its earlier
            // round has already removed.
            std::string id = "app-" + std::to_string(i % 7);
            context.addDynamicApplications({{id, "App " + id, ""}});
            context.setSupportedRegionalSettings(regionalSettings(i % 2 == 0));
            context.removeDynamicApps({id});
        }
    });
    // The threads use local variables by reference, so they must finish before the checks and
    // before this scope ends.
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(failed);
    // Each of the 300 rounds adds once and removes once, giving 600. Resets from the first thread
    // may empty the list in between, but they notify nobody, and adding or removing notifies
    // whether or not the list changes.
    EXPECT_EQ(observer->calls, 2 * kRounds);
}

} // namespace app::currentusercontexttest
