#pragma once

#include "platform/web/WebTypes.h"

#include <functional>

namespace platform::web {

class WebView;

// What a web view tells its navigation delegate, on the main thread. The defaults allow every navigation and
// ignore the rest.
class WebNavigationDelegate {
public:
    virtual ~WebNavigationDelegate() = default;
    // Called before a navigation starts; the handler must be called exactly once (now or later).
    virtual void
    decidePolicyFor(WebView &, const NavigationAction &, std::function<void(NavigationActionPolicy)> decisionHandler) {
        decisionHandler(NavigationActionPolicy::allow);
    }
    // The first bytes of a navigation arrived: the page is being replaced.
    virtual void didCommit(WebView &, const std::string & /*url*/) {}
    virtual void didFinish(WebView &, const std::string & /*url*/) {}
    // A committed navigation failed (a load failure before commit is reported the same way, with committed false,
    // a refused certificate among them); a navigation the engine stopped itself says so (isCancellation()).
    virtual void didFail(WebView &, const NavigationFailure &, bool /*committed*/) {}
    // The engine did not trust the server certificate of a main-frame load. True allows that certificate for that
    // host and loads again; false (the default) lets the load fail before it commits.
    virtual bool shouldAllowServerTrust(WebView &, const ServerTrustChallenge &) { return false; }
};

} // namespace platform::web
