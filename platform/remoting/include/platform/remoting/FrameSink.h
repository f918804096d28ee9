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
    virtual void tileDrawn(std::uint16_t, const TileArea &) {}

    // Frame |sequence| is complete; the session acknowledges it when this returns.
    virtual void frameEnded(std::uint32_t sequence) = 0;

    // Tiles drawn several at a time on other threads. A sink that allows it returns true here; the session then asks
    // for each tile's pixels with placeTile() (on its thread, in order, for tiles that overlap no other placed
    // since beginTiles()) and writes them from any thread until endTiles() (on its thread, once they are all
    // written); then tileDrawn() for each tile written. Meanwhile the sink keeps those pixels where they are and
    // writes none of them. By default tiles are drawn one at a time, between beginTile() and endTile().
    virtual bool beginTiles() { return false; }
    // The pixels of |headId| for the tile that covers |area|, as beginTile() gives them (an empty buffer, or one of
    // another size than the head's, skips the tile), valid until endTiles(). The tile writes every pixel of |area|.
    virtual PixelBuffer placeTile(std::uint16_t, const TileArea &) { return {}; }
    // Once for every placeTile(), when that tile is done (written, only checked, or failed), on the thread that did
    // it: a sink can tell from these when nothing writes its pixels any more.
    virtual void tileWritten(std::uint16_t) {}
    virtual void endTiles() {}
};

} // namespace platform::remoting
