#include "runtimekit/HTTP2Request.h"

#include "runtimekit/Allocator.h"

namespace runtimekit {

HTTP2Request::HTTP2Request(const std::vector<HTTPHeader> &headers, std::shared_ptr<IStreamable> body)
    : HTTPRequestBase(tazu_http2_message_new_request(processAllocator())) {
    setBody(std::move(body));
    addHeaders(headers);
}

} // namespace runtimekit
