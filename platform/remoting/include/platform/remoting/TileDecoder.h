#pragma once

#include "platform/remoting/PixelBuffer.h"
#include "platform/remoting/messages/FrameTile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::remoting {

// Draws frame tiles into a caller's pixels. A zstd tile inflates straight into place when its rows are contiguous
// there (a tile as wide as the buffer), else into a scratch buffer that grows to the largest tile and is reused; so
// once running it allocates nothing. One decoder per thread (its count may be read from any).
class TileDecoder {
public:
    TileDecoder();
    ~TileDecoder();
    TileDecoder(const TileDecoder &) = delete;
    TileDecoder &operator=(const TileDecoder &) = delete;

    // Writes |tile|'s pixels at its place in |target|. Throws ProtocolError: outsideHead when the tile does not lie
    // inside |target|, badTile when its data does not give exactly its pixels (|target| may then hold part of them).
    void decode(const FrameTile &tile, const PixelBuffer &target);

    // Checks that |tile|'s data gives exactly its pixels without drawing them anywhere (into the scratch buffer), for
    // a tile that has no buffer to go to. Throws ProtocolError (badTile).
    void check(const FrameTile &tile);

    // Pixel bytes copied from the scratch buffer into a target so far (a zstd tile narrower than its buffer).
    [[nodiscard]] std::uint64_t copiedPixelBytes() const noexcept {
        return copiedPixels_.load(std::memory_order_relaxed);
    }

private:
    // Into |origin| (rows |stride| apart), or only into the scratch buffer when it is null.
    void inflate(const FrameTile &tile, std::byte *origin, std::size_t stride);

    struct Context;
    std::unique_ptr<Context> context_;
    std::atomic<std::uint64_t> copiedPixels_{0};
};

} // namespace platform::remoting
