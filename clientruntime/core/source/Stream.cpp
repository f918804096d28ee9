/*
 * Refuses seeking with an error, and allows chunked streaming only for a known length of at least
 * CHUNKED_THRESHOLD.
 */
#include "clientruntime/Stream.h"

#include "clientruntime/StreamError.h"

namespace clientruntime {

void Stream::seek(std::int64_t) {
    throw StreamError::notSupported("Seeking is not supported.");
}

bool Stream::isEligibleForChunkedStreaming() const {
    const std::optional<std::int64_t> known = length();
    return known && *known >= CHUNKED_THRESHOLD;
}

} // namespace clientruntime
