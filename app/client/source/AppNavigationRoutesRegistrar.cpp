/*
 * Binds four route names from K to their page controllers, looking each controller up through the
 * resolver only when registerRoutes runs.
 */
#include "app/client/AppNavigationRoutesRegistrar.h"

#include "app/interfaces/IAppLaunchViewController.h"
#include "app/interfaces/IDependencyResolver.h"
#include "app/interfaces/IPreSessionViewController.h"
#include "app/interfaces/IStartAppUrlViewController.h"
#include "app/interfaces/K.h"
#include "app/windows/IErrorPageViewController.h"
#include "app/windows/INavigationRegistrar.h"

#include <string>

namespace app {

AppNavigationRoutesRegistrar::AppNavigationRoutesRegistrar(std::shared_ptr<IDependencyResolver> dependencyResolver)
    : dependencyResolver_(std::move(dependencyResolver)) {}

// The controllers need the client manager, whose construction reaches this object through the
// window manager, so resolving them in the constructor would loop back into a client manager still
// being built.
void AppNavigationRoutesRegistrar::registerRoutes(INavigationRegistrar &by) {
    IDependencyResolver &resolver = *dependencyResolver_;
    by.Register(std::string(K::NavigationRouteErrorPage), resolver.resolveService<IErrorPageViewController>());
    by.Register(std::string(K::NavigationRouteStartAppUrl), resolver.resolveService<IStartAppUrlViewController>());
    by.Register(std::string(K::NavigationRoutePreSession), resolver.resolveService<IPreSessionViewController>());
    by.Register(std::string(K::NavigationRouteAppLauncher), resolver.resolveService<IAppLaunchViewController>());
}

} // namespace app
