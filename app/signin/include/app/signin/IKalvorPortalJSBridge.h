#pragma once

#include <memory>

namespace app {

class IKalvorPortalJSBridgeDelegate;

// The receiving end of the portal page's three actions. Main thread only.
class IKalvorPortalJSBridge {
public:
    virtual ~IKalvorPortalJSBridge() = default;
    // Held weakly: the delegate (the portal page) holds the web view that holds this bridge.
    [[nodiscard]] virtual std::shared_ptr<IKalvorPortalJSBridgeDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<IKalvorPortalJSBridgeDelegate> &delegate) = 0;
};

} // namespace app
