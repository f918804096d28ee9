#pragma once

#include "runtimekit/HTTPStreamCallbackCore.h"

#include <platform/async/Task.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct tazu_http_connection;
struct tazu_http_stream;
struct tazu_input_stream;

namespace runtimekit {

// One request/response exchange on a connection: made inactive, sent by activate(), its response delivered through
// the closures of its options. Callbacks may still arrive after the last reference to this object has gone, until
// the C stream has completed.
class HTTPStream : public std::enable_shared_from_this<HTTPStream> {
public:
    virtual ~HTTPStream();
    HTTPStream(const HTTPStream &) = delete;
    HTTPStream &operator=(const HTTPStream &) = delete;

    // Opens the read window by |incrementBy| bytes; only where the connection's windows are managed by hand.
    void updateWindow(std::size_t incrementBy);
    // The response status. Throws CommonRunTimeError (TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE) before it has arrived.
    [[nodiscard]] int statusCode() const;
    // Starts sending. Throws CommonRunTimeError; a stream that failed to start stays inactive.
    void activate();
    // Ends an active stream from any thread: it completes with TAZU_ERROR_IO_OPERATION_CANCELLED (on HTTP/1.1 its
    // connection closes); nothing for a stream not active.
    void cancel();
    // Sends part of the request body; see the subclasses for what each protocol allows.
    [[nodiscard]] virtual platform::async::Task<void> writeChunk(std::vector<std::uint8_t> chunk, bool endOfStream) = 0;

    [[nodiscard]] tazu_http_stream *rawValue() const { return rawValue_; }
    [[nodiscard]] const std::shared_ptr<HTTPStreamCallbackCore> &callbackData() const { return callbackData_; }

protected:
    HTTPStream(tazu_http_stream *rawValue, std::shared_ptr<HTTPStreamCallbackCore> callbackData);

    // A new C stream on |connection| from |options|; throws the C error when none comes back.
    [[nodiscard]] static tazu_http_stream *
    makeCStream(tazu_http_connection *connection, const tazu_http_make_request_options &options);

    // Hands |bytes| to C as an input stream through |submit| (the C stream, that input stream, its size, and the
    // user data of the completion onWriteCompleted) and waits until C has written them: a refusal at once throws
    // the thread's last C error, a later failure the completion's error.
    using SubmitWrite = int (*)(
        tazu_http_stream *stream, tazu_input_stream *data, std::uint64_t size, bool endOfStream, void *userData);
    [[nodiscard]] platform::async::Task<void>
    writeThroughC(std::vector<std::uint8_t> bytes, bool endOfStream, SubmitWrite submit);
    static void onWriteCompleted(tazu_http_stream *stream, int errorCode, void *userData);

private:
    tazu_http_stream *rawValue_;
    std::shared_ptr<HTTPStreamCallbackCore> callbackData_;
};

} // namespace runtimekit
