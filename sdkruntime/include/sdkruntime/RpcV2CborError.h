#pragma once

#include "clientruntime/HTTPResponse.h"
#include "clientruntime/RpcV2CborError.h"
#include "clientruntime/cbor/Reader.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The query-compatible form of the pipeline's RPC v2 CBOR error: the code of the "code;type" |errorDetails| takes
// the place of the body's. Throws ParseError for absent or malformed details.
[[nodiscard]] clientruntime::RpcV2CborError makeQueryCompatibleRpcV2CborError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::cbor::Reader> responseReader,
    bool noErrorWrapping,
    const std::optional<std::string> &errorDetails);

} // namespace sdkruntime
