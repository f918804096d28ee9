#pragma once

#include "app/interfaces/NavParam.h"

#include <memory>
#include <string>

namespace app {

class IViewController;

// The page navigator of the main window. Main thread only.
class INavigationController {
public:
    virtual ~INavigationController() = default;
    // Throws NavigationError::notRegisteredRoute (or invalidRoute) and then changes nothing.
    virtual void navigateTo(const std::string &route, const NavParams &params) = 0;
    virtual void navigateHome() = 0;
    virtual bool navigateBack() = 0;
    [[nodiscard]] virtual bool canQuitApplication() const = 0;
    virtual void refreshLocalization(const std::string &code) = 0;
    virtual void onAppLaunchStreamingStarted() = 0;
    [[nodiscard]] virtual std::shared_ptr<IViewController> getCurrentViewController() const = 0;
};

} // namespace app
