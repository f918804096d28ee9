#pragma once

#include "app/interfaces/DependencyInjectionError.h"

#include "platform/di/TypeName.h"

#include <memory>
#include <string>
#include <typeindex>

namespace app {

// Gives services by their interface type.
class IDependencyResolver {
public:
    virtual ~IDependencyResolver() = default;

    // The service registered under |Service|; throws DependencyInjectionError::resolve with the
    // type's unqualified name when there is none.
    template <class Service> [[nodiscard]] std::shared_ptr<Service> resolveService() {
        auto service = std::static_pointer_cast<Service>(resolveErased(std::type_index(typeid(Service))));
        if (!service) {
            throw DependencyInjectionError::resolve(platform::di::unqualifiedTypeName<Service>());
        }
        return service;
    }

protected:
    // The service, or nullptr when |service| is not registered.
    virtual std::shared_ptr<void> resolveErased(std::type_index service) = 0;
};

} // namespace app
