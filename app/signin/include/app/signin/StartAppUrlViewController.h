#pragma once

#include "app/interfaces/IStartAppUrlViewController.h"
#include "app/signin/SignInNibs.h"
#include "app/windows/BaseViewController.h"

#include <memory>
#include <string>

namespace services {
class ILanguageService;
class IQuorvelSettingsService;
} // namespace services

namespace app {

// The home page, "/application-url": the user types the portal's start URL and connects; the start URL saved in
// the client options window is filled in, and, when it is not a portal address, opened in the system browser.
// Main thread only.
class StartAppUrlViewController final : public BaseViewController, public IStartAppUrlViewController {
public:
    StartAppUrlViewController(
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<IQuorvelClientManager> quorvelClientManager,
        std::shared_ptr<services::ILanguageService> languageService,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService);

    void onNavigatedTo(const NavParams &params) override;
    void updateLocalization(const std::string &code) override;
    void updateStartUrl(const std::string &oldUrl, const std::string &newUrl) override;

    void onConnectPressed();
    void onClientOptionsClicked();
    void onPrivacyClicked();
    void onTermsClicked();
    // The field's text changed (the user's typing), and the Return key in the field.
    void controlTextDidChange();
    void insertNewline();

    [[nodiscard]] bool isConnectAllowed();
    [[nodiscard]] const nib::StartAppUrlOutlets &outlets() const { return outlets_; }

    void viewWillAppear() override;

protected:
    std::shared_ptr<platform::ui::View> loadPageContent() override;
    void viewDidLoad() override;

private:
    void loadSavedStartUrl();
    void setupAccessibility();
    void openInBrowser(const std::optional<platform::foundation::Url> &url);

    std::string startAppUrlViewNibName_ = "StartAppUrlView";
    std::shared_ptr<services::ILanguageService> languageService_;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager_;
    bool viewAppeared_ = false;
    nib::StartAppUrlOutlets outlets_;
};

} // namespace app
