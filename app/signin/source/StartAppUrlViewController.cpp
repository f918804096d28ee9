/*
 * Runs the page on which the user enters a start URL and connects. loadPageContent builds the
 * controls into outlets_ and wires them, viewDidLoad prefills the saved URL, and
 * updateLocalization supplies the visible texts. While the user types, isConnectAllowed decides
 * whether Connect is enabled; the Return key asks it again. onConnectPressed then takes one of two
 * routes: a Quorvel domain opens the pre-session page inside the app, and another URL goes to the
 * system browser if it equals the saved one. Since outlets_ is empty until the view is loaded,
 * methods that may run earlier call view() first.
 */
#include "app/signin/StartAppUrlViewController.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/UrlExtensions.h"

#include "services/IQuorvelSettingsService.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using platform::foundation::Url;

namespace {

using localized::errorMessage;
using localized::label;
using localized::message;

} // namespace

// The base is initialised before the members, so it gets a copy of quorvelClientManager and the
// member can take the original by move afterwards. The manager and the settings service may be
// null; the methods below check them before use.
StartAppUrlViewController::StartAppUrlViewController(
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager,
    std::shared_ptr<services::ILanguageService> languageService,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService)
    : BaseViewController(std::move(currentUserContext), std::move(uiUtility), quorvelClientManager, "StartAppUrlView"),
      languageService_(std::move(languageService)), settingsService_(std::move(settingsService)),
      quorvelClientManager_(std::move(quorvelClientManager)) {}

// Fills outlets_, which nearly all the other methods read. The handlers capture a bare this, so
// the controls must not fire once the controller is gone.
std::shared_ptr<ui::View> StartAppUrlViewController::loadPageContent() {
    auto content = nib::StartAppUrlView(outlets_);
    outlets_.btnConnect->setAction([this](ui::Control &) { onConnectPressed(); });
    outlets_.btnClientOptions->setAction([this](ui::Control &) { onClientOptionsClicked(); });
    outlets_.btnPrivacy->setAction([this](ui::Control &) { onPrivacyClicked(); });
    outlets_.btnTerms->setAction([this](ui::Control &) { onTermsClicked(); });
    // The field's action is its Return key.
    outlets_.txtAppUrl->setAction([this](ui::Control &) { insertNewline(); });
    return content;
}

// Connect starts disabled, and loadSavedStartUrl then sets its real state. Resetting viewAppeared_
// makes the next viewWillAppear centre the window for the newly loaded view.
void StartAppUrlViewController::viewDidLoad() {
    outlets_.btnConnect->setEnabled(false);
    outlets_.txtAppUrl->setOnTextChange([this](ui::TextField &) { controlTextDidChange(); });
    BaseViewController::viewDidLoad();
    viewAppeared_ = false;
    setupAccessibility();
    // The two backgrounds are decoration, so they are kept away from assistive tools.
    outlets_.imgGradientColorBg->setAccessibilityElement(false);
    outlets_.imgLoadingBg->setAccessibilityElement(false);
    loadSavedStartUrl();
    const auto &frame = view()->frame();
    logger.info(
        "View did loaded: (" + std::to_string(frame.origin.x) + ", " + std::to_string(frame.origin.y) + ", " +
        std::to_string(frame.size.width) + ", " + std::to_string(frame.size.height) + ")");
}

// Sets the field and the Connect button together. A missing service or a missing saved URL becomes
// an empty string and passes through the same validity test as a stored one. Validity alone
// enables Connect here; which route the URL takes is settled in onConnectPressed.
void StartAppUrlViewController::loadSavedStartUrl() {
    std::string saved = settingsService_ ? settingsService_->savedStartUrl().value_or(std::string()) : std::string();
    if (platform::foundation::isValidUrl(saved)) {
        outlets_.btnConnect->setEnabled(true);
        outlets_.txtAppUrl->setStringValue(saved);
    } else {
        outlets_.btnConnect->setEnabled(false);
        outlets_.txtAppUrl->setStringValue("");
    }
}

// Uses the same text keys as updateLocalization, so a control is announced by the words it shows.
// The logo, which has no text, and the TAZU button, whose title is fixed when it is built, are
// labelled here alone.
void StartAppUrlViewController::setupAccessibility() {
    outlets_.btnPrivacy->setAccessibilityLabel(label("Privacy"));
    outlets_.btnTerms->setAccessibilityLabel(label("Terms"));
    outlets_.btnTazu->setAccessibilityLabel(label("TAZU"));
    outlets_.btnConnect->setAccessibilityLabel(label("Connect"));
    outlets_.btnClientOptions->setAccessibilityLabel(label("ClientOption"));
    outlets_.imgQuorvel->setAccessibilityLabel(label("QuorvelLogo"));
    outlets_.lblSecureStreaming->setAccessibilityLabel(message("ProductiveFromAnywhere"));
    outlets_.lblConnect->setAccessibilityLabel(label("Connect"));
    outlets_.lblConnectDescription->setAccessibilityLabel(message("EnterApplicationUrlToConnect"));
    outlets_.txtAppUrl->setAccessibilityLabel(label("ApplicationPortalURLPlaceHolder"));
    outlets_.lblCopyright->setAccessibilityLabel(message("ApplicationCopyright"));
}

// The argument is ignored, as label() and message() supply the texts. The call to view() discards
// its result: it is there to have the view loaded, because the outlets are null before that.
void StartAppUrlViewController::updateLocalization(const std::string &) {
    (void)view();
    outlets_.btnPrivacy->setTitle(label("Privacy"));
    outlets_.btnTerms->setTitle(label("Terms"));
    outlets_.lblSecureStreaming->setStringValue(message("ProductiveFromAnywhere"));
    outlets_.lblConnect->setStringValue(label("Connect"));
    outlets_.lblConnectDescription->setStringValue(message("EnterApplicationUrlToConnect"));
    outlets_.txtAppUrl->setPlaceholder(label("ApplicationPortalURLPlaceHolder"));
    outlets_.btnConnect->setTitle(label("Connect"));
    outlets_.btnClientOptions->setTitle(label("ClientOption"));
    outlets_.lblCopyright->setStringValue(message("ApplicationCopyright"));
}

// Centres the window at the first appearance after a load and leaves it where it is at later ones.
// The flag is set even if there was no window controller to centre.
void StartAppUrlViewController::viewWillAppear() {
    BaseViewController::viewWillAppear();
    if (!viewAppeared_) {
        if (auto controller = windowControllerIfSet()) {
            controller->center();
        }
    }
    viewAppeared_ = true;
}

void StartAppUrlViewController::onNavigatedTo(const NavParams &params) {
    const auto &frame = view()->frame();
    logger.debug(
        "StartAppUrl View onNavigatedTo: (" + std::to_string(frame.size.width) + ", " +
        std::to_string(frame.size.height) + ")");
    // The base stores the parameters and applies the current language.
    BaseViewController::onNavigatedTo(params);
}

// Decides whether the text in the field may be connected to, and sets the button's tooltip on the
// way. The order matters: the userpool test comes before the domain and saved-URL tests, so such
// an address is refused even if one of those would accept it.
bool StartAppUrlViewController::isConnectAllowed() {
    // Cleared first, so a userpool hint given for earlier text does not stay once the text has
    // changed.
    outlets_.btnConnect->setToolTip("");
    const std::string &typed = outlets_.txtAppUrl->stringValue();
    if (!platform::foundation::isValidUrl(typed)) {
        return false;
    }
    // Searches the whole text, so a match in the middle counts as well as one at the start.
    if (typed.find(K::UserpoolUrlPrefix) != std::string::npos) {
        outlets_.btnConnect->setToolTip(message("ConnectButtonDisableForUserpoolMessage"));
        return false;
    }
    if (quorvelClientManager_ &&
        quorvelClientManager_->isValidQuorvelDomain(platform::foundation::trim(std::string_view(typed)))) {
        return true;
    }
    auto saved = settingsService_ ? settingsService_->savedStartUrl() : std::nullopt;
    if (!saved || !platform::foundation::isValidUrl(*saved)) {
        return false;
    }
    return platform::foundation::equalCaseInsensitive(std::string_view(*saved), std::string_view(typed));
}

void StartAppUrlViewController::controlTextDidChange() {
    outlets_.btnConnect->setEnabled(isConnectAllowed());
}

// Return does not go through the button, so the button's disabled state would not stop it; the
// check is made again here.
void StartAppUrlViewController::insertNewline() {
    if (isConnectAllowed()) {
        onConnectPressed();
    }
}

// Checks the text afresh instead of relying on the button's state. Blank text is ignored, invalid
// text leads to an error page, and valid text takes one of the two routes.
void StartAppUrlViewController::onConnectPressed() {
    // Comes before the checks, so a press that ends on blank or invalid text has reset the session
    // too.
    if (auto context = currentUserContext()) {
        context->resetSession();
    }
    std::string url = platform::foundation::trim(std::string_view(outlets_.txtAppUrl->stringValue()));
    logger.debug("onConneckClick called");
    if (platform::foundation::isEmptyOrWhitesapce(url)) {
        logger.debug("Url is null or empty, onConnectPressed ignored");
        return;
    }
    if (!platform::foundation::isValidUrl(url)) {
        // What the user typed goes through maskedUrl before it is logged.
        logger.warning("provide application start url: " + platform::foundation::maskedUrl(url) + " is invalid");
        navigateToErrorPage(std::make_shared<ErrorViewModel>(
            label("ValidationError"), errorMessage("InvalidApplicationStartUrl"), ReturnAction::navigateHome));
        return;
    }
    logger.info("url is validated, now loading PreSessionView");
    if (quorvelClientManager_ && quorvelClientManager_->isValidQuorvelDomain(url)) {
        // A failed navigation ends on an error page, so the exception does not leave the click
        // handler.
        try {
            windowController()->navigator()->navigateTo(
                std::string(K::NavigationRoutePreSession), {PreSessionNavParam{url}});
        } catch (const std::exception &error) {
            logger.error(std::string("Cannot navigate to pre-session page. error: ") + error.what());
            navigateToErrorPage(std::make_shared<ErrorViewModel>(
                label("NavigationError"), errorMessage("UnexpectedErrorOccured"), ReturnAction::navigateHome));
        }
        return;
    }
    // From here on the URL is valid but not on a Quorvel domain. Unless it equals the saved one,
    // the press ends without a message.
    auto saved = settingsService_ ? settingsService_->savedStartUrl() : std::nullopt;
    if (!saved || !platform::foundation::equalCaseInsensitive(std::string_view(*saved), std::string_view(url))) {
        return;
    }
    auto parsed = Url::parse(url);
    if (!parsed) {
        return;
    }
    // A missing UI utility is handled like a failed launch: it is logged and nothing is shown.
    if (!uiUtility() || !uiUtility()->launchWithSystemBrowser(*parsed)) {
        logger.warning("Could not launch url: " + platform::foundation::maskedUrl(url));
    }
}

void StartAppUrlViewController::onClientOptionsClicked() {
    // A missing client manager and a missing window manager both end up as null, so one check
    // covers them.
    auto windowManager = quorvelClientManager_ ? quorvelClientManager_->quorvelClientWindowManager() : nullptr;
    if (!windowManager) {
        logger.error("onClientOptionsClicked failed as the window manager is nil");
        return;
    }
    windowManager->showClientOptionWindow();
}

// An empty URL is skipped silently. The two callers below pass the app's own links, so a failed
// launch logs the address unmasked.
void StartAppUrlViewController::openInBrowser(const std::optional<Url> &url) {
    if (!url) {
        return;
    }
    if (!uiUtility() || !uiUtility()->launchWithSystemBrowser(*url)) {
        logger.warning("Could not launch url: " + url->absoluteString());
    }
}

// Needs neither a loaded view nor the client manager, language or settings services: the
// OpenPrivacyLink helper calls it on a page built with null for those three.
void StartAppUrlViewController::onPrivacyClicked() {
    openInBrowser(K::AppPrivacyLinkUrl());
}

void StartAppUrlViewController::onTermsClicked() {
    openInBrowser(K::AppTermsLinkUrl());
}

// Moves the field to the new URL without overwriting what the user typed. A blank field takes
// newUrl, and so does one still holding oldUrl, ignoring outer spaces. With a.example as old and
// b.example as new, " a.example " becomes b.example, while c.example stays. Unlike the saved-URL
// checks, this comparison respects case.
void StartAppUrlViewController::updateStartUrl(const std::string &oldUrl, const std::string &newUrl) {
    (void)view();
    auto &field = *outlets_.txtAppUrl;
    if (platform::foundation::isEmptyOrWhitesapce(field.stringValue())) {
        field.setStringValue(newUrl);
    }
    if (platform::foundation::trim(std::string_view(field.stringValue())) ==
        platform::foundation::trim(std::string_view(oldUrl))) {
        field.setStringValue(newUrl);
    }
}

} // namespace app
