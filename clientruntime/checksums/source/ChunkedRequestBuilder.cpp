/*
 * Switches an HTTP request to a chunked upload: one function wraps its stream body in a
 * ChunkedStream, the other adds the headers that announce the encoding. The length header carries
 * the decoded size, which a ChunkedStream takes from its input, so calling them in either order
 * gives the same value.
 */
#include "clientruntime/ChunkedRequestBuilder.h"

#include "clientruntime/ChunkedStream.h"
#include "clientruntime/ClientError.h"

namespace clientruntime {

void setChunkedBody(
    HTTPRequestBuilder &builder,
    const runtimekit::SigningConfig &signingConfig,
    const std::string &signature,
    const Headers &trailingHeaders,
    const std::optional<std::string> &checksumString) {
    std::shared_ptr<Stream> stream = builder.body().stream();
    if (!stream) {
        throw ClientError::dataNotFound("Cannot set a non-stream body as an tazu-chunked body!");
    }
    // The ChunkedStream is built before withBody() runs, so an unknown checksum name throws while
    // the builder still has its old body.
    builder.withBody(ByteStream::stream(
        std::make_shared<ChunkedStream>(stream, signingConfig, signature, trailingHeaders, checksumString)));
}

void setTazuChunkedHeaders(HTTPRequestBuilder &builder) {
    std::shared_ptr<Stream> stream = builder.body().stream();
    if (!stream) {
        throw ClientError::dataNotFound("tazu-chunked encoding requires a streaming payload!");
    }
    builder.withHeader("Content-Encoding", "tazu-chunked");
    builder.withHeader("Transfer-Encoding", "chunked");
    std::optional<std::int64_t> length = stream->length();
    if (!length) {
        throw ClientError::dataNotFound("Cannot use tazu-chunked encoding with an unknown stream length!");
    }
    builder.withHeader("X-Kexo-Decoded-Content-Length", std::to_string(*length));
}

} // namespace clientruntime
