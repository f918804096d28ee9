// AppDependencyProvider::registerDependencies() with the application's assemblies, which see every layer and so
// live here rather than beside the provider in app/interfaces.

#include "app/client/ApplicationModuleAssembly.h"
#include "app/client/ServiceModuleAssembly.h"
#include "app/interfaces/AppDependencyProvider.h"

namespace app {

void AppDependencyProvider::registerDependencies() {
    registerDependencies(
        {std::make_shared<DependencyProviderAssembly>(),
         std::make_shared<ServiceModuleAssembly>(),
         std::make_shared<ApplicationModuleAssembly>()});
}

} // namespace app
