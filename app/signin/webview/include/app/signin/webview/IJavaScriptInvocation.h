#pragma once

#include <cstdint>
#include <string>

namespace platform::foundation {
class Value;
}

namespace app {

// An action the page can call through the web view's "native" handler. Called on the main thread; never throws.
class IJavaScriptInvocation {
public:
    virtual ~IJavaScriptInvocation() = default;
    // |payload|: the JSON text of the message's "payload" value (a JSON string keeps its quotes).
    virtual void invokeAction(const std::string &name, std::int64_t version, const std::string &payload) = 0;
    // The same with the payload as the handler parsed it (null when the message has none), which spares an action
    // that decodes it a second parse. By default its JSON text goes to invokeAction (defined in
    // CustomWKScriptMessageHandler.cpp).
    virtual void
    invokeActionWithPayload(const std::string &name, std::int64_t version, const platform::foundation::Value *payload);
};

} // namespace app
