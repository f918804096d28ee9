#pragma once

namespace app {

class INavigationRegistrar;

// Fills the main window's route table with the application's pages.
class IAppNavigationRoutesRegistrar {
public:
    virtual ~IAppNavigationRoutesRegistrar() = default;
    // The first failure (of a resolution or of a registration) ends it and reaches the caller.
    virtual void registerRoutes(INavigationRegistrar &by) = 0;
};

} // namespace app
