#pragma once

#include "app/interfaces/DependencyInjectionError.h"

#include "platform/di/Container.h"
#include "platform/di/TypeName.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/logging/SourceLocation.h"

#include <memory>
#include <utility>

namespace app {

// The dependency |Dependency| of a factory; throws DependencyInjectionError::resolve naming it when
// the container has none.
template <class Dependency>
[[nodiscard]] std::shared_ptr<Dependency> requireDependency(platform::di::Resolver &resolver) {
    std::shared_ptr<Dependency> dependency = resolver.resolve<Dependency>();
    if (!dependency) {
        throw DependencyInjectionError::resolve(platform::di::unqualifiedTypeName<Dependency>());
    }
    return dependency;
}

// Registers |factory| under |Interface|, no name. A dependency the factory cannot resolve stops the
// program with "Registering <Named> failed. Cannot resolve <Dependency>" (Named is the interface unless given),
// naming the registration's place.
template <class Interface, class Named = Interface, class Factory>
platform::di::Registration &registerFactory(
    platform::di::Container &container,
    Factory factory,
    platform::logging::CallSite registeredAt = platform::logging::CallSite::current()) {
    return container.registerService<Interface>(
        [factory = std::move(factory),
         registeredAt](platform::di::Resolver &resolver) mutable -> std::shared_ptr<Interface> {
            try {
                return factory(resolver);
            } catch (const DependencyInjectionError &error) {
                platform::logging::fatalError(
                    "Registering " + platform::di::unqualifiedTypeName<Named>() + " failed. " + error.description(),
                    registeredAt);
            }
        });
}

} // namespace app
