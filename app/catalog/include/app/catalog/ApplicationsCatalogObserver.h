#pragma once

#include "app/interfaces/IApplicationsCatalogObserver.h"

#include <memory>

namespace app {

class IAppLaunchViewController;

// Hands the user context's and the client manager's notices to the catalog page, on the main thread; holds the
// page weakly. Any thread.
class ApplicationsCatalogObserver final : public IApplicationsCatalogObserver {
public:
    explicit ApplicationsCatalogObserver(const std::shared_ptr<IAppLaunchViewController> &controller)
        : appLaunchViewController_(controller) {}

    void notifyDynamicAppUpdate() override;
    void notifyDynamicAppProgressBarUpdate() override;

private:
    std::weak_ptr<IAppLaunchViewController> appLaunchViewController_;
};

} // namespace app
