#include "runtimekit/HTTPStream.h"

#include "runtimekit/ByteBuffer.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/IStreamCore.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/http/request_response.h>
#include <tazu/io/io.h>

namespace runtimekit {

HTTPStream::HTTPStream(tazu_http_stream *rawValue, std::shared_ptr<HTTPStreamCallbackCore> callbackData)
    : rawValue_(rawValue), callbackData_(std::move(callbackData)) {}

HTTPStream::~HTTPStream() {
    tazu_http_stream_release(rawValue_);
}

tazu_http_stream *
HTTPStream::makeCStream(tazu_http_connection *connection, const tazu_http_make_request_options &options) {
    tazu_http_stream *stream = tazu_http_connection_make_request(connection, &options);
    if (stream == nullptr) {
        CommonRunTimeError::throwLastError();
    }
    return stream;
}

void HTTPStream::updateWindow(std::size_t incrementBy) {
    tazu_http_stream_update_window(rawValue_, incrementBy);
}

int HTTPStream::statusCode() const {
    int status = 0;
    if (tazu_http_stream_get_incoming_response_status(rawValue_, &status) != 0) {
        CommonRunTimeError::throwLastError();
    }
    return status;
}

void HTTPStream::activate() {
    if (tazu_http_stream_activate(rawValue_) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

void HTTPStream::cancel() {
    tazu_http_stream_cancel(rawValue_, TAZU_ERROR_IO_OPERATION_CANCELLED);
}

platform::async::Task<void>
HTTPStream::writeThroughC(std::vector<std::uint8_t> bytes, bool endOfStream, SubmitWrite submit) {
    // C reads the bytes in place through the input stream, holding its own reference until they are written.
    std::uint64_t size = bytes.size();
    std::shared_ptr<IStreamCore> data = IStreamCore::make(std::make_shared<ByteBuffer>(std::move(bytes)));
    co_await awaitCCompletion<void>(
        [&](void *userData) { return submit(rawValue_, data->rawValue(), size, endOfStream, userData); });
}

void HTTPStream::onWriteCompleted(tazu_http_stream *, int errorCode, void *userData) {
    platform::core::guardCallback("HTTPStream::onWriteCompleted", [&] {
        ContinuationCore<void>::takeRetained(userData)->complete(errorCode, [] {});
    });
}

} // namespace runtimekit
