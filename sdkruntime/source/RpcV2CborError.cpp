/*
 * Builds a CBOR protocol error whose code comes from the query-compatible details text instead of
 * the response body. The details are parsed first, so a missing or malformed text throws
 * ParseError before the response and reader are moved.
 */
#include "sdkruntime/RpcV2CborError.h"

#include "sdkruntime/TazuQueryCompatibleErrorDetails.h"

namespace sdkruntime {

clientruntime::RpcV2CborError makeQueryCompatibleRpcV2CborError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::cbor::Reader> responseReader,
    bool noErrorWrapping,
    const std::optional<std::string> &errorDetails) {
    const std::shared_ptr<const TazuQueryCompatibleErrorDetails> details =
        TazuQueryCompatibleErrorDetails::parse(errorDetails);
    return clientruntime::RpcV2CborError(
        std::move(httpResponse), std::move(responseReader), noErrorWrapping, details->code());
}

} // namespace sdkruntime
