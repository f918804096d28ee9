#pragma once

#include "app/interfaces/IDependencyResolver.h"

#include "platform/di/Assembler.h"
#include "platform/di/Assembly.h"

#include <memory>
#include <vector>

namespace app {

// The composition root: one container, filled once at start-up from the assemblies, that answers
// every request for a service by its interface. Main thread.
class AppDependencyProvider : public IDependencyResolver {
public:
    // Registers the resolver itself (IDependencyResolver: the shared provider).
    class DependencyProviderAssembly : public platform::di::Assembly {
    public:
        void assemble(platform::di::Container &container) override;
    };

    AppDependencyProvider();

    // The process-wide provider, made on first use with an empty container.
    [[nodiscard]] static std::shared_ptr<AppDependencyProvider> shared();

    // Replaces the container by a fresh one filled by DependencyProviderAssembly,
    // ServiceModuleAssembly and ApplicationModuleAssembly, in this order. Builds nothing. Defined in app/client
    // (source/AppDependencyProviderRegistration.cpp), beside the two assemblies, which see every layer.
    void registerDependencies();
    // The same with the given assemblies (tests, and programs that add their own).
    void registerDependencies(std::vector<std::shared_ptr<platform::di::Assembly>> assemblies);

    // The service, or nullptr when the type is not registered; never throws for a missing type.
    template <class Service> [[nodiscard]] std::shared_ptr<Service> resolve() {
        return assembler_->resolver().resolve<Service>();
    }

protected:
    std::shared_ptr<void> resolveErased(std::type_index service) override;

private:
    std::unique_ptr<platform::di::Assembler> assembler_;
};

} // namespace app
