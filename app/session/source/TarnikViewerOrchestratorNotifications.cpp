// What the instance sends over the data channel: applications, the logon form and its result, the logon
// certificate, and the status of the profile load, the lifecycle hook and the app blocks.
#include "app/session/TarnikViewerOrchestrator.h"

#include "TarnikViewerOrchestratorTexts.h"

#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/UserLoginType.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "viewer/TarnikViewer.h"

#include <string>
#include <vector>

namespace app {

namespace dc = platform::datachannel;

namespace {

using localized::label;

} // namespace

// Takes the key of a label, not the text itself: the key is translated here, so callers must not
// pass a text that is already translated.
void TarnikViewerOrchestrator::showOverlay(const std::string &labelKey, bool showProgress) {
    _tarnikViewer->showTransitionMessage(true, label(labelKey), showProgress);
}

void TarnikViewerOrchestrator::hideOverlay() {
    _tarnikViewer->showTransitionMessage(false, "", false);
}

// Sorts each message by its type and hands its payload to the matching handler. The payloads are
// optional and separate from the type, so a message can name a type and still lack its payload,
// and each case must test for it before dereferencing. Without a client manager the whole message
// is dropped, even the kinds that do not use one.
void TarnikViewerOrchestrator::handleNotificationMessage(const dc::ServerMessage &message) {
    auto cm = requiredClientManager();
    if (!cm) {
        return;
    }
    using Type = dc::ServerMessageType;
    // A message without a type counts as a Notification. That type has no case of its own, so it
    // ends in the default branch and is logged as unknown.
    switch (message.messageType.value_or(Type::Notification)) {
        case Type::RequestDisplayLogonForm:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: requestdisplaylogonform) message");
            if (!message.requestDisplayLogonFormMessage) {
                logger.error("requestDisplayLogonFormMessage returned empty");
                return;
            }
            showLogonForm(*message.requestDisplayLogonFormMessage, *cm);
            return;
        case Type::LogonResult:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: logonresult) message");
            // The payload is passed on as an optional without a test, because handleLogonResult
            // treats a missing result as a failed logon.
            handleLogonResult(message.logonResultMessage, *cm);
            return;
        case Type::AddApplications:
            if (!message.addApplicationsMessage) {
                logger.error(
                    "TarnikViewerOrchestrator received ServerMessage(type: addapplications), but no applications were "
                    "found");
                return;
            }
            cm->onApplicationsAdded(message.addApplicationsMessage->applications);
            return;
        case Type::RemoveApplications:
            if (!message.removeApplicationsMessage) {
                logger.error(
                    "TarnikViewerOrchestrator received ServerMessage(type: removeapplications), but no application ids "
                    "were found");
                return;
            }
            cm->onApplicationsRemoved(message.removeApplicationsMessage->applicationIds);
            return;
        case Type::ClearApplications:
            // The payload is only a sign that the clearing is meant and nothing is read from it.
            // Without it the message is ignored silently, unlike the other types.
            if (message.clearApplicationsMessage) {
                cm->onApplicationsCleared();
            }
            return;
        case Type::NotifyUserProfileLoadStatus:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: notifyuserprofileloadstatus) message");
            if (!message.notifyUserProfileLoadStatusMessage) {
                logger.error("notifyUserProfileLoadStatusMessage returned empty");
                return;
            }
            notifyUserProfileLoadStatus(*message.notifyUserProfileLoadStatusMessage);
            return;
        case Type::NotifyLifecycleHookStatus:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: notifylifecyclehookstatus) message");
            if (!message.notifyLifecycleHookStatusMessage) {
                logger.error("notifyLifecycleHookStatusMessage returned empty");
                return;
            }
            notifyLifecycleHookStatus(*message.notifyLifecycleHookStatusMessage);
            return;
        case Type::NotifyAppBlockStatus:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: notifyappblockstatus) message");
            if (!message.notifyAppBlockStatusMessage) {
                logger.error("notifyAppBlockStatusMessage returned empty");
                return;
            }
            notifyAppBlockStatusMessage(*message.notifyAppBlockStatusMessage);
            return;
        case Type::GetUserLogonCertificate:
            // The certificate is sent only if the manager has been configured. If not, the
            // instance gets no reply from here and the request is just logged.
            if (certificateBasedAuthManager->isConfigured()) {
                certificateBasedAuthManager->sendCertificate();
            } else {
                logger.error(
                    "TarnikViewerOrchestrator received ServerMessage(type: getuserlogoncertificate), but no certficate "
                    "was initialized");
            }
            return;
        default:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: unknown) message");
            return;
    }
}

// Picks the kind of logon window from the two flags of the message. With smartcard true and
// password absent the result is Smartcard, and with both true it is PasswordAndSmartcard.
void TarnikViewerOrchestrator::showLogonForm(
    const dc::RequestDisplayLogonFormMessage &message, IQuorvelClientManager &cm) {
    const bool smartcard = message.smartcardLogonEnabled;
    // The password flag is optional and its absence means disabled, whereas the smartcard flag is
    // a plain value.
    const bool password = message.passwordLogonEnabled.value_or(false);
    UserLoginType kind = UserLoginType::Password;
    if (smartcard && password) {
        kind = UserLoginType::PasswordAndSmartcard;
    } else if (smartcard) {
        kind = UserLoginType::Smartcard;
    } else if (!password) {
        // With neither logon enabled the kind keeps its initial value, Password, so the user still
        // gets a window. A message enabling only the password reaches the same kind without this
        // warning.
        logger.warning(
            "Received requestDisplayLogonFormMessage with no logon type enabled, using password logon as default");
    }
    // A missing list of users becomes an empty one. The overlay text depends on the session: a
    // builder session speaks of switching the user, any other of the fleet login.
    showLogonWindow(
        cm,
        kind,
        message.instanceUsers.value_or(std::vector<std::string>{}),
        cm.isBuilderSession() ? "SwitchUserTransitionMessage" : "FleetLoginTransitionMessage");
}

// Used for the form the instance asks for and for the password fallback after a failed certificate
// logon. The window is optional, but the toolbar, the state and the overlay are changed even when
// there is no window manager.
void TarnikViewerOrchestrator::showLogonWindow(
    IQuorvelClientManager &cm,
    UserLoginType kind,
    const std::vector<std::string> &users,
    const std::string &overlayLabelKey) {
    if (auto windowManager = cm.quorvelClientWindowManager()) {
        windowManager->showLogonWindow(kind, users);
    }
    _tarnikViewer->setAllToolBarItemsEnabled(false);
    // From LoggedOut a successful result is not accepted: handleLogonResult wants LoggingIn, so
    // the state has to move there before the answer to this window arrives.
    setUserControlState(UserControlState::LoggedOut);
    showOverlay(overlayLabelKey, false);
}

// A success counts only while a logon is in progress. A failure, or a result without a payload,
// leads to the password window if certificate logon is configured and allows that fallback, and
// otherwise to an error in the log.
void TarnikViewerOrchestrator::handleLogonResult(
    const std::optional<dc::LogonResultMessage> &message, IQuorvelClientManager &cm) {
    if (message && message->success) {
        bool wasLoggingIn = false;
        {
            std::lock_guard lock(mutex_);
            // The state is compared and changed under one lock, so a single logon is completed
            // once. If two successes arrive, the first turns LoggingIn into Streaming, and the
            // second finds Streaming and goes no further than a log line.
            wasLoggingIn = userControlState_ == UserControlState::LoggingIn;
            if (wasLoggingIn) {
                userControlState_ = UserControlState::Streaming;
            }
        }
        if (!wasLoggingIn) {
            logger.info("LogonResult received successfully without having a corresponding logonRequest");
            return;
        }
        // The overlay and the toolbar, which showLogonWindow had changed, are put back after the
        // lock is released, so no viewer call is made while holding it.
        hideOverlay();
        _tarnikViewer->setAllToolBarItemsEnabled(true);
        logger.info("LogonResult received successfully");
        return;
    }
    if (certificateBasedAuthManager->isConfigured()) {
        // Password is the one fallback handled. An absent fallback compares unequal to it and so
        // takes the error branch, as does a missing message.
        if (message && message->certificateAuthFallback == dc::CertificateAuthFallback::Password) {
            // No user names come with a logon result, so the window gets an empty list, and the
            // fleet login text is used for builder sessions too.
            showLogonWindow(cm, UserLoginType::Password, {}, "FleetLoginTransitionMessage");
        } else {
            logger.error("Certificate based auth failed, no or unsupported fallback options provided");
        }
        return;
    }
    std::optional<std::string> errorMessage;
    if (message && message->error) {
        errorMessage = message->error->errorMessage;
    }
    // Without certificate logon a failure is only logged here: the logon state, the overlay and
    // the toolbar stay as they were.
    logger.error("Error when calling Logon. LogonResult error: " + orchestrator::optionalText(errorMessage));
}

void TarnikViewerOrchestrator::notifyUserProfileLoadStatus(const dc::NotifyUserProfileLoadStatusMessage &message) {
    notifyStartupStatus(
        message.status, "NotifyUserProfileLoadStatus", "user profile", "UserProfilePersistenceSpinnerMessage");
}

void TarnikViewerOrchestrator::notifyLifecycleHookStatus(const dc::NotifyLifecycleHookStatusMessage &message) {
    notifyStartupStatus(message.status, "NotifyLifecycleHookStatus", "Lifecycle hook", "LifecycleHookSpinnerMessage");
}

// Serves both startup messages, whose status types differ but share the names Succeeded and
// Pending. The template is defined in this source file, so a caller elsewhere could not
// instantiate it. The call site is handed to every log call, so the lines point to the caller
// instead of this helper.
template <class Status>
void TarnikViewerOrchestrator::notifyStartupStatus(
    Status status,
    std::string_view messageName,
    std::string_view step,
    const std::string &spinnerLabelKey,
    platform::logging::CallSite where) {
    auto cm = requiredClientManager(where);
    if (!cm) {
        return;
    }
    const std::string prefix = "TarnikViewerOrchestrator: ";
    // Builder sessions show no spinner for these steps, so the status is not even looked at.
    if (cm->isBuilderSession()) {
        logger.info(
            prefix + "Skipping " + std::string(messageName) + " message for ImageBuilder and AppBlockBuilder.", where);
        return;
    }
    const std::string handled = prefix + "Handle " + std::string(step) + " load ";
    switch (status) {
        // Success only logs: an overlay put up by an earlier Pending is not taken down at this
        // point.
        case Status::Succeeded:
            logger.info(handled + "success.", where);
            return;
        case Status::Pending:
            logger.info(handled + "pending.", where);
            showOverlay(spinnerLabelKey, true);
            return;
        // Every status other than Succeeded and Pending lands here and is logged by its number.
        // The user is told nothing.
        default:
            logger.warning(handled + "failed with status " + std::to_string(static_cast<std::int32_t>(status)), where);
            return;
    }
}

void TarnikViewerOrchestrator::notifyAppBlockStatusMessage(const dc::NotifyAppBlockStatusMessage &message) {
    // This test must come first, because front() on an empty vector is undefined behaviour.
    if (message.deploymentDetails.empty()) {
        logger.warning("TarnikViewerOrchestratorL: notifyAppBlockStatus received with empty deploymentDetails");
        return;
    }
    // Only the first entry counts. Further app blocks in the same message are neither shown nor
    // logged.
    const dc::AppBlockDeploymentDetail &detail = message.deploymentDetails.front();
    logger.info("App block status: " + dc::toString(detail.status));
    switch (detail.status) {
        case dc::AppBlockStatus::Preparing:
            showOverlay("ElasticFleetPreparingApps", true);
            return;
        case dc::AppBlockStatus::Connecting:
            showOverlay("ElasticFleetConnecting", true);
            return;
        case dc::AppBlockStatus::Failed:
            // The user is notified only if the message carries an error. An error without a text
            // still opens the notification, with an empty body, while a missing error leaves just
            // the log line.
            if (detail.error) {
                const std::string text = detail.error->errorMessage.value_or("");
                _tarnikViewer->showInfoNotification(label("ElasticFleetErrorDialogTitle"), text);
                logger.error("TarnikViewerOrchestrator: AppBlockDeployment failed with the following error: " + text);
            } else {
                logger.error("TarnikViewerOrchestrator: AppBlockDeployment failed.");
            }
            return;
        // Every status but the three above is reported as a timeout, so a status added to the
        // enumeration needs a case of its own. The user sees the translated text, a blank line and
        // then the name of the app block.
        default:
            _tarnikViewer->showInfoNotification(
                label("ElasticFleetErrorDialogTitle"),
                TranslationErrorMessages::localizedString(
                    "ElasticFleetAppDeploymentTimeout", "ElasticFleetAppDeploymentTimeout") +
                    "\n\nAffected AppBlock: " + detail.appBlockName);
            logger.error("TarnikViewerOrchestrator: AppBlockDeployment timed out.");
            return;
    }
}

} // namespace app
