/*
 * Builds a request on a new C message and keeps its method and path there alone. The getters
 * therefore ask C each time and return an owned string, empty when C reports an error.
 */
#include "runtimekit/HTTPRequest.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"

namespace runtimekit {

HTTPRequest::HTTPRequest(
    std::string_view method,
    std::string_view path,
    const std::vector<HTTPHeader> &headers,
    std::shared_ptr<IStreamable> body)
    : HTTPRequestBase(tazu_http_message_new_request(processAllocator())) {
    // The base constructor has thrown by now if C gave no message, so the setters can rely on
    // having one.
    setMethod(method);
    setPath(path);
    setBody(std::move(body));
    addHeaders(headers);
}

std::string HTTPRequest::method() const {
    tazu_byte_cursor method{};
    if (tazu_http_message_get_request_method(rawValue(), &method) != 0) {
        return {};
    }
    // The cursor refers to text held by the message, so it is copied out before a later setter can
    // replace it.
    return stringFromCursor(method);
}

void HTTPRequest::setMethod(std::string_view method) {
    (void)tazu_http_message_set_request_method(rawValue(), cursorOver(method));
}

std::string HTTPRequest::path() const {
    tazu_byte_cursor path{};
    if (tazu_http_message_get_request_path(rawValue(), &path) != 0) {
        return {};
    }
    return stringFromCursor(path);
}

void HTTPRequest::setPath(std::string_view path) {
    (void)tazu_http_message_set_request_path(rawValue(), cursorOver(path));
}

} // namespace runtimekit
