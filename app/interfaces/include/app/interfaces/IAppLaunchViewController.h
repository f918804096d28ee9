#pragma once

#include "app/interfaces/IViewController.h"

namespace services {
class CatalogApplicationEntity;
class CatalogEntity;
} // namespace services

namespace app {

// The catalog page, as the catalog views and the catalog observer hold it. Main thread only.
class IAppLaunchViewController : public virtual IViewController {
public:
    virtual void updateSelectedCatalogApps(const services::CatalogEntity &catalog) = 0;
    virtual void launchApplication(const services::CatalogApplicationEntity &catalogApp) = 0;
    virtual void updateDynamicApps() = 0;
    virtual void displayDynamicAppsLoadingAnimation() = 0;
};

} // namespace app
