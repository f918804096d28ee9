#include "runtimekit/HTTPStream.h"

#include "runtimekit/AnsweredCaller.h"
#include "runtimekit/ByteBuffer.h"
#include "runtimekit/CRTError.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/IStreamCore.h"
#include "runtimekit/PoolRelay.h"

#include <platform/async/ThreadPool.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/http/request_response.h>
#include <tazu/io/io.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>

namespace runtimekit {

namespace {

// One write through C, in the frame of the caller it suspends (C's user data until it answers).
class WriteAwaiterBase {
public:
    void answer(tazu_http_stream *stream, int errorCode) {
        if (errorCode != 0) {
            failure_ = std::make_exception_ptr(CommonRunTimeError(CRTError(errorCode)));
        }
        StreamCallbackScope scope(stream);
        caller_.answer();
    }

protected:
    AnsweredCaller caller_;
    std::exception_ptr failure_;
};

template <typename Submit> class WriteAwaiter : public WriteAwaiterBase {
public:
    explicit WriteAwaiter(Submit submit) : submit_(std::move(submit)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> caller) {
        caller_.suspending(caller);
        if (submit_(static_cast<WriteAwaiterBase *>(this)) != 0) {
            // Refused at once: with the thread's last error, unless C reported the refusal through the completion
            // before it returned (as a refused HTTP/2 write does), which answered with its own code.
            CRTError error = CRTError::makeFromLastError();
            if (!caller_.answered()) {
                failure_ = std::make_exception_ptr(CommonRunTimeError(std::move(error)));
            }
            return false;
        }
        return caller_.suspended();
    }

    void await_resume() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    Submit submit_;
};

} // namespace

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
    co_await WriteAwaiter(
        [&](void *userData) { return submit(rawValue_, data->rawValue(), size, endOfStream, userData); });
}

void HTTPStream::onWriteCompleted(tazu_http_stream *stream, int errorCode, void *userData) {
    platform::core::guardCallback(
        "HTTPStream::onWriteCompleted", [&] { static_cast<WriteAwaiterBase *>(userData)->answer(stream, errorCode); });
}

} // namespace runtimekit
