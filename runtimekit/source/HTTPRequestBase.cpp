/*
 * Owns one C request message and does the header and body work shared by the request types.
 * Headers live only in the C message, whereas the body is also kept here so that it can be handed
 * to another request. A header that cannot be added ends the program, but a failed lookup just
 * gives no value.
 */
#include "runtimekit/HTTPRequestBase.h"

#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/IStreamCore.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/common/error.h>

namespace runtimekit {

HTTPRequestBase::HTTPRequestBase(tazu_http_message *rawValue) : rawValue_(rawValue) {
    // C's last error is read here, so nothing that could overwrite it may come between making the
    // message and this check. The throw leaves the constructor unfinished, so the destructor does
    // not run and no null is released.
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

HTTPRequestBase::~HTTPRequestBase() {
    tazu_http_message_release(rawValue_);
}

void HTTPRequestBase::setBody(std::shared_ptr<IStreamable> body) {
    if (body) {
        // The message's reference keeps the core, and through it the stream, for as long as C reads it.
        std::shared_ptr<IStreamCore> core = IStreamCore::make(body);
        tazu_http_message_set_body_stream(rawValue_, core->rawValue());
    } else {
        // A null body also clears the stream set earlier, keeping the message and body_ in step.
        tazu_http_message_set_body_stream(rawValue_, nullptr);
    }
    // Moved only now, since the core above is made from the same pointer.
    body_ = std::move(body);
}

void HTTPRequestBase::addHeaders(const std::vector<HTTPHeader> &headers) {
    for (const HTTPHeader &header : headers) {
        addHeader(header);
    }
}

void HTTPRequestBase::addHeader(const HTTPHeader &header) {
    // Headers without a name are dropped silently, so they never reach the fatal error in add.
    if (header.name.empty()) {
        return;
    }
    add(header.cValue());
}

// Both forms of addHeader end here. The header only borrows its texts, which must stay valid for
// the length of this call.
void HTTPRequestBase::add(const tazu_http_header &header) {
    if (tazu_http_message_add_header(rawValue_, header) != 0) {
        int code = tazu_last_error();
        platform::logging::fatalError(
            "Unable to add header due to error code: " + std::to_string(code) + " message:" + tazu_error_str(code));
    }
}

void HTTPRequestBase::addHeader(std::string_view name, std::string_view value) {
    if (name.empty()) {
        return;
    }
    // The C message copies the texts: they go in as they are, with no copy of our own first.
    add(tazu_http_header{cursorOver(name), cursorOver(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
}

void HTTPRequestBase::setHeader(std::string_view name, std::string_view value) {
    if (name.empty()) {
        return;
    }
    (void)tazu_http_headers_set(tazu_http_message_get_headers(rawValue_), cursorOver(name), cursorOver(value));
}

void HTTPRequestBase::removeHeader(std::string_view name) {
    (void)tazu_http_headers_erase(tazu_http_message_get_headers(rawValue_), cursorOver(name));
}

std::optional<std::string> HTTPRequestBase::getHeaderValue(std::string_view name) const {
    // Points into the message's storage, hence the copy on return. A header that is present with
    // an empty value gives an empty string, which differs from nullopt.
    tazu_byte_cursor value{};
    if (tazu_http_headers_get(tazu_http_message_get_headers(rawValue_), cursorOver(name), &value) != 0) {
        return std::nullopt;
    }
    return stringFromCursor(value);
}

std::vector<HTTPHeader> HTTPRequestBase::getHeaders() const {
    std::size_t count = headerCount();
    std::vector<HTTPHeader> headers;
    headers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        tazu_http_header raw{};
        // The count was read just before, so each index below it is valid unless the headers
        // change during the loop; a refusal means that rule was broken.
        if (tazu_http_message_get_header(rawValue_, &raw, i) != 0) {
            platform::logging::fatalError("Index is invalid");
        }
        headers.push_back(HTTPHeader::fromC(raw));
    }
    return headers;
}

std::size_t HTTPRequestBase::headerCount() const {
    return tazu_http_message_get_header_count(rawValue_);
}

// Removes the headers alone; body_ and the message's body stream stay as they are.
void HTTPRequestBase::clearHeaders() {
    tazu_http_headers_clear(tazu_http_message_get_headers(rawValue_));
}

} // namespace runtimekit
