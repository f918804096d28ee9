/*
 * Drives the real agreement, about and third-party notices controllers and checks the HTML, window
 * outlets, log lines and stored settings they produce. A test that needs its own texts or version
 * writes a resource folder first, then builds a controller, then clicks through its outlets. The
 * agreement's show() blocks in a modal session, so whatever should happen while it is up is handed
 * over beforehand, either posted to the main executor or passed to whileShown. The effects are
 * then read from objects the fixture shares with the controllers: the settings fake, the client
 * manager's counter and the browser recorder.
 */
#include "app/interfaces/K.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/AboutAppWindowController.h"
#include "app/windows/EndUserAgreementWindowController.h"
#include "app/windows/Nibs.h"
#include "app/windows/ThirdPartyNoticesWindowController.h"

#include "platform/async/MainExecutor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/web/FakeWebEngine.h"
#include "platform/web/WebView.h"

#include "support/Fixtures.h"

#include <fstream>
#include <functional>

namespace {

using namespace app;
namespace ui = platform::ui;
namespace web = platform::web;
using Level = platform::logging::Level;

// A resource folder of the test's own: an agreement head and an acknowledgements list.
class ShellWindowsTest : public testsupport::AppWindowsTest {
protected:
    // Writes to one fixed folder under the test's home, so a second call in the same test replaces
    // the first call's files and bundle. Call it before the controller reads its texts. Passing {}
    // as info gives a bundle with no version.
    void useResources(
        const std::string &eulaHead,
        const std::string &licensesJson,
        platform::foundation::Bundle::Info info = {{"CFBundleVersion", "1.2.3"}}) {
        auto folder = home.root() / "resources";
        std::filesystem::create_directories(folder);
        // Each stream is a temporary that dies at the end of its statement, which closes the file
        // before the bundle is pointed at the folder. Binary mode keeps line ends as given, since
        // the tests compare whole strings.
        std::ofstream(folder / "EULA.html", std::ios::binary) << eulaHead;
        std::ofstream(folder / "allLicenses.json", std::ios::binary) << licensesJson;
        useBundle(std::move(info), folder);
    }

    // Hands the fixture's shared fakes to the controller, so two controllers made in one test
    // write to the same settings and client manager. A test that wants an unconfigured controller
    // has to construct it itself.
    std::shared_ptr<EndUserAgreementWindowController> makeEula() {
        auto controller = std::make_shared<EndUserAgreementWindowController>();
        controller->configure(clientManager, browser.uiUtility(), settings);
        return controller;
    }

    // GoogleTest builds a new fixture for each test, so recorded writes and counters start afresh
    // and can be compared with absolute values.
    std::shared_ptr<testsupport::FakeClientManager> clientManager = std::make_shared<testsupport::FakeClientManager>();
    std::shared_ptr<testsupport::FakeSettingsService> settings = std::make_shared<testsupport::FakeSettingsService>();
    testsupport::BrowserRecorder browser;
};

TEST_F(ShellWindowsTest, AgreementPageEscapesTheTextsItPutsIntoTheHtml) {
    // The raw string leaves the backslashes to the JSON parser, so the license text that reaches
    // the controller holds plain double quotes around the word quoted.
    useResources(
        "<html><body><p>{QuorvelClientVersion}</p><div>",
        R"([{"title": "evil<script>alert(1)</script>", "license": "A & B <b>\"quoted\" 'x'</b>"}])",
        {{"CFBundleVersion", "1.0<img src=x onerror=alert(2)>"}});
    std::string html = makeEula()->assembleEulaFile();
    // The head has neither a script nor an img tag of its own, so finding one here would mean that
    // an inserted text went in unescaped.
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>Version 1.0&lt;img src=x onerror=alert(2)&gt;</p>"), std::string::npos) << html;
    EXPECT_NE(html.find("<strong>evil&lt;script&gt;alert(1)&lt;/script&gt;</strong>"), std::string::npos) << html;
    // Every special character is encoded exactly once: & becomes &amp;, and the ampersand in the
    // &lt; that replaces < is not encoded again to &amp;lt;.
    EXPECT_NE(html.find("A &amp; B &lt;b&gt;&quot;quoted&quot; &#39;x&#39;&lt;/b&gt;"), std::string::npos) << html;
}

// Compares the page byte for byte, so a change to a blank or a line break in the assembled HTML
// fails here. The placeholder is replaced at both places where it occurs, and the lower-case
// spelling shows that matching is case-sensitive.
TEST_F(ShellWindowsTest, AgreementPageIsTheHeadThenOneSectionPerPackage) {
    useResources(
        "<p>{QuorvelClientVersion} and {QuorvelClientVersion}, not {quorvelclientversion}</p><div>",
        R"([{"title": "A", "license": "MIT"}, {"title": "B", "license": "BSD"}])");
    // Parentheses choose the constructor taking a count and a character, giving 46 dashes; braces
    // would make a string of just two characters.
    const std::string separator(46, '-');
    std::string expected = "<p>Version 1.2.3 and Version 1.2.3, not {quorvelclientversion}</p><div>";
    for (auto [title, license] : {std::pair{"A", "MIT"}, std::pair{"B", "BSD"}}) {
        // A section starts by closing the div left open before it, the head's for A and A's own
        // last one for B, and leaves one open in turn. The std::string at the front is needed
        // because two character pointers cannot be added.
        expected += std::string("    </div><div class=\"\"><strong>") + title +
                    "</strong></div><div class=\"\">\n    </div><div class=\"\">" + license +
                    "</div><div class=\"\">\n    " + separator + " \n \n";
    }
    expected += "</body>\n</html>\n";
    EXPECT_EQ(makeEula()->assembleEulaFile(), expected);

    // With an empty package list the closing tags follow the head directly. With no version in the
    // bundle the word Version and its trailing blank remain.
    useResources("<p>{QuorvelClientVersion}</p>", "[]", {});
    EXPECT_EQ(makeEula()->assembleEulaFile(), "<p>Version </p></body>\n</html>\n") << "no version, no packages";
}

TEST_F(ShellWindowsTest, AgreementPageWithoutItsResourceIsNil) {
    // Nothing creates this folder, so the head cannot be read. The controller then returns the
    // literal text nil instead of throwing or returning an empty page.
    useBundle({}, home.root() / "nowhere");
    EXPECT_EQ(makeEula()->assembleEulaFile(), "nil");
}

// show() runs the window as the application's modal window: it returns only once Accept, the program closing the
// window or Quit has ended the session, and meanwhile the window behind it takes no clicks.
TEST_F(ShellWindowsTest, ShowReturnsOnlyOnceTheAgreementsSessionEnds) {
    // One way to end the session with its expected traces: end runs inside the modal loop,
    // terminations is the application's count afterwards, and accepted is the flag left in the
    // settings.
    struct Case {
        const char *name;
        std::function<void(EndUserAgreementWindowController &)> end;
        int terminations;
        bool accepted;
    };
    const Case cases[] = {
        {"Accept", [](auto &eula) { eula.outlets().acceptButton->performClick(); }, 0, true},
        {"the program closing the window", [](auto &eula) { eula.window()->close(); }, 0, false},
        {"Quit", [](auto &eula) { eula.outlets().quitButton->performClick(); }, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One settings fake serves the three cases. Accept leaves the flag true, so without this
        // reset the next case, which expects false, would fail.
        settings->eulaAccepted = false;
        // Counts the clicks that get through to the main window's content. It fills the 800 by 600
        // window, so a click at (400, 300) lands in its middle.
        class Page final : public ui::View {
        public:
            using View::View;
            int clicks = 0;
            void mouseDown(const ui::MouseEvent &) override { ++clicks; }
        };
        auto main = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {800, 600}});
        auto page = std::make_shared<Page>(ui::Rect{{0, 0}, {800, 600}});
        main->contentView()->addSubview(page);
        main->makeKeyAndOrderFront();
        const int &clicks = page->clicks;
        auto eula = makeEula();
        std::vector<std::string> seen;
        // Must be posted before show(), which does not return until the session is over; the modal
        // loop then runs it. Capturing locals by reference works because the task runs inside
        // show(), while they are still in scope.
        platform::async::MainExecutor::shared().post([&] {
            seen.emplace_back("shown");
            EXPECT_EQ(ui::Application::shared().modalWindow(), eula->window());
            main->sendMouseEvent({ui::MouseEvent::Type::leftMouseDown, {400, 300}});
            EXPECT_EQ(clicks, 0) << "the main window takes no clicks behind the agreement";
            c.end(*eula);
        });
        eula->show();
        seen.emplace_back("show returned");
        // The order is the proof that show() blocked: had it returned early, its entry would not
        // come after the one made inside the session.
        EXPECT_EQ(seen, (std::vector<std::string>{"shown", "show returned"}));
        EXPECT_EQ(ui::Application::shared().terminationRequests(), c.terminations);
        EXPECT_EQ(settings->eulaAccepted, c.accepted);
        EXPECT_FALSE(ui::Application::shared().isModalSessionRunning());
        // The same click at the same place now counts, which shows that the zero above was due to
        // the modal session and not to a click that missed the page.
        main->sendMouseEvent({ui::MouseEvent::Type::leftMouseDown, {400, 300}});
        EXPECT_EQ(clicks, 1) << "once the session is over";
        // The termination count is compared as an absolute number, so each case has to start with
        // the shared application object reset.
        ui::Application::shared().resetForTesting();
    }
}

TEST_F(ShellWindowsTest, AcceptStoresTheAgreementAndTheLogUploadChoice) {
    // The fake engine adds each page it creates to this shared list. It has to be installed before
    // the agreement creates its web view, or the list would stay empty.
    auto pages = std::make_shared<std::vector<std::shared_ptr<web::FakeWebEngine::Page>>>();
    web::FakeWebEngine::installAsFactory(pages);
    auto eula = makeEula();
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            auto window = eula->window();
            // An ASSERT macro returns from this lambda only; the checks after whileShown still
            // run.
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(ui::Application::shared().modalWindow(), window);
            EXPECT_FALSE(window->isMovable());
            const auto &o = eula->outlets();
            EXPECT_EQ(o.checkboxClientLogging->state(), ui::ControlState::on) << "opted in unless turned off";
            EXPECT_EQ(o.acceptButton->title(), "Accept");
            EXPECT_EQ(o.acceptButton->accessibilityLabel(), "Accept");
            ASSERT_EQ(pages->size(), 1u);
            ASSERT_EQ(pages->at(0)->htmlLoads.size(), 1u);
            EXPECT_EQ(pages->at(0)->htmlLoads[0], eula->assembleEulaFile());
            EXPECT_EQ(pages->at(0)->baseUrl, std::nullopt);
            // Still zero while the window is up, so the one counted after the session comes from
            // Accept and not from showing the window.
            EXPECT_EQ(clientManager->agreementsAccepted, 0);
            o.acceptButton->performClick();
        });
    // The list keeps the order of the writes: acceptance first, then the upload choice. The check
    // box was not touched, yet its default is stored explicitly as true.
    EXPECT_EQ(
        settings->writes, (std::vector<std::string>{"EndUserAgreementAccepted=true", "ClientLogUploadEnabled=true"}));
    EXPECT_FALSE(eula->window()->isVisible());
    EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr);
    EXPECT_EQ(clientManager->agreementsAccepted, 1) << "the client manager starts what waited for the choice";
}

TEST_F(ShellWindowsTest, QuitAfterTurningLoggingOffStoresOnlyThatChoice) {
    auto eula = makeEula();
    testsupport::whileShown([&] { eula->show(); }, [&] { eula->outlets().quitButton->performClick(); });
    EXPECT_TRUE(settings->writes.empty()) << "quitting records nothing";
    EXPECT_EQ(ui::Application::shared().terminationRequests(), 1);
    EXPECT_TRUE(log->contains(Level::info, "Application Quit requested by user in the EULA window"));

    // The outlets outlive the session, so these clicks act on the controller with no modal loop
    // running. The box starts on, one click turns it off, and the pair of clicks leaves a single
    // write, whereas the untouched box above left none.
    eula->outlets().checkboxClientLogging->performClick();
    eula->outlets().quitButton->performClick();
    EXPECT_EQ(settings->writes, (std::vector<std::string>{"ClientLogUploadEnabled=false"}));
    EXPECT_FALSE(settings->eulaAccepted);
    EXPECT_EQ(clientManager->agreementsAccepted, 0);
    EXPECT_TRUE(log->contains(Level::info, "LogUpload has been disabled by user in EULA window"));
}

// The user's close of the agreement (its close button, the window manager's close) is Quit: the program ends, the
// window stays until it has, nothing is stored.
TEST_F(ShellWindowsTest, TheUsersCloseOfTheAgreementIsQuit) {
    auto eula = makeEula();
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            auto window = eula->window();
            ASSERT_TRUE(window->hasCloseButton()) << "offered, as window managers offer it anyway";
            // performClose() is the user's route and reports false because the window stays open.
            // The program's own close() goes through and requests no termination, as the session
            // test above shows.
            EXPECT_FALSE(window->performClose());
            EXPECT_TRUE(window->isVisible());
        });
    EXPECT_EQ(ui::Application::shared().terminationRequests(), 1);
    EXPECT_TRUE(log->contains(Level::info, "Application Quit requested by user in the EULA window"));
    EXPECT_TRUE(settings->writes.empty());
    EXPECT_EQ(clientManager->agreementsAccepted, 0);
}

TEST_F(ShellWindowsTest, WithoutSettingsAcceptStillClosesAndTheCheckBoxLogs) {
    // Does not use makeEula(), so configure() is never called and the controller has no settings
    // service, client manager or browser utility.
    auto eula = std::make_shared<EndUserAgreementWindowController>();
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            eula->outlets().checkboxClientLogging->performClick();
            EXPECT_TRUE(log->contains(Level::error, "settingsService is nil for the First Run Window"));
            eula->onAcceptPressed();
        });
    EXPECT_FALSE(eula->window()->isVisible());
}

TEST_F(ShellWindowsTest, LinksInTheAgreementOpenInTheBrowserAndThePageStays) {
    auto pages = std::make_shared<std::vector<std::shared_ptr<web::FakeWebEngine::Page>>>();
    web::FakeWebEngine::installAsFactory(pages);
    auto eula = makeEula();
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            auto &page = *pages->at(0);
            // The first load has no URL and is not a link click. Cancelling it would leave the
            // agreement blank.
            EXPECT_EQ(
                page.decide({web::NavigationAction::Type::other, std::nullopt, true}),
                web::NavigationActionPolicy::allow)
                << "the initial load of the HTML string";
            EXPECT_EQ(page.clickLink("https://legal.quorvel.example/privacy"), web::NavigationActionPolicy::cancel);
            EXPECT_EQ(page.clickLink("http://insecure.example/"), web::NavigationActionPolicy::cancel);
            // The URL is missing just as in the first load, but this time the type is
            // linkActivated, so the answer is cancel: the type decides, not the absence of a URL.
            EXPECT_EQ(
                page.decide({web::NavigationAction::Type::linkActivated, std::nullopt, true}),
                web::NavigationActionPolicy::cancel);
            EXPECT_EQ(*browser.opened, (std::vector<std::string>{"https://legal.quorvel.example/privacy"}))
                << "only https reaches the browser";
            EXPECT_TRUE(page.requests.empty()) << "the web view never follows a link";
            EXPECT_TRUE(log->contains(Level::debug, "Webview url is nil."));
        });
}

TEST_F(ShellWindowsTest, AboutWindowShowsVersionCopyrightAndTheThreeLinks) {
    AboutAppWindowController about;
    about.configure(clientManager);
    // The window is requested before the outlets are read. The version comes from the base
    // fixture's bundle, since this test sets no resources of its own.
    auto window = about.getWindow();
    ASSERT_NE(window, nullptr);
    const auto &o = about.outlets();
    EXPECT_EQ(o.lblVersion->stringValue(), "Version 1.2.3");
    EXPECT_EQ(o.lblVersion->accessibilityLabel(), "Version 1.2.3");
    EXPECT_EQ(
        o.lblCopyright->stringValue(),
        TranslationMessages::localizedString("ApplicationCopyright", "ApplicationCopyright"));
    EXPECT_EQ(
        o.btnThirdPartyNotices->title(), TranslationLabels::localizedString("ThirdPartyNotices", "ThirdPartyNotices"));
    const auto &links = o.eulaText->links();
    ASSERT_EQ(links.size(), 3u);
    // Cutting each range out of the full text checks that a link covers exactly its phrase, with
    // no neighbouring blank or comma. The size was asserted first because the indexing depends on
    // it.
    EXPECT_EQ(o.eulaText->substring(links[0].location, links[0].length), "the Customer Agreement");
    EXPECT_EQ(o.eulaText->substring(links[1].location, links[1].length), "the Service Terms");
    EXPECT_EQ(o.eulaText->substring(links[2].location, links[2].length), "the Privacy Notice");
    EXPECT_EQ(links[0].url, K::AppCustomerAgreementLinkUrl()->absoluteString());
    EXPECT_EQ(links[1].url, K::AppTermsLinkUrl()->absoluteString());
    EXPECT_EQ(links[2].url, K::AppPrivacyLinkUrl()->absoluteString());
    EXPECT_FALSE(o.eulaText->isEditable());
    EXPECT_EQ(o.eulaText->alignment(), ui::TextAlignment::center);
    EXPECT_EQ(o.eulaText->linkColor(), (ui::Color{0.035, 0.447, 0.827, 1.0})) << "the asset colour";
    EXPECT_TRUE(o.eulaText->linksUnderlined());
}

TEST_F(ShellWindowsTest, AboutWindowWithoutBundleVersionOrLinkColour) {
    // The folder written here holds just the agreement head and the license list, so the link
    // colour cannot be found and system blue takes its place. The controller is not configured
    // either; the window loads without a client manager.
    useResources("", "[]", {});
    AboutAppWindowController about;
    (void)about.getWindow();
    EXPECT_EQ(about.outlets().lblVersion->stringValue(), "Version ");
    EXPECT_EQ(about.outlets().eulaText->linkColor(), ui::Color::systemBlue());
}

TEST_F(ShellWindowsTest, NoticesButtonNeedsTheClientManager) {
    AboutAppWindowController about;
    (void)about.getWindow();
    // configure() was not called, so the click has no manager to ask for the notices window and
    // ends in a log line.
    about.outlets().btnThirdPartyNotices->performClick();
    EXPECT_TRUE(log->contains(Level::error, "Quorvel Client Manager is nil."));
}

TEST_F(ShellWindowsTest, NoticesListEveryPackageWithItsSeparator) {
    useResources("", R"([{"title": "A", "license": "MIT"}, {"title": "B", "license": "BSD"}])");
    ThirdPartyNoticesWindowController notices;
    auto window = notices.getWindow();
    ASSERT_NE(window, nullptr);
    const std::string separator(46, '-');
    // An entry is a blank block, the title, another blank block, the license and the dashes. No
    // line break separates the license from the dashes, so MIT runs straight into them.
    std::string expected = " \n \nA \n \nMIT" + separator + " \n \n" + " \n \nB \n \nBSD" + separator + " \n \n";
    EXPECT_EQ(notices.outlets().txtThirdPartyNotices->string(), expected);
    EXPECT_FALSE(notices.outlets().txtThirdPartyNotices->isEditable());
    EXPECT_FALSE(notices.outlets().txtThirdPartyNotices->isSelectable());

    useResources("", "[]");
    // The text can be built without loading the window, so a temporary controller is enough. No
    // packages means an empty string, not a lone separator.
    EXPECT_EQ(ThirdPartyNoticesWindowController().getAcknowledgementString(), "");
}

TEST_F(ShellWindowsTest, ControllersWithoutALayoutLogAndShowNothing) {
    AboutAppWindowController about("NoSuchLayout");
    EXPECT_EQ(about.getWindow(), nullptr);
    EXPECT_TRUE(log->contains(Level::warning, "Window for about app is nil."));
    ThirdPartyNoticesWindowController notices("NoSuchLayout");
    EXPECT_EQ(notices.getWindow(), nullptr);
    EXPECT_TRUE(log->contains(Level::warning, "Window for third party notices is nil."));
    auto eula = std::make_shared<EndUserAgreementWindowController>("NoSuchLayout");
    // Called without whileShown on purpose: with no window there is no session to run, so show()
    // has to return by itself.
    eula->show();
    EXPECT_TRUE(log->contains(Level::warning, "EULA window is nil."));
    EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr);
}

} // namespace
