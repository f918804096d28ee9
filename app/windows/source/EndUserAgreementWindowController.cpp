#include "app/windows/EndUserAgreementWindowController.h"

#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/Acknowledgements.h"
#include "services/IQuorvelSettingsService.h"

#include "platform/logging/LogManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace app {

namespace ui = platform::ui;
namespace web = platform::web;

namespace {

void replaceAll(std::string &text, std::string_view what, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

} // namespace

EndUserAgreementWindowController::EndUserAgreementWindowController(std::string windowNibName)
    : logger_(platform::logging::getLogger("EndUserAgreementWindowController")),
      windowNibName_(std::move(windowNibName)) {}

void EndUserAgreementWindowController::configure(
    std::shared_ptr<IQuorvelClientManager> clientManager,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService) {
    clientManager_ = std::move(clientManager);
    uiUtility_ = std::move(uiUtility);
    settingsService_ = std::move(settingsService);
}

std::shared_ptr<ui::Window> EndUserAgreementWindowController::loadWindow() {
    auto window = windowNibName_ == "EndUserAgreementWindow" ? nib::EndUserAgreementWindow(outlets_) : nullptr;
    if (window) {
        window->setDelegate(weak_from_this());
    }
    return window;
}

void EndUserAgreementWindowController::windowDidLoad() {
    auto w = window();
    if (w) {
        w->setMovable(false);
    }
    if (!outlets_.eulaWebView) {
        return;
    }
    outlets_.eulaWebView->loadHtmlString(assembleEulaFile());
    outlets_.eulaWebView->setNavigationDelegate(
        std::static_pointer_cast<web::WebNavigationDelegate>(shared_from_this()));

    std::string description =
        TranslationMessages::localizedString("ClientLoggingDescription", "ClientLoggingDescription");
    std::string checkboxTitle = TranslationLabels::localizedString("ClientLoggingTitle", "ClientLoggingTitle");
    std::string accept = TranslationLabels::localizedString("Accept", "Accept");
    std::string quit = TranslationLabels::localizedString("Quit", "Quit");
    outlets_.lblClientLoggingDescription->setStringValue(description);
    outlets_.checkboxClientLogging->setTitle(checkboxTitle);
    outlets_.acceptButton->setTitle(accept);
    outlets_.quitButton->setTitle(quit);
    outlets_.lblClientLoggingDescription->setAccessibilityLabel(description);
    outlets_.checkboxClientLogging->setAccessibilityLabel(checkboxTitle);
    outlets_.acceptButton->setAccessibilityLabel(accept);
    outlets_.quitButton->setAccessibilityLabel(quit);
    outlets_.checkboxClientLogging->setState(ui::ControlState::on);

    outlets_.acceptButton->setAction([this](ui::Control &) { onAcceptPressed(); });
    outlets_.quitButton->setAction([this](ui::Control &) { onQuitPressed(); });
    outlets_.checkboxClientLogging->setAction([this](ui::Control &) { onClientLoggingChecked(); });
}

void EndUserAgreementWindowController::show() {
    auto w = window();
    if (!w) {
        logger_.warning("EULA window is nil.");
        return;
    }
    w->center();
    // Returns once Accept (closeWindow) or the program's end (Quit, also the user's close) has ended the session.
    (void)ui::Application::shared().runModal(w);
}

void EndUserAgreementWindowController::closeWindow() {
    int state = outlets_.checkboxClientLogging ? static_cast<int>(outlets_.checkboxClientLogging->state()) : 0;
    logger_.trace("checkbox state is: " + std::to_string(state));
    ui::Application::shared().stopModal();
    close();
}

void EndUserAgreementWindowController::onAcceptPressed() {
    if (settingsService_) {
        settingsService_->setEndUserAgreementAccepted(true);
        settingsService_->setClientLogUploadEnabled(outlets_.checkboxClientLogging->state() == ui::ControlState::on);
    }
    closeWindow();
    if (clientManager_) {
        clientManager_->onEndUserAgreementAccepted();
    }
}

void EndUserAgreementWindowController::onQuitPressed() {
    logger_.info("Application Quit requested by user in the EULA window");
    ui::Application::shared().terminate();
}

bool EndUserAgreementWindowController::windowShouldClose(ui::Window &) {
    // Every window manager offers a close (openbox whatever the window says it allows); a close that ended the
    // modal session would let start-up go on without the agreement.
    onQuitPressed();
    return false;
}

void EndUserAgreementWindowController::onClientLoggingChecked() {
    if (!settingsService_) {
        logger_.error("settingsService is nil for the First Run Window");
        return;
    }
    switch (outlets_.checkboxClientLogging->state()) {
        case ui::ControlState::off:
            logger_.info("LogUpload has been disabled by user in EULA window");
            settingsService_->setClientLogUploadEnabled(false);
            break;
        case ui::ControlState::on:
            logger_.info("LogUpload has been enabled by user in EULA window");
            settingsService_->setClientLogUploadEnabled(true);
            break;
        case ui::ControlState::mixed:
            logger_.error("Unknown switch state for client logging options");
            break;
    }
}

std::string EndUserAgreementWindowController::assembleEulaFile() {
    auto bundle = platform::foundation::Bundle::main();
    if (!bundle) {
        return "nil";
    }
    std::string html;
    try {
        html = bundle->contentsOfResource("EULA", "html");
    } catch (const platform::foundation::ResourceError &e) {
        if (e.kind() == platform::foundation::ResourceError::Kind::unreadable) {
            logger_.error("EULA header does not exist");
        }
        return "nil";
    }
    // The version and the licence texts are not ours: they are put into the page as text, never as markup.
    std::string version = "Version " + bundle->infoValue("CFBundleVersion").value_or("");
    replaceAll(html, "{QuorvelClientVersion}", platform::foundation::markupEscaped(version));
    const std::string separator = std::string(46, '-');
    for (const auto &entry : loadAcknowledgements(*bundle)) {
        html += "    </div><div class=\"\"><strong>";
        html += platform::foundation::markupEscaped(entry.title);
        html += "</strong></div><div class=\"\">\n    </div><div class=\"\">";
        html += platform::foundation::markupEscaped(entry.license);
        html += "</div><div class=\"\">\n    " + separator + " \n \n";
    }
    html += "</body>\n</html>\n";
    return html;
}

void EndUserAgreementWindowController::decidePolicyFor(
    web::WebView &,
    const web::NavigationAction &action,
    std::function<void(web::NavigationActionPolicy)> decisionHandler) {
    if (action.navigationType == web::NavigationAction::Type::linkActivated) {
        logger_.debug("Webview activated link with an href attribute.");
        if (action.url) {
            auto url = platform::foundation::Url::parse(*action.url);
            if (url && uiUtility_) {
                (void)uiUtility_->launchWithSystemBrowser(*url);
            }
        } else {
            logger_.debug("Webview url is nil.");
        }
        decisionHandler(web::NavigationActionPolicy::cancel);
        return;
    }
    logger_.debug("Webview activated link without href attribute.");
    decisionHandler(web::NavigationActionPolicy::allow);
}

} // namespace app
