#include "app/AppNavigationRoutesRegistrar.h"

#include "app/IAppLaunchViewController.h"
#include "app/IDependencyResolver.h"
#include "app/IErrorPageViewController.h"
#include "app/INavigationRegistrar.h"
#include "app/IPreSessionViewController.h"
#include "app/IStartAppUrlViewController.h"
#include "app/K.h"

#include <string>

namespace app {

AppNavigationRoutesRegistrar::AppNavigationRoutesRegistrar(std::shared_ptr<IDependencyResolver> dependencyResolver)
    : dependencyResolver_(std::move(dependencyResolver)) {}

void AppNavigationRoutesRegistrar::registerRoutes(INavigationRegistrar &by) {
    IDependencyResolver &resolver = *dependencyResolver_;
    by.Register(std::string(K::NavigationRouteErrorPage), resolver.resolveService<IErrorPageViewController>());
    by.Register(std::string(K::NavigationRouteStartAppUrl), resolver.resolveService<IStartAppUrlViewController>());
    by.Register(std::string(K::NavigationRoutePreSession), resolver.resolveService<IPreSessionViewController>());
    by.Register(std::string(K::NavigationRouteAppLauncher), resolver.resolveService<IAppLaunchViewController>());
}

} // namespace app
