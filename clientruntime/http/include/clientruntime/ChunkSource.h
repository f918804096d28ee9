#pragma once

#include "clientruntime/Data.h"

#include "platform/async/Task.h"

namespace clientruntime {

// The chunks of a body framed for the wire, prepared one at a time: what the common-runtime engine writes of a
// chunked HTTP/1.1 body. One writer at a time.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;

    // Prepares the next chunk from the underlying stream; whether more chunks follow. A read failure passes on.
    virtual platform::async::Task<bool> processNextChunk() = 0;
    // The chunk prepared last, as it goes onto the connection.
    [[nodiscard]] virtual Data getCurrentChunk() const = 0;
    // The payload of the chunk prepared last; empty marks the end of the data.
    [[nodiscard]] virtual Data getCurrentChunkBody() const = 0;
    // The terminating chunk of the body (with its trailers, if any).
    virtual platform::async::Task<Data> getFinalChunk() = 0;
};

} // namespace clientruntime
