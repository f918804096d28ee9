/*
 * Writes the chunks of an HTTP/1 request body as awaitable tasks. writeChunk starts a coroutine
 * that sends the data and then, if asked, the closing chunk, both through writeThroughC and
 * submitChunk.
 */
#include "runtimekit/HTTP1Stream.h"

#include "runtimekit/HTTPClientConnection.h"

#include <tazu/http/request_response.h>

namespace runtimekit {

using platform::async::Task;

// The base is initialised before the member, so the connection is read before it is moved from.
HTTP1Stream::HTTP1Stream(
    std::shared_ptr<HTTPClientConnection> connection,
    const tazu_http_make_request_options &options,
    std::shared_ptr<HTTPStreamCallbackCore> callbackData)
    : HTTPStream(makeCStream(connection->rawValue(), options), std::move(callbackData)),
      httpConnection_(std::move(connection)) {}

Task<void> HTTP1Stream::writeChunk(std::vector<std::uint8_t> chunk, bool endOfStream) {
    // The coroutine receives an owning pointer, so the stream outlives its suspended writes.
    return writeChunks(std::static_pointer_cast<HTTP1Stream>(shared_from_this()), std::move(chunk), endOfStream);
}

Task<void>
HTTP1Stream::writeChunks(std::shared_ptr<HTTP1Stream> self, std::vector<std::uint8_t> chunk, bool endOfStream) {
    // A chunk of no bytes is the last chunk to C: only the end of the stream may send one.
    if (!chunk.empty()) {
        co_await self->writeThroughC(std::move(chunk), false, submitChunk);
    }
    // Three bytes with endOfStream set make two writes: the data, then an empty chunk once the
    // first has finished.
    if (endOfStream) {
        co_await self->writeThroughC({}, true, submitChunk);
    }
}

int HTTP1Stream::submitChunk(
    tazu_http_stream *stream, tazu_input_stream *data, std::uint64_t size, bool, void *userData) {
    tazu_http1_chunk_options options{};
    options.chunk_data = data;
    options.chunk_data_size = size;
    options.on_complete = onWriteCompleted;
    options.user_data = userData;
    return tazu_http1_stream_write_chunk(stream, &options);
}

} // namespace runtimekit
