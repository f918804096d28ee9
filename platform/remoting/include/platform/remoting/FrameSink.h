#pragma once

#include "platform/remoting/PixelBuffer.h"

#include <cstdint>

namespace platform::remoting {

// Where a session draws the frames it receives: the display surface's buffers. Called on the transport's thread.
class FrameSink {
public:
    virtual ~FrameSink() = default;

    // A tile's rectangle, in head pixels.
    struct TileArea {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
    };

    // The pixels of |headId| for the tile that covers |area|, held (locked) until endTile(); an empty buffer, or one
    // whose size is not the head's, skips the tile. The tile writes every pixel of |area| and no other.
    virtual PixelBuffer beginTile(std::uint16_t headId, const TileArea &area) = 0;

    // After every beginTile(): |written| says whether the tile reached the buffer.
    virtual void endTile(std::uint16_t headId, bool written) = 0;

    // After endTile() of a tile that reached the buffer: its rectangle, in head pixels.
    virtual void tileDrawn(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {}

    // Frame |sequence| is complete; the session acknowledges it when this returns.
    virtual void frameEnded(std::uint32_t sequence) = 0;
};

} // namespace platform::remoting
