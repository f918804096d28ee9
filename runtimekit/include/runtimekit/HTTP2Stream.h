#pragma once

#include "runtimekit/HTTP2Error.h"
#include "runtimekit/HTTPStream.h"

namespace runtimekit {

class HTTPClientConnection;

// An exchange on an HTTP/2 connection: made inactive by HTTP2ClientConnection::makeRequest (holding that
// connection), or handed out active by HTTP2StreamManager (holding none: the C stream keeps its connection).
class HTTP2Stream final : public HTTPStream {
public:
    HTTP2Stream(
        std::shared_ptr<HTTPClientConnection> connection,
        const tazu_http_make_request_options &options,
        std::shared_ptr<HTTPStreamCallbackCore> callbackData);
    // Takes over the reference on |rawValue|, an active stream of a stream manager.
    HTTP2Stream(tazu_http_stream *rawValue, std::shared_ptr<HTTPStreamCallbackCore> callbackData);

    // Sends RST_STREAM: the stream then completes with TAZU_ERROR_HTTP_RST_STREAM_SENT. Throws CommonRunTimeError
    // (TAZU_ERROR_INVALID_STATE) on a stream never activated; on a completed stream, and a second time, it does
    // nothing.
    void resetStream(HTTP2Error error);
    // The bytes as DATA, with END_STREAM for |endOfStream|; one write a call, empty ones included. Only with
    // http2ManualDataWrites. Throws CommonRunTimeError: TAZU_ERROR_HTTP_MANUAL_WRITE_NOT_ENABLED,
    // TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED, TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED,
    // TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED (after an end of stream), or the stream's error when it ends first.
    [[nodiscard]] platform::async::Task<void> writeChunk(std::vector<std::uint8_t> chunk, bool endOfStream) override;

    [[nodiscard]] const std::shared_ptr<HTTPClientConnection> &httpConnection() const { return httpConnection_; }

private:
    static platform::async::Task<void>
    writeChunkOn(std::shared_ptr<HTTP2Stream> self, std::vector<std::uint8_t> chunk, bool endOfStream);
    static int
    submitData(tazu_http_stream *stream, tazu_input_stream *data, std::uint64_t size, bool endOfStream, void *userData);

    std::shared_ptr<HTTPClientConnection> httpConnection_;
};

} // namespace runtimekit
