#pragma once

#include <cstdint>
#include <string>

namespace common {

// An action the page can call through the web view's "native" handler. Called on the main thread; never throws.
class IJavaScriptInvocation {
public:
    virtual ~IJavaScriptInvocation() = default;
    // |payload|: the JSON text of the message's "payload" value (a JSON string keeps its quotes).
    virtual void invokeAction(const std::string &name, std::int64_t version, const std::string &payload) = 0;
};

} // namespace common
