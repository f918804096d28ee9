#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"
#include "clientruntime/LogAgent.h"

#include <memory>
#include <string>
#include <vector>

namespace sdkruntime {

// The context entry naming the response header whose checksum was validated.
inline const clientruntime::AttributeKey<std::string> checksumHeaderValidatedKey{"ChecksumHeaderValidated"};

// The default order in which response checksum headers are looked for.
inline const std::vector<std::string> CHECKSUM_HEADER_VALIDATION_PRIORITY_LIST = {
    "crc32c", "crc32", "crc64nvme", "sha1", "sha256"};

// The known names of |algorithms| (any letter case) in validation priority, lower case; the default list for none.
[[nodiscard]] std::vector<std::string> checksumPriorityList(const std::vector<std::string> &algorithms);

// Checks the first response checksum header of |priorityList| whose value is no multipart checksum (ending in "-"
// and a part count from 1 to 10000) against the body, when |validationMode| is "ENABLED" or the context's
// responseChecksumValidation is whenSupported: bytes at once (ChecksumMismatchException), an in-memory stream as it
// is read (the response's body is replaced by the validating stream and the response stored in the context), other
// streams not at all. Records the header in "ChecksumHeaderValidated".
[[nodiscard]] platform::async::Task<void> validateChecksum(
    const std::shared_ptr<clientruntime::HTTPResponse> &response,
    const clientruntime::LogAgent &logger,
    clientruntime::Context &attributes,
    const std::string &validationMode,
    const std::vector<std::string> &priorityList);

template <typename InputType, typename OutputType>
class FlexibleChecksumsResponseMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string id = "FlexibleChecksumsResponseMiddleware";
    const std::string validationMode;
    const std::vector<std::string> priorityList;

    FlexibleChecksumsResponseMiddleware(
        std::string validationMode, const std::vector<std::string> &algosSupportedByOperation)
        : validationMode(std::move(validationMode)), priorityList(checksumPriorityList(algosSupportedByOperation)) {}

    platform::async::Task<void> modifyBeforeRetryLoop(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        context->getAttributes()->remove(checksumHeaderValidatedKey);
        co_return;
    }

    platform::async::Task<void> modifyBeforeDeserialization(
        std::shared_ptr<
            clientruntime::
                MutableResponse<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>>
            context) override {
        std::shared_ptr<clientruntime::Context> attributes = context->getAttributes();
        std::shared_ptr<clientruntime::LogAgent> logger = attributes->getLogger();
        if (!logger) {
            throw clientruntime::ClientError::unknownError("No logger found!");
        }
        std::shared_ptr<clientruntime::HTTPResponse> response = context->getResponse();
        platform::async::Task<void> validating =
            validateChecksum(response, *logger, *attributes, validationMode, priorityList);
        co_await std::move(validating);
        context->updateResponse(std::move(response));
    }
};

} // namespace sdkruntime
