/*
 * Lets a window controller receive its navigator after construction, because
 * NavigationController's constructor already needs the window controller.
 */
#pragma once

#include <memory>

namespace app {

class INavigationController;

class INavigatorSetter {
public:
    virtual ~INavigatorSetter() = default;
    virtual void setNavigator(std::shared_ptr<INavigationController> navigator) = 0;
};

} // namespace app
