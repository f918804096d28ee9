#pragma once

#include "app/catalog/AppLaunchViewNib.h"
#include "app/interfaces/IAppLaunchViewController.h"
#include "app/windows/BaseViewController.h"

#include "services/models/CSRFTokenEntity.h"
#include "services/models/CatalogEntity.h"
#include "services/models/DescribeUserSessionRequest.h"
#include "services/models/HttpCookie.h"
#include "services/models/LaunchUserSessionResponse.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserSessionModel.h"

#include "platform/async/Clock.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::async {
class Timer;
} // namespace platform::async
namespace platform::foundation {
class Url;
} // namespace platform::foundation
namespace platform::net {
class UrlSession;
} // namespace platform::net
namespace platform::ui {
class Button;
class Image;
} // namespace platform::ui
namespace services {
class IQuorvelCatalogService;
class IQuorvelSessionService;
} // namespace services

namespace app {

class CatalogApplicaionsDataSource;
class CatalogsDataSource;
class ICertificateBasedAuthManager;

// The native catalog page ("/app-launcher"): on arrival it loads the user's catalogs and the stack, shows the
// catalogs and the first catalog's applications as tiles, applies the portal theme (logo, up to three footer
// links), and launches at once for an application named by the start URL, an existing session or dynamic
// applications. A launch from a tile opens a user session; while an on-demand instance is created the page polls
// its state on a repeating timer (one poll in flight, one hand-off per run) and then hands the session to
// streaming. Plain timers run on the injectable clock. Main thread only.
class AppLaunchViewController final : public BaseViewController, public IAppLaunchViewController {
public:
    AppLaunchViewController(
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<services::IQuorvelCatalogService> quorvelCatalogService,
        std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService,
        std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager,
        std::shared_ptr<platform::net::UrlSession> imageSession = nullptr,
        platform::async::Clock &clock = platform::async::Clock::system());
    ~AppLaunchViewController() override;

    // IViewController
    void onNavigatedTo(const NavParams &params) override;
    void onNavigatedFrom() override;
    void updateLocalization(const std::string &code) override;
    // The main window's menu manager, or null before the page is shown.
    [[nodiscard]] std::shared_ptr<IApplicationMenuManager> menuManager() const override;

    // IAppLaunchViewController
    void updateSelectedCatalogApps(const services::CatalogEntity &catalog) override;
    void launchApplication(const services::CatalogApplicationEntity &catalogApp) override;
    void updateDynamicApps() override;
    void displayDynamicAppsLoadingAnimation() override;

    // The footer buttons' action.
    void openFooterLink(const platform::ui::Button &sender);

    struct SessionRequestParameters {
        std::string apiEndpoint;
        services::CSRFTokenEntity csrfToken;
        services::CookiesDict cookiesDict;
        std::string fleetName;
    };
    // Throws ApplicationError::validation for a blank endpoint, token value or name, or fleet name.
    [[nodiscard]] SessionRequestParameters getSessionRequestParameters() const;

    // What tests look at.
    [[nodiscard]] const nib::AppLaunchViewOutlets &outlets();
    [[nodiscard]] const std::shared_ptr<CatalogApplicaionsDataSource> &applicationsDataSource() const {
        return applicationsDataSource_;
    }
    [[nodiscard]] const std::shared_ptr<CatalogsDataSource> &catalogsDataSource() const { return catalogsDataSource_; }
    [[nodiscard]] const std::map<int, platform::foundation::Url> &footerLinkUrls() const { return footerLinkUrls_; }
    [[nodiscard]] const services::ThemeModel &theme() const { return theme_; }
    [[nodiscard]] bool isSessionPollingInProgress() const { return isSessionPollingInProgress_; }
    [[nodiscard]] std::int64_t currentOnDemandPollingCount() const { return currentOnDemandPollingCount_; }
    // The page's load sequence of the last arrival has ended (shown, launched or on the error page).
    [[nodiscard]] bool isLoadSequenceDone() const { return loadSequenceDone_; }

    static constexpr const char *catalogItemIdentifier = "catalogItemIdentifier";
    static constexpr const char *appItemIdentifier = "appItemIdentifier";

protected:
    std::shared_ptr<platform::ui::View> loadPageContent() override;
    void viewDidLoad() override;

private:
    struct PollingRun;

    [[nodiscard]] std::shared_ptr<AppLaunchViewController> self();
    platform::async::Task<void> loadSequence(bool isReconnect);
    void setAccessibilityLabels();
    void updateTheme();
    void applyLogo();
    void applyFooterLinks();
    void updateCatalogs();
    void layoutBoxes();
    void goToErrorPage(std::exception_ptr error);
    void stopViewerForError(bool isReconnect);

    platform::async::Task<void> openUserSession(std::optional<std::string> appId);
    void initSessionPolling(
        const services::UserSessionModel &sessionModel,
        const SessionRequestParameters &parameters,
        std::optional<std::string> applicationId);
    platform::async::Task<void> sessionPolling(std::shared_ptr<PollingRun> run);
    void stopSessionPolling(const std::shared_ptr<PollingRun> &run, bool showError);
    platform::async::Task<void> preSessionHandoff(services::LaunchUserSessionResponse launchUserSessionResponse);

    std::shared_ptr<services::IQuorvelCatalogService> quorvelCatalogService_;
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService_;
    std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager_;
    std::shared_ptr<platform::net::UrlSession> imageSession_;
    platform::async::Clock &clock_;
    std::int64_t currentOnDemandPollingCount_ = 0;
    bool isSessionPollingInProgress_ = false;
    nib::AppLaunchViewOutlets outlets_;
    std::map<int, platform::foundation::Url> footerLinkUrls_;
    std::shared_ptr<CatalogApplicaionsDataSource> applicationsDataSource_;
    std::shared_ptr<CatalogsDataSource> catalogsDataSource_;
    std::vector<services::CatalogEntity> catalogs_;
    services::ThemeModel theme_;
    // The boxes' frames as the layout made them; every arrangement starts from these.
    platform::ui::Rect applicationsBoxFrame_;
    bool footerHasLinks_ = true;
    std::vector<std::shared_ptr<platform::async::Timer>> indicatorTimers_;
    std::shared_ptr<PollingRun> pollingRun_;
    std::uint64_t logoRequest_ = 0;
    bool loadSequenceDone_ = false;
};

} // namespace app
