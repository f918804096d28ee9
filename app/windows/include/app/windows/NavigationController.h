#pragma once

#include "app/windows/INavigationController.h"
#include "app/windows/INavigationRegistrar.h"

#include "platform/logging/Logger.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace app {

class INavigationWindowController;

// The route table and navigator of the main window: one page object per route, a history of pages left by
// forward navigations, and whether the application may be quit from the current route. Main thread only.
class NavigationController final : public INavigationRegistrar, public INavigationController {
public:
    // The main window controller is held weakly: it owns this navigator, and both live as long as the program.
    explicit NavigationController(const std::shared_ptr<INavigationWindowController> &navigationWindowController);

    void Register(const std::string &route, std::shared_ptr<IViewController> page) override;

    void navigateTo(const std::string &route, const NavParams &params) override;
    void navigateHome() override;
    bool navigateBack() override;
    [[nodiscard]] bool canQuitApplication() const override;
    void refreshLocalization(const std::string &code) override;
    void onAppLaunchStreamingStarted() override;
    [[nodiscard]] std::shared_ptr<IViewController> getCurrentViewController() const override;

    [[nodiscard]] const std::string &currentRoute() const { return currentRoute_; }
    [[nodiscard]] const std::vector<std::shared_ptr<IViewController>> &visitedViewControllers() const {
        return visited_;
    }
    [[nodiscard]] const std::map<std::string, std::shared_ptr<IViewController>> &viewControllerRoutes() const {
        return routes_;
    }

    // Trimmed of white space and line breaks, lower-cased, without a query; throws invalidRoute when nothing is left.
    [[nodiscard]] static std::string normalizedRoute(const std::string &route);

private:
    void activate(const std::shared_ptr<IViewController> &page, const NavParams &params);

    platform::logging::Logger logger_;
    std::set<std::string> canQuitRouteUrls_;
    std::weak_ptr<INavigationWindowController> navigationWindowController_;
    std::shared_ptr<IViewController> currentViewController_;
    std::string currentRoute_;
    std::map<std::string, std::shared_ptr<IViewController>> routes_;
    std::vector<std::shared_ptr<IViewController>> visited_;
};

} // namespace app
