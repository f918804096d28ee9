#pragma once

namespace app {

// Told that the session's dynamic applications changed (the catalog page redisplays them), and that a session with
// dynamic applications is starting (the catalog page shows their loading indicator).
class IApplicationsCatalogObserver {
public:
    virtual ~IApplicationsCatalogObserver() = default;
    virtual void onDynamicAppsChanged() = 0;
    virtual void notifyDynamicAppProgressBarUpdate() = 0;
};

} // namespace app
