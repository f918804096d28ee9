#pragma once

#include "app/signin/webview/CustomWKScriptMessageHandler.h"
#include "app/signin/webview/CustomWKWebViewDelegate.h"
#include "app/signin/webview/ICustomWKWebView.h"

#include "platform/logging/Logger.h"
#include "platform/net/HttpCookie.h"
#include "platform/web/WebView.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace app {

// The web view of the portal pages: every frame of every page gets the page function invokeNative, which posts
// to the "native" handler; the view has a fixed default user agent, no context menu and no script dialogs. Its
// owner hands it the check of who may post (the portal hosts) and the CA-file setting. Main thread only.
class CustomWKWebView final : public platform::web::WebView, public ICustomWKWebView {
public:
    static constexpr std::string_view handlerName = "native";
    static constexpr std::string_view defaultUserAgent =
        "ua: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.1 "
        "Safari/605.1.15";
    static constexpr std::string_view invokeNativeScript =
        "window.invokeNative = function (param) { window.webkit.messageHandlers.native.postMessage(param); }";

    // An engine from WebEngine::make() when none is given.
    explicit CustomWKWebView(platform::ui::Rect frame = {}, std::unique_ptr<platform::web::WebEngine> engine = nullptr);

    [[nodiscard]] const std::string &customUserAgent() const override { return WebView::customUserAgent(); }
    void setCustomUserAgent(std::string userAgent) override { WebView::setCustomUserAgent(std::move(userAgent)); }
    [[nodiscard]] const UrlLoadedHandler &urlLoadedHandler() const override { return urlLoadedHandler_; }
    void setUrlLoadedHandler(UrlLoadedHandler handler) override { urlLoadedHandler_ = std::move(handler); }
    void registerAction(const std::string &name, std::shared_ptr<IJavaScriptInvocation> callback) override;
    void executeJavaScript(const std::string &javaScriptString) override;
    platform::async::Task<JavaScriptResult> executeJavaScriptAsync(std::string javaScriptString) override;

    // The cookies of the store whose domain (one leading "." removed) is |host| or one of its parent domains of at
    // least two labels, by name (the store's later cookie of a name wins). Never fails: empty on an engine error.
    platform::async::Task<std::map<std::string, platform::net::HttpCookie>>
    getCookiesAsync(std::optional<std::string> host);
    // |domain| and its parents of at least two labels ("a.b.c" gives "a.b.c" and "b.c"); empty for none (logged),
    // for a blank text and for a single label.
    [[nodiscard]] std::set<std::string> extractSubdomains(const std::optional<std::string> &domain) const;

    void setMessageSenderCheck(CustomWKScriptMessageHandler::SenderCheck check);
    void setTrustedCaFile(std::optional<std::filesystem::path> caFile);

    [[nodiscard]] const std::shared_ptr<CustomWKWebViewDelegate> &wkDelegate() const { return wkDelegate_; }
    [[nodiscard]] const std::shared_ptr<CustomWKScriptMessageHandler> &wkScriptMessageHandler() const {
        return wkScriptMessageHandler_;
    }

private:
    void bootstrap();

    platform::logging::Logger logger;
    std::shared_ptr<CustomWKWebViewDelegate> wkDelegate_;
    std::shared_ptr<CustomWKScriptMessageHandler> wkScriptMessageHandler_;
    UrlLoadedHandler urlLoadedHandler_;
};

} // namespace app
