// AppDependencyProvider::registerDependencies() with the application's assemblies, which see every layer and so
// live here rather than beside the provider in app/core.

#include "app/AppDependencyProvider.h"
#include "app/ApplicationModuleAssembly.h"
#include "app/ServiceModuleAssembly.h"

namespace app {

void AppDependencyProvider::registerDependencies() {
    registerDependencies(
        {std::make_shared<DependencyProviderAssembly>(),
         std::make_shared<ServiceModuleAssembly>(),
         std::make_shared<ApplicationModuleAssembly>()});
}

} // namespace app
