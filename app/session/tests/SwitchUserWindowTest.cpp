// The switch-user window in the headless application: which accounts it offers, the directory name check, what
// each answer shows, and that the password never reaches the log.

#include "app/session/SwitchUserWindowController.h"

#include "support/NeutralClientManager.h"

#include "platform/async/Clock.h"
#include "platform/async/Sleep.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace app::switchuserwindowtest {

using platform::async::runMainUntil;
using platform::async::Task;
using platform::datachannel::LogonMessage;
using platform::logging::Level;
using ::testsupport::RecordingHandler;
using ::testsupport::TempFolder;

constexpr const char *kPassword = "Builder-Pa55-secret";

// Answers each logon from its script: a message, none, or a thrown error.
class LogonClientManager final : public ::testsupport::NeutralClientManager {
public:
    // A constructor of its own, not an aggregate: GCC 12 at -O3 reports -Wmaybe-uninitialized for the
    // optional of an aggregate-initialised answer inside the cases' table (on the path that unwinds it).
    struct Answer {
        Answer() = default;
        Answer(std::optional<LogonMessage> m, bool t = false) : message(std::move(m)), throws(t) {}
        std::optional<LogonMessage> message;
        bool throws = false;
    };
    Task<std::optional<LogonMessage>>
    sendLogonRequestAsync(std::string username, std::string password, std::string transitionMessage) override {
        sent.push_back(username + " / " + password + " / " + transitionMessage);
        Answer answer = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        if (hold) {
            // Stays pending until the test moves the clock.
            co_await platform::async::sleepFor(holdClock, std::chrono::hours(1));
        }
        if (answer.throws) {
            throw std::runtime_error("the data channel is closed");
        }
        co_return answer.message;
    }
    std::string errorMessage(std::exception_ptr) override { return "The session could not be reached."; }
    void updateTransitionMessage(const std::string &text) override { transitions.push_back(text); }

    std::vector<Answer> answers;
    std::vector<std::string> sent;
    std::vector<std::string> transitions;
    bool hold = false;
    platform::async::ManualClock holdClock;
};

LogonMessage logon(bool success, std::optional<std::string> code = std::nullopt, std::optional<std::string> text = {}) {
    LogonMessage m;
    m.requestId = "r-1";
    m.success = success;
    if (code || text) {
        m.error = platform::datachannel::Error{code, text};
    }
    return m;
}

class SwitchUserWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::Application::shared().resetForTesting();
        settings->setString(app::SwitchUserWindowController::localUserPasswordKey, kPassword);
    }
    void TearDown() override { platform::ui::Application::shared().resetForTesting(); }

    std::shared_ptr<app::SwitchUserWindowController> open(std::vector<std::string> users) {
        auto window = std::make_shared<app::SwitchUserWindowController>(
            platform::logging::Logger("test.switchuser", log), settings);
        window->configure(client, std::move(users));
        window->show();
        return window;
    }
    void settle() {
        (void)runMainUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    void expectNoPasswordLogged() {
        for (const auto &e : log->entries()) {
            EXPECT_EQ(e.message.find(kPassword), std::string::npos) << e.message;
            EXPECT_EQ(e.message.find("dir-secret"), std::string::npos) << e.message;
        }
    }

    TempFolder folder;
    std::shared_ptr<platform::foundation::UserDefaults> settings =
        std::make_shared<platform::foundation::UserDefaults>(folder.path() / "settings.plist");
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
    std::shared_ptr<LogonClientManager> client = std::make_shared<LogonClientManager>();
};

TEST_F(SwitchUserWindow, OffersTheInstancesAccountsOnly) {
    struct Case {
        std::vector<std::string> users;
        bool admin, test, templ;
    };
    const std::vector<Case> cases = {
        {{"ImageBuilderAdmin", "ImageBuilderTest", "DefaultProfileUser"}, true, true, true},
        {{"ImageBuilderTest"}, false, true, false},
        {{"imagebuilderadmin"}, false, false, false},
        {{}, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.users));
        auto window = open(c.users);
        const auto &o = window->outlets();
        EXPECT_EQ(o.adminUserButton->isEnabled(), c.admin);
        EXPECT_EQ(o.testUserButton->isEnabled(), c.test);
        EXPECT_EQ(o.defaultUserButton->isEnabled(), c.templ);
        // A missing account's description says so, naming it.
        bool marked = o.lblAdminDescription->stringValue() != "SwitchUserLoginAdminUserDescription";
        EXPECT_EQ(marked, !c.admin) << o.lblAdminDescription->stringValue();
        window->closeWindow();
    }
}

TEST_F(SwitchUserWindow, ChecksTheDirectoryNameAndPassword) {
    struct Case {
        const char *username;
        const char *password;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"CORP\\alice", "pw", true},
        {"alice@corp.example", "pw", true},
        {"CORP\\\\alice", "pw", true},
        {"alice", "pw", false},
        {"\\alice", "pw", false},
        {"@corp", "pw", false},
        {"alice@corp@example", "pw", false},
        {"CORP\\alice@corp", "pw", false},
        {"CORP\\alice", "   ", false},
        {"CORP\\alice", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.username) + " / '" + c.password + "'");
        EXPECT_EQ(app::SwitchUserWindowController::isDirectoryLogonValid(c.username, c.password), c.valid);
    }
    // An invalid entry sends nothing and says why under the directory tab.
    auto window = open({});
    window->outlets().directoryUserUsername->setStringValue("alice");
    window->outlets().directoryUserPasswordField->setStringValue("dir-secret");
    window->onLoginPressed();
    settle();
    EXPECT_TRUE(client->sent.empty());
    EXPECT_FALSE(window->outlets().directoryUserErrorField->isHidden());
    EXPECT_EQ(window->outlets().directoryUserErrorField->stringValue(), "InvalidUsernameOrPassword");
}

// What each answer shows under the tab used, and what is logged.
TEST_F(SwitchUserWindow, ShowsEachAnswerUnderItsTab) {
    struct Case {
        const char *name;
        bool directory;
        LogonClientManager::Answer answer;
        std::string shown; // empty: the window closed
        std::string logged;
    };
    const std::string localError = "Error while logging in as an ImageBuilder user - Administrator with error: ";
    const std::vector<Case> cases = {
        {"local success", false, {logon(true)}, "", ""},
        {"local, no answer",
         false,
         {std::nullopt},
         "UnexpectedValidationErrorOccured",
         "LogonRequestResult: Response or success is nil"},
        {"local refusal with a text",
         false,
         {logon(false, "E1", "denied")},
         "UnexpectedErrorOccured",
         localError + "denied"},
        {"local refusal without a text", false, {logon(false)}, "UnexpectedErrorOccured", localError + "N/A"},
        {"local, thrown", false, {std::nullopt, true}, "The session could not be reached.", ""},
        {"directory success", true, {logon(true)}, "", ""},
        {"directory, unknown code",
         true,
         {logon(false, "NoSuchCode")},
         "UnknownErrorOccured",
         "Error while logging in as an ImageBuilder user - Directory with error code: NoSuchCode"},
        {"directory, no code",
         true,
         {logon(false, std::nullopt, "bad")},
         "UnexpectedErrorOccured",
         "Error while logging in as an ImageBuilder user - Directory with error: bad"},
        {"directory, thrown", true, {std::nullopt, true}, "The session could not be reached.", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        client->sent.clear();
        client->transitions.clear();
        client->answers = {c.answer};
        auto window = open({"ImageBuilderAdmin"});
        const auto &o = window->outlets();
        if (c.directory) {
            o.directoryUserUsername->setStringValue("CORP\\alice");
            o.directoryUserPasswordField->setStringValue("dir-secret");
            window->onLoginPressed();
        } else {
            window->onAdminPressed();
        }
        ASSERT_TRUE(runMainUntil([&] { return !client->sent.empty(); }));
        settle();
        EXPECT_EQ(
            client->sent.front().substr(0, client->sent.front().find(" / ")),
            c.directory ? "CORP\\alice" : ".\\ImageBuilderAdmin");
        const auto &field = c.directory ? o.directoryUserErrorField : o.localUserErrorField;
        if (c.shown.empty()) {
            EXPECT_FALSE(window->window()->isVisible());
            EXPECT_TRUE(client->transitions.empty());
        } else {
            EXPECT_FALSE(field->isHidden());
            EXPECT_EQ(field->stringValue(), c.shown);
            EXPECT_EQ(field->toolTip(), c.shown);
            EXPECT_EQ(client->transitions, (std::vector<std::string>{"SwitchUserTransitionMessage"}));
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(log->contains(Level::error, c.logged));
        }
        if (c.directory) {
            // The password is cleared after every answer; the name stays.
            EXPECT_EQ(o.directoryUserPasswordField->stringValue(), "");
            EXPECT_EQ(o.directoryUserUsername->stringValue(), "CORP\\alice");
            EXPECT_TRUE(o.loginButton->isEnabled());
        } else {
            EXPECT_TRUE(o.adminUserButton->isEnabled());
        }
        expectNoPasswordLogged();
        window->closeWindow();
    }
}

TEST_F(SwitchUserWindow, TheBuilderPasswordComesFromTheSettingsOnly) {
    auto window = open({"ImageBuilderTest"});
    window->onTestPressed();
    ASSERT_TRUE(runMainUntil([&] { return !client->sent.empty(); }));
    EXPECT_EQ(
        client->sent.front(),
        std::string(".\\ImageBuilderTest / ") + kPassword + " / TransitionTextConnectingAs " +
            window->outlets().testUserButton->title());
    expectNoPasswordLogged();

    // Without one in the settings nothing is sent.
    client->sent.clear();
    auto bare = std::make_shared<platform::foundation::UserDefaults>(folder.path() / "empty.plist");
    auto other =
        std::make_shared<app::SwitchUserWindowController>(platform::logging::Logger("test.switchuser", log), bare);
    other->configure(client, {"ImageBuilderTest"});
    other->show();
    other->onTestPressed();
    settle();
    EXPECT_TRUE(client->sent.empty());
    EXPECT_FALSE(other->outlets().localUserErrorField->isHidden());
    EXPECT_TRUE(other->outlets().testUserButton->isEnabled());
}

// Return in the password field logs on while the login button is enabled and is consumed either way.
TEST_F(SwitchUserWindow, ReturnLogsOnOnceWhileALogonIsPending) {
    auto window = open({});
    const auto &o = window->outlets();
    o.directoryUserUsername->setStringValue("alice@corp.example");
    o.directoryUserPasswordField->setStringValue("dir-secret");
    client->answers = {{logon(false, "X")}};
    client->hold = true;
    EXPECT_TRUE(window->doCommandBySelector("insertNewline:"));
    ASSERT_TRUE(runMainUntil([&] { return !o.loginButton->isEnabled(); }));
    EXPECT_TRUE(window->doCommandBySelector("insertNewline:"));
    EXPECT_FALSE(window->doCommandBySelector("cancelOperation:"));
    client->holdClock.advance(std::chrono::hours(1));
    ASSERT_TRUE(runMainUntil([&] { return o.loginButton->isEnabled(); }));
    EXPECT_EQ(client->sent.size(), 1u);
}

TEST_F(SwitchUserWindow, ClosingLeavesItOnTheFirstTab) {
    auto window = open({"ImageBuilderAdmin"});
    window->outlets().segmentedControl->setSelectedSegment(1);
    window->onSegmentChanged();
    window->closeWindow();
    EXPECT_EQ(window->outlets().segmentedControl->selectedSegment(), 0);
    EXPECT_FALSE(window->window()->isVisible());
}

} // namespace app::switchuserwindowtest
