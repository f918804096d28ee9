#pragma once

#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/Headers.h"

#include "runtimekit/SigningConfig.h"

#include <optional>
#include <string>

namespace clientruntime {

// The request-builder steps of chunked uploads.

// Makes the builder's stream body a ChunkedStream over it, seeded with |signature|. Throws ClientError::dataNotFound
// "Cannot set a non-stream body as an tazu-chunked body!" for a body that is no stream, or the stream's
// UnknownChecksumError; the builder changes only on success.
void setChunkedBody(
    HTTPRequestBuilder &builder,
    const runtimekit::SigningConfig &signingConfig,
    const std::string &signature,
    const Headers &trailingHeaders,
    const std::optional<std::string> &checksumString);

// Adds "Content-Encoding: tazu-chunked", "Transfer-Encoding: chunked" and "X-Kexo-Decoded-Content-Length" with the
// stream's length. Throws ClientError::dataNotFound "tazu-chunked encoding requires a streaming payload!" for a body
// that is no stream (nothing added), or "Cannot use tazu-chunked encoding with an unknown stream length!" for a
// stream of unknown length (the first two headers stay).
void setTazuChunkedHeaders(HTTPRequestBuilder &builder);

} // namespace clientruntime
