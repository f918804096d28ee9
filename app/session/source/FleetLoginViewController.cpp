/*
 * Runs the page where the user signs in with a password. Return in the password field and a click
 * on the button both lead to startLogon, which sends the logon request from a coroutine started on
 * the main executor. The outcome is handled back on the main thread: success closes the window,
 * anything else ends in showError, and endAttempt makes the form usable again. The button's
 * enabled state doubles as the flag for a running attempt, so code that starts a logon has to
 * respect it.
 */
#include "app/session/FleetLoginViewController.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <exception>

namespace app {

namespace ui = platform::ui;
using platform::async::Task;

FleetLoginViewController::FleetLoginViewController(
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager, std::shared_ptr<CurrentUserContext> currentUserContext)
    : logger(platform::logging::getLogger()), quorvelClientManager_(std::move(quorvelClientManager)),
      currentUserContext_(std::move(currentUserContext)) {}

// Accepts exactly one parameter. With any other count the stored login type stays as it was, while
// a single parameter of another kind clears it.
void FleetLoginViewController::setNavParams(const NavParams &params) {
    if (params.size() != 1) {
        logger.error("Error while setting the login parameters");
        return;
    }
    const auto *type = std::get_if<FleetLoginNavParam>(&params.front());
    userLoginType_ = type ? std::optional<UserLoginType>(type->Value) : std::nullopt;
}

std::shared_ptr<ui::View> FleetLoginViewController::loadView() {
    return nib::FleetLoginView(outlets_);
}

void FleetLoginViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Both a missing context and a missing name are tolerated here: the label then shows the
    // message with nothing after it. startLogon is stricter and refuses to send without a name.
    const auto userName = currentUserContext_ ? currentUserContext_->getUserName() : std::nullopt;
    outlets_.usernameTextField->setStringValue(
        TranslationLabels::localizedString("FleetLoginMessage", "FleetLoginMessage") + userName.value_or(""));
    outlets_.errorField->setHidden(true);
    // The handlers are stored in controls that this controller reaches through outlets_, so a
    // strong pointer inside them could keep the page alive through its own fields. With a weak
    // one, a late event finds no controller and does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    outlets_.passwordField->setCommandHandler([weak](ui::TextField &, ui::TextCommand command) {
        auto self = std::static_pointer_cast<FleetLoginViewController>(weak.lock());
        return self && self->doCommand(command);
    });
    outlets_.loginButton->setAction([weak](ui::Control &) {
        if (auto self = std::static_pointer_cast<FleetLoginViewController>(weak.lock())) {
            self->onLoginPressed();
        }
    });

    // Only the password form exists: every login type shows it.
    userLoginType_ = UserLoginType::Password;
    outlets_.loginDescription->setStringValue(
        TranslationMessages::localizedString("FleetLoginDescriptionPassword", "FleetLoginDescriptionPassword"));
    outlets_.loginButton->setTitle(TranslationLabels::localizedString("FleetSignIn", "FleetSignIn"));
    outlets_.passwordField->setPlaceholder(
        TranslationLabels::localizedString("FleetLoginPasswordFieldPlaceholder", "FleetLoginPasswordFieldPlaceholder"));
    outlets_.smartCardContainer->setHidden(true);
    outlets_.passwordContainer->setHidden(false);
}

void FleetLoginViewController::onLoginPressed() {
    startLogon();
}

// Return counts as handled even while the button is disabled, so pressing it during a running
// attempt is swallowed without effect. For other commands the result is false.
bool FleetLoginViewController::doCommand(ui::TextCommand command) {
    if (command != ui::TextCommand::insertNewline) {
        return false;
    }
    if (outlets_.loginButton && outlets_.loginButton->isEnabled()) {
        startLogon();
    }
    return true;
}

void FleetLoginViewController::startLogon() {
    // The button is disabled before the task is queued, so a second Return or click before the task runs starts
    // no second request.
    outlets_.loginButton->setEnabled(false);
    outlets_.errorField->setHidden(true);
    // The strong pointer keeps the controller and its outlets alive until the coroutine ends, even
    // if the page is dismissed while the request is pending.
    auto self = std::static_pointer_cast<FleetLoginViewController>(shared_from_this());
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [self]() -> Task<void> {
            auto &o = self->outlets_;
            const auto userName = self->currentUserContext_ ? self->currentUserContext_->getUserName() : std::nullopt;
            std::optional<platform::datachannel::LogonMessage> answer;
            // co_await is not allowed inside a catch handler, so an exception is parked here and
            // dealt with after the return to the main thread. A missing user name uses the same
            // variable and so shares the error path.
            std::exception_ptr failure;
            if (!userName) {
                self->logger.error("UserName is nil");
                failure = std::make_exception_ptr(ApplicationError::validation(
                    TranslationErrorMessages::UnexpectedValidationErrorOccured,
                    TranslationLabels::localizedString("UserName", "UserName")));
            } else {
                const std::string transition =
                    TranslationLabels::localizedString("TransitionTextConnectingAs", "TransitionTextConnectingAs") +
                    " " + *userName;
                try {
                    // The password is read before the first suspension, while the coroutine is
                    // still on the main executor where the controls belong.
                    auto request = self->quorvelClientManager_->sendLogonRequestAsync(
                        *userName, o.passwordField->stringValue(), transition);
                    answer = co_await std::move(request);
                } catch (...) {
                    failure = std::current_exception();
                }
                // The request ends on a thread of its own: the page goes on on the main thread.
                co_await platform::async::resumeOn(platform::async::MainExecutor::shared());
            }
            // Covers a missing name and a request that threw. An answer that arrived but reports a
            // failure goes to handleError instead.
            if (failure) {
                self->endAttempt();
                self->showError(self->quorvelClientManager_->errorMessage(failure));
                self->logger.error("Encountered an unexpected error when logging in as " + userName.value_or("nil"));
                co_return;
            }
            if (answer && answer->success) {
                self->logger.info("LogonMessage received and authenticated successfully, closing modal window");
                // The view may not be in a window by the time the answer arrives, in which case
                // there is nothing to close.
                if (auto *window = self->view()->window()) {
                    window->close();
                }
            } else {
                // Dereferencing userName is valid here, because an absent name has set failure and
                // left through the branch above.
                self->handleError(answer, *userName);
            }
            self->endAttempt();
        },
        logger);
}

// Runs at the end of every attempt, successful or not. The password is emptied each time, so a
// retry needs it typed again and it does not linger in the field.
void FleetLoginViewController::endAttempt() {
    outlets_.loginButton->setEnabled(true);
    outlets_.passwordField->setStringValue("");
}

// Picks the text for a logon that did not succeed, from least to most specific: no answer at all,
// an answer without an error code, and an answer with a code.
void FleetLoginViewController::handleError(
    const std::optional<platform::datachannel::LogonMessage> &answer, const std::string &userName) {
    if (!answer) {
        showError(TranslationErrorMessages::localizedString(
            "UnexpectedValidationErrorOccured", "UnexpectedValidationErrorOccured"));
        logger.error("LogonRequestResult: Response is nil");
        return;
    }
    const auto &error = answer->error;
    // Without a code there is no specific translation to look up. The user sees a general text,
    // and the message sent with the error, or N/A, goes only to the log.
    if (!error || !error->errorCode) {
        showError(TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured"));
        logger.error(
            "Error while logging in as an user - " + userName +
            " with error: " + (error ? error->errorMessage.value_or("N/A") : std::string("N/A")));
        return;
    }
    // The code becomes part of the translation key: a code of "12" looks up
    // "KalvorDataChannelErrorCode_12". The unknown-error text is passed along as the default for a
    // code without an entry.
    showError(TranslationErrorMessages::localizedString(
        "KalvorDataChannelErrorCode_" + *error->errorCode,
        TranslationErrorMessages::localizedString("UnknownErrorOccured", "UnknownErrorOccured")));
    // Has to follow showError, because the logged text is read back from the error field that
    // showError has just filled.
    logger.error(
        "Error while logging in as an user - " + userName +
        " with error: " + (outlets_.errorField ? outlets_.errorField->stringValue() : std::string("N/A")));
}

// Besides filling the error field, this sets the viewer's transition message to the login text,
// since startLogon passed a "connecting as" text along with its request. That second step happens
// even without an error field.
void FleetLoginViewController::showError(const std::string &text) {
    if (outlets_.errorField) {
        outlets_.errorField->setStringValue(text);
        outlets_.errorField->setHidden(false);
    }
    quorvelClientManager_->updateTransitionMessage(
        TranslationLabels::localizedString("FleetLoginTransitionMessage", "FleetLoginTransitionMessage"));
}

} // namespace app
