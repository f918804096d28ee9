/*
 * Wires a web view to its navigation delegate and its message handler, and offers scripts and
 * cookies as coroutines. The constructor does all the wiring, after which a page's invokeNative
 * call reaches the handler and, if accepted, a registered action. The asynchronous methods first
 * move to the main executor, then wrap the engine's callback in a continuation and return failures
 * as values or empty results. Cookies are chosen by comparing their domains with the set that
 * extractSubdomains builds from the host.
 */
#include "app/signin/webview/CustomWKWebView.h"

#include "app/signin/webview/IJavaScriptInvocation.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

#include "platform/async/Continuation.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/foundation/JsonCoding.h"

#include <chrono>
#include <vector>

namespace app {

namespace web = platform::web;
using platform::net::HttpCookie;

namespace {

// The textual form of a script's JSON result: a string's own text, nothing for null, else the JSON text.
std::string textOf(const std::optional<std::string> &valueJson) {
    if (!valueJson || *valueJson == "null") {
        return {};
    }
    // The JSON text "ok" loses its quotes here, while 42 or {"a":1} falls through and is returned
    // unchanged.
    try {
        auto value = platform::foundation::readJson(*valueJson);
        if (const auto *text = value.ifString()) {
            return *text;
        }
    } catch (const std::exception &) {
        // not JSON: shown as it came
    }
    return *valueJson;
}

HttpCookie httpCookieOf(const web::Cookie &cookie) {
    HttpCookie out;
    out.name = cookie.name;
    out.value = cookie.value;
    out.domain = cookie.domain;
    out.path = cookie.path;
    out.isSecure = cookie.secure;
    out.isHTTPOnly = cookie.httpOnly;
    // A cookie without an expiry, which lasts for the session, leaves expiresDate at its default.
    if (cookie.expiresUnixSeconds) {
        out.expiresDate = std::chrono::system_clock::time_point(std::chrono::seconds(*cookie.expiresUnixSeconds));
    }
    return out;
}

// Joins the two arguments of the cookie callback, since a continuation is resumed with a single
// value.
struct CookieRead {
    std::vector<web::Cookie> cookies;
    std::optional<web::WebError> error;
};

} // namespace

CustomWKWebView::CustomWKWebView(platform::ui::Rect frame, std::unique_ptr<web::WebEngine> engine)
    : WebView(frame, std::move(engine)), logger(platform::logging::getLogger()) {
    bootstrap();
}

// Creates the delegate and the handler before anything refers to them. setMessageSenderCheck and
// setTrustedCaFile use these pointers without a null test, so both must stay set for the view's
// lifetime.
void CustomWKWebView::bootstrap() {
    wkDelegate_ = std::make_shared<CustomWKWebViewDelegate>(platform::logging::getLogger());
    wkScriptMessageHandler_ = std::make_shared<CustomWKScriptMessageHandler>(platform::logging::getLogger());
    WebView::setCustomUserAgent(std::string(defaultUserAgent));
    // Page scripts run by default in every engine; the page's chrome is the client's own.
    setContextMenuEnabled(false);
    setScriptDialogsEnabled(false);
    setNavigationDelegate(wkDelegate_);
    // Held weakly so that the callback stored with the view does not keep the handler alive; a
    // message that arrives after the handler is gone is ignored.
    std::weak_ptr<CustomWKScriptMessageHandler> handler = wkScriptMessageHandler_;
    addScriptMessageHandler(std::string(handlerName), [handler](const web::ScriptMessage &message) {
        if (auto h = handler.lock()) {
            h->userContentController(message);
        }
    });
    // Injected at document start so that invokeNative exists before the page's own scripts run.
    // Subframes get it too, which is why the handler checks the origin of the posting frame and
    // not just that of the main frame.
    addUserScript(web::UserScript{
        std::string(invokeNativeScript), web::UserScript::InjectionTime::atDocumentStart, /*forMainFrameOnly=*/false});
    logger.debug("CustomWKWebView initialized userAgent: " + WebView::customUserAgent());
}

void CustomWKWebView::registerAction(const std::string &name, std::shared_ptr<IJavaScriptInvocation> callback) {
    if (!wkScriptMessageHandler_) {
        logger.error("Action with name: " + name + " cannot be registered as wkScriptMessageHandler is null");
        return;
    }
    wkScriptMessageHandler_->registerAction(name, std::move(callback));
}

// Replaces any earlier check. Until one is set, the handler drops every message, so the owner must
// call this before it expects actions to run.
void CustomWKWebView::setMessageSenderCheck(CustomWKScriptMessageHandler::SenderCheck check) {
    wkScriptMessageHandler_->setSenderCheck(std::move(check));
}

void CustomWKWebView::setTrustedCaFile(std::optional<std::filesystem::path> caFile) {
    wkDelegate_->setTrustedCaFile(std::move(caFile));
}

void CustomWKWebView::executeJavaScript(const std::string &javaScriptString) {
    logger.debug("executeJavaScript called for:\n " + javaScriptString);
    // The callback takes a copy of the logger instead of this, so it does not depend on the view
    // when the result arrives.
    auto log = logger;
    evaluateJavaScript(javaScriptString, [log](web::ScriptResult result) mutable {
        log.debug(
            "evaluateJavaScript completed (innerHTML: " + textOf(result.valueJson) +
            ", error: " + result.error.value_or(std::string()));
    });
}

platform::async::Task<JavaScriptResult> CustomWKWebView::executeJavaScriptAsync(std::string javaScriptString) {
    // The view is used on the main thread only, so a caller on another thread is moved there
    // before anything is touched.
    co_await platform::async::resumeOn(platform::async::MainExecutor::shared());
    logger.debug("executeJavaScriptAsync called for:\n " + javaScriptString);
    // Capturing the script by reference works because it is a by-value parameter: it lives in the
    // coroutine's frame, which stays suspended until the continuation is resumed.
    web::ScriptResult result = co_await platform::async::withContinuation<web::ScriptResult>(
        [this, &javaScriptString](platform::async::Continuation<web::ScriptResult> continuation) {
            evaluateJavaScript(
                javaScriptString, [continuation](web::ScriptResult r) { continuation.resume(std::move(r)); });
        });
    if (result.error) {
        logger.error("ExecuteJavaScriptAsync failed (error: " + *result.error);
        co_return JavaScriptResult{{}, result.error};
    }
    co_return JavaScriptResult{textOf(result.valueJson), std::nullopt};
}

std::set<std::string> CustomWKWebView::extractSubdomains(const std::optional<std::string> &domain) const {
    std::set<std::string> out;
    if (!domain) {
        logger.error("Cannot extract subdomains since passed domain is null or empty");
        return out;
    }
    std::string trimmed = platform::foundation::trim(std::string_view(*domain));
    if (platform::foundation::isEmptyOrWhitesapce(trimmed)) {
        return out;
    }
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (start <= trimmed.size()) {
        std::size_t dot = trimmed.find('.', start);
        std::string label = trimmed.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Empty labels are skipped, so leading, trailing and doubled dots make no difference:
        // ".eu.test" and "eu.test." both give "eu" and "test".
        if (!label.empty()) {
            labels.push_back(std::move(label));
        }
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    // Stops before the last label so that it never stands alone. For "sso.eu.test", i = 0 gives
    // "sso.eu.test" and i = 1 gives "eu.test"; a lone "localhost" gives nothing.
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        std::string joined = labels[i];
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            joined += "." + labels[j];
        }
        out.insert(std::move(joined));
    }
    return out;
}

platform::async::Task<std::map<std::string, HttpCookie>>
CustomWKWebView::getCookiesAsync(std::optional<std::string> host) {
    co_await platform::async::resumeOn(platform::async::MainExecutor::shared());
    // With no host, or one of a single label, this set is empty; the store is still read, but no
    // cookie can match.
    std::set<std::string> domains = extractSubdomains(host);
    CookieRead read = co_await platform::async::withContinuation<CookieRead>(
        [this](platform::async::Continuation<CookieRead> continuation) {
            getAllCookies([continuation](std::vector<web::Cookie> cookies, std::optional<web::WebError> error) {
                continuation.resume(CookieRead{std::move(cookies), std::move(error)});
            });
        });
    std::map<std::string, HttpCookie> out;
    if (read.error) {
        logger.warning("The web view's cookies could not be read: " + read.error->description());
        co_return out;
    }
    for (const auto &cookie : read.cookies) {
        std::string domain = cookie.domain;
        if (!domain.empty() && domain.front() == '.') {
            domain.erase(0, 1);
        }
        // The comparison is exact, case included. For the host "sso.eu.test" a cookie of
        // ".eu.test" matches once its dot is gone, but one of "portal.eu.test" does not, as a
        // sibling is not a parent.
        if (domains.contains(domain)) {
            out.insert_or_assign(cookie.name, httpCookieOf(cookie));
        }
    }
    co_return out;
}

} // namespace app
