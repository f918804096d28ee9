#pragma once

namespace app {

// The catalog page as the user context and the client manager reach it while it is the current page.
class IApplicationsCatalogObserver {
public:
    virtual ~IApplicationsCatalogObserver() = default;
    // Called after every change of the context's dynamic applications, on the changing thread.
    virtual void notifyDynamicAppUpdate() = 0;
    // Called while a session with dynamic applications starts: the page shows that they are loading.
    virtual void notifyDynamicAppProgressBarUpdate() = 0;
};

} // namespace app
