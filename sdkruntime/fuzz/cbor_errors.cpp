// An error answer of the RPC v2 CBOR protocol read into its base error, as it is and in its query-compatible form
// (the code from a "code;type" header), then into the error a dispatcher would throw for an unmodeled code. The first
// byte is the length of the header text that follows (0: no header); the rest is the body. Any failure must be a
// typed error.
#include "sdkruntime/RpcV2CborError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/RpcV2CborError.h"
#include "clientruntime/cbor/Reader.h"

#include "runtimekit/CommonRuntimeKit.h"

#include "platform/core/Error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

void readBaseError(const clientruntime::RpcV2CborError &error) {
    (void)error.code();
    (void)error.message();
    (void)error.requestID();
    if (!sdkruntime::UnknownTazuHTTPServiceError::makeError(error)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool initialized = [] {
        runtimekit::CommonRuntimeKit::initialize();
        return true;
    }();
    (void)initialized;
    const std::size_t headerLength = size > 0 ? std::min<std::size_t>(data[0], size - 1) : 0;
    const std::optional<std::string> details =
        headerLength > 0 ? std::optional(std::string(reinterpret_cast<const char *>(data + 1), headerLength))
                         : std::nullopt;
    const std::size_t offset = size > 0 ? 1 + headerLength : 0;
    const clientruntime::Data body(data + offset, data + size);
    const auto response = std::make_shared<clientruntime::HTTPResponse>(
        clientruntime::Headers(), clientruntime::HTTPStatusCode::badRequest, clientruntime::ByteStream::data(body));
    std::shared_ptr<clientruntime::cbor::Reader> reader;
    try {
        reader = clientruntime::cbor::Reader::from(body);
    } catch (const platform::core::Error &) {
        return 0;
    }
    try {
        readBaseError(clientruntime::RpcV2CborError(response, reader, false));
    } catch (const platform::core::Error &) {
    }
    try {
        readBaseError(sdkruntime::makeQueryCompatibleRpcV2CborError(response, reader, false, details));
    } catch (const platform::core::Error &) {
    }
    return 0;
}
