#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// The URL-session engine's own failures.
class URLSessionHTTPClientError : public platform::core::Error {
public:
    enum class Case {
        incompleteHTTPRequest,  // the request's parts form no URL
        responseNotHTTP,        // the session delivered an answer that is not HTTP
        closedBeforeResponse,   // the task ended without error and without an answer
        unresumedConnection,    // a request's record went away while its caller waited
        unclosedResponseStream, // a request's record went away while its body was still open
    };

    explicit URLSessionHTTPClientError(Case errorCase) : case_(errorCase) {}

    [[nodiscard]] Case errorCase() const { return case_; }
    // The case's name ("closedBeforeResponse").
    [[nodiscard]] std::string description() const override;

    friend bool operator==(const URLSessionHTTPClientError &a, const URLSessionHTTPClientError &b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

} // namespace clientruntime
