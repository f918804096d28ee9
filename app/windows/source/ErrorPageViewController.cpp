/*
 * Shows the error page: a title, a description and a code line taken from the model passed in by
 * navigation, with buttons to return, troubleshoot, read the privacy and terms links and change
 * the language. loadPageContent fills outlets_ and connects the controls, so it has to run before
 * the other methods touch an outlet. onNavigatedTo then writes the model's texts and stores the
 * return action and the troubleshooting flag, which the press handlers read later. Navigation goes
 * through the window controller's navigator, links go through the UI utility, and a language
 * choice goes to the client manager.
 */
#include "app/windows/ErrorPageViewController.h"

#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

#include "services/ILanguageService.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using platform::foundation::trimmingWhitespaceAndNewlines;

namespace {

using localized::label;
using localized::message;

// An absent value and one holding only whitespace count the same, so callers need no separate null
// test.
bool isBlank(const std::optional<std::string> &text) {
    return platform::foundation::isNullOrWhitespace(text);
}

} // namespace

// The first three arguments are moved into the base, so the methods below reach the utility and
// the client manager through uiUtility() and clientManager(), testing them for null before use.
// The language service stays here and may be null as well.
ErrorPageViewController::ErrorPageViewController(
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<IQuorvelClientManager> clientManager,
    std::shared_ptr<services::ILanguageService> languageService)
    : BaseViewController(
          std::move(currentUserContext), std::move(uiUtility), std::move(clientManager), "ErrorPageView"),
      logger_(platform::logging::getLogger()), languageService_(std::move(languageService)),
      troubleshootingUrl_(K::troubleShootingUrl) {}

std::shared_ptr<ui::View> ErrorPageViewController::loadPageContent() {
    // This call fills outlets_, so it must come before the lines that dereference them.
    auto content = nib::ErrorPageView(outlets_);
    // The actions capture a plain this and don't keep the controller alive, so they may run only
    // while it exists.
    outlets_.btnReturn->setAction([this](ui::Control &) { onReturnPressed(); });
    outlets_.btnTroubleShoot->setAction([this](ui::Control &) { onTroubleshootPressed(); });
    outlets_.btnPrivacy->setAction([this](ui::Control &) { onPrivacyPressed(); });
    outlets_.btnTerms->setAction([this](ui::Control &) { onTermsPressed(); });
    // The cast holds because this action is set on languagePopUp alone, so the sender is that
    // pop-up button.
    outlets_.languagePopUp->setAction(
        [this](ui::Control &sender) { onLanguageChanged(static_cast<ui::PopUpButton &>(sender)); });
    // The languages by the names the client manager looks them up by, the one in use shown.
    if (languageService_) {
        for (const auto &language : languageService_->getSupportedLanguages()) {
            outlets_.languagePopUp->addItem(language->name());
        }
        // The utility gives a language code while the menu holds names, so the code is first
        // turned into a language object. Without a utility, or when no language matches the code,
        // the menu's selection is left alone.
        if (auto current =
                uiUtility() ? languageService_->getLanguageByCode(uiUtility()->getCurrentLanguage()) : nullptr) {
            (void)outlets_.languagePopUp->selectItemWithTitle(current->name());
        }
    }
    return content;
}

// Sets what assistive technology reads for each control. The visible button titles are set
// separately, in updateLocalization.
void ErrorPageViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    outlets_.btnReturn->setAppearanceName("aqua");
    outlets_.btnPrivacy->setAccessibilityLabel(label("Privacy"));
    outlets_.btnTerms->setAccessibilityLabel(label("Terms"));
    outlets_.btnReturn->setAccessibilityLabel(label("ReturnToConnect"));
    outlets_.btnTroubleShoot->setAccessibilityLabel(label("TroubleshootThisIssue"));
    outlets_.btnTazu->setAccessibilityLabel(label("TAZU"));
    outlets_.imgQuorvel->setAccessibilityLabel(label("QuorvelLogo"));
    outlets_.lblSecureStreaming->setAccessibilityLabel(message("ProductiveFromAnywhere"));
    outlets_.lblCopyright->setAccessibilityLabel(message("ApplicationCopyright"));
    // The two background images are only decoration, so they are taken out of what a screen reader
    // visits.
    outlets_.imgGradientColorBg->setAccessibilityElement(false);
    outlets_.imgLoadingBg->setAccessibilityElement(false);
}

// The language code is ignored, since label() and message() are asked by key alone. The view is
// requested first, with its result dropped, so that the content is loaded and outlets_ filled
// before they are used.
void ErrorPageViewController::updateLocalization(const std::string &) {
    (void)view();
    outlets_.btnPrivacy->setTitle(label("Privacy"));
    outlets_.btnTerms->setTitle(label("Terms"));
    outlets_.btnReturn->setTitle(label("ReturnToConnect"));
    outlets_.btnTroubleShoot->setTitle(label("TroubleshootThisIssue"));
    outlets_.lblSecureStreaming->setStringValue(message("ProductiveFromAnywhere"));
    outlets_.lblCopyright->setStringValue(message("ApplicationCopyright"));
}

// Takes over the error to show. The model can be missing in two ways, no ErrorPageNavParam in the
// list or one whose Value is null, and both end in the early return, which leaves the texts
// already on the page.
void ErrorPageViewController::onNavigatedTo(const NavParams &params) {
    BaseViewController::onNavigatedTo(params);
    const auto *param = findNavParam<ErrorPageNavParam>(params);
    const std::shared_ptr<ErrorViewModel> model = param != nullptr ? param->Value : nullptr;
    if (!model) {
        logger_.warning("Error Model is nil in ErrorPageController");
        // onTroubleshootPressed tests this flag first, so without a model a press does nothing.
        isTroubleshootEnabled_ = false;
        return;
    }
    outlets_.lblErrorTitle->setStringValue(trimmingWhitespaceAndNewlines(model->errorTitle));
    outlets_.lblErrorDescription->setStringValue(trimmingWhitespaceAndNewlines(model->errorDescription));
    // Kept for onReturnPressed, which runs long after the model has gone out of scope here.
    returnAction_ = model->errorReturnAction;
    if (isBlank(model->errorCode) && isBlank(model->errorStatusCode)) {
        outlets_.lblErrorCode->setStringValue("");
    } else {
        std::string line;
        // Each part is tested before it is dereferenced, because the branch is entered when just
        // one of them has text. Each adds its own leading space: "E1" with "503" gives " E1 503",
        // and "E1" without a status gives " E1".
        if (model->errorCode) {
            line += " " + trimmingWhitespaceAndNewlines(*model->errorCode);
        }
        if (model->errorStatusCode) {
            line += " " + trimmingWhitespaceAndNewlines(*model->errorStatusCode);
        }
        outlets_.lblErrorCode->setStringValue(line);
        isTroubleshootEnabled_ = model->errorTroubleshootingEnabled;
    }
    // Read back from the labels after they are set, so the spoken text matches the trimmed text on
    // screen, including an empty code line.
    outlets_.lblErrorTitle->setAccessibilityLabel(outlets_.lblErrorTitle->stringValue());
    outlets_.lblErrorDescription->setAccessibilityLabel(outlets_.lblErrorDescription->stringValue());
    outlets_.lblErrorCode->setAccessibilityLabel(outlets_.lblErrorCode->stringValue());
}

// Goes back one page or to the home page, as the model asked. Without a window controller there is
// nothing to navigate and the press is dropped.
void ErrorPageViewController::onReturnPressed() {
    auto windowController = windowControllerIfSet();
    if (!windowController) {
        return;
    }
    auto navigator = windowController->navigator();
    // navigateHome can throw when the home route isn't registered, and an exception must not
    // escape into the button's action.
    try {
        // The result of navigateBack is dropped: with no earlier page it returns false and this
        // page stays in view.
        if (returnAction_ == ReturnAction::navigateBack) {
            (void)navigator->navigateBack();
        } else {
            navigator->navigateHome();
        }
    } catch (const std::exception &) {
        // A failed return navigation leaves the page as it is.
    }
}

// Opens the troubleshooting address only if the flag is on, the address isn't blank, it parses and
// a utility exists. Each failed condition ends the press silently; only a refused launch is
// logged.
void ErrorPageViewController::onTroubleshootPressed() {
    if (!isTroubleshootEnabled_ || platform::foundation::isEmptyOrWhitesapce(troubleshootingUrl_)) {
        return;
    }
    auto url = platform::foundation::Url::parse(troubleshootingUrl_);
    if (!url || !uiUtility()) {
        return;
    }
    if (!uiUtility()->launchWithSystemBrowser(*url)) {
        logger_.warning("Could not openned troubleshoot url: " + url->absoluteString());
    }
}

// Shared by the privacy and terms buttons. A missing address or utility is passed over silently,
// and a launch that returns false leaves a warning.
void ErrorPageViewController::openLink(const std::optional<platform::foundation::Url> &url) {
    if (!url || !uiUtility()) {
        return;
    }
    if (!uiUtility()->launchWithSystemBrowser(*url)) {
        logger_.warning("Could not launch url: " + url->absoluteString());
    }
}

void ErrorPageViewController::onPrivacyPressed() {
    openLink(K::AppPrivacyLinkUrl());
}

void ErrorPageViewController::onTermsPressed() {
    openLink(K::AppTermsLinkUrl());
}

// Reports a change of language by the menu titles, which are the language names added in
// loadPageContent. The old name comes from the item stored at the previous change and is empty
// before the first.
void ErrorPageViewController::onLanguageChanged(ui::PopUpButton &sender) {
    std::string oldLanguage = selectedLanguageItem_ ? selectedLanguageItem_->title : std::string();
    auto selected = sender.selectedItem();
    // Choosing the same item again stops here, as does an empty selection while nothing is stored.
    if (selected == selectedLanguageItem_) {
        return;
    }
    if (!selected) {
        return;
    }
    // Stored before the client manager is called, so if that call leads back into this handler
    // with the same item, it returns at once.
    selectedLanguageItem_ = selected;
    if (clientManager()) {
        clientManager()->changeLanguage(oldLanguage, selected->title);
    }
}

} // namespace app
