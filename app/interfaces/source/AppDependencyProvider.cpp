/*
 * Keeps one process-wide provider whose assembler owns the container that services are resolved
 * from. The provider starts with an empty container, and its own assembly registers it as the
 * IDependencyResolver, so factories can receive the shared instance.
 */
#include "app/interfaces/AppDependencyProvider.h"

namespace app {

void AppDependencyProvider::DependencyProviderAssembly::assemble(platform::di::Container &container) {
    container
        .registerService<IDependencyResolver>([](platform::di::Resolver &) -> std::shared_ptr<IDependencyResolver> {
            return AppDependencyProvider::shared();
        })
        .inObjectScope(platform::di::ObjectScope::graph);
}

AppDependencyProvider::AppDependencyProvider()
    : assembler_(std::make_unique<platform::di::Assembler>(
          std::make_shared<platform::di::Container>(platform::di::ObjectScope::graph))) {}

std::shared_ptr<AppDependencyProvider> AppDependencyProvider::shared() {
    static const auto provider = std::make_shared<AppDependencyProvider>();
    return provider;
}

void AppDependencyProvider::registerDependencies(std::vector<std::shared_ptr<platform::di::Assembly>> assemblies) {
    // Builds a fresh container instead of adding to the old one, so registrations from an earlier
    // call are gone afterwards.
    assembler_ = std::make_unique<platform::di::Assembler>(
        std::make_shared<platform::di::Container>(platform::di::ObjectScope::graph), std::move(assemblies));
}

std::shared_ptr<void> AppDependencyProvider::resolveErased(std::type_index service) {
    return assembler_->resolver().resolveType(service);
}

} // namespace app
