#include "app/ApplicationModuleAssembly.h"
#include "app/ServiceModuleAssembly.h"

namespace app {

// The service and application registrations arrive with the services and windows they build.
void ServiceModuleAssembly::assemble(platform::di::Container &container) {
    (void)container;
}

void ApplicationModuleAssembly::assemble(platform::di::Container &container) {
    (void)container;
}

} // namespace app
