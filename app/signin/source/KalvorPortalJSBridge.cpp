/*
 * Routes script messages from a web view to typed calls on a delegate. The factory's create goes
 * through make, which registers one bridge under three action names. A message enters through
 * invokeAction as text or through invokeActionWithPayload as a parsed value; both end in dispatch,
 * where the name picks the request type. The delegate is set after creation, and a message that
 * arrives while there is none is decoded and then dropped.
 */
#include "app/signin/KalvorPortalJSBridge.h"

#include "app/signin/IKalvorPortalJSBridgeDelegate.h"

#include "app/signin/webview/ICustomWKWebView.h"
#include "platform/logging/LogManager.h"

#include "services/IJsonConverterService.h"
#include "services/IQuorvelClientIdProvider.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"

namespace app {

std::shared_ptr<KalvorPortalJSBridge> KalvorPortalJSBridge::make(
    const std::shared_ptr<app::ICustomWKWebView> &webView,
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider) {
    // std::make_shared cannot reach the private constructor, so the object is made with new inside
    // this member.
    std::shared_ptr<KalvorPortalJSBridge> bridge(
        new KalvorPortalJSBridge(webView, std::move(jsonConverterService), std::move(quorvelClientIdProvider)));
    webView->setCustomUserAgent(bridge->quorvelClientIdProvider_->getUserAgent());
    for (auto name : {startNativeCatalog, redirectToHome, startStreamingRequest}) {
        webView->registerAction(std::string(name), bridge);
    }
    return bridge;
}

KalvorPortalJSBridge::KalvorPortalJSBridge(
    const std::shared_ptr<app::ICustomWKWebView> &webView,
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider)
    : logger(platform::logging::getLogger()), webView_(webView), jsonConverterService_(std::move(jsonConverterService)),
      quorvelClientIdProvider_(std::move(quorvelClientIdProvider)) {}

void KalvorPortalJSBridge::invokeAction(const std::string &name, std::int64_t, const std::string &payload) {
    // The lambda leaves T open for dispatch to choose: for "redirectToHome" it is called with
    // std::string, so the payload goes through deserialize<std::string>.
    dispatch(name, [&]<class T>() { return jsonConverterService_->deserialize<T>(payload); });
}

void KalvorPortalJSBridge::invokeActionWithPayload(
    const std::string &name, std::int64_t version, const platform::foundation::Value *payload) {
    // Without a parsed value the message takes the text route with an empty string, so the
    // dereference below is never reached with null.
    if (payload == nullptr) {
        invokeAction(name, version, std::string());
        return;
    }
    dispatch(name, [&]<class T>() { return jsonConverterService_->decode<T>(*payload); });
}

template <class Decode> void KalvorPortalJSBridge::dispatch(const std::string &name, Decode decode) {
    logger.info([&] { return "Javascript invokeAction for KalvorPortalJSBridge called (actionName: " + name; });
    // The delegate's handlers run inside this try as well, so a std::exception they throw is
    // logged here and does not travel back into the web view.
    try {
        if (name == startNativeCatalog) {
            auto request = decode.template operator()<services::StartCatalogRequestEntity>();
            // The locked pointer keeps the delegate alive until its handler returns.
            if (auto d = delegate()) {
                d->onStartCatalog(request);
            }
        } else if (name == redirectToHome) {
            auto url = decode.template operator()<std::string>();
            if (auto d = delegate()) {
                d->onRedirectToHome(url);
            }
        } else if (name == startStreamingRequest) {
            auto request = decode.template operator()<services::StartStreamingRequestEntity>();
            if (auto d = delegate()) {
                d->onStartStreaming(request);
            }
        } else {
            logger.warning("KalvorPortalJSBridge actionName: " + name + " not found and ignored");
        }
    } catch (const std::exception &error) {
        logger.error("KalvorPortalJSBridge actionName: " + name + " failed. error: " + error.what());
    }
}

KalvorPortalJSBridgeFactory::KalvorPortalJSBridgeFactory(
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider)
    : jsonConverterService_(std::move(jsonConverterService)),
      quorvelClientIdProvider_(std::move(quorvelClientIdProvider)) {}

std::shared_ptr<IKalvorPortalJSBridge>
KalvorPortalJSBridgeFactory::create(const std::shared_ptr<app::ICustomWKWebView> &webView) {
    return KalvorPortalJSBridge::make(webView, jsonConverterService_, quorvelClientIdProvider_);
}

} // namespace app
