#pragma once

#include "app/interfaces/IDependencyResolver.h"
#include "app/windows/IModalViewController.h"

#include "platform/di/TypeName.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

// A page's interface type as a value: how to resolve it and how to see the resolved object as a modal page
// and as a view controller.
struct ViewControllerType {
    struct Resolved {
        std::shared_ptr<IModalViewController> modal;
        std::shared_ptr<platform::ui::ViewController> viewController;
    };

    std::string name;
    // Throws what the resolver throws.
    std::function<Resolved(IDependencyResolver &)> resolve;

    template <class Interface> [[nodiscard]] static ViewControllerType of() {
        return {platform::di::unqualifiedTypeName<Interface>(), [](IDependencyResolver &resolver) {
                    std::shared_ptr<Interface> object = resolver.resolveService<Interface>();
                    return Resolved{
                        std::dynamic_pointer_cast<IModalViewController>(object),
                        std::dynamic_pointer_cast<platform::ui::ViewController>(object)};
                }};
    }
};

} // namespace app
