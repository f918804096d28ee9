// The in-session logon page in its window, over the real client manager, orchestrator and data channel.

#include "support/ClientManagerFixture.h"

#include "app/interfaces/NavParam.h"
#include "app/session/FleetLoginViewController.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <fstream>

namespace {

using namespace app;
using namespace app::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;

// Two distinctive texts, one for the accepted and one for the refused logons, so that finding
// either in a log record can mean nothing but a leaked password.
constexpr const char *kPassword = "S3cret-Pa55";
constexpr const char *kWrongPassword = "Wr0ng-Pa55";

// Brings a session up to streaming and puts the logon page in a visible window, so each test
// starts at the point where a user could type a password. The call log is emptied last, which
// hides the calls of the start itself.
class FleetLoginTest : public ClientManagerTest {
protected:
    void SetUp() override {
        ClientManagerTest::SetUp();
        // Done before the page exists, so that its texts and the later error texts come from the
        // extended copy of the tables.
        useResources(resourcesWithErrorCode());
        configureContext();
        startStreaming();
        // The test plays the viewer's part here and reports the two stages in the order a session
        // passes through them: started, then streaming.
        viewer->callBack([](auto &d) { d.onViewerStarted(); });
        viewer->callBack([](auto &d) { d.onStreamingStarted(); });
        window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {500, 300}});
        page = std::make_shared<FleetLoginViewController>(manager, context);
        // Smartcard is requested, yet the page settles on the password form, as the first test
        // checks.
        page->setNavParams({FleetLoginNavParam{UserLoginType::Smartcard}});
        window->setContentViewController(page);
        window->makeKeyAndOrderFront();
        calls->clear();
    }

    // The application's English tables, with a text for the instance's error code 1234.
    std::filesystem::path resourcesWithErrorCode() {
        const auto from = std::filesystem::path(QUORVEL_APP_RESOURCES) / "en.lproj";
        const auto to = resources.path() / "en.lproj";
        std::filesystem::create_directories(to);
        // The tables are copied so that the entry added below stays out of the application's own
        // resources. copy_file throws when the target exists, so this can run once per temporary
        // folder.
        for (const auto &file : std::filesystem::directory_iterator(from)) {
            std::filesystem::copy_file(file.path(), to / file.path().filename());
        }
        std::ifstream in(to / "LocalizableErrorMessages.json");
        auto table = platform::foundation::readJson(std::string(std::istreambuf_iterator<char>(in), {}));
        // The key ends in the code the agent sends, so "1234" finds this text, while the code "42"
        // used later has none and falls back to the unknown-error text.
        table.set("KalvorDataChannelErrorCode_1234", platform::foundation::Value("Your password was not accepted."));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the folder is handed out.
        std::ofstream(to / "LocalizableErrorMessages.json", std::ios::trunc) << platform::foundation::writeJson(table);
        return resources.path();
    }

    const nib::FleetLoginOutlets &o() const { return page->outlets(); }

    // Types |password| and presses the button; returns when the attempt has ended.
    void attempt(const std::string &password) {
        ASSERT_TRUE(o().passwordField->userType(password));
        o().loginButton->performClick();
        // This check also guards the wait below: the button has to be off first, or the wait would
        // end at once on a button that was still enabled.
        ASSERT_FALSE(o().loginButton->isEnabled()) << "disabled while the request runs";
        // A failed attempt ends with the button enabled again and a successful one with the window
        // hidden, so either ends the wait. After ten seconds the helper gives up.
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] { return o().loginButton->isEnabled() || !window->isVisible(); }, std::chrono::seconds(10)));
    }

    ::testsupport::TempFolder resources;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<FleetLoginViewController> page;
};

TEST_F(FleetLoginTest, ThePageShowsThePasswordFormForEveryLoginType) {
    EXPECT_EQ(page->userLoginType(), UserLoginType::Password);
    EXPECT_EQ(o().usernameTextField->stringValue(), "Signing in as alice");
    EXPECT_EQ(o().loginDescription->stringValue(), "Enter your password to sign in.");
    EXPECT_EQ(o().loginButton->title(), "Sign in");
    EXPECT_EQ(o().passwordField->placeholder(), "Password");
    EXPECT_TRUE(o().passwordField->isSecure());
    EXPECT_TRUE(o().errorField->isHidden());
    EXPECT_TRUE(o().smartCardContainer->isHidden());
    EXPECT_FALSE(o().passwordContainer->isHidden());

    // One parameter that is no login type clears it; any other count changes nothing.
    page->setNavParams({PreSessionNavParam{"Password"}});
    EXPECT_EQ(page->userLoginType(), std::nullopt);
    // The type is empty at this point, so a page that took either of the two parameters would show
    // Password again. It stays empty, which proves that the pair was ignored.
    page->setNavParams({FleetLoginNavParam{UserLoginType::Smartcard}, FleetLoginNavParam{UserLoginType::Smartcard}});
    EXPECT_EQ(page->userLoginType(), std::nullopt);
    EXPECT_TRUE(log->records->contains(Level::error, "Error while setting the login parameters"));
}

TEST_F(FleetLoginTest, ReturnStartsOneLogonAndItsSuccessClosesTheWindow) {
    // The agent holds back its answer until release(), which keeps the request running while the
    // further key presses are tried.
    agent->script("Logon", R"([{"do": "hold"}])");
    // The session's start may have sent messages already, so later counts are compared with this
    // one instead of zero.
    const int sendsBefore = agent->sent();
    ASSERT_TRUE(o().passwordField->userType(kPassword));
    o().passwordField->userCommit();
    EXPECT_FALSE(o().loginButton->isEnabled());
    // A second Return while the request runs is taken and starts nothing; other keys stay the field's.
    o().passwordField->userCommit();
    // True means the page has dealt with the key itself, false that the field keeps its normal
    // behaviour for it, as for the tab, cancel and arrow commands below.
    EXPECT_TRUE(o().passwordField->userCommand(ui::TextCommand::insertNewline));
    for (const auto command : {ui::TextCommand::insertTab, ui::TextCommand::cancelOperation, ui::TextCommand::moveUp}) {
        EXPECT_FALSE(o().passwordField->userCommand(command));
    }
    ASSERT_TRUE(called("viewer.showTransitionMessage(true, Connecting as alice, true)"));
    // The release must wait until the request has gone out; what is held is the answer to it.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return agent->sent() > sendsBefore; }, std::chrono::seconds(10)));

    agent->release();
    ASSERT_TRUE(platform::async::runMainUntil([&] { return !window->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(o().loginButton->isEnabled());
    EXPECT_EQ(o().passwordField->stringValue(), "");
    EXPECT_TRUE(o().errorField->isHidden());
    // Return was given three times, twice as a commit and once as a newline command, and the count
    // rises by one.
    EXPECT_EQ(agent->sent(), sendsBefore + 1) << "one request";
    int logons = 0;
    for (const auto &request : agent->requests()) {
        // Requests of other kinds have no "logonReq" member and are passed over.
        if (const auto *logon = request.find("logonReq")) {
            ++logons;
            EXPECT_EQ(*logon->find("password")->ifString(), kPassword);
        }
    }
    EXPECT_EQ(logons, 1);
    EXPECT_TRUE(log->records->contains(
        Level::info, "LogonMessage received and authenticated successfully, closing modal window"));
    for (const auto &entry : log->records->entries()) {
        EXPECT_EQ(entry.message.find(kPassword), std::string::npos) << entry.message;
    }
}

TEST_F(FleetLoginTest, AFailedLogonShowsWhyAndEmptiesTheField) {
    struct Case {
        const char *name;
        const char *actions; // the agent's script; nullptr: the send fails
        const char *wantText;
        const char *wantLog;
    };
    // The user's text and the log text differ on purpose of detail: a bare "locked" from the
    // instance goes to the log while the page shows the general message. An error with a known
    // code shows the same text in both. An answer of another kind counts as no answer and gives a
    // validation error.
    const Case cases[] = {
        {"an error code with its text",
         R"([{"do": "answer", "payload": {"success": false, "error": {"errorCode": "1234"}}}])",
         "Your password was not accepted.",
         "Error while logging in as an user - alice with error: Your password was not accepted."},
        {"an error code without a text",
         R"([{"do": "answer", "payload": {"success": false, "error": {"errorCode": "42"}}}])",
         "An unknown error occurred.",
         "Error while logging in as an user - alice with error: An unknown error occurred."},
        {"an error without code",
         R"([{"do": "answer", "payload": {"success": false, "error": {"errorMessage": "locked"}}}])",
         "An unexpected error occurred.",
         "Error while logging in as an user - alice with error: locked"},
        {"no error",
         R"([{"do": "answer", "payload": {"success": false}}])",
         "An unexpected error occurred.",
         "Error while logging in as an user - alice with error: N/A"},
        {"no answer",
         R"([{"do": "otherKind", "kind": "SwitchUser"}])",
         "An unexpected validation error occurred.",
         "LogonRequestResult: Response is nil"},
        {"a failed request",
         nullptr,
         "An unexpected error occurred.",
         "Encountered an unexpected error when logging in as alice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.actions) {
            agent->script("Logon", c.actions);
        } else {
            // The refusal lasts until it is withdrawn after the loop, so this row has to come last
            // or the scripted ones would fail to send as well.
            agent->refuseWith("the connection is gone");
        }
        calls->clear();
        attempt(kWrongPassword);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(o().errorField->stringValue(), c.wantText);
        EXPECT_FALSE(o().errorField->isHidden());
        EXPECT_EQ(o().passwordField->stringValue(), "");
        EXPECT_TRUE(log->records->contains(Level::error, c.wantLog));
        // Whatever the reason for the failure, the last call has false as its final argument,
        // where the call made when a logon begins has true.
        EXPECT_EQ(calls->calls().back(), "viewer.showTransitionMessage(true, Signing in..., false)");
    }

    // Without a user name nothing is sent.
    agent->refuseWith(std::nullopt);
    auto request = streamingRequest();
    request.UserName.reset();
    // The page is already loaded, so the missing name has to be noticed at the attempt itself,
    // when the context is read again.
    configureContext(request);
    const int sendsBefore = agent->sent();
    // The helper still sees the button go off and come back, so the attempt begins and then fails,
    // and the field is emptied as after any other failure.
    attempt(kWrongPassword);
    EXPECT_EQ(agent->sent(), sendsBefore);
    EXPECT_EQ(o().passwordField->stringValue(), "");
    EXPECT_TRUE(log->records->contains(Level::error, "UserName is nil"));
    EXPECT_TRUE(log->records->contains(Level::error, "Encountered an unexpected error when logging in as nil"));

    // The password is in no record of any logger, at any level.
    for (const auto &entry : log->records->entries()) {
        // The records cover all seven attempts above, including the one that failed to send and
        // the one without a user name.
        EXPECT_EQ(entry.message.find(kWrongPassword), std::string::npos) << entry.message;
    }
}

} // namespace
