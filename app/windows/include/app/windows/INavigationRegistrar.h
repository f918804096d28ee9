#pragma once

#include <memory>
#include <string>

namespace app {

class IViewController;

class INavigationRegistrar {
public:
    virtual ~INavigationRegistrar() = default;
    // Stores |page| under |route|; throws NavigationError::invalidRoute for an empty or blank route.
    virtual void Register(const std::string &route, std::shared_ptr<IViewController> page) = 0;
};

} // namespace app
