#pragma once

#include "app/signin/IKalvorPortalJSBridge.h"
#include "app/signin/IKalvorPortalJSBridgeFactory.h"

#include "app/signin/webview/IJavaScriptInvocation.h"

#include "platform/logging/Logger.h"

#include <memory>
#include <string_view>

namespace services {
class IJsonConverterService;
class IQuorvelClientIdProvider;
} // namespace services

namespace app {

// Decodes the portal page's "startNativeCatalog", "redirectToHome" and "startStreamingRequest" messages and hands
// them to its delegate; a message it cannot decode is logged and dropped. It never answers the page. Main thread
// only.
class KalvorPortalJSBridge final : public IKalvorPortalJSBridge,
                                   public app::IJavaScriptInvocation,
                                   public std::enable_shared_from_this<KalvorPortalJSBridge> {
public:
    static constexpr std::string_view startNativeCatalog = "startNativeCatalog";
    static constexpr std::string_view redirectToHome = "redirectToHome";
    static constexpr std::string_view startStreamingRequest = "startStreamingRequest";

    // Gives the web view the client's user agent and registers the three actions with it.
    [[nodiscard]] static std::shared_ptr<KalvorPortalJSBridge> make(
        const std::shared_ptr<app::ICustomWKWebView> &webView,
        std::shared_ptr<services::IJsonConverterService> jsonConverterService,
        std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider);

    [[nodiscard]] std::shared_ptr<IKalvorPortalJSBridgeDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<IKalvorPortalJSBridgeDelegate> &delegate) override { delegate_ = delegate; }

    void invokeAction(const std::string &name, std::int64_t version, const std::string &payload) override;
    // The request decoded from the payload the web view parsed, without parsing it again.
    void invokeActionWithPayload(
        const std::string &name, std::int64_t version, const platform::foundation::Value *payload) override;

private:
    // Decodes the action's request with |decode| (called with the request's type) and hands it to the delegate.
    template <class Decode> void dispatch(const std::string &name, Decode decode);

    KalvorPortalJSBridge(
        const std::shared_ptr<app::ICustomWKWebView> &webView,
        std::shared_ptr<services::IJsonConverterService> jsonConverterService,
        std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider);

    platform::logging::Logger logger;
    // Held weakly: the web view holds this bridge through its registered actions.
    std::weak_ptr<app::ICustomWKWebView> webView_;
    std::shared_ptr<services::IJsonConverterService> jsonConverterService_;
    std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider_;
    std::weak_ptr<IKalvorPortalJSBridgeDelegate> delegate_;
};

class KalvorPortalJSBridgeFactory final : public IKalvorPortalJSBridgeFactory {
public:
    KalvorPortalJSBridgeFactory(
        std::shared_ptr<services::IJsonConverterService> jsonConverterService,
        std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider);

    std::shared_ptr<IKalvorPortalJSBridge> create(const std::shared_ptr<app::ICustomWKWebView> &webView) override;

private:
    std::shared_ptr<services::IJsonConverterService> jsonConverterService_;
    std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider_;
};

} // namespace app
