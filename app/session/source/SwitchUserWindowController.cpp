/*
 * Runs the window for switching to another account, either one of three fixed local accounts or a
 * directory user. configure supplies the client manager and the list of available users; loading
 * the window fills outlets_, and windowDidLoad connects the controls. Both kinds of logon run as a
 * coroutine on the main executor: it updates the controls, awaits the manager's answer, returns to
 * the main executor and then closes the window or shows an error on the tab concerned. The user
 * list decides which account buttons are enabled, and their state in turn decides the wording of
 * the descriptions.
 */
#include "app/session/SwitchUserWindowController.h"

#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include "platform/foundation/StringExtensions.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace app {

namespace ui = platform::ui;
using platform::async::Task;

namespace {

using localized::errorMessage;
using localized::label;
using localized::message;

// Continues after the inserted text, so a replacement that contains the pattern is not replaced
// again: "{0} is off" with "{0}" and "Test" gives "Test is off". The pattern must not be empty,
// since an empty one is found at every position.
std::string replaced(std::string text, const std::string &what, const std::string &with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

platform::async::Executor &mainExecutor() {
    return platform::async::MainExecutor::shared();
}

} // namespace

SwitchUserWindowController::SwitchUserWindowController(
    platform::logging::Logger logger, std::shared_ptr<platform::foundation::UserDefaults> settings)
    : logger_(std::move(logger)), settings_(std::move(settings)) {}

std::shared_ptr<ui::Window> SwitchUserWindowController::loadWindow() {
    return nib::SwitchUserWindow(outlets_);
}

void SwitchUserWindowController::windowDidLoad() {
    // The controls live in outlets_, which this object owns. Actions that held a shared_ptr back
    // to it would form a cycle and keep both alive, so they hold a weak one and do nothing once
    // the controller is gone.
    std::weak_ptr<SwitchUserWindowController> weak = weak_from_this();
    auto on = [weak](void (SwitchUserWindowController::*action)()) {
        return [weak, action](ui::Control &) {
            if (auto self = weak.lock()) {
                ((*self).*action)();
            }
        };
    };
    outlets_.segmentedControl->setAction(on(&SwitchUserWindowController::onSegmentChanged));
    outlets_.adminUserButton->setAction(on(&SwitchUserWindowController::onAdminPressed));
    outlets_.testUserButton->setAction(on(&SwitchUserWindowController::onTestPressed));
    outlets_.defaultUserButton->setAction(on(&SwitchUserWindowController::onTemplatePressed));
    outlets_.loginButton->setAction(on(&SwitchUserWindowController::onLoginPressed));
    // The field's Return key is its insert-newline command.
    outlets_.directoryUserPasswordField->setAction([weak](ui::Control &) {
        if (auto self = weak.lock()) {
            (void)self->doCommandBySelector("insertNewline:");
        }
    });
    outlets_.localUserErrorField->setHidden(true);
    outlets_.directoryUserErrorField->setHidden(true);
    resetTabs();
    // updateDescriptions reads the enabled state of the buttons, so they have to be updated before
    // it runs.
    updateUserButtons();
    updateDescriptions();
}

void SwitchUserWindowController::show() {
    if (auto window = WindowController::window()) {
        window->makeKeyAndOrderFront();
    }
}

// Touches no control, so it may run before the window is loaded; a new user list shows in the
// buttons at the next updateUserButtons.
void SwitchUserWindowController::configure(
    std::shared_ptr<IQuorvelClientManager> clientManager, std::vector<std::string> instanceUsers) {
    quorvelClientManager_ = std::move(clientManager);
    instanceUsers_ = std::move(instanceUsers);
}

// The segmented control and the tab view are separate controls and are set as a pair, so the
// marked segment matches the page shown.
void SwitchUserWindowController::resetTabs() {
    outlets_.segmentedControl->setSelectedSegment(0);
    outlets_.tabView->selectTabViewItem(0);
}

void SwitchUserWindowController::closeWindow() {
    close();
    // Without a loaded window the outlets are not filled yet, and resetTabs would use null
    // pointers.
    if (isWindowLoaded()) {
        resetTabs();
    }
}

bool SwitchUserWindowController::hasUser(std::string_view name) const {
    return std::find(instanceUsers_.begin(), instanceUsers_.end(), name) != instanceUsers_.end();
}

void SwitchUserWindowController::updateUserButtons() {
    outlets_.adminUserButton->setEnabled(hasUser(adminUserName));
    outlets_.testUserButton->setEnabled(hasUser(testUserName));
    outlets_.defaultUserButton->setEnabled(hasUser(templateUserName));
}

// Sets the three buttons alike, whatever the user list says; updateUserButtons brings back the
// state that follows from the list.
void SwitchUserWindowController::setAccountButtonsEnabled(bool enabled) {
    outlets_.adminUserButton->setEnabled(enabled);
    outlets_.testUserButton->setEnabled(enabled);
    outlets_.defaultUserButton->setEnabled(enabled);
}

void SwitchUserWindowController::updateDescriptions() {
    struct Account {
        const std::shared_ptr<ui::TextField> &label;
        const std::shared_ptr<ui::Button> &button;
        const char *descriptionKey;
        const char *nameKey;
    };
    const Account accounts[] = {
        {outlets_.lblAdminDescription,
         outlets_.adminUserButton,
         "SwitchUserLoginAdminUserDescription",
         "SwitchUserAdmin"},
        {outlets_.lblTestDescription, outlets_.testUserButton, "SwitchUserLoginTestUserDescription", "SwitchUserTest"},
        {outlets_.lblTemplateDescription,
         outlets_.defaultUserButton,
         "SwitchUserLoginTemplateUserDescription",
         "SwitchUserTemplate"},
    };
    for (const auto &account : accounts) {
        std::string text = message(account.descriptionKey);
        if (!account.button->isEnabled()) {
            // The description's last sentence and the notice are two sentences.
            text += " " + replaced(message("SwitchUserNotSupportedDescription"), "{0}", label(account.nameKey));
        }
        account.label->setStringValue(text);
    }
}

void SwitchUserWindowController::onSegmentChanged() {
    updateUserButtons();
    updateDescriptions();
    // Works by index: segment 0 and tab 0 are the local accounts, segment 1 and tab 1 the
    // directory logon, so both must keep the same order.
    outlets_.tabView->selectTabViewItem(outlets_.segmentedControl->selectedSegment());
}

void SwitchUserWindowController::onAdminPressed() {
    logonAsLocalUser(adminUserName, UserType::Administrator, outlets_.adminUserButton);
}

void SwitchUserWindowController::onTestPressed() {
    logonAsLocalUser(testUserName, UserType::Test, outlets_.testUserButton);
}

void SwitchUserWindowController::onTemplatePressed() {
    logonAsLocalUser(templateUserName, UserType::Template, outlets_.defaultUserButton);
}

void SwitchUserWindowController::onLoginPressed() {
    logonAsDirectoryUser();
}

// Returns true for the newline command even if no logon starts, which tells the caller that the
// command was handled; other commands are refused with false.
bool SwitchUserWindowController::doCommandBySelector(std::string_view selector) {
    if (selector != "insertNewline:") {
        return false;
    }
    // loginButton is off while a directory request is pending, so Return does not send a second
    // one.
    if (outlets_.loginButton->isEnabled()) {
        logonAsDirectoryUser();
    }
    return true;
}

void SwitchUserWindowController::logonAsLocalUser(
    std::string_view accountName, UserType type, std::shared_ptr<ui::Button> button) {
    if (!quorvelClientManager_) {
        QLOG_ERROR(logger_, "Quorvel Client Manager is nil");
        return;
    }
    // The coroutine can outlive this call, so it takes a shared_ptr to the controller and its own
    // copy of the name, not the string_view.
    auto self = shared_from_this();
    std::string name(accountName);
    // A lambda coroutine reads its captures from the lambda object and not from its own frame, so
    // that object has to stay alive until the task ends.
    platform::async::spawn(
        mainExecutor(),
        [self, name, type, button]() -> Task<void> {
            self->setAccountButtonsEnabled(false);
            self->outlets_.localUserErrorField->setHidden(true);
            // The deployment's password; a missing one sends nothing.
            std::optional<std::string> password =
                self->settings_ ? self->settings_->string(localUserPasswordKey) : std::nullopt;
            // A null settings_ ends here as well, as if the password were absent. The buttons were
            // switched off above and have to be restored before leaving.
            if (!password) {
                QLOG_ERROR(self->logger_, "The builder accounts' password is not configured");
                self->updateUserButtons();
                self->showError(errorMessage("UnexpectedErrorOccured"), type);
                co_return;
            }
            std::string transition = label("TransitionTextConnectingAs") + " " + button->title();
            std::optional<platform::datachannel::LogonMessage> answer;
            // co_await is not allowed inside a catch block, so the exception is kept here and
            // dealt with after the switch back to the main executor.
            std::exception_ptr failure;
            try {
                answer = co_await self->quorvelClientManager_->sendLogonRequestAsync(
                    std::string(userNamePrefix) + name, *password, transition);
            } catch (...) {
                failure = std::current_exception();
            }
            // The awaited request may resume on another thread, and the code below touches
            // controls.
            co_await platform::async::resumeOn(mainExecutor());
            if (failure) {
                self->updateUserButtons();
                self->showError(self->quorvelClientManager_->errorMessage(failure), type);
                co_return;
            }
            if (answer && answer->success) {
                QLOG_INFO(self->logger_, "LogonMessage received and authenticated successfully, closing window");
                self->close();
                self->resetTabs();
            } else {
                self->showErrorAndEmitMetric(type, answer);
            }
            // Runs after a success too, so the window has usable buttons when it is shown again.
            self->updateUserButtons();
        },
        logger_);
}

bool SwitchUserWindowController::isDirectoryLogonValid(const std::string &username, const std::string &password) {
    int pieces = 0;
    std::size_t start = 0;
    // Runs one step past the last character, where the end acts as a separator; otherwise the
    // final piece would not be counted.
    for (std::size_t i = 0; i <= username.size(); ++i) {
        if (i == username.size() || username[i] == '\\' || username[i] == '@') {
            if (i > start) {
                ++pieces;
            }
            start = i + 1;
        }
    }
    return pieces == 2 && !platform::foundation::isEmptyOrWhitesapce(password);
}

void SwitchUserWindowController::logonAsDirectoryUser() {
    if (!quorvelClientManager_) {
        QLOG_ERROR(logger_, "Quorvel Client Manager is nil");
        return;
    }
    auto self = shared_from_this();
    platform::async::spawn(
        mainExecutor(),
        [self]() -> Task<void> {
            auto &o = self->outlets_;
            std::string username = o.directoryUserUsername->stringValue();
            std::string password = o.directoryUserPasswordField->stringValue();
            // Checked before the button or the error field changes: a refusal sends nothing, and
            // the text typed in both fields stays.
            if (!isDirectoryLogonValid(username, password)) {
                self->showError(errorMessage("InvalidUsernameOrPassword"), UserType::Directory);
                co_return;
            }
            o.loginButton->setEnabled(false);
            o.directoryUserErrorField->setHidden(true);
            std::string transition = label("TransitionTextConnectingAs") + " " + username;
            std::optional<platform::datachannel::LogonMessage> answer;
            std::exception_ptr failure;
            try {
                answer = co_await self->quorvelClientManager_->sendLogonRequestAsync(username, password, transition);
            } catch (...) {
                failure = std::current_exception();
            }
            co_await platform::async::resumeOn(mainExecutor());
            password.assign(password.size(), '\0');
            if (failure) {
                o.loginButton->setEnabled(true);
                o.directoryUserPasswordField->setStringValue("");
                self->showError(self->quorvelClientManager_->errorMessage(failure), UserType::Directory);
                co_return;
            }
            if (answer && answer->success) {
                QLOG_INFO(self->logger_, "LogonMessage received and authenticated successfully, closing window");
                self->close();
                self->resetTabs();
            } else {
                self->showErrorAndEmitMetric(UserType::Directory, answer);
            }
            o.loginButton->setEnabled(true);
            // As in the failure branch, the password is cleared and the user name kept, so a retry
            // needs just the password.
            o.directoryUserPasswordField->setStringValue("");
        },
        logger_);
}

// Sorts an answer that is not a success into a text for the user and a line for the log. No answer
// at all gets the validation text, and a successful one is ignored.
void SwitchUserWindowController::showErrorAndEmitMetric(
    UserType type, const std::optional<platform::datachannel::LogonMessage> &answer) {
    if (!answer) {
        showError(errorMessage("UnexpectedValidationErrorOccured"), type);
        QLOG_ERROR(logger_, "LogonRequestResult: Response or success is nil");
        return;
    }
    if (answer->success) {
        return;
    }
    const auto &error = answer->error;
    std::string prefix = "Error while logging in as an ImageBuilder user - " + std::string(caseName(type));
    // An error code picks its own text for directory users, so a code X looks up
    // KalvorDataChannelErrorCode_X; local accounts fall through to the general text, whatever the
    // code.
    if (type == UserType::Directory && error && error->errorCode) {
        std::string key = "KalvorDataChannelErrorCode_" + *error->errorCode;
        showError(TranslationErrorMessages::localizedString(key, errorMessage("UnknownErrorOccured")), type);
        QLOG_ERROR(logger_, prefix + " with error code: " + *error->errorCode);
        return;
    }
    showError(errorMessage("UnexpectedErrorOccured"), type);
    QLOG_ERROR(
        logger_, prefix + " with error: " + (error && error->errorMessage ? *error->errorMessage : std::string("N/A")));
}

void SwitchUserWindowController::showError(const std::string &text, UserType type) {
    // The three local accounts share one field, while Directory has its own on the other tab.
    auto &field = type == UserType::Directory ? outlets_.directoryUserErrorField : outlets_.localUserErrorField;
    field->setStringValue(text);
    field->setToolTip(text);
    field->setHidden(false);
    if (quorvelClientManager_) {
        quorvelClientManager_->updateTransitionMessage(label("SwitchUserTransitionMessage"));
    }
}

} // namespace app
