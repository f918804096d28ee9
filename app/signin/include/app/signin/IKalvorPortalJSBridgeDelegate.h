#pragma once

#include <string>

namespace services {
struct StartCatalogRequestEntity;
struct StartStreamingRequestEntity;
} // namespace services

namespace app {

// What the portal's script asks of the client, decoded by the portal bridge. Main thread only; nothing throws.
class IKalvorPortalJSBridgeDelegate {
public:
    virtual ~IKalvorPortalJSBridgeDelegate() = default;
    virtual void onStartCatalog(const services::StartCatalogRequestEntity &startCatalogRequest) = 0;
    virtual void onRedirectToHome(const std::string &redirectUrl) = 0;
    virtual void onStartStreaming(const services::StartStreamingRequestEntity &startStreamingRequest) = 0;
};

} // namespace app
