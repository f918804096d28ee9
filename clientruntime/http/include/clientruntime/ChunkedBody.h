#pragma once

#include "clientruntime/ChunkSource.h"
#include "clientruntime/Stream.h"

#include <memory>

namespace clientruntime {

// A stream body that is sent in chunks: it gives the source of its framed chunks.
class ChunkedBody : public Stream {
public:
    [[nodiscard]] virtual std::shared_ptr<ChunkSource> chunkSource() = 0;
};

} // namespace clientruntime
