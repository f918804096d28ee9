#pragma once

#include <memory>

namespace app {
class ICustomWKWebView;
}

namespace app {

class IKalvorPortalJSBridge;

class IKalvorPortalJSBridgeFactory {
public:
    virtual ~IKalvorPortalJSBridgeFactory() = default;
    // A new bridge serving |webView|; it registers the portal's actions there (replacing an earlier bridge's).
    virtual std::shared_ptr<IKalvorPortalJSBridge> create(const std::shared_ptr<app::ICustomWKWebView> &webView) = 0;
};

} // namespace app
