#include "platform/web/WebView.h"

#include "platform/web/WebNavigationDelegate.h"

namespace platform::web {

WebView::WebView(platform::ui::Rect frame, std::unique_ptr<WebEngine> engine)
    : View(frame), engine_(engine ? std::move(engine) : WebEngine::make()), alive_(std::make_shared<bool>(true)) {
    installCallbacks();
}

WebView::~WebView() {
    *alive_ = false;
    engine_->setCallbacks({});
}

void WebView::installCallbacks() {
    // The engine may report after this view is gone (a late callback of the browser): |alive| says so.
    std::weak_ptr<bool> alive = alive_;
    auto guard = [alive] {
        auto a = alive.lock();
        return a && *a;
    };
    WebEngine::Callbacks callbacks;
    callbacks.decidePolicy =
        [this, guard](const NavigationAction &action, std::function<void(NavigationActionPolicy)> handler) {
            if (!guard()) {
                handler(NavigationActionPolicy::cancel);
                return;
            }
            if (auto delegate = navigationDelegate()) {
                delegate->decidePolicyFor(*this, action, std::move(handler));
            } else {
                handler(NavigationActionPolicy::allow);
            }
        };
    callbacks.committed = [this, guard](const std::string &url) {
        if (!guard()) {
            return;
        }
        url_ = url;
        loading_ = true;
        if (auto delegate = navigationDelegate()) {
            delegate->didCommit(*this, url);
        }
    };
    callbacks.finished = [this, guard](const std::string &url) {
        if (!guard()) {
            return;
        }
        loading_ = false;
        if (auto delegate = navigationDelegate()) {
            delegate->didFinish(*this, url);
        }
    };
    callbacks.failed = [this, guard](const NavigationFailure &failure, bool committed) {
        if (!guard()) {
            return;
        }
        loading_ = false;
        if (auto delegate = navigationDelegate()) {
            delegate->didFail(*this, failure, committed);
        }
    };
    callbacks.scriptMessage = [this, guard](const ScriptMessage &message) {
        if (!guard()) {
            return;
        }
        auto it = handlers_.find(message.name);
        if (it != handlers_.end()) {
            auto handler = it->second; // the handler may remove itself
            handler(message);
        }
    };
    callbacks.serverTrust = [this, guard](const ServerTrustChallenge &challenge) {
        if (!guard()) {
            return false;
        }
        auto delegate = navigationDelegate();
        return delegate && delegate->shouldAllowServerTrust(*this, challenge);
    };
    engine_->setCallbacks(std::move(callbacks));
}

void WebView::setContextMenuEnabled(bool enabled) {
    contextMenuEnabled_ = enabled;
    engine_->setContextMenuEnabled(enabled);
}

void WebView::setScriptDialogsEnabled(bool enabled) {
    scriptDialogsEnabled_ = enabled;
    engine_->setScriptDialogsEnabled(enabled);
}

void WebView::load(UrlRequest request) {
    lastHtml_.reset();
    lastRequest_ = request;
    loading_ = true;
    engine_->load(request);
    changed(ui::Property::load);
}

void WebView::loadHtmlString(std::string html, std::optional<std::string> baseUrl) {
    lastRequest_.reset();
    lastHtml_ = html;
    loading_ = true;
    engine_->loadHtmlString(html, baseUrl);
    changed(ui::Property::load);
}

void WebView::setCustomUserAgent(std::string userAgent) {
    userAgent_ = std::move(userAgent);
    engine_->setCustomUserAgent(userAgent_);
}

void WebView::addUserScript(UserScript script) {
    engine_->addUserScript(script);
    scripts_.push_back(std::move(script));
}

void WebView::removeAllUserScripts() {
    scripts_.clear();
    engine_->removeAllUserScripts();
}

void WebView::addScriptMessageHandler(const std::string &name, MessageHandler handler) {
    bool known = handlers_.contains(name);
    handlers_[name] = std::move(handler);
    if (!known) {
        engine_->addScriptMessageHandler(name);
    }
}

void WebView::removeScriptMessageHandler(const std::string &name) {
    if (handlers_.erase(name) > 0) {
        engine_->removeScriptMessageHandler(name);
    }
}

void WebView::evaluateJavaScript(const std::string &script, std::function<void(ScriptResult)> completion) {
    engine_->evaluateJavaScript(script, [completion = std::move(completion)](ScriptResult result) {
        if (completion) {
            completion(std::move(result));
        }
    });
}

void WebView::getAllCookies(std::function<void(std::vector<Cookie>, std::optional<WebError>)> completion) {
    engine_->getAllCookies(
        [completion = std::move(completion)](std::vector<Cookie> cookies, std::optional<WebError> error) {
            if (completion) {
                completion(std::move(cookies), std::move(error));
            }
        });
}

void WebView::setCookie(const Cookie &cookie, std::function<void(std::optional<WebError>)> completion) {
    engine_->setCookie(cookie, [completion = std::move(completion)](std::optional<WebError> error) {
        if (completion) {
            completion(std::move(error));
        }
    });
}

void WebView::removeAllWebsiteData(std::function<void(std::optional<WebError>)> completion) {
    engine_->removeAllWebsiteData([completion = std::move(completion)](std::optional<WebError> error) {
        if (completion) {
            completion(std::move(error));
        }
    });
}

} // namespace platform::web
