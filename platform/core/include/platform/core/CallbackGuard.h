#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace platform::core {

// No exception may cross a C frame: every callback that GLib, GTK, WebKit, libcurl or the C runtime calls runs
// its body under guardCallback. A failure is reported with the callback's name and the failure's text, and the
// C caller gets the neutral answer the callback names.

// Hears of a failure caught by the guard: the callback's name and the failure's text.
using CallbackFailureReporter = void (*)(std::string_view callback, std::string_view failure);

// Until one is set (platform/logging sets one that writes an error line on the default logger), each failure is
// one line on standard error: "<callback> threw: <failure>". Null goes back to that line.
void setCallbackFailureReporter(CallbackFailureReporter reporter) noexcept;

// The text of a failure: description() of our own errors, what() of other standard exceptions, else |unknown|.
// Inside a catch block, describeFailure(std::current_exception()) is the text of the exception being handled.
[[nodiscard]] std::string
describeFailure(const std::exception_ptr &failure, std::string_view unknown = "unknown exception");

// Reports the exception being handled as a failure of |callback|; only inside a catch block.
void reportCallbackFailure(std::string_view callback) noexcept;

// Runs |body| and returns its result; when it throws, reports the failure and returns |neutral| instead.
template <typename Result, typename Body>
Result guardCallback(std::string_view callback, Result neutral, Body &&body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        reportCallbackFailure(callback);
    }
    return neutral;
}

// As above for a callback without an answer.
template <typename Body> void guardCallback(std::string_view callback, Body &&body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        reportCallbackFailure(callback);
    }
}

} // namespace platform::core
