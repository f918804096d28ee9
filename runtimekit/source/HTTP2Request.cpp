/*
 * Makes HTTP/2 request messages in three ways: from headers and a body, by converting another
 * request's message, or from a method, path and optional host written as pseudo-headers. Each way
 * gives a new C message to the base class, which owns it from then on.
 */
#include "runtimekit/HTTP2Request.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/common/error.h>

#include <tazu/http/request_response.h>

namespace runtimekit {

HTTP2Request::HTTP2Request(const std::vector<HTTPHeader> &headers, std::shared_ptr<IStreamable> body)
    : HTTPRequestBase(tazu_http2_message_new_request(processAllocator())) {
    setBody(std::move(body));
    addHeaders(headers);
}

// Returns nullptr when C cannot convert the message, so callers must check the result.
std::unique_ptr<HTTP2Request> HTTP2Request::convertedFrom(const HTTPRequestBase &request) {
    tazu_http_message *converted = tazu_http2_message_new_from_http1(processAllocator(), request.rawValue());
    if (converted == nullptr) {
        return nullptr;
    }
    std::unique_ptr<HTTP2Request> http2(new HTTP2Request(converted));
    if (request.body()) {
        // Sets the body again through the base so that body() also answers on the new request.
        // Both requests then share one streamable, and reading it through one moves it for the
        // other.
        http2->setBody(request.body());
    }
    return http2;
}

std::unique_ptr<HTTP2Request>
HTTP2Request::convertingHTTP1(std::string_view method, std::string_view path, std::optional<std::string_view> host) {
    std::unique_ptr<HTTP2Request> http2(new HTTP2Request(tazu_http2_message_new_request(processAllocator())));
    // HTTP/2 wants pseudo-headers ahead of regular ones, so they are added while the message is
    // still empty. Without a host, :authority is left out.
    http2->addHeader(":method", method);
    http2->addHeader(":scheme", "https");
    if (host) {
        http2->addHeader(":authority", *host);
    }
    http2->addHeader(":path", path);
    return http2;
}

void HTTP2Request::addHTTP1Header(std::string_view name, std::string_view value) {
    if (name.empty()) {
        return;
    }
    if (tazu_http2_message_add_http1_header(
            rawValue(),
            tazu_http_header{cursorOver(name), cursorOver(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE}) != 0) {
        const int code = tazu_last_error();
        platform::logging::fatalError(
            "Unable to add header due to error code: " + std::to_string(code) + " message:" + tazu_error_str(code));
    }
}

} // namespace runtimekit
