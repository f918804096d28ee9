// An error answer of the REST-XML protocol read into its base error, then into the error a dispatcher would throw
// for an unmodeled code. The first byte holds the flags (bit 0: noErrorWrapping; bit 1: status 404, else 500); the
// rest is the body. Any failure must be a typed error.
#include "sdkruntime/RestXMLError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/xml/Reader.h"

#include "platform/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool noErrorWrapping = (data[0] & 1) != 0;
    const auto status = static_cast<clientruntime::HTTPStatusCode>((data[0] & 2) != 0 ? 404 : 500);
    const clientruntime::Data body(data + 1, data + size);
    clientruntime::Headers headers;
    headers.add("x-kexo-request-id", "header-id");
    headers.add("x-kexo-id-2", "second-id");
    const auto response =
        std::make_shared<clientruntime::HTTPResponse>(headers, status, clientruntime::ByteStream::data(body));
    try {
        const sdkruntime::RestXMLError error(response, clientruntime::xml::Reader::from(body), noErrorWrapping);
        (void)error.code();
        (void)error.message();
        (void)error.requestID();
        (void)error.requestID2();
        std::exception_ptr thrown = sdkruntime::UnknownTazuHTTPServiceError::makeError(error);
        if (!thrown) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
    return 0;
}
