#pragma once

#include "runtimekit/HTTPStream.h"

namespace runtimekit {

class HTTPClientConnection;

// An exchange on an HTTP/1.1 connection, which it keeps alive.
class HTTP1Stream final : public HTTPStream {
public:
    // Made by HTTPClientConnection::makeRequest; throws the C error when the connection refuses the request.
    HTTP1Stream(
        std::shared_ptr<HTTPClientConnection> connection,
        const tazu_http_make_request_options &options,
        std::shared_ptr<HTTPStreamCallbackCore> callbackData);

    // One chunk of a request with "Transfer-Encoding: chunked" on an active stream; with |endOfStream| the last
    // (empty) chunk follows it. An empty chunk without |endOfStream| sends nothing and completes at once: a source
    // with nothing yet does not end the body. Throws CommonRunTimeError: TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED,
    // TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED, TAZU_ERROR_INVALID_STATE (no chunked coding, or after the last chunk),
    // or the stream's error when it ends before the chunk is written.
    [[nodiscard]] platform::async::Task<void> writeChunk(std::vector<std::uint8_t> chunk, bool endOfStream) override;

    [[nodiscard]] const std::shared_ptr<HTTPClientConnection> &httpConnection() const { return httpConnection_; }

private:
    static platform::async::Task<void>
    writeChunks(std::shared_ptr<HTTP1Stream> self, std::vector<std::uint8_t> chunk, bool endOfStream);
    static int submitChunk(
        tazu_http_stream *stream, tazu_input_stream *data, std::uint64_t size, bool endOfStream, void *userData);

    std::shared_ptr<HTTPClientConnection> httpConnection_;
};

} // namespace runtimekit
