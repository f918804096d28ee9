#pragma once

#include "platform/logging/Logger.h"
#include "platform/web/WebTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::foundation {
class Value;
}

namespace app {

class IJavaScriptInvocation;

// The web view's "native" handler: reads each posted message ({"name", "version", "payload"}) once, checks who
// posted it, and calls the action registered under its name with the parsed payload. Main thread only.
class CustomWKScriptMessageHandler {
public:
    // Whether a frame at |url| (an origin such as "https://host:port") may call the actions.
    using SenderCheck = std::function<bool(const std::string &url)>;

    explicit CustomWKScriptMessageHandler(platform::logging::Logger logger);

    // Acted on only when the check accepts both the posting frame and the main frame; without a check nothing is.
    void setSenderCheck(SenderCheck check) { senderCheck_ = std::move(check); }

    void userContentController(const platform::web::ScriptMessage &message);
    // Replaces an action already registered under |name| (and says so).
    void registerAction(const std::string &name, std::shared_ptr<IJavaScriptInvocation> action);
    void callAction(const std::string &name, std::int64_t version, const std::string &payload);
    // With the payload parsed already (null for none): the action gets it without a second parse.
    void callAction(const std::string &name, std::int64_t version, const platform::foundation::Value *payload);

    [[nodiscard]] const std::map<std::string, std::shared_ptr<IJavaScriptInvocation>> &actions() const {
        return actions_;
    }

private:
    [[nodiscard]] bool isAcceptedSender(const platform::web::ScriptMessage &message) const;
    // The action registered under |name|, or null (said in the log).
    [[nodiscard]] std::shared_ptr<IJavaScriptInvocation> actionFor(const std::string &name, std::int64_t version) const;

    platform::logging::Logger logger;
    std::map<std::string, std::shared_ptr<IJavaScriptInvocation>> actions_;
    SenderCheck senderCheck_;
};

} // namespace app
