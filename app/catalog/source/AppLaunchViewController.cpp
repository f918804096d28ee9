/*
 * Shows the catalog page and decides on arrival whether the user picks an application or goes
 * straight into a session. Each visit resets the page, then one task fetches the catalog and the
 * stack, applies the theme and either opens a session or leaves the tiles for a click. Catalogs
 * and theme are kept in members that the update methods read when they redraw, so a member is set
 * before its update method is called. Service calls are awaited, and the task returns to the main
 * executor before it touches the page again. Failures end in one place, which frees the launch
 * flag and opens the error page.
 */
#include "app/catalog/AppLaunchViewController.h"

#include "app/catalog/ApplicationsCatalogObserver.h"
#include "app/catalog/CatalogApplicaionsDataSource.h"
#include "app/catalog/CatalogImageLoader.h"
#include "app/catalog/CatalogsDataSource.h"
#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/PortalErrorMapping.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/INavigationWindowController.h"

#include "services/IQuorvelCatalogService.h"
#include "services/IQuorvelSessionService.h"
#include "services/KalvorPortalApiError.h"

#include "platform/foundation/StringExtensions.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/async/Timer.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;
using platform::async::Task;

namespace {

using localized::errorMessage;
using localized::label;
using localized::message;

// A missing text counts as blank, so a caller that has ruled out blank may dereference the
// optional.
bool isBlank(const std::optional<std::string> &text) {
    return !text || platform::foundation::isEmptyOrWhitesapce(*text);
}

} // namespace

// A null image session falls back to the shared one, so the logo and icon fetches have a session
// to use. The clock is kept by reference for the page's timers and must outlive the page.
AppLaunchViewController::AppLaunchViewController(
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<IQuorvelClientManager> clientManager,
    std::shared_ptr<services::IQuorvelCatalogService> quorvelCatalogService,
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService,
    std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager,
    std::shared_ptr<platform::net::UrlSession> imageSession,
    platform::async::Clock &clock)
    : BaseViewController(
          std::move(currentUserContext), std::move(uiUtility), std::move(clientManager), "AppLaunchView"),
      quorvelCatalogService_(std::move(quorvelCatalogService)),
      quorvelSessionService_(std::move(quorvelSessionService)),
      certificateBasedAuthManager_(std::move(certificateBasedAuthManager)),
      imageSession_(imageSession ? std::move(imageSession) : platform::net::UrlSession::shared()), clock_(clock),
      theme_(services::ThemeModel::generateDefaultTheme()) {}

// Stops the indicator timers and a polling run that is still open, so neither goes on ticking for
// a page that is gone.
AppLaunchViewController::~AppLaunchViewController() {
    for (auto &timer : indicatorTimers_) {
        timer->invalidate();
    }
    if (pollingRun_) {
        stopSessionPolling(pollingRun_, false);
    }
}

// Works only once a shared_ptr owns the page, so it can't be called from the constructor.
std::shared_ptr<AppLaunchViewController> AppLaunchViewController::self() {
    return std::static_pointer_cast<AppLaunchViewController>(shared_from_this());
}

// Asks for the view first, because the outlets are filled while the page content is built.
const nib::AppLaunchViewOutlets &AppLaunchViewController::outlets() {
    (void)view();
    return outlets_;
}

// Null while no window controller is set, so callers must check the result.
std::shared_ptr<IApplicationMenuManager> AppLaunchViewController::menuManager() const {
    auto controller = windowControllerIfSet();
    return controller ? controller->menuManager() : nullptr;
}

std::shared_ptr<ui::View> AppLaunchViewController::loadPageContent() {
    auto content = nib::AppLaunchView(outlets_);
    // Taken before layoutBoxes() can run, since that method changes the frame. Read later, an
    // already stretched frame would become the base for every further arrangement.
    applicationsBoxFrame_ = outlets_.applicationsBox->frame();
    return content;
}

// Both data sources start with empty lists; updateCatalogs() fills them when the page is navigated
// to. Code that may run before this point has to check them for null.
void AppLaunchViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto page = self();
    applicationsDataSource_ =
        CatalogApplicaionsDataSource::create(page, {}, outlets_.applicationsView, appItemIdentifier, imageSession_);
    catalogsDataSource_ = CatalogsDataSource::create(page, {}, outlets_.catalogsView, catalogItemIdentifier);
    outlets_.dynamicAppLoadingText->setHidden(true);
    outlets_.dynamicAppProgressBar->setHidden(true);
    // The buttons belong to the page's own view, so their actions hold the page weakly. A strong
    // hold would form a cycle and keep the page alive.
    std::weak_ptr<AppLaunchViewController> weak = page;
    for (const auto &link : {outlets_.footerLink1, outlets_.footerLink2, outlets_.footerLink3}) {
        link->setAction([weak](ui::Control &sender) {
            if (auto self = weak.lock()) {
                // The cast holds because this action is set on the three footer buttons only.
                self->openFooterLink(static_cast<const ui::Button &>(sender));
            }
        });
    }
    setAccessibilityLabels();
}

void AppLaunchViewController::setAccessibilityLabels() {
    outlets_.lblCopyright->setAccessibilityLabel(message("ApplicationCopyright"));
    outlets_.imageLogo->setAccessibilityLabel(label("QuorvelLogo"));
}

void AppLaunchViewController::updateLocalization(const std::string &code) {
    (void)code; // the lookup takes the stored language
    (void)view();
    outlets_.lblCopyright->setStringValue(message("ApplicationCopyright"));
}

// Puts the page back to its starting state before anything is fetched: no catalogs, the default
// theme and a load not yet done. Tiles from an earlier visit therefore don't stay on show while
// the new catalog is on its way.
void AppLaunchViewController::onNavigatedTo(const NavParams &params) {
    BaseViewController::onNavigatedTo(params);
    (void)view();
    updateLocalization(uiUtility() ? uiUtility()->getCurrentLanguage() : std::string("en"));
    currentUserContext()->setObserver(std::make_shared<ApplicationsCatalogObserver>(self()));
    const auto *reconnect = findNavParam<AppLauncherNavParam>(params);
    // Without the parameter the visit counts as a first connect, and a later failure doesn't stop
    // the viewer.
    const bool isReconnect = reconnect != nullptr && reconnect->Value;
    catalogs_.clear();
    updateCatalogs();
    theme_ = services::ThemeModel::generateDefaultTheme();
    loadSequenceDone_ = false;
    auto page = self();
    // The task holds the page strongly, so the page lives until the load sequence has ended, even
    // if the user leaves it.
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [page, isReconnect]() -> Task<void> { co_await page->loadSequence(isReconnect); },
        logger);
}

// Undoes what the visit set up outside the page: the menu loses its catalog entries, and the user
// context no longer has this page's observer to notify.
void AppLaunchViewController::onNavigatedFrom() {
    if (auto menus = menuManager()) {
        menus->updateCatalogMenu({});
    }
    currentUserContext()->setObserver(nullptr);
}

// Collects what the service calls need from the user context and throws a validation error naming
// the first value that is blank, in the order endpoint, token, fleet name. It reads the context
// anew on each call, so the load and a later launch each use the values current at that time.
AppLaunchViewController::SessionRequestParameters AppLaunchViewController::getSessionRequestParameters() const {
    const auto &context = *currentUserContext();
    auto invalid = [](const char *detail) {
        return ApplicationError::validation(TranslationErrorMessages::UnexpectedValidationErrorOccured, detail);
    };
    auto apiEndpoint = context.getApiEndpoint();
    if (isBlank(apiEndpoint)) {
        throw invalid("apiEndpoint");
    }
    services::CSRFTokenEntity token = context.getCsrfToken().value_or(services::CSRFTokenEntity::Empty());
    // The token needs both its name and its value; one without the other is refused.
    if (platform::foundation::isEmptyOrWhitesapce(token.TokenValue) ||
        platform::foundation::isEmptyOrWhitesapce(token.TokenName)) {
        throw invalid("csrfToken");
    }
    auto fleetName = context.fleetName();
    if (isBlank(fleetName)) {
        throw invalid("fleetName");
    }
    return SessionRequestParameters{*apiEndpoint, token, context.getCookies(), *fleetName};
}

// Fetches the catalog, then the stack, and then takes one of four ways: open the application named
// in the context, join an existing session, start a session for dynamic applications, or show the
// tiles. The first three set the launch flag before they open the session, so a tile clicked
// meanwhile is ignored by launchApplication().
Task<void> AppLaunchViewController::loadSequence(bool isReconnect) {
    auto &main = platform::async::MainExecutor::shared();
    // C++ allows no co_await inside a catch handler, so the failure is stored there and dealt with
    // after the block, back on the main executor.
    std::exception_ptr failure;
    auto context = currentUserContext();
    try {
        showLoadingPage(label("Loading"), false, "");
        auto parameters = getSessionRequestParameters();
        auto catalog = co_await quorvelCatalogService_->getCatalogAsync(
            services::GetCatalogRequest(parameters.apiEndpoint, parameters.csrfToken, parameters.cookiesDict));
        // The awaited call may resume on another thread, so the sequence returns to the main
        // executor before it uses the page or the context. The same step follows the other service
        // calls.
        co_await platform::async::resumeOn(main);
        auto stack = co_await quorvelSessionService_->getStackAsync(
            services::GetStackRequest(parameters.apiEndpoint, parameters.csrfToken, parameters.cookiesDict));
        co_await platform::async::resumeOn(main);
        clientManager()->setStackInfo(stack);
        catalogs_ = catalog.getCatalogs();
        // Only the first catalog's flag is looked at; the empty check must come first because
        // front() on an empty list is undefined.
        if (!catalogs_.empty() && catalogs_.front().dynamicApplicationCatalogEnabled) {
            context->setIsDynamicAppsEnabled(true);
            updateLoadingPage(LoadingViewModel{label("DynamicApplicationLoadingMessage"), std::nullopt});
        }
        updateCatalogs();
        // An invalid theme leaves the default one that onNavigatedTo() has set, so updateTheme()
        // has a theme either way.
        if (catalog.getTheme().isValid()) {
            theme_ = catalog.getTheme();
        }
        updateTheme();
        // A given application id skips the check for existing sessions and returns early, so this
        // branch has to mark the load as done itself.
        if (auto appId = context->appId()) {
            logger.info("Launching session with existing application id (" + *appId + ") provided in the URL");
            context->setAppLaunchStreamingInProgress(true);
            co_await openUserSession(*appId);
            co_await platform::async::resumeOn(main);
            loadSequenceDone_ = true;
            co_return;
        }
        auto prepared = co_await quorvelSessionService_->prepareUserSessionAsync(
            services::PrepareUserSessionRequest(parameters.apiEndpoint, parameters.csrfToken, parameters.cookiesDict));
        co_await platform::async::resumeOn(main);
        if (prepared.existingUserSessions) {
            logger.info(
                std::string("Found an existing user session, connecting to the existing session (isReconnect: ") +
                (isReconnect ? "true" : "false"));
            context->setAppLaunchStreamingInProgress(true);
            // No application id is passed here: the user joins the session that exists instead of
            // asking for a certain application.
            co_await openUserSession(std::nullopt);
        } else if (context->isDynamicAppsEnabled()) {
            logger.info("Dynamic apps enabled, launching a new user session.");
            context->setAppLaunchStreamingInProgress(true);
            co_await openUserSession(std::nullopt);
        } else {
            // The user is to choose a tile now, so the loading page has to go and the launch flag
            // stays unset.
            hideLoadingPage();
            // False when there are no catalogs at all as well as when each one is empty; both
            // cases lead to the error page.
            bool anyApplication = std::any_of(
                catalogs_.begin(), catalogs_.end(), [](const auto &c) { return !c.getApplications().empty(); });
            if (!anyApplication) {
                logger.error("There is no application available in Application Catalog, hence showing error to user.");
                stopViewerForError(isReconnect);
                navigateToErrorPage(std::make_shared<ErrorViewModel>(
                    label("NoApplicationAvailable"),
                    errorMessage("NoApplicationAvailableError"),
                    ReturnAction::navigateHome));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await platform::async::resumeOn(main);
    if (failure) {
        // Left set, this flag would make launchApplication() refuse later tile clicks.
        context->setAppLaunchStreamingInProgress(false);
        hideLoadingPage();
        stopViewerForError(isReconnect);
        goToErrorPage(failure);
    }
    loadSequenceDone_ = true;
}

// Stops the viewer only on a reconnect and ignores the result, since the caller goes on to an
// error page in any case.
void AppLaunchViewController::stopViewerForError(bool isReconnect) {
    if (isReconnect) {
        (void)clientManager()->stopViewer(false, false);
    }
}

// Rethrows the stored failure to sort it by type. An ApplicationError shows its own description,
// another standard exception goes to the overload that takes one, and anything else gets a general
// text. The pointer must not be null, because rethrowing a null one is undefined.
void AppLaunchViewController::goToErrorPage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApplicationError &e) {
        logger.error(
            "Application error happend in AppLaunchViewController, navigating to error page. error: " +
            e.description() + ".");
        navigateToErrorPage(
            std::make_shared<ErrorViewModel>(label("ApplicationError"), e.description(), ReturnAction::navigateHome));
    } catch (const std::exception &e) {
        logger.error(
            std::string("Application error happend in AppLaunchViewController, navigating to error page. error: ") +
            e.what() + ".");
        navigateToErrorPage(e);
    } catch (...) {
        logger.error("Application error happend in AppLaunchViewController, navigating to error page. error: unknown.");
        navigateToErrorPage(std::make_shared<ErrorViewModel>(
            label("ApplicationError"), errorMessage("UnexpectedErrorOccured"), ReturnAction::navigateHome));
    }
}

// Gives the applications box the room of the parts not shown. Say the layout has y 100 and height
// 400, with a catalogs box 150 high and a footer 40 high. Without the catalogs box the height
// becomes 550. Without footer links as well, y becomes 60 and the height 590, so the footer's room
// is added at the origin's side and the catalogs' room at the other.
void AppLaunchViewController::layoutBoxes() {
    // Every arrangement starts from the layout's frames, so no box grows across visits.
    ui::Rect frame = applicationsBoxFrame_;
    if (outlets_.catalogsBox->isHidden()) {
        frame.size.height += outlets_.catalogsBox->frame().size.height;
    }
    if (!footerHasLinks_) {
        double footer = outlets_.footerBox->frame().size.height;
        frame.origin.y -= footer;
        frame.size.height += footer;
    }
    outlets_.applicationsBox->setFrame(frame);
}

// Hands the catalogs to the user context at once and redraws on the main thread. The redraw reads
// catalogs_ when it runs, not a copy made here.
void AppLaunchViewController::updateCatalogs() {
    currentUserContext()->configureCatalogs(catalogs_);
    auto page = self();
    runOnMainThread([page] {
        auto &o = page->outlets_;
        // One catalog needs no catalog row; two or more show it again.
        o.catalogsBox->setHidden(page->catalogs_.size() == 1);
        // Comes after setHidden(), because layoutBoxes() asks whether the catalogs box is hidden.
        page->layoutBoxes();
        if (page->catalogsDataSource_) {
            page->catalogsDataSource_->catalogs = page->catalogs_;
            o.catalogsView->reloadData();
        }
        if (page->applicationsDataSource_) {
            // The first catalog is the one shown until the user selects another; with no catalogs,
            // an empty list clears the tiles.
            page->applicationsDataSource_->updateApplications(
                page->catalogs_.empty() ? std::vector<services::CatalogApplicationEntity>{}
                                        : page->catalogs_.front().getApplications());
        }
    });
}

void AppLaunchViewController::updateSelectedCatalogApps(const services::CatalogEntity &catalog) {
    logger.debug("Update catalog: " + catalog.getDisplayName() + " applications");
    if (applicationsDataSource_) {
        applicationsDataSource_->updateApplications(catalog.getApplications());
    }
}

void AppLaunchViewController::updateDynamicApps() {
    if (!applicationsDataSource_) {
        return;
    }
    auto page = self();
    // The list is taken before the switch to the main thread, so the redraw shows the applications
    // as they were at this call.
    auto dynamicApps = currentUserContext()->dynamicApps();
    runOnMainThread([page, dynamicApps] { page->applicationsDataSource_->updateDynamicApplications(dynamicApps); });
    logger.info("Updated dynamic applications");
}

// Shows the text and the bar and starts a one-shot timer that hides both after 30 seconds, whether
// or not applications have come by then.
void AppLaunchViewController::displayDynamicAppsLoadingAnimation() {
    (void)view();
    outlets_.dynamicAppLoadingText->setHidden(false);
    outlets_.dynamicAppProgressBar->setHidden(false);
    outlets_.dynamicAppProgressBar->startAnimation();
    std::weak_ptr<AppLaunchViewController> weak = self();
    // Drops timers that are no longer valid, so the list doesn't grow with each call. The page
    // owns these timers, which is why their callback holds it weakly.
    std::erase_if(indicatorTimers_, [](const auto &timer) { return !timer->isValid(); });
    indicatorTimers_.push_back(platform::async::Timer::start(
        clock_,
        nullptr,
        std::chrono::seconds(30),
        false,
        [weak] {
            if (auto page = weak.lock()) {
                page->outlets_.dynamicAppProgressBar->stopAnimation();
                page->outlets_.dynamicAppLoadingText->setHidden(true);
                page->outlets_.dynamicAppProgressBar->setHidden(true);
            }
        },
        platform::async::Timer::Lifetime::whileHeld));
}

void AppLaunchViewController::updateTheme() {
    applyFooterLinks();
    applyLogo();
}

// Fills the footer from theme_. A link's index serves as its place, its button's tag and its key
// in footerLinkUrls_, which is how openFooterLink() finds the address again.
void AppLaunchViewController::applyFooterLinks() {
    auto &o = outlets_;
    // Every visit starts from no link, so no earlier theme's link shows or opens.
    footerLinkUrls_.clear();
    for (const auto &part : std::initializer_list<std::shared_ptr<ui::View>>{
             o.footerLink1, o.footerLinkLeftDelimeter, o.footerLink2, o.footerLinkRightDelimeter, o.footerLink3}) {
        part->setHidden(true);
    }
    const auto &links = theme_.footerLinks;
    // A missing list and an empty one both mean no links. It must be set before layoutBoxes(),
    // which reads it to decide whether the applications box takes the footer's room.
    footerHasLinks_ = links && !links->empty();
    layoutBoxes();
    if (!footerHasLinks_) {
        return;
    }
    // Three places: a fourth link and later ones are not shown.
    for (std::size_t i = 0; i < std::min<std::size_t>(links->size(), 3); ++i) {
        std::shared_ptr<ui::Button> button = o.footerLink1;
        // A delimiter belongs to the link after it: two links show the left one, three show both.
        if (i == 1) {
            o.footerLinkLeftDelimeter->setHidden(false);
            button = o.footerLink2;
        } else if (i == 2) {
            o.footerLinkRightDelimeter->setHidden(false);
            button = o.footerLink3;
        }
        const auto &link = (*links)[i];
        // A link lacking its name or address leaves its place hidden, and later links keep their
        // own places instead of moving up.
        if (!link.displayName || !link.footerLinkURL) {
            continue;
        }
        int tag = static_cast<int>(i);
        button->setHidden(false);
        button->setTitle(*link.displayName);
        button->setAccessibilityLabel(*link.displayName);
        button->setTag(tag);
        // An address must have a scheme and a host to be stored. Without them the button still
        // shows its title, but a click on it finds no entry and does nothing.
        if (auto url = platform::foundation::Url::parse(*link.footerLinkURL); url && url->scheme() && url->host()) {
            footerLinkUrls_.insert_or_assign(tag, *url);
        } else {
            footerLinkUrls_.erase(tag);
        }
    }
}

// Shows the built-in logo first and replaces it only when the theme's picture arrives, so a failed
// fetch leaves the built-in one in place.
void AppLaunchViewController::applyLogo() {
    outlets_.imageLogo->setImage(nullptr);
    outlets_.imageLogo->setImageName("qv2-logo-color-catalog");
    // Raised before the early return, so a theme without a logo also outdates a fetch still
    // running. If request 1 is pending and the theme is applied again, the counter is 2 and the
    // picture of request 1 is dropped on arrival.
    std::uint64_t request = ++logoRequest_;
    if (!theme_.organizationLogoURL) {
        return;
    }
    std::weak_ptr<AppLaunchViewController> weak = self();
    // Only an https logo is fetched; another address keeps the default logo.
    (void)loadCatalogImage(
        imageSession_, *theme_.organizationLogoURL, [weak, request](std::shared_ptr<const ui::Image> image) {
            if (auto page = weak.lock(); page && page->logoRequest_ == request) {
                page->outlets_.imageLogo->setImage(std::move(image));
            }
        });
}

// Looks the address up by the button's tag. An unknown tag is ignored, and a browser that can't be
// started leads only to a warning in the log.
void AppLaunchViewController::openFooterLink(const ui::Button &sender) {
    if (sender.isHidden()) {
        return; // a link of no theme shown now
    }
    auto found = footerLinkUrls_.find(sender.tag());
    if (found == footerLinkUrls_.end()) {
        return;
    }
    if (!uiUtility() || !uiUtility()->launchWithSystemBrowser(found->second)) {
        logger.warning("Could not launch url: " + found->second.absoluteString());
    }
}

} // namespace app
