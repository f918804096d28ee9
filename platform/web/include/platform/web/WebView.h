#pragma once

#include "platform/ui/View.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebError.h"
#include "platform/web/WebTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

class WebNavigationDelegate;

// A view that shows web content through its engine. It keeps what callers gave it (scripts, handlers, the user
// agent, the last load) so that tests can read it. Main thread only.
class WebView : public platform::ui::View {
public:
    using MessageHandler = std::function<void(const ScriptMessage &)>;

    // An engine from WebEngine::make() when none is given.
    explicit WebView(platform::ui::Rect frame = {}, std::unique_ptr<WebEngine> engine = nullptr);
    ~WebView() override;

    void load(UrlRequest request);
    void loadHtmlString(std::string html, std::optional<std::string> baseUrl = std::nullopt);
    // The last load: a request or an HTML string.
    [[nodiscard]] const std::optional<UrlRequest> &lastRequest() const { return lastRequest_; }
    [[nodiscard]] const std::optional<std::string> &lastHtml() const { return lastHtml_; }
    // The URL of the last committed navigation.
    [[nodiscard]] const std::optional<std::string> &url() const { return url_; }
    [[nodiscard]] bool isLoading() const { return loading_; }

    [[nodiscard]] const std::string &customUserAgent() const { return userAgent_; }
    void setCustomUserAgent(std::string userAgent);

    void addUserScript(UserScript script);
    void removeAllUserScripts();
    [[nodiscard]] const std::vector<UserScript> &userScripts() const { return scripts_; }

    // Messages posted by pages to window.webkit.messageHandlers.<name>.postMessage(...) reach |handler|, from
    // every frame, with the frame that posted them. A second handler of the same name replaces the first.
    void addScriptMessageHandler(const std::string &name, MessageHandler handler);
    void removeScriptMessageHandler(const std::string &name);
    [[nodiscard]] bool hasScriptMessageHandler(const std::string &name) const { return handlers_.contains(name); }

    void evaluateJavaScript(const std::string &script, std::function<void(ScriptResult)> completion = {});

    // Each completion gets the engine's error when the call failed (no cookies then), else none.
    void getAllCookies(std::function<void(std::vector<Cookie>, std::optional<WebError>)> completion);
    void setCookie(const Cookie &cookie, std::function<void(std::optional<WebError>)> completion = {});
    void removeAllWebsiteData(std::function<void(std::optional<WebError>)> completion = {});

    // On by default (see WebEngine).
    void setContextMenuEnabled(bool enabled);
    [[nodiscard]] bool isContextMenuEnabled() const { return contextMenuEnabled_; }
    void setScriptDialogsEnabled(bool enabled);
    [[nodiscard]] bool areScriptDialogsEnabled() const { return scriptDialogsEnabled_; }

    // The delegate is held weakly; it also answers server-trust challenges (none allows nothing).
    void setNavigationDelegate(std::weak_ptr<WebNavigationDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return delegate_.lock(); }

    [[nodiscard]] WebEngine &engine() { return *engine_; }
    [[nodiscard]] void *nativeWidget() const override { return engine_->nativeWidget(); }
    [[nodiscard]] std::string_view kind() const override { return "WebView"; }

private:
    void installCallbacks();

    std::unique_ptr<WebEngine> engine_;
    std::weak_ptr<WebNavigationDelegate> delegate_;
    std::optional<UrlRequest> lastRequest_;
    std::optional<std::string> lastHtml_;
    std::optional<std::string> url_;
    bool loading_ = false;
    std::string userAgent_;
    std::vector<UserScript> scripts_;
    std::map<std::string, MessageHandler> handlers_;
    bool contextMenuEnabled_ = true;
    bool scriptDialogsEnabled_ = true;
    std::shared_ptr<bool> alive_;
};

} // namespace platform::web
