/*
 * Drives a portal page's visit from navigation to its outcome. onNavigatedTo shows the loading
 * overlay, starts the load guard and loads the address; onUrlLoaded stops that guard, reads the
 * page's HTML by script and then chooses between the error page, showing the web view, and waiting
 * under a second guard for the bridge's callback. That callback sets kalvorJsCallbackOccured_,
 * which the wait and its guard both read. onNavigatedFrom stops both timers and raises visit_, so
 * a script answer still on its way is discarded.
 */
#include "app/signin/PreSessionViewController.h"

#include "platform/async/Timer.h"

#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/signin/IKalvorPortalJSBridge.h"
#include "app/signin/IKalvorPortalJSBridgeFactory.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/TransitionView.h"

#include "app/signin/webview/CustomWKWebView.h"
#include "platform/foundation/UrlExtensions.h"

#include "services/IQuorvelSessionService.h"
#include "services/metrics/Metrics.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/Spawn.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"

#include <chrono>

namespace app {

namespace ui = platform::ui;
using platform::foundation::Url;

namespace {

using localized::errorMessage;
using localized::label;

// Fractions of a millisecond are cut off: 60.0 gives 60000, and 0.0005 gives 0.
std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

// Loaded when the page is left and filtered out in onUrlLoaded; both places must use the same
// text, or the blank page would count as a portal load.
constexpr std::string_view aboutBlank = "about:blank";

} // namespace

// The clock is kept by reference, so one passed in the settings must outlive the page.
PreSessionViewController::PreSessionViewController(
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<IQuorvelClientManager> clientManager,
    std::shared_ptr<IKalvorPortalJSBridgeFactory> kalvorPortalJsBridgeFactory,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService,
    std::shared_ptr<services::IQuorvelEndpointParser> quorvelEndpointParser,
    PreSessionPageSettings settings)
    : BaseViewController(
          std::move(currentUserContext), std::move(uiUtility), std::move(clientManager), "PreSessionView"),
      clock_(settings.clock != nullptr ? *settings.clock : platform::async::Clock::system()),
      kalvorPortalJsBridgeFactory_(std::move(kalvorPortalJsBridgeFactory)),
      settingsService_(std::move(settingsService)), quorvelSessionService_(std::move(quorvelSessionService)),
      quorvelEndpointParser_(std::move(quorvelEndpointParser)), trustedCaFile_(std::move(settings.trustedCaFile)) {}

PreSessionViewController::~PreSessionViewController() = default;

// The shared pointer comes from the ViewController base and is cast down in two steps. The page
// must already be owned by a shared_ptr, so this cannot be used in the constructor.
std::shared_ptr<PreSessionViewController> PreSessionViewController::self() {
    return std::static_pointer_cast<PreSessionViewController>(
        std::static_pointer_cast<BaseViewController>(platform::ui::ViewController::shared_from_this()));
}

// Fills outlets_, which the other methods use without a null check; the view must be loaded before
// any of them runs.
std::shared_ptr<ui::View> PreSessionViewController::loadPageContent() {
    auto content = nib::PreSessionView(outlets_);
    outlets_.btnBack->setAction([this](ui::Control &) { navigateBackPressed(); });
    return content;
}

void PreSessionViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Only the portal's own pages, in every frame, may drive the client through the web view.
    std::weak_ptr<services::IQuorvelSessionService> sessionService = quorvelSessionService_;
    // The check holds the service weakly and so does not prolong its life; once the service is
    // gone, it returns false for every address.
    outlets_.webView->setMessageSenderCheck([sessionService](const std::string &url) {
        auto service = sessionService.lock();
        return service && service->isValidQuorvelDomain(url);
    });
    outlets_.webView->setTrustedCaFile(trustedCaFile_);
    // The bridge needs no member here: the web view keeps it through the registered actions, and
    // it refers back to the page only weakly.
    auto bridge = kalvorPortalJsBridgeFactory_->create(outlets_.webView);
    bridge->setDelegate(self());
}

bool PreSessionViewController::isLoadUrlTimerRunning() const {
    return loadUrlTimer_ && loadUrlTimer_->isValid();
}

bool PreSessionViewController::isKalvorJsTimerRunning() const {
    return kalvorJsTimer_ && kalvorJsTimer_->isValid();
}

void PreSessionViewController::showWebViewPage() {
    outlets_.contentContainer->setHidden(true);
    outlets_.webViewContainer->setHidden(false);
    outlets_.webViewBox->setHidden(false);
    outlets_.btnBack->setEnabled(true);
    // The page is for typing into: keys go to the field it focuses, and Tab moves among its fields, not to the
    // window's back button. Also when it is shown again (after a disconnect), as the focus left it while hidden.
    outlets_.webView->takeKeyboardFocus();
}

// Reverses showWebViewPage, apart from the keyboard focus. The back button is disabled for as long
// as the loading content is shown.
void PreSessionViewController::showLoadingContent() {
    outlets_.contentContainer->setHidden(false);
    outlets_.webViewContainer->setHidden(true);
    outlets_.webViewBox->setHidden(true);
    outlets_.btnBack->setEnabled(false);
}

// Does nothing when there is no overlay or it is already hidden, so the several paths that end a
// load can each call it.
void PreSessionViewController::hideTransitionViewIfVisible() {
    if (const auto &overlay = transitionView(); overlay && !overlay->isHidden()) {
        overlay->hideTransitionView();
    }
}

void PreSessionViewController::showError(std::string_view titleLabel, const std::string &description) {
    navigateToErrorPage(std::make_shared<ErrorViewModel>(label(titleLabel), description, ReturnAction::navigateHome));
}

// Starts a visit. The view is requested first because showLoadingContent needs its outlets. A
// missing parameter and an address that does not parse both end on the error page before a timer
// is started or anything is loaded.
void PreSessionViewController::onNavigatedTo(const NavParams &params) {
    (void)view();
    BaseViewController::onNavigatedTo(params);
    visitActive_ = true;
    // onNavigatedFrom raises the number too, so three visits, each left before the next, are
    // numbered 1, 3 and 5.
    ++visit_;
    showLoadingContent();
    showLoadingPage(label("Loading"), false, "");
    const auto *urlParam = findNavParam<PreSessionNavParam>(params);
    if (urlParam == nullptr) {
        logger.error("PreSession UrlLoad failed because Url navigation param is invalid");
        showError("NavigationError", errorMessage("UnexpectedErrorOccured"));
        return;
    }
    const std::string *text = &urlParam->Value;
    if (!Url::parse(*text)) {
        loadingUrl_.clear();
        logger.error("PreSession UrlLoad failed because Url is invalid");
        showError("ValidationError", errorMessage("InvalidApplicationStartUrl"));
        return;
    }
    std::string url = *text;
    logger.debug("PreSession is loading URL: " + platform::foundation::maskedUrl(url) + ")");
    // An answer left over from an earlier visit would make waitForPortalCallback skip its guard.
    kalvorJsCallbackOccured_ = false;
    // The callback captures a bare this, so the timer must not outlast the page; it is tied to the
    // member that holds it.
    loadUrlTimer_ = platform::async::Timer::start(
        clock_,
        nullptr,
        milliseconds(loadUrlTimerIntervalInSeconds_),
        false,
        [this] { loadUrlTimerCallback(); },
        platform::async::Timer::Lifetime::whileHeld);
    // The page owns the web view, which keeps this handler, so a strong pointer here would form a
    // cycle and neither would be freed.
    std::weak_ptr<PreSessionViewController> weak = self();
    outlets_.webView->setUrlLoadedHandler(
        [weak](const std::string &loaded, const app::CustomWKWebViewUrlLoadResult &result) {
            if (auto page = weak.lock()) {
                page->onUrlLoaded(loaded, result);
            }
        });
    // Set before the load call, so that a completion reported at once is not overwritten by these
    // two assignments.
    loadUrlInProgress_ = true;
    loadingUrl_ = url;
    outlets_.webView->load(platform::web::UrlRequest::get(url));
}

// Handles each completed load, of which one visit can have several as the portal moves from page
// to page. A failed load goes straight to the error page; a successful one is judged by its HTML
// and address once the script has answered.
void PreSessionViewController::onUrlLoaded(const std::string &url, const app::CustomWKWebViewUrlLoadResult &result) {
    if (!visitActive_ || url == aboutBlank) {
        // The blank page that stops the portal when the page is left, or a late report: neither is this visit's.
        logger.debug("PreSession ignores the load of " + platform::foundation::maskedUrl(url));
        return;
    }
    if (loadUrlTimer_) {
        loadUrlTimer_->invalidate();
    }
    loadUrlInProgress_ = false;
    loadingUrl_.clear();
    if (!result.succeed) {
        onUrlLoadFailed(url, result.errorMessage);
        return;
    }
    auto page = self();
    // Copied now, to be compared with the member after the script's answer.
    auto visit = visit_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [page, visit, url]() -> platform::async::Task<void> {
            auto outcome = co_await page->outlets_.webView->executeJavaScriptAsync(std::string(outerHtmlScript));
            // The active flag alone is not enough: if a script asked in visit 1 answers after the
            // page was left and opened again, the flag is true once more, but visit_ is 3 and the
            // answer is dropped.
            if (!page->visitActive_ || page->visit_ != visit) {
                co_return;
            }
            // The order matters: the HTML is examined only when the script succeeded, and before
            // the address, so an error page served from a user-pool address is reported and not
            // displayed. The user-pool text may stand anywhere in the address, but the multi-stack
            // one must end it, so a query after it prevents the match.
            if (outcome.errorMessage) {
                page->onUrlLoadFailed(url, *outcome.errorMessage);
            } else if (isErrorPage(outcome.html)) {
                page->onUrlLoadFailed(url, errorMessage("UnexpectedErrorOccured"));
            } else if (url.find(K::UserpoolUrlPrefix) != std::string::npos) {
                page->handleUserpool();
            } else if (url.ends_with(K::SamlMultiStackUrlSuffix)) {
                page->handleRedirectToMultiStack();
            } else {
                page->waitForPortalCallback();
            }
        },
        logger);
}

// The word "errorPage" counts only together with "Bad Request", while "400. Bad Request" is enough
// by itself. The comparison is case-sensitive.
bool PreSessionViewController::isErrorPage(const std::string &html) {
    return (html.find("errorPage") != std::string::npos && html.find("Bad Request") != std::string::npos) ||
           html.find("400. Bad Request") != std::string::npos;
}

// Hands the page over to the user. The callback guard is stopped first, since an earlier
// completion may have started it and it would otherwise cut off someone still typing.
void PreSessionViewController::showPortalPage(const std::string &logText, const std::string &metric) {
    logger.info(logText);
    if (kalvorJsTimer_) {
        kalvorJsTimer_->invalidate();
    }
    hideTransitionViewIfVisible();
    showWebViewPage();
    services::Metrics::emitCount(metric, 1.0, {});
}

void PreSessionViewController::handleUserpool() {
    showPortalPage("Detected userpool authentication, displaying web view page", "UserpoolStreaming");
}

void PreSessionViewController::handleRedirectToMultiStack() {
    showPortalPage("Detected multi-stack, displaying web view page", "MultiStackCatalogClassic.Saml");
}

void PreSessionViewController::waitForPortalCallback() {
    // Every completion waits anew: an earlier completion's guard must not end this one's wait.
    if (kalvorJsTimer_) {
        kalvorJsTimer_->invalidate();
    }
    // The portal's script can call the bridge before the HTML check has finished; its answer is
    // then already here and no guard is needed.
    if (kalvorJsCallbackOccured_) {
        showLoadingContent();
        hideTransitionViewIfVisible();
        return;
    }
    kalvorJsTimer_ = platform::async::Timer::start(
        clock_,
        nullptr,
        milliseconds(kalvorJsTimerIntervalInSeconds_),
        false,
        [this] { kalvorJsTimerCallback(); },
        platform::async::Timer::Lifetime::whileHeld);
}

// onUrlLoaded and onNavigatedFrom clear the flag, so a time-out that comes after either of them
// does nothing.
void PreSessionViewController::loadUrlTimerCallback() {
    if (!loadUrlInProgress_) {
        return;
    }
    loadUrlInProgress_ = false;
    loadingUrl_.clear();
    logger.error("Timed out without getting notified by the webkit browser.");
    onUrlLoadFailed(loadingUrl_, errorMessage("LoadingApplicationUrlTimeout"));
}

// Ends the wait for the portal's script. If the script has answered in the meantime, only the
// overlay is removed and the start already under way continues; otherwise the error page follows.
void PreSessionViewController::kalvorJsTimerCallback() {
    if (kalvorJsTimer_) {
        kalvorJsTimer_->invalidate();
    }
    hideTransitionViewIfVisible();
    showLoadingContent();
    if (!kalvorJsCallbackOccured_) {
        logger.error(
            "KalvorPortal javascript callback(onStartStreaming/onStartCatalog) did not happen within timeout period: " +
            QuorvelTimerFactory::intervalText(kalvorJsTimerIntervalInSeconds_) + " seconds.");
        showError("LoadingApplicationUrlFailed", errorMessage("UnexpectedErrorOccured"));
    }
}

// The common end of a failed load, a failed script, a server error page and the load time-out. The
// overlay is hidden before the error page is opened.
void PreSessionViewController::onUrlLoadFailed(const std::string &, const std::string &message) {
    hideTransitionViewIfVisible();
    logger.error("PreSession UrlLoad failed. error: " + message);
    showError("LoadingApplicationUrlFailed", message);
}

void PreSessionViewController::navigateBackPressed() {
    try {
        (void)windowController()->navigator()->navigateBack();
    } catch (const std::exception &) {
        // The back button leaves the page as it is when there is nowhere to go.
    }
}

// Stops both guards and puts the page back into its loading state, so that neither can fire once
// the page has been left.
void PreSessionViewController::onNavigatedFrom() {
    if (loadUrlTimer_) {
        loadUrlTimer_->invalidate();
    }
    if (kalvorJsTimer_) {
        kalvorJsTimer_->invalidate();
    }
    showLoadingContent();
    loadUrlInProgress_ = false;
    loadingUrl_.clear();
    // Cleared before the blank page is loaded, so that even a completion reported at once finds no
    // active visit.
    visitActive_ = false;
    ++visit_;
    // Stops the portal's scripts; its completion is ignored (onUrlLoaded).
    outlets_.webView->load(platform::web::UrlRequest::get(std::string(aboutBlank)));
}

} // namespace app
