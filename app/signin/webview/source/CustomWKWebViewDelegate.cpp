#include "app/signin/webview/CustomWKWebViewDelegate.h"

#include "app/signin/webview/CertificateChainTrust.h"
#include "app/signin/webview/CustomWKWebView.h"
#include "platform/foundation/UrlExtensions.h"

namespace app {

namespace {

// The view's address at the time of the callback, as the log shows it.
std::string addressOf(const platform::web::WebView &webView, const std::string &reported) {
    if (!reported.empty()) {
        return reported;
    }
    return webView.url().value_or(std::string());
}

void report(platform::web::WebView &webView, const std::string &url, const CustomWKWebViewUrlLoadResult &result) {
    if (auto *view = dynamic_cast<CustomWKWebView *>(&webView)) {
        if (auto handler = view->urlLoadedHandler()) { // a copy: the handler may replace itself
            handler(url, result);
        }
    }
}

} // namespace

CustomWKWebViewDelegate::CustomWKWebViewDelegate(platform::logging::Logger logger) : logger(std::move(logger)) {}

void CustomWKWebViewDelegate::didCommit(platform::web::WebView &webView, const std::string &url) {
    logger.trace("Webview didCommit called for Url: " + platform::foundation::maskedUrl(addressOf(webView, url)));
    commitPending_ = true;
}

void CustomWKWebViewDelegate::didFinish(platform::web::WebView &webView, const std::string &url) {
    std::string address = addressOf(webView, url);
    if (!commitPending_) {
        // The engine ends a load that failed, or one it is loading again, with a finish of its own.
        logger.debug(
            "webview finish without a committed page ignored for Url: " + platform::foundation::maskedUrl(address));
        return;
    }
    commitPending_ = false;
    logger.trace("webview loaded for Url: " + platform::foundation::maskedUrl(address));
    report(webView, address, CustomWKWebViewUrlLoadResult(true));
}

void CustomWKWebViewDelegate::didFail(
    platform::web::WebView &webView, const platform::web::NavigationFailure &failure, bool committed) {
    std::string address = failure.url.value_or(addressOf(webView, {}));
    // A committed load without a pending commit was reported when it finished.
    const bool alreadyReported = committed && !commitPending_;
    // Whatever it was, the engine's finish that follows a failure ends nothing that is still to be reported.
    commitPending_ = false;
    if (failure.isCancellation()) {
        // A newer navigation took its place, or a policy decision ended it: that one is reported in its turn.
        logger.debug(
            "webview load cancelled for Url: " + platform::foundation::maskedUrl(address) +
            " with error: " + failure.description);
        return;
    }
    if (alreadyReported) {
        logger.debug(
            "webview failure after a reported load ignored for Url: " + platform::foundation::maskedUrl(address));
        return;
    }
    // The engine's domain and code tell a load its network stopped (GIO's "Operation was cancelled") from one it
    // never reached.
    logger.debug("webview failure's domain and code: " + failure.domain + " " + std::to_string(failure.code));
    logger.error(
        "webview didFail for Url: " + platform::foundation::maskedUrl(address) + " with error: " + failure.description);
    report(webView, address, CustomWKWebViewUrlLoadResult(false, failure.description));
}

bool CustomWKWebViewDelegate::shouldAllowServerTrust(
    platform::web::WebView &, const platform::web::ServerTrustChallenge &challenge) {
    logger.trace("webview didReceive challeng for Url: " + platform::foundation::maskedUrl(challenge.url));
    if (!caFile_) {
        logger.warning("Server certificate of " + challenge.host + " refused: not trusted by the system");
        return false;
    }
    if (auto reason = verifyServerCertificateChain(challenge.certificateChainPem, *caFile_, challenge.host)) {
        logger.warning("Server certificate of " + challenge.host + " refused: " + *reason);
        return false;
    }
    logger.debug("Server certificate of " + challenge.host + " verified against " + caFile_->string());
    return true;
}

} // namespace app
