// An error answer of the two query protocols read into their base errors, and a query-compatible error header
// ("code;type") read into its details and into the JSON and CBOR errors that take its code. The first byte holds the
// flags (bit 0: noErrorWrapping) and the second the length of the header text that follows; the rest is the body.
// Any failure must be a typed error.
#include "sdkruntime/HostraQueryError.h"
#include "sdkruntime/TazuJSONError.h"
#include "sdkruntime/TazuQueryCompatibleErrorDetails.h"
#include "sdkruntime/TazuQueryError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/xml/Reader.h"

#include "platform/core/Error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

template <typename Error> void readBaseError(const Error &error) {
    (void)error.code();
    (void)error.message();
    (void)error.requestID();
    if (!sdkruntime::UnknownTazuHTTPServiceError::makeError(error)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const bool noErrorWrapping = (data[0] & 1) != 0;
    const std::size_t headerLength = std::min<std::size_t>(data[1], size - 2);
    const std::string details(reinterpret_cast<const char *>(data + 2), headerLength);
    const clientruntime::Data body(data + 2 + headerLength, data + size);
    clientruntime::Headers headers;
    headers.add("x-kexon-query-error", details);
    const auto response = std::make_shared<clientruntime::HTTPResponse>(
        headers, clientruntime::HTTPStatusCode::badRequest, clientruntime::ByteStream::data(body));

    std::shared_ptr<clientruntime::xml::Reader> xml;
    try {
        xml = clientruntime::xml::Reader::from(body);
    } catch (const platform::core::Error &) {
    }
    if (xml) {
        try {
            readBaseError(sdkruntime::TazuQueryError(response, xml, noErrorWrapping));
        } catch (const platform::core::Error &) {
        }
        try {
            readBaseError(sdkruntime::HostraQueryError(response, xml, noErrorWrapping));
        } catch (const platform::core::Error &) {
        }
    }
    try {
        (void)sdkruntime::TazuQueryCompatibleErrorDetails::parse(details);
    } catch (const platform::core::Error &) {
    }
    try {
        readBaseError(sdkruntime::TazuJSONError::makeQueryCompatibleError(
            response, clientruntime::json::Reader::from(body), noErrorWrapping, details));
    } catch (const platform::core::Error &) {
    }
    return 0;
}
