#include "app/session/ClientOptionWindowController.h"

#include "app/interfaces/IClientOptionWindowDelegate.h"

#include "services/IQuorvelClientIdProvider.h"
#include "services/IQuorvelSessionService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/MetricNames.h"
#include "services/metrics/Metrics.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

namespace {

constexpr std::string_view kSettingsServiceMissing =
    "settingsService is nil for the Client Option Window Controller, isLogUploadEnabledKey won't be reachable, "
    "closing the window";

bool isQuorvelUrl(const std::shared_ptr<services::IQuorvelSessionService> &sessionService, const std::string &url) {
    return sessionService && sessionService->isValidQuorvelDomain(url);
}

void emitDependencyMissing() {
    services::Metrics::emitError(std::string(services::MetricNames::ClientOptionDependencyMissing), {});
}

} // namespace

ClientOptionWindowController::ClientOptionWindowController() : logger(platform::logging::getLogger()) {}

std::shared_ptr<IClientOptionWindowController> ClientOptionWindowController::create(
    std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<services::IQuorvelSessionService> sessionService,
    std::shared_ptr<IClientOptionWindowDelegate> delegate) {
    auto controller = std::make_shared<ClientOptionWindowController>();
    controller->configure(
        std::move(clientIdProvider), std::move(settingsService), std::move(sessionService), std::move(delegate));
    return controller;
}

void ClientOptionWindowController::configure(
    std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<services::IQuorvelSessionService> sessionService,
    std::shared_ptr<IClientOptionWindowDelegate> delegate) {
    clientIdProvider_ = std::move(clientIdProvider);
    settingsService_ = std::move(settingsService);
    quorvelSessionService_ = std::move(sessionService);
    clientOptionDelegate_ = delegate;
}

std::shared_ptr<ui::Window> ClientOptionWindowController::loadWindow() {
    return nib::ClientOptionWindow(outlets_);
}

void ClientOptionWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    std::weak_ptr<ClientOptionWindowController> weak = weak_from_this();
    if (outlets_.txtStartupURL) {
        outlets_.txtStartupURL->setOnEndEditing([weak](ui::TextField &) {
            if (auto self = weak.lock()) {
                self->controlTextDidEndEditing();
            }
        });
    }
    auto w = window();
    if (!w) {
        logger.error("window is nil for Client Option Window Controller");
        return;
    }
    w->setDelegate(weak);
    if (outlets_.clientLoggingSwitch) {
        outlets_.clientLoggingSwitch->setAction([weak](ui::Control &) {
            if (auto self = weak.lock()) {
                self->onClientLoggingSwitchToggled();
            }
        });
    }
    if (outlets_.btnCloseButton) {
        outlets_.btnCloseButton->setAction([weak](ui::Control &) {
            if (auto self = weak.lock()) {
                self->onCloseButtonClicked();
            }
        });
    }
    if (auto missing = missingDependency()) {
        closeForMissingDependency(*missing);
        return;
    }
    w->setMovable(true);
    outlets_.lblClientIdTextField->setStringValue(clientIdProvider_->getClientId());
    outlets_.clientLoggingSwitch->setState(
        settingsService_->clientLogUploadEnabled() ? ui::ControlState::on : ui::ControlState::off);
    setupAccessibility();
}

std::optional<std::string> ClientOptionWindowController::missingDependency() const {
    if (!clientIdProvider_) {
        return "clientIdProvider is nil for the Client Option Window Controller, client Id won't be available, "
               "closing the window";
    }
    if (!settingsService_) {
        return std::string(kSettingsServiceMissing);
    }
    return std::nullopt;
}

void ClientOptionWindowController::showOptionsWindow() {
    const bool loadedBefore = isWindowLoaded();
    auto w = window();
    if (!w) {
        return;
    }
    // A window that closed itself at its load for a missing collaborator is not brought back.
    if (auto missing = missingDependency()) {
        if (loadedBefore) {
            closeForMissingDependency(*missing);
        }
        return;
    }
    closing_ = false;
    w->center();
    w->makeKeyAndOrderFront();
}

void ClientOptionWindowController::closeOptionsWindow() {
    saveAndClose();
}

void ClientOptionWindowController::saveAndClose() {
    if (closing_) {
        return;
    }
    // Closing resigns the key window, which would save and close again.
    closing_ = true;
    saveStartUpUrl();
    close();
    closing_ = false;
}

void ClientOptionWindowController::closeForMissingDependency(const std::string &logText) {
    logger.error(logText);
    emitDependencyMissing();
    saveAndClose();
}

void ClientOptionWindowController::windowDidBecomeKey(ui::Window &) {
    if (!settingsService_) {
        logger.error("settingsService is nil for the Client Option Window Controller in windowDidBecomeKey");
        emitDependencyMissing();
        return;
    }
    if (outlets_.lblStartupUrlMessage) {
        outlets_.lblStartupUrlMessage->setStringValue("");
    }
    if (auto saved = settingsService_->savedStartUrl(); saved && outlets_.txtStartupURL) {
        outlets_.txtStartupURL->setStringValue(*saved);
    }
    startUrlShown_ = true;
}

void ClientOptionWindowController::windowDidResignKey(ui::Window &) {
    saveAndClose();
}

void ClientOptionWindowController::controlTextDidEndEditing() {
    if (!settingsService_) {
        logger.error("StartupUrl cannot be saved since settingsService is nil");
        emitDependencyMissing();
        return;
    }
    const std::string saved = settingsService_->savedStartUrl().value_or("");
    const std::string typed = outlets_.txtStartupURL
                                  ? platform::foundation::trim(std::string_view(outlets_.txtStartupURL->stringValue()))
                                  : "";
    logger.debug("StartupUrl has changed to " + typed);
    if (!platform::foundation::isEmptyOrWhitesapce(typed) && !platform::foundation::isValidUrl(typed)) {
        logger.debug("StartupUrl: " + typed + " is not a valid url format");
        showMessage("URL is not valid", true);
    } else if (isQuorvelUrl(quorvelSessionService_, typed)) {
        logger.warning("Quorvel url cannot be set as StartupUrl");
        showMessage("Quorvel URLs are not allowed", true);
    } else {
        if (typed != saved) {
            logger.debug("StartupUrl: " + typed + " set as StartupUrl");
        }
        showMessage("Startup URL applied successfully", false);
    }
}

void ClientOptionWindowController::showMessage(const std::string &text, bool isError) {
    if (!outlets_.lblStartupUrlMessage) {
        return;
    }
    outlets_.lblStartupUrlMessage->setStringValue(text);
    outlets_.lblStartupUrlMessage->setTextColor(isError ? ui::Color::systemRed() : ui::Color::systemGreen());
    outlets_.lblStartupUrlMessage->setAccessibilityLabel(text);
}

void ClientOptionWindowController::saveStartUpUrl() {
    if (!settingsService_) {
        logger.error("StartupUrl cannot be saved since settingsService is nil");
        emitDependencyMissing();
        return;
    }
    if (!startUrlShown_) {
        // The field was never filled from the saved value: its text is no choice of the user's, and saving it
        // would clear the saved URL (a window that closes itself at its load for a missing collaborator).
        return;
    }
    const std::string old =
        platform::foundation::trim(std::string_view(settingsService_->savedStartUrl().value_or("")));
    const std::string typed = outlets_.txtStartupURL
                                  ? platform::foundation::trim(std::string_view(outlets_.txtStartupURL->stringValue()))
                                  : "";
    if (typed == old) {
        return;
    }
    if (!typed.empty() && !platform::foundation::isValidUrl(typed)) {
        return;
    }
    if (isQuorvelUrl(quorvelSessionService_, typed)) {
        return;
    }
    settingsService_->setSavedStartUrl(typed);
    if (auto delegate = clientOptionDelegate_.lock()) {
        delegate->onStartupUrlChanged(old, typed);
    }
    logger.debug("StartupUrl: " + typed + " saved in UserSettings");
}

void ClientOptionWindowController::onClientLoggingSwitchToggled() {
    if (!settingsService_) {
        closeForMissingDependency(std::string(kSettingsServiceMissing));
        return;
    }
    switch (outlets_.clientLoggingSwitch->state()) {
        case ui::ControlState::off:
            logger.info("LogUpload has been disabled by user in Client options window");
            settingsService_->setClientLogUploadEnabled(false);
            break;
        case ui::ControlState::on:
            logger.info("LogUpload has been enabled by user in Client options window");
            settingsService_->setClientLogUploadEnabled(true);
            break;
        case ui::ControlState::mixed:
            logger.error("Unknown switch state for client logging options");
            break;
    }
}

void ClientOptionWindowController::onCloseButtonClicked() {
    logger.info("Client Option close button pressed");
    saveAndClose();
}

void ClientOptionWindowController::setupAccessibility() {
    auto &o = outlets_;
    if (o.lblClientIdTextField && o.lblClientIdTitle) {
        o.lblClientIdTextField->setAccessibilityLabel(o.lblClientIdTitle->stringValue());
    }
    for (const auto &text :
         {o.lblSettingsTitle,
          o.lblAutoUploadLabel,
          o.lblAutoUploadDescription,
          o.lblClientIdTitle,
          o.lblClientIdDescription,
          o.lblStartupURL,
          o.lblStartupURLDescription,
          o.lblStartupUrlMessage}) {
        if (text) {
            text->setAccessibilityLabel(text->stringValue());
        }
    }
    if (o.clientLoggingSwitch) {
        o.clientLoggingSwitch->setAccessibilityLabel(std::string(clientLoggingSwitchDescription));
    }
    if (o.btnCloseButton) {
        o.btnCloseButton->setAccessibilityLabel(std::string(closeButtonDescription));
    }
}

} // namespace app
