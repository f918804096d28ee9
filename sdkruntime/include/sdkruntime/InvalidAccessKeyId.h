#pragma once

#include "sdkruntime/TazuServiceError.h"

#include "clientruntime/HTTPError.h"
#include "clientruntime/HTTPResponse.h"

#include "platform/core/Error.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// An error type that stands in for one code no generated client models: its code T::staticErrorCode (the virtual
// errorCode() of a service error has the plain name), and a constructor from the response, the message and the two
// request ids.
template <typename T>
concept UnknownTazuHTTPErrorCandidate = std::derived_from<T, clientruntime::HTTPError> &&
    std::derived_from<T, clientruntime::ServiceError> && std::derived_from<T, platform::core::Error> &&
    requires(std::shared_ptr<clientruntime::HTTPResponse> response, std::optional<std::string> text) {
    { T::staticErrorCode } -> std::convertible_to<std::string>;
    T(response, text, text, text);
};

// The access key of a request is not one the service knows.
class InvalidAccessKeyId final : public platform::core::Error,
                                 public TazuServiceError,
                                 public clientruntime::HTTPError {
public:
    // The code it stands for (its type name too); the instance's errorCode() answers the same.
    static inline const std::string staticErrorCode = "InvalidAccessKeyId";

    InvalidAccessKeyId(
        std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
        std::optional<std::string> message = std::nullopt,
        std::optional<std::string> requestID = std::nullopt,
        std::optional<std::string> requestID2 = std::nullopt);

    [[nodiscard]] std::optional<std::string> typeName() const override { return staticErrorCode; }
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return requestID_; }
    [[nodiscard]] const std::optional<std::string> &requestID2() const { return requestID2_; }
    [[nodiscard]] const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override {
        return httpResponse_;
    }
    // "InvalidAccessKeyId", then ": " and the message when there is one.
    [[nodiscard]] std::string description() const override;

private:
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
    std::optional<std::string> requestID_;
    std::optional<std::string> requestID2_;
    std::optional<std::string> message_;
};

static_assert(UnknownTazuHTTPErrorCandidate<InvalidAccessKeyId>);

} // namespace sdkruntime
