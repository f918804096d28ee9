#pragma once

#include "app/windows/IAppNavigationRoutesRegistrar.h"

#include <memory>

namespace app {

class IDependencyResolver;

// The application's four pages under their routes, each resolved from the container by its interface: the error
// page, the start-URL page (the home route), the portal page and the native catalog page, in this order. Main
// thread only.
class AppNavigationRoutesRegistrar final : public IAppNavigationRoutesRegistrar {
public:
    explicit AppNavigationRoutesRegistrar(std::shared_ptr<IDependencyResolver> dependencyResolver);

    // The first failure (DependencyInjectionError for a page the container lacks, NavigationError for a route
    // navigation refuses) ends it and reaches the caller; the routes registered before it stay registered.
    void registerRoutes(INavigationRegistrar &by) override;

private:
    std::shared_ptr<IDependencyResolver> dependencyResolver_;
};

} // namespace app
