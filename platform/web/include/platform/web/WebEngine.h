#pragma once

#include "platform/web/WebError.h"
#include "platform/web/WebTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

// What renders a web view (WebKitGTK in the program, a scriptable fake in tests). The engine reports back
// through the callbacks its web view installs. Main thread only.
class WebEngine {
public:
    struct Callbacks {
        std::function<void(const NavigationAction &, std::function<void(NavigationActionPolicy)>)> decidePolicy;
        std::function<void(const std::string &url)> committed;
        std::function<void(const std::string &url)> finished;
        std::function<void(const NavigationFailure &, bool committed)> failed;
        std::function<void(const ScriptMessage &)> scriptMessage;
        // True lets the load go on with the challenged certificate for that host only; answered at once.
        std::function<bool(const ServerTrustChallenge &)> serverTrust;
    };

    virtual ~WebEngine() = default;

    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void load(const UrlRequest &request) = 0;
    virtual void loadHtmlString(const std::string &html, const std::optional<std::string> &baseUrl) = 0;
    virtual void setCustomUserAgent(const std::string &userAgent) = 0;
    virtual void addUserScript(const UserScript &script) = 0;
    virtual void removeAllUserScripts() = 0;
    virtual void addScriptMessageHandler(const std::string &name) = 0;
    virtual void removeScriptMessageHandler(const std::string &name) = 0;
    virtual void evaluateJavaScript(const std::string &script, std::function<void(ScriptResult)> completion) = 0;
    // The completions below get the engine's error when the call failed (then no cookies), else none.
    virtual void getAllCookies(std::function<void(std::vector<Cookie>, std::optional<WebError>)> completion) = 0;
    virtual void setCookie(const Cookie &cookie, std::function<void(std::optional<WebError>)> completion) = 0;
    // Removes cookies, caches and storage of every site.
    virtual void removeAllWebsiteData(std::function<void(std::optional<WebError>)> completion) = 0;
    // Whether a right click shows the page's context menu, and whether script alerts, confirmations and prompts
    // are shown (when not, each is answered as dismissed). Both are on for a new engine.
    virtual void setContextMenuEnabled(bool enabled) = 0;
    virtual void setScriptDialogsEnabled(bool enabled) = 0;
    // The toolkit widget, when the engine has one.
    [[nodiscard]] virtual void *nativeWidget() const { return nullptr; }

    using Factory = std::function<std::unique_ptr<WebEngine>()>;
    // Makes the engine of new web views: the fake until a program installs another (the WebKitGTK one).
    static void setFactory(Factory factory);
    [[nodiscard]] static std::unique_ptr<WebEngine> make();
};

} // namespace platform::web
