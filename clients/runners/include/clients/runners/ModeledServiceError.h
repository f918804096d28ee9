#pragma once

#include "clientruntime/BaseError.h"
#include "clientruntime/ErrorFault.h"
#include "clientruntime/HTTPError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/ModeledError.h"
#include "sdkruntime/TazuServiceError.h"

#include "platform/core/Error.h"

#include <memory>
#include <optional>
#include <string>

namespace clients::runners {

// What every modeled error of a generated client holds beside its own properties: the response it came from (a
// placeholder without headers or body, status 102, until an error reader fills it), and the message and request id
// of its base error.
class ModeledServiceErrorBase : public platform::core::Error,
                                public sdkruntime::TazuServiceError,
                                public clientruntime::HTTPError,
                                public clientruntime::ModeledError {
public:
    [[nodiscard]] const std::shared_ptr<clientruntime::HTTPResponse> &httpResponse() const override {
        return httpResponse_;
    }
    // The base error's message (the body's "Message"), not the properties' message.
    [[nodiscard]] std::optional<std::string> message() const override { return message_; }
    [[nodiscard]] std::optional<std::string> requestID() const override { return requestID_; }
    // "<type name>: <message>", or the type name alone without a message.
    [[nodiscard]] std::string description() const override;

protected:
    ModeledServiceErrorBase();
    // Takes the response, message and request id of |baseError|.
    void fill(const clientruntime::BaseError &baseError);

private:
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse_;
    std::optional<std::string> message_;
    std::optional<std::string> requestID_;
};

// The base of a generated error E, whose static kTypeName, fault, isRetryable and isThrottling are the facts of
// its type. E declares its own member properties, which hides ModeledError::properties(); the facts stay
// reachable through a ModeledError reference.
template <typename E> class ModeledServiceError : public ModeledServiceErrorBase {
public:
    [[nodiscard]] std::optional<std::string> typeName() const override { return std::string(E::kTypeName); }
    [[nodiscard]] const clientruntime::ModeledError::Properties &properties() const override {
        static const clientruntime::ModeledError::Properties facts{
            std::string(E::kTypeName), E::fault, E::isRetryable, E::isThrottling};
        return facts;
    }

protected:
    using ModeledServiceErrorBase::ModeledServiceErrorBase;
};

} // namespace clients::runners
