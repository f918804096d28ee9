/*
 * Tests the window manager on top of the real window factory, which is wrapped in a counter and
 * given fakes for the windows that need services. SetUp wires the fakes into the factory and the
 * factory into the manager, but leaves configure() to each test, because several tests check what
 * happens without it. The pages write to one shared journal, so the order of calls across objects
 * can be read from a single list. The other results come from counters and recorded windows in the
 * fakes, and from the real windows' level, parent and visibility.
 */
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/IClientOptionWindowController.h"
#include "app/interfaces/IFeedbackWindowController.h"
#include "app/interfaces/IFleetLoginViewController.h"
#include "app/interfaces/ISwitchUserWindowController.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/NavigationError.h"
#include "app/windows/IAboutAppWindowController.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/IEndUserAgreementWindowController.h"
#include "app/windows/IModalViewController.h"
#include "app/windows/IModalWindowController.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/ISessionKind.h"
#include "app/windows/IThirdPartyNoticesWindowController.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/WindowControllerFactory.h"

#include "platform/async/MainExecutor.h"
#include "platform/testing/EchoHandler.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include "support/FakeTarnikViewer.h"
#include "support/Fixtures.h"
#include "support/NeutralClientManager.h"
#include "support/RecordingPage.h"

#include <map>

namespace {

using namespace app;
namespace ui = platform::ui;
using Level = platform::logging::Level;

// The in-session logon page: takes its parameters through the modal interface.
class FakeFleetLoginPage final : public ui::ViewController,
                                 public IFleetLoginViewController,
                                 public IModalViewController {
public:
    // The fixture keeps the same journal, so a test can clear it between steps and see which calls
    // a single step made.
    explicit FakeFleetLoginPage(std::shared_ptr<std::vector<std::string>> journal) : journal_(std::move(journal)) {}
    void setNavParams(const NavParams &params) override {
        NavParams copy = params;
        received = copy;
        journal_->push_back("setNavParams");
    }
    void viewWillAppear() override { journal_->push_back("viewWillAppear"); }
    // Holds the parameters of the latest call, since each setNavParams overwrites the one before.
    NavParams received;

private:
    std::shared_ptr<std::vector<std::string>> journal_;
};

// Each answer has three states: true, false and absent. Absent is the default, so a test that sets
// nothing runs with an unknown session kind.
class FakeSessionKind final : public ISessionKind {
public:
    std::optional<bool> imageBuilder;
    std::optional<bool> appBlockBuilder;
    std::optional<bool> isImageBuilder() const override { return imageBuilder; }
    std::optional<bool> isAppBlockBuilder() const override { return appBlockBuilder; }
};

// Uses a real window so that tests can check the parent and level the manager gives it. The user
// list comes from the constructor and is replaced by a later configure(), so it reveals whether a
// reused controller was handed new users.
class FakeSwitchUser final : public ISwitchUserWindowController {
public:
    explicit FakeSwitchUser(std::vector<std::string> users)
        : users(std::move(users)), window_(std::make_shared<ui::Window>()) {}
    std::shared_ptr<ui::Window> window() override { return window_; }
    void show() override { window_->makeKeyAndOrderFront(); }
    void configure(std::shared_ptr<IQuorvelClientManager>, std::vector<std::string> instanceUsers) override {
        users = std::move(instanceUsers);
    }
    void closeWindow() override { window_->close(); }
    std::vector<std::string> users;

private:
    std::shared_ptr<ui::Window> window_;
};

class FakeViewer final : public viewer::testsupport::FakeTarnikViewer {
public:
    // Null unless a test sets it, which stands for a viewer with no streaming window.
    std::shared_ptr<ui::Window> streaming;
    std::vector<std::shared_ptr<ui::Window>> centred;
    viewer::ViewerCommandResult fileBrowserResult;
    std::shared_ptr<ui::Window> getStreamingWindow() override { return streaming; }
    // Records the window even when there is no streaming window to centre on. The check on the
    // flag sits inside the fake, so it applies in whichever test shows the switch-user window.
    void centerWindowOnStreamingWindow(const std::shared_ptr<ui::Window> &window, bool flag) override {
        EXPECT_TRUE(flag);
        centred.push_back(window);
    }
    viewer::ViewerCommandResult showFileStorageManagerUI() override { return fileBrowserResult; }
};

class FakeOrchestrator final : public ::testsupport::NeutralOrchestrator {
public:
    // fakeViewer is declared below but its initializer runs before this body, so viewer receives a
    // finished object. Both pointers name the same viewer: tests adjust it through fakeViewer, and
    // the code under test reaches it through the base class.
    FakeOrchestrator() { viewer = fakeViewer; }
    std::shared_ptr<FakeViewer> fakeViewer = std::make_shared<FakeViewer>();
    int userSettings = 0;
    int performance = 0;
    void showUserSettingsUI() override { ++userSettings; }
    void showPerformanceWindow() override { ++performance; }
};

class FakeFeedback final : public IFeedbackWindowController {
public:
    int shows = 0;
    void show() override { ++shows; }
};

class FakeClientOptions final : public IClientOptionWindowController {
public:
    int shows = 0;
    int closes = 0;
    // The services are dropped here. What the factory passes on is checked through its callback in
    // the client identifier test.
    void configure(
        std::shared_ptr<services::IQuorvelClientIdProvider>,
        std::shared_ptr<services::IQuorvelSettingsService>,
        std::shared_ptr<services::IQuorvelSessionService>,
        std::shared_ptr<IClientOptionWindowDelegate>) override {}
    void showOptionsWindow() override { ++shows; }
    void closeOptionsWindow() override { ++closes; }
};

// The real factory, counting what it is asked to make.
class CountingFactory final : public IWindowControllerFactory {
public:
    explicit CountingFactory(std::shared_ptr<IWindowControllerFactory> inner) : inner_(std::move(inner)) {}
    // Reading a missing key with [] inserts it with a zero. That is convenient for checking that
    // nothing was made, but a check with empty() has to come before any such read.
    std::map<std::string, int> made;

    std::shared_ptr<INavigationWindowController> createNavigationWindowController() override {
        ++made["navigation"];
        return inner_->createNavigationWindowController();
    }
    // Notes the size before passing the call on, so a test can compare what the manager asked for
    // and not just what the window ended up with.
    std::shared_ptr<IModalWindowController> createModalWindowController(double width, double height) override {
        ++made["modal"];
        lastModalSize = {width, height};
        return inner_->createModalWindowController(width, height);
    }
    std::shared_ptr<ISwitchUserWindowController> createSwitchUserWindowController(
        std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> users) override {
        ++made["switchUser"];
        return inner_->createSwitchUserWindowController(std::move(clientManager), std::move(users));
    }
    std::shared_ptr<IClientOptionWindowController>
    createClientOptionWindowController(std::shared_ptr<IClientOptionWindowDelegate> delegate) override {
        ++made["clientOption"];
        return inner_->createClientOptionWindowController(std::move(delegate));
    }
    std::shared_ptr<IAboutAppWindowController>
    createAboutAppWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) override {
        ++made["about"];
        return inner_->createAboutAppWindowController(std::move(clientManager));
    }
    std::shared_ptr<IThirdPartyNoticesWindowController> createThirdPartyNoticesWindowController() override {
        ++made["notices"];
        return inner_->createThirdPartyNoticesWindowController();
    }
    std::shared_ptr<IEndUserAgreementWindowController>
    createEndUserAgreementWindowController(std::shared_ptr<IQuorvelClientManager> clientManager) override {
        ++made["eula"];
        return inner_->createEndUserAgreementWindowController(std::move(clientManager));
    }
    std::shared_ptr<IFeedbackWindowController> createFeedbackWindowController() override {
        ++made["feedback"];
        return inner_->createFeedbackWindowController();
    }
    std::pair<double, double> lastModalSize;

private:
    std::shared_ptr<IWindowControllerFactory> inner_;
};

// Registers the start page and the error page; counts its calls.
class FakeRoutesRegistrar final : public IAppNavigationRoutesRegistrar {
public:
    // Both pages have to be set before configure(), because registerRoutes() hands over whatever
    // these pointers hold at that moment.
    std::shared_ptr<IViewController> start;
    std::shared_ptr<IViewController> error;
    int calls = 0;
    bool fail = false;
    void registerRoutes(INavigationRegistrar &by) override {
        ++calls;
        by.Register("/error-page", error);
        // Throws between the two registrations, so a failed run leaves the error page registered
        // and the start page not.
        if (fail) {
            throw NavigationError::invalidRoute(" ");
        }
        by.Register("/application-url", start);
    }
};

class LogonAssembly final : public platform::di::Assembly {
public:
    explicit LogonAssembly(std::shared_ptr<FakeFleetLoginPage> page) : page_(std::move(page)) {}
    void assemble(platform::di::Container &container) override {
        // Returns the same page on every resolve, so the test can compare the window's content
        // with its own pointer. The lambda holds its own shared pointer and does not depend on the
        // assembly staying alive.
        container.registerService<IFleetLoginViewController>([page = page_](platform::di::Resolver &) { return page; });
    }

private:
    std::shared_ptr<FakeFleetLoginPage> page_;
};

class WindowManagerTest : public testsupport::AppWindowsTest {
protected:
    // Builds from the inside out: logon page, resolver, real factory, counting factory, manager.
    // The manager receives the counting factory, so each window it requests is counted before the
    // real one is made.
    void SetUp() override {
        AppWindowsTest::SetUp();
        logonPage = std::make_shared<FakeFleetLoginPage>(journal);
        resolver = std::make_shared<AppDependencyProvider>();
        resolver->registerDependencies({std::make_shared<LogonAssembly>(logonPage)});
        WindowControllerFactory::OtherWindows others;
        // Creates a new fake on each call, unlike the two callbacks below, which return the
        // fixture's single object. A second creation would therefore show up as a different
        // window.
        others.switchUser = [](std::shared_ptr<IQuorvelClientManager>, std::vector<std::string> users) {
            return std::make_shared<FakeSwitchUser>(std::move(users));
        };
        others.feedback = [this](auto, auto, auto) { return feedback; };
        others.clientOption = [this](auto, auto, auto, auto) { return clientOptions; };
        auto inner = std::make_shared<WindowControllerFactory>(
            nullptr, nullptr, settings, nullptr, nullptr, nullptr, browser.uiUtility(), orchestrator, others, resolver);
        factory = std::make_shared<CountingFactory>(inner);
        registrar->start = std::make_shared<testsupport::RecordingPage>("start", journal);
        registrar->error = std::make_shared<testsupport::RecordingPage>("error", journal);
        manager = std::make_shared<QuorvelClientWindowManager>(
            sessionKind, registrar, factory, orchestrator, browser.uiUtility());
        // Links the client manager to the window manager only. The other direction is set when a
        // test calls configure().
        clientManager->windowManager = manager;
    }

    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeFleetLoginPage> logonPage;
    std::shared_ptr<AppDependencyProvider> resolver;
    std::shared_ptr<testsupport::FakeSettingsService> settings = std::make_shared<testsupport::FakeSettingsService>();
    std::shared_ptr<FakeOrchestrator> orchestrator = std::make_shared<FakeOrchestrator>();
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>();
    std::shared_ptr<FakeClientOptions> clientOptions = std::make_shared<FakeClientOptions>();
    std::shared_ptr<FakeSessionKind> sessionKind = std::make_shared<FakeSessionKind>();
    std::shared_ptr<FakeRoutesRegistrar> registrar = std::make_shared<FakeRoutesRegistrar>();
    testsupport::BrowserRecorder browser;
    std::shared_ptr<CountingFactory> factory;
    std::shared_ptr<QuorvelClientWindowManager> manager;
    std::shared_ptr<testsupport::FakeClientManager> clientManager = std::make_shared<testsupport::FakeClientManager>();
};

// Three kinds of answer are checked: forwarders return quietly, functions that need the client
// manager log an error, and showMainWindow() throws because its caller must learn that there is no
// main window.
TEST_F(WindowManagerTest, BeforeConfigureForwardersDoNothingAndShowingTheMainWindowFails) {
    manager->activateMainWindow();
    manager->minimizeMainWindow();
    manager->hideMainWindow();
    manager->refreshLocalization("fr");
    manager->onAppLaunchStreamingStarted();
    manager->closeModalWindow();
    manager->closeSwitchUserWindow();
    manager->closeClientOptionWindow();
    manager->showFleetLoginModal(UserLoginType::Password);
    manager->navigateTo("/application-url", {});
    EXPECT_EQ(manager->getCurrentViewController(), nullptr);
    manager->showAboutAppWindow();
    manager->showSwitchUserWindow({"a"});
    manager->showEndUserLicenseAgreement();
    manager->showClientOptionWindow();
    EXPECT_TRUE(log->contains(Level::error, "showAboutAppWindow failed as clientManager is nil"));
    EXPECT_TRUE(log->contains(Level::error, "showSwitchUserWindow failed as clientManager is nil"));
    EXPECT_TRUE(log->contains(Level::error, "showEndUserLicenseAgreement failed as clientManager is nil"));
    // The map is untouched up to here, so empty() proves that no create function was called at
    // all.
    EXPECT_TRUE(factory->made.empty()) << "no window is made without a client manager";
    // Written as try and catch so that the error's case and payload can be read; a plain check for
    // the exception type would not tell which reference was missing.
    try {
        manager->showMainWindow();
        FAIL() << "no error";
    } catch (const NavigationError &e) {
        EXPECT_EQ(e.errorCase(), NavigationError::Case::nullReference);
        EXPECT_EQ(e.payload(), "mainWindowController");
    }
}

TEST_F(WindowManagerTest, ConfigureMakesTheMainAndModalWindowsOnceAndShowsHome) {
    manager->configure(clientManager);
    auto other = std::make_shared<testsupport::FakeClientManager>();
    // A second configure() with another client manager must not build anything again. Without that
    // rule the counts below would be two and the routes would be registered twice.
    manager->configure(other);
    EXPECT_EQ(factory->made["navigation"], 1);
    EXPECT_EQ(factory->made["modal"], 1);
    EXPECT_EQ(registrar->calls, 1) << "routes are registered once";
    EXPECT_EQ(factory->lastModalSize, (std::pair<double, double>{500, 300}));

    manager->showMainWindow();
    // The cast leads from the controller interface to the platform class that owns the window. It
    // gives null if the object is not such a controller, hence the assertion before it is used.
    auto main = std::dynamic_pointer_cast<platform::ui::WindowController>(manager->mainWindowController());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->window()->isVisible());
    // The same object the registrar supplied for the start route, so showing the main window has
    // navigated to it.
    EXPECT_EQ(manager->getCurrentViewController(), registrar->start);
    EXPECT_TRUE(main->window()->isCloseButtonEnabled());
}

TEST_F(WindowManagerTest, AFailedRouteRegistrationReachesTheCallerAndNoModalWindowIsMade) {
    registrar->fail = true;
    EXPECT_THROW(manager->configure(clientManager), NavigationError);
    // The counts show the order inside configure(): the main window is made, then the routes are
    // registered, then the modal window is made. The exception stops it at the second step, so the
    // main controller remains and no modal one exists.
    EXPECT_EQ(factory->made["navigation"], 1);
    EXPECT_EQ(factory->made["modal"], 0);
    EXPECT_NE(manager->mainWindowController(), nullptr);
}

TEST_F(WindowManagerTest, EachSecondaryWindowControllerIsMadeOnceAndShownAgain) {
    manager->configure(clientManager);
    // The second round must find the controllers already made: show counters reach two while
    // creation counts stay at one. The agreement gets an empty action, so whileShown itself has to
    // end that session.
    for (int i = 0; i < 2; ++i) {
        manager->showAboutAppWindow();
        manager->showThirdPartyNoticesWindow();
        // Modal: it returns once its session ends.
        testsupport::whileShown([&] { manager->showEndUserLicenseAgreement(); }, [] {});
        manager->showFeedbackWindow();
        manager->showClientOptionWindow();
        manager->showSwitchUserWindow({i == 0 ? "first" : "second"});
    }
    for (const char *kind : {"about", "notices", "eula", "feedback", "clientOption", "switchUser"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(factory->made[kind], 1);
    }
    EXPECT_EQ(feedback->shows, 2);
    EXPECT_EQ(clientOptions->shows, 2);
    auto switchUser = std::dynamic_pointer_cast<FakeSwitchUser>(manager->switchUserWindowController());
    // The second round passed the list with second in it, yet the window still has first: the list
    // counts only when the controller is created.
    EXPECT_EQ(switchUser->users, (std::vector<std::string>{"first"})) << "later user lists are not handed over";
    EXPECT_EQ(orchestrator->fakeViewer->centred.size(), 2u) << "centred even without a streaming window";
    // Centring and attaching are separate steps. With no streaming window the viewer is still
    // asked to centre, but the window gets no parent.
    EXPECT_EQ(switchUser->window()->parentWindow(), nullptr);

    auto about = manager->aboutAppWindowController()->getWindow();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(platform::ui::Application::shared().windowWithIdentifier("AboutAppWindow"), about);

    manager->closeClientOptionWindow();
    EXPECT_EQ(clientOptions->closes, 1);
}

// Uses the factory directly, without the manager. The callback stands where the options window
// would be built and notes which identifier service arrives there.
TEST_F(WindowManagerTest, ClientOptionWindowGetsTheClientIdentifierServiceTheFactoryWasGiven) {
    class FixedClientId final : public services::IQuorvelClientIdProvider {
    public:
        std::string getUserAgent() override { return "MacClient/1.2.3 ClientID: 0000"; }
        std::string getClientId() override { return "00000000-0000-4000-8000-000000000000"; }
    };
    auto clientId = std::make_shared<FixedClientId>();
    std::string seen;
    WindowControllerFactory::OtherWindows others;
    others.clientOption = [&](std::shared_ptr<services::IQuorvelClientIdProvider> provider, auto, auto, auto) {
        // A missing service is turned into readable text, so a wiring mistake shows up as a failed
        // comparison and not as a null access.
        seen = provider ? provider->getClientId() : "<none>";
        return clientOptions;
    };
    WindowControllerFactory made(nullptr, clientId, settings, nullptr, nullptr, nullptr, nullptr, nullptr, others);
    EXPECT_EQ(made.createClientOptionWindowController(nullptr), clientOptions);
    EXPECT_EQ(seen, "00000000-0000-4000-8000-000000000000");
}

TEST_F(WindowManagerTest, SwitchUserWindowStaysAboveTheStreamingWindow) {
    manager->configure(clientManager);
    auto streaming = std::make_shared<ui::Window>();
    // The level is set before the window is shown, because the expected level of the switch-user
    // window is derived from it.
    streaming->setLevel(ui::windowLevelFloating);
    orchestrator->fakeViewer->streaming = streaming;
    manager->showSwitchUserWindow({});
    auto window = manager->switchUserWindowController()->window();
    EXPECT_EQ(window->parentWindow(), streaming.get());
    // One above the streaming window's own level, so raising the floating window does not cover
    // it. The expectation follows from the level set above and is not a fixed number.
    EXPECT_EQ(window->level(), ui::windowLevelFloating + 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<FakeSwitchUser>(manager->switchUserWindowController())->users.empty());
}

// The switch-user window appears if either builder flag is true; with both false or both absent
// the modal logon page appears. The second case has one flag absent and the other true, which
// shows that an absent flag does not block the other.
TEST_F(WindowManagerTest, LogonWindowFollowsTheSessionKind) {
    manager->configure(clientManager);
    struct Case {
        const char *name;
        std::optional<bool> imageBuilder;
        std::optional<bool> appBlockBuilder;
        bool switchUser;
    };
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, false},
        {"app-block builder", std::nullopt, true, true},
        {"image builder", true, false, true},
        {"neither", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sessionKind->imageBuilder = c.imageBuilder;
        sessionKind->appBlockBuilder = c.appBlockBuilder;
        // The switch-user controller is made once and reused, so its creation count cannot tell
        // the cases apart. Each showing adds one centring call, and that list grows across cases,
        // so the difference is compared: the image builder case goes from 1 to 2, the last one
        // stays at 2.
        int switchUsersBefore = static_cast<int>(orchestrator->fakeViewer->centred.size());
        // The first case fills the journal. Without clearing it, the switch-user cases could not
        // show that the logon page was left alone.
        journal->clear();
        manager->showLogonWindow(UserLoginType::Smartcard, {"user"});
        EXPECT_EQ(static_cast<int>(orchestrator->fakeViewer->centred.size()) - switchUsersBefore, c.switchUser ? 1 : 0);
        EXPECT_EQ(journal->empty(), c.switchUser);
        if (!c.switchUser) {
            // The size and the variant's type are asserted before they are relied on. The login
            // type passed to showLogonWindow() must arrive unchanged as the single parameter.
            ASSERT_EQ(logonPage->received.size(), 1u);
            EXPECT_EQ(navParamName(logonPage->received[0]), "userLoginType");
            ASSERT_TRUE(std::holds_alternative<FleetLoginNavParam>(logonPage->received[0]));
            EXPECT_EQ(std::get<FleetLoginNavParam>(logonPage->received[0]).Value, UserLoginType::Smartcard);
        }
    }
}

TEST_F(WindowManagerTest, ModalWindowShowsThePageByTypeAboveEverything) {
    manager->configure(clientManager);
    auto modal = std::dynamic_pointer_cast<platform::ui::WindowController>(manager->mainModalWindowController());
    ASSERT_NE(modal, nullptr);
    auto window = modal->window();
    // configure() has already made the window at its final size, but the page is resolved later,
    // when the modal is shown.
    EXPECT_EQ(window->contentSize(), (ui::Size{500, 300}));
    EXPECT_EQ(window->styleMask(), static_cast<std::uint32_t>(ui::windowStyleTitled));
    EXPECT_EQ(window->contentViewController(), nullptr) << "no page yet";

    manager->showFleetLoginModal(UserLoginType::PasswordAndSmartcard);
    EXPECT_EQ(*journal, (std::vector<std::string>{"setNavParams", "viewWillAppear"}))
        << "parameters before the view is shown";
    // The container returned the fixture's own page, so the window shows the very object that
    // received the parameters.
    EXPECT_EQ(window->contentViewController(), logonPage);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->level(), 25);
    EXPECT_EQ(window->styleMask(), 0x8001u);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_FALSE(window->hasCloseButton()) << "only the window manager closes it";
    EXPECT_FALSE(window->performClose());
    ui::Rect visible = ui::Application::shared().mainScreen()->visibleFrame();
    // Half of the width left over: a visible width of 1440 would put the 500-wide window at 470.
    EXPECT_EQ(window->frame().origin.x, (visible.size.width - 500) / 2) << "centred";

    // Undoes the level and hides the window, so that the check after the second showing proves the
    // level is set again and not merely left over.
    window->setLevel(0);
    window->orderOut();
    manager->showFleetLoginModal(UserLoginType::Password);
    EXPECT_EQ(window->level(), 25) << "again when shown a second time";

    // The window's close ends the modal session the application runs (another window's: this one is not run modal).
    int stops = ui::Application::shared().stopModalCalls();
    auto running = std::make_shared<ui::Window>();
    // Posted first because runModal() blocks; the loop then runs the task. The response and the
    // difference of exactly one stop call show that closing the modal window ended the loop.
    platform::async::MainExecutor::shared().post([&] { manager->closeModalWindow(); });
    EXPECT_EQ(ui::Application::shared().runModal(running), ui::Application::modalResponseStop)
        << "closing ends a running modal loop";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ui::Application::shared().stopModalCalls(), stops + 1);
}

TEST_F(WindowManagerTest, ModalWindowWithAnObjectThatIsNoModalPageShowsAnEmptyWindow) {
    // Can be resolved as the logon page but lacks the modal interface, so the controller has no
    // way to give it parameters or treat it as modal content.
    class PlainPage final : public ui::ViewController, public IFleetLoginViewController {};
    class PlainAssembly final : public platform::di::Assembly {
    public:
        void assemble(platform::di::Container &container) override {
            container.registerService<IFleetLoginViewController>(
                [](platform::di::Resolver &) { return std::make_shared<PlainPage>(); });
        }
    };
    // Takes the place of the page registered in SetUp. It has to happen before the modal is shown,
    // since that is when the page is resolved.
    resolver->registerDependencies({std::make_shared<PlainAssembly>()});
    manager->configure(clientManager);
    manager->showFleetLoginModal(UserLoginType::Password);
    auto window =
        std::dynamic_pointer_cast<platform::ui::WindowController>(manager->mainModalWindowController())->window();
    EXPECT_EQ(window->contentViewController(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowManagerTest, ModalWindowStopsTheProgramWhenThePageCannotBeResolved) {
    // The threadsafe style starts the test program anew for the child process instead of going on
    // from a bare fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A death test can match only what the child writes to standard error. Echoing the log there
    // lets one pattern check both the fatal message and the log entry after it.
    platform::logging::LoggingSystem::setDefaultLogger(
        platform::logging::Logger("death", std::make_shared<testsupport::EchoHandler>()));
    // An empty list replaces the registrations from SetUp, so nothing can supply the logon page.
    // configure() still succeeds, and the program stops only when the modal is shown.
    resolver->registerDependencies({});
    manager->configure(clientManager);
    // The stop names the controller that stopped, on standard error and in the log.
    EXPECT_DEATH(
        manager->showFleetLoginModal(UserLoginType::Password),
        "Fatal error: Cannot resolve FleetLoginWindow as a dependency \\([^ ]*ModalWindowController\\.cpp:[0-9]+\\)\n"
        "critical [^ ]*ModalWindowController\\.cpp:[0-9]+ Cannot resolve FleetLoginWindow as a dependency");
}

TEST_F(WindowManagerTest, ReconnectQuestionReusesOneAlertAndIsTrueOnlyForReconnect) {
    std::vector<std::string> asked;
    // The responder captures this by reference, so changing it later changes the answer to the
    // next question. The first button is Reconnect and the following value means Cancel.
    int answer = ui::Alert::firstButtonReturn;
    ui::Application::shared().setAlertResponder([&](ui::Alert &alert) {
        asked.push_back(alert.messageText);
        EXPECT_EQ(alert.buttonTitles(), (std::vector<std::string>{"Reconnect", "Cancel"}));
        EXPECT_EQ(alert.alertStyle, ui::Alert::Style::informational);
        EXPECT_EQ(alert.accessoryView->frame().size.width, 450);
        return answer;
    });
    EXPECT_TRUE(manager->showReconnectAlert("Disconnected for inactivity"));
    // Kept from the first question and compared after the second. The text is still new each time,
    // as the two recorded messages show, so the reused alert is updated before it runs again.
    auto alert = manager->confirmReconnectAlert();
    answer = ui::Alert::firstButtonReturn + 1;
    EXPECT_FALSE(manager->showReconnectAlert("Network error"));
    EXPECT_EQ(manager->confirmReconnectAlert(), alert);
    EXPECT_EQ(asked, (std::vector<std::string>{"Disconnected for inactivity", "Network error"}));
}

// None of these calls needs the client manager, so the test leaves out configure().
TEST_F(WindowManagerTest, FileBrowserAndSystemBrowserReportTheirFailures) {
    // A failure without an error value is logged with the text (Null), and the caller gets false.
    orchestrator->fakeViewer->fileBrowserResult = {false, std::nullopt};
    EXPECT_FALSE(manager->openFileBrowser());
    EXPECT_TRUE(log->contains(Level::error, "TarnikViewer showFileStorageManagerUI failed: (Null)"));
    orchestrator->fakeViewer->fileBrowserResult = {true, std::nullopt};
    EXPECT_TRUE(manager->openFileBrowser());

    // Two refusals with different log lines: no URL at all counts as invalid, while a well-formed
    // http URL is parsed and then not launched. The empty list is checked before the https call,
    // because that call adds the one entry expected.
    manager->openSystemBrowser(std::nullopt);
    EXPECT_TRUE(log->contains(Level::warning, "Cannot open url in system browser as it is invalid"));
    manager->openSystemBrowser(platform::foundation::Url::parse("http://portal.example/"));
    EXPECT_TRUE(log->contains(Level::warning, "Could not launch url: http://portal.example/"));
    EXPECT_TRUE(browser.opened->empty()) << "only https reaches the browser";
    manager->openSystemBrowser(platform::foundation::Url::parse("https://portal.example/"));
    EXPECT_EQ(*browser.opened, (std::vector<std::string>{"https://portal.example/"}));

    // Forwarded to the orchestrator, which owns both windows; the factory has no part in them.
    manager->showUserSettingsUI();
    manager->showPerformanceWindow();
    EXPECT_EQ(orchestrator->userSettings, 1);
    EXPECT_EQ(orchestrator->performance, 1);
}

} // namespace
