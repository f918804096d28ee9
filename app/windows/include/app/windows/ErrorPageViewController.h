#pragma once

#include "app/interfaces/ReturnAction.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/IErrorPageViewController.h"
#include "app/windows/Nibs.h"

#include <memory>
#include <string>

namespace platform::ui {
class MenuItem;
class PopUpButton;
} // namespace platform::ui

namespace services {
class ILanguageService;
}

namespace app {

// The page that shows a failure: title, description and code line of the model it is sent, a return button
// that goes home or back, the troubleshooting, privacy and terms links, and a language chooser. One page
// object serves every error: what a navigation does not set stays from the previous one. Main thread only.
class ErrorPageViewController final : public BaseViewController, public IErrorPageViewController {
public:
    ErrorPageViewController(
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<services::ILanguageService> languageService);

    void onNavigatedTo(const NavParams &params) override;
    void updateLocalization(const std::string &code) override;

    void onReturnPressed();
    void onTroubleshootPressed();
    void onPrivacyPressed();
    void onTermsPressed();
    void onLanguageChanged(platform::ui::PopUpButton &sender);

    [[nodiscard]] const nib::ErrorPageOutlets &outlets() const { return outlets_; }
    [[nodiscard]] bool isTroubleshootEnabled() const { return isTroubleshootEnabled_; }
    [[nodiscard]] ReturnAction returnAction() const { return returnAction_; }
    [[nodiscard]] const std::string &troubleshootingUrl() const { return troubleshootingUrl_; }

protected:
    std::shared_ptr<platform::ui::View> loadPageContent() override;
    void viewDidLoad() override;

private:
    void openLink(const std::optional<platform::foundation::Url> &url);

    std::string errorPageViewNibName_ = "ErrorPageView";
    platform::logging::Logger logger_;
    std::shared_ptr<services::ILanguageService> languageService_;
    nib::ErrorPageOutlets outlets_;
    std::shared_ptr<platform::ui::MenuItem> selectedLanguageItem_;
    std::string troubleshootingUrl_;
    bool isTroubleshootEnabled_ = true;
    ReturnAction returnAction_ = ReturnAction::navigateHome;
};

} // namespace app
