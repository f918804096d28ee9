#include "platform/web/FakeWebEngine.h"

#include "platform/async/MainExecutor.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform::web {

namespace {

// Completions of the fake arrive later on the main thread, as a browser's do.
void later(platform::async::Job job) {
    platform::async::MainExecutor::shared().post(std::move(job));
}

std::mutex factoryMutex;
WebEngine::Factory &factory() {
    static WebEngine::Factory f;
    return f;
}

} // namespace

void WebEngine::setFactory(Factory f) {
    std::lock_guard lock(factoryMutex);
    factory() = std::move(f);
}

std::unique_ptr<WebEngine> WebEngine::make() {
    Factory f;
    {
        std::lock_guard lock(factoryMutex);
        f = factory();
    }
    if (f) {
        if (auto engine = f()) {
            return engine;
        }
    }
    return std::make_unique<FakeWebEngine>();
}

std::optional<NavigationActionPolicy> FakeWebEngine::Page::decide(const NavigationAction &action) const {
    if (!callbacks.decidePolicy) {
        return NavigationActionPolicy::allow;
    }
    auto answer = std::make_shared<std::optional<NavigationActionPolicy>>();
    callbacks.decidePolicy(action, [answer](NavigationActionPolicy policy) { *answer = policy; });
    return *answer;
}

std::optional<NavigationActionPolicy> FakeWebEngine::Page::clickLink(const std::string &url) {
    auto policy = decide({NavigationAction::Type::linkActivated, url, true});
    if (policy == NavigationActionPolicy::allow) {
        requests.push_back(UrlRequest::get(url));
        commit(url);
        finish(url);
    }
    return policy;
}

void FakeWebEngine::Page::commit(const std::string &url) const {
    committedUrl = url;
    if (callbacks.committed) {
        callbacks.committed(url);
    }
}

void FakeWebEngine::Page::finish(const std::string &url) const {
    if (callbacks.finished) {
        callbacks.finished(url);
    }
}

void FakeWebEngine::Page::fail(const NavigationFailure &failure, bool committed) const {
    if (callbacks.failed) {
        callbacks.failed(failure, committed);
    }
}

FakeWebEngine::Page::Frame FakeWebEngine::Page::mainFrame() const {
    std::string origin = committedUrl ? originOf(*committedUrl) : "null";
    return Frame{origin, true, origin};
}

bool FakeWebEngine::Page::postMessage(const std::string &name, const std::string &bodyJson) const {
    return postMessage(name, bodyJson, mainFrame());
}

bool FakeWebEngine::Page::postMessage(const std::string &name, const std::string &bodyJson, const Frame &frame) const {
    if (!handlers.contains(name) || !callbacks.scriptMessage) {
        return false;
    }
    callbacks.scriptMessage(ScriptMessage{name, bodyJson, frame.origin, frame.isMainFrame, frame.mainFrameOrigin});
    return true;
}

bool FakeWebEngine::Page::challengeServerTrust(const ServerTrustChallenge &challenge) const {
    return callbacks.serverTrust && callbacks.serverTrust(challenge);
}

std::string FakeWebEngine::originOf(const std::string &url) {
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    auto separator = url.find("://");
    if (separator == std::string::npos || separator == 0) {
        return "null";
    }
    std::string scheme = lower(url.substr(0, separator));
    std::size_t start = separator + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    if (auto at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    std::string host = authority;
    std::string port;
    if (auto colon = authority.rfind(':');
        colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) {
        return "null";
    }
    bool defaultPort = port.empty() || (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
    return scheme + "://" + lower(host) + (defaultPort ? "" : ":" + port);
}

FakeWebEngine::FakeWebEngine() : page_(std::make_shared<Page>()) {}

void FakeWebEngine::installAsFactory(std::shared_ptr<std::vector<std::shared_ptr<Page>>> pages) {
    setFactory([pages]() -> std::unique_ptr<WebEngine> {
        auto engine = std::make_unique<FakeWebEngine>();
        if (pages) {
            pages->push_back(engine->page());
        }
        return engine;
    });
}

void FakeWebEngine::setCallbacks(Callbacks callbacks) {
    page_->callbacks = std::move(callbacks);
}

void FakeWebEngine::load(const UrlRequest &request) {
    page_->requests.push_back(request);
}

void FakeWebEngine::loadHtmlString(const std::string &html, const std::optional<std::string> &baseUrl) {
    page_->htmlLoads.push_back(html);
    page_->baseUrl = baseUrl;
}

void FakeWebEngine::setCustomUserAgent(const std::string &userAgent) {
    page_->userAgent = userAgent;
}

void FakeWebEngine::addUserScript(const UserScript &script) {
    page_->scripts.push_back(script);
}

void FakeWebEngine::removeAllUserScripts() {
    page_->scripts.clear();
}

void FakeWebEngine::addScriptMessageHandler(const std::string &name) {
    page_->handlers.insert(name);
}

void FakeWebEngine::removeScriptMessageHandler(const std::string &name) {
    page_->handlers.erase(name);
}

void FakeWebEngine::evaluateJavaScript(const std::string &script, std::function<void(ScriptResult)> completion) {
    page_->evaluated.push_back(script);
    ScriptResult result = page_->scriptResponder ? page_->scriptResponder(script) : ScriptResult{"null", std::nullopt};
    later(
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

void FakeWebEngine::getAllCookies(std::function<void(std::vector<Cookie>, std::optional<WebError>)> completion) {
    std::vector<Cookie> cookies;
    if (!page_->dataFailure) {
        cookies = page_->cookies;
    }
    later([completion = std::move(completion), cookies = std::move(cookies), error = page_->dataFailure]() mutable {
        completion(std::move(cookies), std::move(error));
    });
}

void FakeWebEngine::setCookie(const Cookie &cookie, std::function<void(std::optional<WebError>)> completion) {
    if (!page_->dataFailure) {
        auto &cookies = page_->cookies;
        std::erase_if(cookies, [&](const Cookie &c) {
            return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
        });
        cookies.push_back(cookie);
    }
    later([completion = std::move(completion), error = page_->dataFailure]() mutable { completion(std::move(error)); });
}

void FakeWebEngine::setContextMenuEnabled(bool enabled) {
    page_->contextMenuEnabled = enabled;
}

void FakeWebEngine::setScriptDialogsEnabled(bool enabled) {
    page_->scriptDialogsEnabled = enabled;
}

void FakeWebEngine::removeAllWebsiteData(std::function<void(std::optional<WebError>)> completion) {
    if (!page_->dataFailure) {
        page_->cookies.clear();
        ++page_->websiteDataRemovals;
    }
    later([completion = std::move(completion), error = page_->dataFailure]() mutable { completion(std::move(error)); });
}

} // namespace platform::web
