/*
 * Adds resets and data writes for HTTP/2 to the common stream, whose C stream is either made here
 * from a connection or taken over ready made. A write passes from writeChunk to a coroutine that
 * holds the stream, then to the base's writeThroughC, which calls submitData with the bytes
 * wrapped as a C input stream.
 */
#include "runtimekit/HTTP2Stream.h"

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/HTTPClientConnection.h"

#include <tazu/http/request_response.h>

namespace runtimekit {

using platform::async::Task;

HTTP2Stream::HTTP2Stream(
    std::shared_ptr<HTTPClientConnection> connection,
    const tazu_http_make_request_options &options,
    std::shared_ptr<HTTPStreamCallbackCore> callbackData)
    : HTTPStream(makeCStream(connection->rawValue(), options), std::move(callbackData)),
      httpConnection_(std::move(connection)) {}

HTTP2Stream::HTTP2Stream(tazu_http_stream *rawValue, std::shared_ptr<HTTPStreamCallbackCore> callbackData)
    : HTTPStream(rawValue, std::move(callbackData)) {}

void HTTP2Stream::resetStream(HTTP2Error error) {
    if (tazu_http2_stream_reset(rawValue(), runtimekit::rawValue(error)) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

Task<void> HTTP2Stream::writeChunk(std::vector<std::uint8_t> chunk, bool endOfStream) {
    return writeChunkOn(std::static_pointer_cast<HTTP2Stream>(shared_from_this()), std::move(chunk), endOfStream);
}

Task<void>
HTTP2Stream::writeChunkOn(std::shared_ptr<HTTP2Stream> self, std::vector<std::uint8_t> chunk, bool endOfStream) {
    co_await self->writeThroughC(std::move(chunk), endOfStream, submitData);
}

int HTTP2Stream::submitData(
    tazu_http_stream *stream, tazu_input_stream *data, std::uint64_t, bool endOfStream, void *userData) {
    tazu_http2_stream_write_data_options options{};
    options.data = data;
    options.end_stream = endOfStream;
    // The completion casts the user data straight back to the waiting awaiter, so the two must go
    // to C together and unchanged.
    options.on_complete = onWriteCompleted;
    options.user_data = userData;
    return tazu_http2_stream_write_data(stream, &options);
}

} // namespace runtimekit
