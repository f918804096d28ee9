/*
 * Maps route names to pages and keeps the history that going back uses. navigateTo looks up the
 * page, puts the current one on the visited_ stack and calls activate, which swaps the pages and
 * informs both; navigateBack pops the stack and uses the same activate. After navigateTo the
 * window is told whether it may be closed, which depends on the route. Pages must be registered
 * before they are navigated to.
 */
#include "app/windows/NavigationController.h"

#include "app/interfaces/IViewController.h"
#include "app/interfaces/K.h"
#include "app/interfaces/NavigationError.h"
#include "app/windows/INavigationWindowController.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

#include "platform/foundation/Text.h"

namespace app {

// The window controller is held weakly and locked at each use, since it owns the navigator and a
// strong pointer back would keep both alive.
NavigationController::NavigationController(
    const std::shared_ptr<INavigationWindowController> &navigationWindowController)
    : logger_(platform::logging::getLogger()),
      canQuitRouteUrls_{std::string(K::NavigationRouteStartAppUrl), std::string(K::NavigationRouteErrorPage)},
      navigationWindowController_(navigationWindowController) {}

// Makes the lookup key, so case, outer whitespace and anything after a question mark don't matter:
// " Home?x=1 " gives "home". A route with no usable piece throws.
std::string NavigationController::normalizedRoute(const std::string &route) {
    std::string lowered = platform::foundation::lowercased(platform::foundation::trimmingWhitespaceAndNewlines(route));
    // The first non-empty piece between question marks: "a?b" names "a"; "", "?" and "??" name nothing.
    std::size_t start = 0;
    while (start < lowered.size()) {
        std::size_t end = lowered.find('?', start);
        if (end == std::string::npos) {
            end = lowered.size();
        }
        if (end > start) {
            return lowered.substr(start, end - start);
        }
        start = end + 1;
    }
    throw NavigationError::invalidRoute(route);
}

// Registering a route again replaces the page, with a warning. Two spellings with the same key
// count as one route.
void NavigationController::Register(const std::string &route, std::shared_ptr<IViewController> page) {
    if (platform::foundation::isEmptyOrWhitesapce(route)) {
        throw NavigationError::invalidRoute(route);
    }
    std::string key = normalizedRoute(route);
    if (routes_.contains(key)) {
        logger_.warning("route: " + route + " already registered, and is going to be overriden");
    }
    routes_[key] = std::move(page);
}

// The lookup comes before any change, so an unknown route throws with the current page and the
// history untouched.
void NavigationController::navigateTo(const std::string &route, const NavParams &params) {
    std::string key = normalizedRoute(route);
    auto found = routes_.find(key);
    if (found == routes_.end()) {
        throw NavigationError::notRegisteredRoute(route);
    }
    auto page = found->second;
    // Pushed before activate, which overwrites currentViewController_. The first page shown has no
    // predecessor and pushes nothing.
    if (currentViewController_) {
        visited_.push_back(currentViewController_);
    }
    activate(page, params);
    currentRoute_ = route;
    bool canQuit = canQuitRouteUrls_.contains(currentRoute_);
    if (auto windowController = navigationWindowController_.lock()) {
        windowController->setCanCloseWindow(canQuit);
    }
}

// The old page is told it is leaving first. The new one gets its window controller and is put into
// the window before onNavigatedTo, so it can use both there. If the window controller is gone, the
// page receives null and is still notified.
void NavigationController::activate(const std::shared_ptr<IViewController> &page, const NavParams &params) {
    if (currentViewController_) {
        currentViewController_->onNavigatedFrom();
    }
    currentViewController_ = page;
    auto windowController = navigationWindowController_.lock();
    page->setWindowController(windowController);
    if (windowController) {
        windowController->setCurrentViewController(page);
    }
    page->onNavigatedTo(params);
}

void NavigationController::navigateHome() {
    navigateTo(std::string(K::NavigationRouteStartAppUrl), {});
}

// The page being left isn't pushed, so there is no way forward again. With A visited and B shown,
// one call shows A and a second returns false.
bool NavigationController::navigateBack() {
    if (visited_.empty()) {
        return false;
    }
    auto page = visited_.back();
    visited_.pop_back();
    NavParams params = page->navParams(); // a copy: activation replaces the page's own list
    activate(page, params);
    return true;
}

bool NavigationController::canQuitApplication() const {
    return canQuitRouteUrls_.contains(currentRoute_);
}

// Visited pages are updated too, because navigateBack shows them again without another
// localization call.
void NavigationController::refreshLocalization(const std::string &code) {
    if (currentViewController_) {
        currentViewController_->updateLocalization(code);
    }
    for (const auto &page : visited_) {
        page->updateLocalization(code);
    }
}

void NavigationController::onAppLaunchStreamingStarted() {
    if (currentViewController_) {
        currentViewController_->hideLoadingPage();
    }
}

std::shared_ptr<IViewController> NavigationController::getCurrentViewController() const {
    return currentViewController_;
}

} // namespace app
