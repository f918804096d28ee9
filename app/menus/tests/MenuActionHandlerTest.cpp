/*
 * Checks how a menu item's id and tag become an action of the application. The handler under test
 * is given a settings service and a client manager, through which it reaches the windows, the
 * menus' stored data and the viewer. The fakes for these write the calls that matter as lines of
 * text into one shared list, which the tests compare with the expected lines. Plain commands have
 * made their call when handleAction() returns; launching over the data channel and switching the
 * user run as tasks, so their tests wait for a call or a log line.
 */
#include "app/menus/MenuActionHandler.h"

#include "app/interfaces/IAppLaunchViewController.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/menus/MenuAction.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IQuorvelSettingsService.h"
#include "services/models/CatalogApplicationEntity.h"
#include "viewer/ViewerDisplayResolution.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"

#include "support/NeutralClientManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace app::menuactionhandlertest {

using namespace std::chrono_literals;
using platform::async::Task;
using platform::logging::Level;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Every call of the handler, in order, from any thread.
struct Calls {
    // Tasks of the handler may add calls from another thread while a test polls, so the list is
    // touched only under this lock.
    std::mutex mutex;
    std::vector<std::string> list;
    void add(std::string call) {
        std::lock_guard lock(mutex);
        list.push_back(std::move(call));
    }
    // Hands out the calls and empties the list in one locked step, so a test compares just the
    // calls made since the last take() and none can slip in between copying and clearing.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(list, {});
    }
    // Compares the whole line, arguments included, and leaves the list as it is, so it can be
    // polled until a call turns up. A call stays visible until someone takes it.
    bool has(const std::string &call) {
        std::lock_guard lock(mutex);
        return std::find(list.begin(), list.end(), call) != list.end();
    }
};

// Only the calls that the table of commands expects write a line; the other overrides stay silent.
// A command sent to a silent one still fails its test, because the expected line is then missing
// from the list.
class FakeWindows final : public IQuorvelClientWindowManager {
public:
    explicit FakeWindows(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void configure(const std::shared_ptr<IQuorvelClientManager> &) override {}
    void activateMainWindow() override { calls_->add("windows.activateMainWindow"); }
    void minimizeMainWindow() override {}
    void hideMainWindow() override {}
    void showMainWindow() override {}
    void navigateTo(const std::string &, const NavParams &) override {}
    std::shared_ptr<IViewController> getCurrentViewController() override { return current; }
    // The page the handler finds in the main window. Null, the default, stands for no catalog
    // page, and catalog items then launch over the data channel.
    std::shared_ptr<IViewController> current;
    void showSwitchUserWindow(const std::vector<std::string> &) override {}
    void showClientOptionWindow() override { calls_->add("windows.showClientOptionWindow"); }
    void showFleetLoginModal(UserLoginType) override {}
    void showLogonWindow(UserLoginType, const std::vector<std::string> &) override {}
    void showUserSettingsUI() override { calls_->add("windows.showUserSettingsUI"); }
    bool openFileBrowser() override {
        calls_->add("windows.openFileBrowser");
        return false;
    }
    void openSystemBrowser(const std::optional<platform::foundation::Url> &url) override {
        calls_->add("windows.openSystemBrowser(" + (url ? url->absoluteString() : std::string("nil")) + ")");
    }
    void showThirdPartyNoticesWindow() override {}
    void showPerformanceWindow() override { calls_->add("windows.showPerformanceWindow"); }
    void showAboutAppWindow() override { calls_->add("windows.showAboutAppWindow"); }
    void showFeedbackWindow() override {}
    void showEndUserLicenseAgreement() override {}
    void closeModalWindow() override {}
    void closeSwitchUserWindow() override {}
    void closeClientOptionWindow() override {}
    bool showReconnectAlert(const std::string &) override { return false; }
    void refreshLocalization(const std::string &) override {}
    void onAppLaunchStreamingStarted() override {}

private:
    std::shared_ptr<Calls> calls_;
};

// The catalog page in the main window: the applications launched as a click on their tiles launches them.
class CatalogPage final : public IAppLaunchViewController {
public:
    explicit CatalogPage(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void launchApplication(const services::CatalogApplicationEntity &app) override {
        // The line differs from the one of launchAppAsync(), which is how a test tells the two
        // ways of launching apart.
        calls_->add("catalog.launchApplication(" + app.appName() + ")");
    }
    void updateSelectedCatalogApps(const services::CatalogEntity &) override {}
    void updateDynamicApps() override {}
    void displayDynamicAppsLoadingAnimation() override {}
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
    std::shared_ptr<Calls> calls_;
    NavParams params_;
};

// Keeps what it is given under each key.
class DataMenus final : public IApplicationMenuManager {
public:
    std::map<std::pair<std::string, std::int64_t>, std::any> data;
    void showViewerMenu() override {}
    void showApplicationMenu() override {}
    void renderMenus() override {}
    void setViewerMenuItemsEnabled(bool) override {}
    // Needs both parts of the key to match. With data under ("catalog_app-17", 1), a lookup with
    // tag 0 gives an empty std::any, the handler's sign that nothing is stored.
    std::any menuItemData(const MenuItemKey &key) override {
        auto found = data.find({key.id, key.tag});
        return found != data.end() ? found->second : std::any();
    }
    bool setMenuItemData(std::any value, const MenuItemKey &key) override {
        data[{key.id, key.tag}] = std::move(value);
        return true;
    }
};

// What the settings service was asked to store; every other setting neutral.
class RecordingSettings final : public services::IQuorvelSettingsService {
public:
    explicit RecordingSettings(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    bool silentUpdatesEnabled() override { return true; }
    std::optional<std::string> lastAccessedRegion() override { return {}; }
    void setLastAccessedRegion(const std::optional<std::string> &) override {}
    void setLastReleaseNotes(const std::string &) override {}
    void setLastAppVersion(const std::string &) override {}
    bool clientLogUploadEnabled() override { return false; }
    void setClientLogUploadEnabled(bool) override {}
    bool endUserAgreementAccepted() override { return false; }
    void setEndUserAgreementAccepted(bool) override {}
    std::optional<std::string> savedStartUrl() override { return {}; }
    void setSavedStartUrl(const std::string &) override {}
    bool rememberAudioVideoSettingsForEachSession() override { return false; }
    bool microphoneEnabled() override { return false; }
    bool webcamEnabled() override { return false; }
    std::string lastActiveWebcamName() override { return {}; }
    std::shared_ptr<const viewer::ViewerDisplayResolution> displayResolution() override { return {}; }
    std::string displayStreamingMode() override { return {}; }
    bool keyboardOptionKeyAsAltKey() override { return false; }
    bool keyboardCommandKeyAsControlKey() override { return false; }
    bool setViewerSetting(const viewer::ViewerUserSetting &value) override {
        calls_->add("settings.setViewerSetting(" + value.resolution()->name() + ")");
        return true;
    }

private:
    std::shared_ptr<Calls> calls_;
};

class RecordingClientManager final : public ::testsupport::NeutralClientManager {
public:
    // The windows get their copy of calls before the pointer is moved into calls_. That holds
    // because windows is declared first, and members are initialized in the order of declaration,
    // not of this list; with calls_ declared earlier the windows would receive a null pointer.
    explicit RecordingClientManager(std::shared_ptr<Calls> calls)
        : windows(std::make_shared<FakeWindows>(calls)), calls_(std::move(calls)) {}
    std::shared_ptr<FakeWindows> windows;
    std::shared_ptr<DataMenus> menus = std::make_shared<DataMenus>();
    bool launchFails = false;
    // What the switch-user request answers; throws when unset.
    std::optional<std::optional<platform::datachannel::SwitchUserMessage>> switchUserReply;

    std::shared_ptr<IApplicationMenuManager> applicationMenuManager() override { return menus; }
    std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager() override { return windows; }
    viewer::ViewerCommandResult stopViewer(bool endSession, bool shouldNavigateHome) override {
        // Both flags are spelled out because they alone separate the commands: disconnecting gives
        // (false, true), ending the session (true, true).
        calls_->add(
            std::string("client.stopViewer(") + (endSession ? "true" : "false") + ", " +
            (shouldNavigateHome ? "true" : "false") + ")");
        return {};
    }
    bool toggleFullscreenSingleMonitor() override {
        calls_->add("client.toggleFullscreenSingleMonitor");
        return true;
    }
    bool toggleFullscreenSelectedMonitors() override {
        calls_->add("client.toggleFullscreenSelectedMonitors");
        return true;
    }
    bool toggleFullscreenAllMonitors() override {
        calls_->add("client.toggleFullscreenAllMonitors");
        return true;
    }
    Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) override {
        // The line is written before the possible throw, so a launch that fails is recorded too.
        // Missing launch parameters read nil, as in launchAppAsync(notepad.exe, nil).
        calls_->add("client.launchAppAsync(" + appId + ", " + launchParams.value_or("nil") + ")");
        if (launchFails) {
            throw std::runtime_error("no data channel");
        }
        co_return;
    }
    Task<std::optional<platform::datachannel::SwitchUserMessage>> switchUserAsync() override {
        calls_->add("client.switchUserAsync");
        // Three outcomes rest on the nested optional: unset outside throws, set outside but empty
        // inside means the agent gave no reply, and set in both is the agent's message.
        if (!switchUserReply) {
            throw std::runtime_error("no sender");
        }
        co_return *switchUserReply;
    }
    void sendCtrlAltDelete() override { calls_->add("client.sendCtrlAltDelete"); }
    bool triggerSwitchApp() override {
        calls_->add("client.triggerSwitchApp");
        return false;
    }
    void toggleToolbarVisibility() override { calls_->add("client.toggleToolbarVisibility"); }
    void changeDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &to) override {
        calls_->add("client.changeDisplayResolution(" + to->name() + ")");
    }
    void openFeedbackUrl() override { calls_->add("client.openFeedbackUrl"); }

private:
    std::shared_ptr<Calls> calls_;
};

#pragma GCC diagnostic pop

class MenuActionHandlerTest : public ::testing::Test {
protected:
    // The handler keeps the client manager only weakly, so the clientManager member is what keeps
    // it alive during a test.
    MenuActionHandlerTest() { handler->setClientManager(clientManager, settings); }
    void choose(std::string id, std::int64_t tag = 0) { handler->handleAction(MenuAction(std::move(id), tag)); }
    // Waits for a call made by a task of the handler.
    bool awaitCall(const std::string &call) {
        return platform::async::runMainUntil([&] { return calls->has(call); }, 10s);
    }
    bool awaitLog(Level level, const std::string &prefix) {
        return platform::async::runMainUntil([&] { return log->containsPrefix(level, prefix); }, 10s);
    }

    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    // Starts out null and is set by recordingLogger() while handler is initialized below. It has
    // to stay declared before handler, or its own initialization would come later and wipe the
    // pointer.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<MenuActionHandler> handler =
        std::make_shared<MenuActionHandler>(::testsupport::recordingLogger(log));
    std::shared_ptr<RecordingClientManager> clientManager = std::make_shared<RecordingClientManager>(calls);
    std::shared_ptr<RecordingSettings> settings = std::make_shared<RecordingSettings>(calls);
};

// Comparing with a list of exactly one line also catches a command that does its work twice or
// calls something else besides. No waiting is needed, since these calls are made before
// handleAction() returns.
TEST_F(MenuActionHandlerTest, EachCommandReachesItsOneCall) {
    struct Case {
        const char *id;
        const char *call;
    };
    // Several ids share one call: log-out ends the session just as end-session does, and entering
    // and leaving fullscreen on one monitor are the same toggle. What sets disconnect apart is its
    // first flag, endSession, which is false.
    const Case cases[] = {
        {"app-about", "windows.showAboutAppWindow"},
        {"app-preferences", "windows.showUserSettingsUI"},
        {"disconnect", "client.stopViewer(false, true)"},
        {"end-session", "client.stopViewer(true, true)"},
        {"log-out", "client.stopViewer(true, true)"},
        {"client-option", "windows.showClientOptionWindow"},
        {"open-file-browser", "windows.openFileBrowser"},
        {"open-application-manager", "windows.activateMainWindow"},
        {"enter-fullscreen", "client.toggleFullscreenSingleMonitor"},
        {"exit-fullscreen", "client.toggleFullscreenSingleMonitor"},
        {"enter-fullscreen-all-monitors", "client.toggleFullscreenAllMonitors"},
        {"enter-fullscreen-selected-monitors", "client.toggleFullscreenSelectedMonitors"},
        {"switch-app", "client.triggerSwitchApp"},
        {"send-ctrl-alt-delete", "client.sendCtrlAltDelete"},
        {"performance", "windows.showPerformanceWindow"},
        {"toggle-toolbar", "client.toggleToolbarVisibility"},
        {"feedback", "client.openFeedbackUrl"},
        {"troubleshooting",
         "windows.openSystemBrowser(https://docs.quorvel.example/client/troubleshooting-users.html)"},
        {"help-app", "windows.openSystemBrowser(https://docs.quorvel.example/client/access-methods.html)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // No data is stored under tag 5 or any other here: a plain command must not depend on its
        // tag.
        choose(c.id, 5);
        EXPECT_EQ(calls->take(), std::vector<std::string>{c.call});
    }
    EXPECT_TRUE(log->messages(Level::warning).empty());
}

TEST_F(MenuActionHandlerTest, UnknownIdsAndAMissingClientManagerOnlyWarn) {
    // Plain commands need an exact id: "Disconnect" fails for its capital letter, and "help" fails
    // although "help-app" exists. The empty id gives a message that ends in the blank after "for".
    const char *unknown[] = {
        "Disconnect",
        "",
        "separator",
        "app-hide",
        "app-hide-others",
        "app-show-all",
        "app-quit",
        "file",
        "view",
        "reload-this-window",
        "force-reload",
        "switch-catalog",
        "window",
        "window-minimize",
        "window-bring-all-to-front",
        "help"};
    for (const char *id : unknown) {
        SCOPED_TRACE(id);
        log->clear();
        choose(id);
        EXPECT_EQ(log->lines(), std::vector<std::string>{std::string("warning No action handler found for ") + id});
    }
    EXPECT_TRUE(calls->take().empty());

    // This handler has never been given a client manager. Even the unknown id gets the message
    // about the missing manager, which shows that the manager is looked for before the id. Hence
    // the count of 2 for the two actions.
    auto fresh = std::make_shared<MenuActionHandler>(::testsupport::recordingLogger(log));
    fresh->handleAction(MenuAction("no-such-item", 0));
    fresh->handleAction(MenuAction("app-about", 0));
    EXPECT_EQ(
        log->count(Level::warning, "Cannot handleAction in MenuActionHandler since ApplicationClientManager is nil"),
        2);

    // The client manager is held weakly: once it is gone the handler has none.
    {
        // The block holds the only strong reference, so the manager is gone at its end and the
        // next action adds the third warning. A handler that held it strongly would record a call
        // for the about window instead.
        auto shortLived = std::make_shared<RecordingClientManager>(calls);
        fresh->setClientManager(shortLived, nullptr);
    }
    fresh->handleAction(MenuAction("app-about", 0));
    EXPECT_EQ(
        log->count(Level::warning, "Cannot handleAction in MenuActionHandler since ApplicationClientManager is nil"),
        3);
    EXPECT_TRUE(calls->take().empty());
}

TEST_F(MenuActionHandlerTest, CatalogItemsLaunchTheStoredApplicationByName) {
    services::CatalogApplicationEntity notepad("notepad.exe", "Notepad", "", "app-17", "", "", false);
    (void)clientManager->menus->setMenuItemData(notepad, MenuItemKey{"catalog_app-17", 1});
    (void)clientManager->menus->setMenuItemData(std::string("not an application"), MenuItemKey{"catalog_text", 0});

    // Three ways to have nothing to launch: no data under the id, data under tag 1 but not 0, and
    // a std::any holding a string instead of an application. Unlike an unknown id, none of them
    // logs a warning.
    choose("catalog");
    choose("catalog_app-17", 0);
    choose("catalog_text", 0);
    EXPECT_TRUE(calls->take().empty()) << "without stored data of the right type nothing happens";
    EXPECT_TRUE(log->entries().empty());

    choose("catalog_app-17", 1);
    EXPECT_TRUE(awaitCall("client.launchAppAsync(notepad.exe, nil)")) << "the name, not the id";

    clientManager->launchFails = true;
    choose("catalogue", 0);
    (void)clientManager->menus->setMenuItemData(notepad, MenuItemKey{"catalogue", 0});
    choose("catalogue", 0);
    // The text has to match the handler's letter for letter, its spelling and the two blanks
    // included. The exception does not leave the task and reaches the test only as this line.
    EXPECT_TRUE(awaitLog(Level::error, "launchAppAsync failed in ManueActionHandler:  no data channel"))
        << "any id that begins with catalog";
}

TEST_F(MenuActionHandlerTest, CatalogItemsDoWhatTheirTileDoesWhileTheCatalogPageIsShown) {
    services::CatalogApplicationEntity notepad("notepad.exe", "Notepad", "", "app-17", "", "", false);
    (void)clientManager->menus->setMenuItemData(notepad, MenuItemKey{"catalog_app-17", 1});
    clientManager->windows->current = std::make_shared<CatalogPage>(calls);
    // Before a session the data channel is not open: the page opens one for the application, as its tile does.
    choose("catalog_app-17", 1);
    // take() right after choose() works because the page is called directly, not from a task.
    EXPECT_EQ(calls->take(), (std::vector<std::string>{"catalog.launchApplication(notepad.exe)"}));
    choose("catalog_app-17", 0);
    EXPECT_TRUE(calls->take().empty()) << "without stored data nothing happens";
    // Another page: the data channel's launch.
    clientManager->windows->current = nullptr;
    choose("catalog_app-17", 1);
    EXPECT_TRUE(awaitCall("client.launchAppAsync(notepad.exe, nil)"));
}

TEST_F(MenuActionHandlerTest, ResolutionItemsChangeAndRememberTheStoredResolution) {
    auto hd = std::make_shared<const viewer::ViewerDisplayResolution>(
        "1920 x 1080", 2, viewer::ViewerDisplayResolution::Size{1920, 1080});
    // Storing under tag 2 and then choosing tag 3 shows that the tag picks the resolution among
    // items that share an id.
    for (const char *id :
         {"display-resolution",
          "display-resolution-auto-adapt",
          "display-resolution-custom",
          "display-resolution-custom-2"}) {
        SCOPED_TRACE(id);
        (void)clientManager->menus->setMenuItemData(hd, MenuItemKey{id, 2});
        choose(id, 2);
        // The order counts: the resolution is applied first and remembered afterwards.
        EXPECT_EQ(
            calls->take(),
            (std::vector<std::string>{
                "client.changeDisplayResolution(1920 x 1080)", "settings.setViewerSetting(1920 x 1080)"}));
        choose(id, 3);
        EXPECT_TRUE(calls->take().empty()) << "no data under that tag";
    }

    // A null settings service is accepted and skips the second step alone.
    handler->setClientManager(clientManager, nullptr);
    choose("display-resolution-custom-2", 2);
    EXPECT_EQ(calls->take(), (std::vector<std::string>{"client.changeDisplayResolution(1920 x 1080)"}))
        << "applied, not remembered";
}

TEST_F(MenuActionHandlerTest, SwitchUserLogsTheAgentsAnswer) {
    using platform::datachannel::SwitchUserMessage;
    // The nested optional describes the error in the reply: std::nullopt leaves it out, an empty
    // inner value gives an error without a text, and a string becomes its message.
    auto reply = [](bool success, std::optional<std::optional<std::string>> message) {
        SwitchUserMessage m;
        m.requestId = "r";
        m.success = success;
        if (message) {
            m.error.emplace();
            m.error->errorMessage = *message;
        }
        return m;
    };
    struct Case {
        const char *name;
        // The first row passes an empty optional of a message, which sets the outer optional and
        // leaves the inner one empty: no reply. A bare std::nullopt would leave the outer one
        // unset and make the fake throw instead.
        std::optional<std::optional<SwitchUserMessage>> answer;
        std::string line;
    };
    const Case cases[] = {
        {"no reply",
         std::optional<SwitchUserMessage>(),
         "error Error while sending SwitchUserRequest: Response is nil"},
        {"refused without an error", reply(false, std::nullopt), "error Error while sending SwitchUserRequest: nil"},
        {"refused with an error without text",
         reply(false, std::optional<std::string>()),
         "error Error while sending SwitchUserRequest: nil"},
        {"refused with a message",
         reply(false, std::optional<std::string>("busy")),
         "error Error while sending SwitchUserRequest: Optional(\"busy\")"},
        {"sent", reply(true, std::nullopt), "info Switch User message successfully sent to DataChannel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        clientManager->switchUserReply = c.answer;
        choose("switch-user");
        // Waits for the first entry, whatever it is, so a wrong line shows up in the comparison
        // below and not as a timeout.
        ASSERT_TRUE(platform::async::runMainUntil([&] { return !log->entries().empty(); }, 10s));
        EXPECT_EQ(log->lines(), std::vector<std::string>{c.line});
    }

    log->clear();
    clientManager->switchUserReply.reset();
    // No log line is to be expected here, so there is nothing to poll for. The task is therefore
    // awaited directly, and syncWait() returns only once it has ended, which keeps the empty log
    // from being checked too early.
    platform::async::syncWait(handler->handleSwitchUserAction(clientManager));
    EXPECT_TRUE(calls->has("client.switchUserAsync"));
    EXPECT_TRUE(log->entries().empty()) << "a request that throws ends the task without a word";
}

} // namespace app::menuactionhandlertest
