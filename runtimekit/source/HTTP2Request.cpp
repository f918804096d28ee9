#include "runtimekit/HTTP2Request.h"

#include "runtimekit/Allocator.h"

#include <tazu/http/request_response.h>

namespace runtimekit {

HTTP2Request::HTTP2Request(const std::vector<HTTPHeader> &headers, std::shared_ptr<IStreamable> body)
    : HTTPRequestBase(tazu_http2_message_new_request(processAllocator())) {
    setBody(std::move(body));
    addHeaders(headers);
}

std::unique_ptr<HTTP2Request> HTTP2Request::convertedFrom(const HTTPRequestBase &request) {
    tazu_http_message *converted = tazu_http2_message_new_from_http1(processAllocator(), request.rawValue());
    if (converted == nullptr) {
        return nullptr;
    }
    std::unique_ptr<HTTP2Request> http2(new HTTP2Request(converted));
    if (request.body()) {
        http2->setBody(request.body());
    }
    return http2;
}

} // namespace runtimekit
