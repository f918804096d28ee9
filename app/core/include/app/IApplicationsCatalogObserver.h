#pragma once

namespace app {

// Told that the session's dynamic applications changed (the catalog page redisplays them).
class IApplicationsCatalogObserver {
public:
    virtual ~IApplicationsCatalogObserver() = default;
    virtual void onDynamicAppsChanged() = 0;
};

} // namespace app
