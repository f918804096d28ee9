// The SDK's service errors: the request-id headers, InvalidAccessKeyId and UnknownTazuHTTPServiceError with the
// choice between them.
#include "sdkruntime/InvalidAccessKeyId.h"
#include "sdkruntime/ResponseRequestIDs.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include <tuple>
#include <utility>

namespace sdkruntime {

std::optional<std::string> requestID(const clientruntime::HTTPResponse &response) {
    return response.headers().value("x-kexo-request-id");
}

std::optional<std::string> requestID2(const clientruntime::HTTPResponse &response) {
    return response.headers().value("x-kexo-id-2");
}

namespace {

// Joins the parts that are present: "Denied" and "no key" give "Denied: no key", and one part
// alone is given without the colon. Presence is what counts, so an empty message still leaves
// "Denied: ".
std::string describe(const std::optional<std::string> &code, const std::optional<std::string> &message) {
    if (code && message) {
        return *code + ": " + *message;
    }
    if (code) {
        return *code;
    }
    if (message) {
        return *message;
    }
    return "Unknown service error";
}

// The candidates for unmodelled codes, tried in order.
using Candidates = std::tuple<InvalidAccessKeyId>;

// Walks the Candidates tuple by compile-time recursion and returns the first type whose code
// equals the error's exactly, or null past the end. Adding a type to the tuple is enough to have
// it tried; its position matters only if two types share a code.
template <std::size_t I = 0> std::exception_ptr candidateFor(const clientruntime::BaseError &baseError) {
    if constexpr (I == std::tuple_size_v<Candidates>) {
        return nullptr;
    } else {
        using Candidate = std::tuple_element_t<I, Candidates>;
        // Reports an unsuitable type in the tuple here, by name of the concept, before the
        // construction below fails with a less direct message.
        static_assert(UnknownTazuHTTPErrorCandidate<Candidate>);
        if (baseError.code() == Candidate::staticErrorCode) {
            return std::make_exception_ptr(
                Candidate(baseError.httpResponse(), baseError.message(), baseError.requestID(), std::nullopt));
        }
        return candidateFor<I + 1>(baseError);
    }
}

} // namespace

// Stores what it is given. Unlike UnknownTazuHTTPServiceError, it does not look for a missing
// request id in the response headers.
InvalidAccessKeyId::InvalidAccessKeyId(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::optional<std::string> message,
    std::optional<std::string> requestID,
    std::optional<std::string> requestID2)
    : httpResponse_(std::move(httpResponse)), requestID_(std::move(requestID)), requestID2_(std::move(requestID2)),
      message_(std::move(message)) {}

std::string InvalidAccessKeyId::description() const {
    return describe(staticErrorCode, message_);
}

UnknownTazuHTTPServiceError::UnknownTazuHTTPServiceError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::optional<std::string> message,
    std::optional<std::string> requestID,
    std::optional<std::string> requestID2,
    std::optional<std::string> typeName)
    : typeName_(std::move(typeName)), message_(std::move(message)), requestID_(std::move(requestID)),
      requestID2_(std::move(requestID2)), httpResponse_(std::move(httpResponse)) {
    // An id from the caller is kept; the header is read only when there is none. The test uses the
    // member because the parameter was moved into it, and a null response simply leaves the id
    // empty.
    if (!requestID_ && httpResponse_) {
        requestID_ = sdkruntime::requestID(*httpResponse_);
    }
}

// Prefers a specific error type that matches the code and otherwise wraps the same data in the
// unknown error. The result is returned, not thrown, so the caller decides when to rethrow it, and
// it is never null.
std::exception_ptr UnknownTazuHTTPServiceError::makeError(const clientruntime::BaseError &baseError) {
    if (std::exception_ptr candidate = candidateFor(baseError)) {
        return candidate;
    }
    // The code is kept as the type name, so description() can still show which error the service
    // reported.
    return std::make_exception_ptr(UnknownTazuHTTPServiceError(
        baseError.httpResponse(), baseError.message(), baseError.requestID(), std::nullopt, baseError.code()));
}

std::string UnknownTazuHTTPServiceError::description() const {
    return describe(typeName_, message_);
}

} // namespace sdkruntime
