#pragma once

#include "clientruntime/ReadableStream.h"
#include "clientruntime/WriteableStream.h"

#include <cstdint>

namespace clientruntime {

// The size of one chunk when a stream body is sent in chunks.
inline constexpr std::int64_t CHUNK_SIZE_BYTES = 65'536;
// The smallest known stream length at which a body may be sent in chunks.
inline constexpr std::int64_t CHUNKED_THRESHOLD = 1'048'576;

// A stream that is both read and written: what a ByteStream carries.
class Stream : public ReadableStream, public WriteableStream {
public:
    // Throws StreamError::notSupported ("Seeking is not supported."), also for a stream that says it is seekable:
    // a stream that can seek supplies its own seek. (One that pretended to seek would hand ByteStream::readData()
    // the unread rest as the whole body.)
    void seek(std::int64_t toOffset) override;

    // The length is known and at least CHUNKED_THRESHOLD.
    [[nodiscard]] bool isEligibleForChunkedStreaming() const;
};

} // namespace clientruntime
