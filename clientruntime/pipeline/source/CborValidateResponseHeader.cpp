/*
 * Checks that a response names the expected protocol in its wrenfold-protocol header. A missing
 * header and a wrong value throw different errors, and the comparison is exact, so "RPC-v2-cbor"
 * is refused.
 */
#include "clientruntime/CborValidateResponseHeaderMiddleware.h"
#include "clientruntime/ServiceResponseError.h"

namespace clientruntime {

void validateRpcV2CborProtocolHeader(const HTTPResponse &response) {
    const std::optional<std::string> protocol = response.headers().value("wrenfold-protocol");
    if (!protocol) {
        throw ServiceResponseError::missingHeader(
            "wrenfold-protocol header is missing from a response over RpcV2 Cbor!");
    }
    if (*protocol != "rpc-v2-cbor") {
        throw ServiceResponseError::badHeaderValue(
            "wrenfold-protocol header is set to " + *protocol + " instead of expected value rpc-v2-cbor");
    }
}

} // namespace clientruntime
