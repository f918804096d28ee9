/*
 * Gives a request the header that frames its body: Content-Length where the length is known,
 * chunked Transfer-Encoding where it is not and the flags allow it. In-memory and empty bodies are
 * settled first, then streams with a length, then streams without one, for which a refused
 * combination of flags throws StreamError.
 */
#include "clientruntime/ContentLengthMiddleware.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/Stream.h"
#include "clientruntime/StreamError.h"

#include <cstdint>
#include <string>

namespace clientruntime {

void addContentLength(
    HTTPRequestBuilder &builder,
    const Context &attributes,
    std::optional<bool> requiresLength,
    std::optional<bool> unsignedPayload) {
    const ByteStream body = builder.body();
    switch (body.kind()) {
        case ByteStream::Case::data: {
            const Data *bytes = body.data();
            // A data body without a bytes pointer counts as length 0.
            builder.updateHeader("Content-Length", std::to_string(bytes != nullptr ? bytes->size() : 0));
            return;
        }
        case ByteStream::Case::noStream:
            builder.updateHeader("Content-Length", "0");
            return;
        case ByteStream::Case::stream:
            break;
    }
    const std::shared_ptr<Stream> stream = body.stream();
    if (const std::optional<std::int64_t> length = stream->length()) {
        const Headers &headers = builder.headers();
        if (stream->isEligibleForChunkedStreaming()) {
            // Sent in chunks only where an earlier step asked for it; otherwise it needs its length, as any body.
            if (!headers.exists("Transfer-Encoding") && !headers.exists("Content-Length")) {
                builder.updateHeader("Content-Length", std::to_string(*length));
            }
            return;
        }
        // An earlier choice of chunked encoding stands, since a Content-Length beside it would
        // frame the message twice.
        if (headers.value("Transfer-Encoding") == "chunked") {
            return;
        }
        builder.updateHeader("Content-Length", std::to_string(*length));
        return;
    }
    // Chunked is allowed when neither flag was given, or when no length is required and the
    // payload is unsigned. Other combinations throw, for instance requiresLength false with
    // unsignedPayload false or absent.
    if ((!requiresLength && !unsignedPayload) || (requiresLength == false && unsignedPayload == true)) {
        builder.updateHeader("Transfer-Encoding", "chunked");
        return;
    }
    const std::string operation = getOperation(attributes).value_or("Error getting operation name");
    if (unsignedPayload == true) {
        throw StreamError::notSupported("Missing content-length for operation: " + operation);
    }
    throw StreamError::notSupported("Missing content-length for SigV4 signing on operation: " + operation);
}

} // namespace clientruntime
