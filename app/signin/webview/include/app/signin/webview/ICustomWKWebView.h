#pragma once

#include "app/signin/webview/CustomWKWebViewUrlLoadResult.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class IJavaScriptInvocation;

// What a script run in the page gave: its result as text (empty when there was none), or why it failed.
struct JavaScriptResult {
    std::string html;
    std::optional<std::string> errorMessage;
};

// The embedded web view as its owner and the portal bridge hold it. Main thread only.
class ICustomWKWebView {
public:
    using UrlLoadedHandler = std::function<void(const std::string &url, const CustomWKWebViewUrlLoadResult &result)>;

    virtual ~ICustomWKWebView() = default;

    // The user agent the pages see; the empty text stands for the engine's own.
    [[nodiscard]] virtual const std::string &customUserAgent() const = 0;
    virtual void setCustomUserAgent(std::string userAgent) = 0;
    // Told once of every load that finished or that failed after it committed.
    [[nodiscard]] virtual const UrlLoadedHandler &urlLoadedHandler() const = 0;
    virtual void setUrlLoadedHandler(UrlLoadedHandler handler) = 0;
    // Messages naming |name| reach |callback|; a second action of that name replaces the first.
    virtual void registerAction(const std::string &name, std::shared_ptr<IJavaScriptInvocation> callback) = 0;
    // Runs |javaScriptString| in the main frame; the outcome is only logged.
    virtual void executeJavaScript(const std::string &javaScriptString) = 0;
    // Runs |javaScriptString| in the main frame and gives its outcome; never throws.
    virtual platform::async::Task<JavaScriptResult> executeJavaScriptAsync(std::string javaScriptString) = 0;
};

} // namespace app
