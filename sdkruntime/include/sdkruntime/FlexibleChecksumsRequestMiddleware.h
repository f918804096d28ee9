#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// Computes the request body's checksum once per operation call, before the retry loop, and sends it in
// "x-kexo-checksum-<algorithm>" (a chunked streaming body announces it in "x-kexo-trailer" instead and carries it as
// its trailer). The caller's algorithm, else CRC-32 unless the checksum is neither required nor wanted
// (requestChecksumCalculation whenRequired). No checksum for no body, a presigned URL, or a checksum header the caller
// set. A stream that cannot seek is read and replaced by its bytes; one that can is left where it stood. Needs the
// context's logger (ClientError::unknownError "No logger found!"); an unknown algorithm is ClientError::invalidValue.
// The debug lines go to the context's logger.
[[nodiscard]] platform::async::Task<void> addFlexibleChecksumHeaders(
    clientruntime::HTTPRequestBuilder &builder,
    clientruntime::Context &attributes,
    bool requestChecksumRequired,
    const std::optional<std::string> &checksumAlgorithm,
    const std::optional<std::string> &checksumAlgoHeaderName);

template <typename InputType, typename OutputType>
class FlexibleChecksumsRequestMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string id = "FlexibleChecksumsRequestMiddleware";
    const bool requestChecksumRequired;
    const std::optional<std::string> checksumAlgorithm;
    const std::optional<std::string> checksumAlgoHeaderName;

    FlexibleChecksumsRequestMiddleware(
        bool requestChecksumRequired,
        std::optional<std::string> checksumAlgorithm,
        std::optional<std::string> checksumAlgoHeaderName)
        : requestChecksumRequired(requestChecksumRequired), checksumAlgorithm(std::move(checksumAlgorithm)),
          checksumAlgoHeaderName(std::move(checksumAlgoHeaderName)) {}

    platform::async::Task<void> modifyBeforeRetryLoop(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        std::shared_ptr<clientruntime::Context> attributes = context->getAttributes();
        platform::async::Task<void> adding = addFlexibleChecksumHeaders(
            *builder, *attributes, requestChecksumRequired, checksumAlgorithm, checksumAlgoHeaderName);
        co_await std::move(adding);
        context->updateRequest(builder->build());
    }
};

} // namespace sdkruntime
