#include "platform/remoting/TileDecoder.h"

#include "platform/remoting/Limits.h"
#include "platform/remoting/ProtocolError.h"

#include <zstd.h>

#include <cstring>
#include <string>

namespace platform::remoting {

struct TileDecoder::Context {
    struct FreeContext {
        void operator()(ZSTD_DCtx *c) const { ZSTD_freeDCtx(c); }
    };
    std::unique_ptr<ZSTD_DCtx, FreeContext> zstd{ZSTD_createDCtx()};
    std::unique_ptr<std::byte[]> scratch;
    std::size_t scratchSize = 0;
};

TileDecoder::TileDecoder() : context_(std::make_unique<Context>()) {
    if (!context_->zstd) {
        throw std::bad_alloc();
    }
}

TileDecoder::~TileDecoder() = default;

namespace {

void copyRows(const std::byte *from, std::size_t rowBytes, std::size_t rows, std::byte *to, std::size_t stride) {
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(to + row * stride, from + row * rowBytes, rowBytes);
    }
}

} // namespace

void TileDecoder::decode(const FrameTile &tile, const PixelBuffer &target) {
    using Fault = ProtocolError::Fault;
    if (target.empty() || std::uint32_t{tile.x} + tile.width > target.width ||
        std::uint32_t{tile.y} + tile.height > target.height) {
        throw ProtocolError(Fault::outsideHead, "FrameTile: the rectangle is outside its head");
    }
    const std::size_t rowBytes = std::size_t{tile.width} * 4;
    const std::size_t expected = rowBytes * tile.height;
    if (expected > std::size_t{limits::kMaxTilePixels} * 4) {
        throw ProtocolError(Fault::badTile, "FrameTile: more than 16 MiB of pixels");
    }
    std::byte *origin = target.data + std::size_t{tile.y} * target.stride + std::size_t{tile.x} * 4;
    if (tile.encoding == FrameTile::Encoding::raw) {
        if (tile.data.size() != expected) {
            throw ProtocolError(Fault::badTile, "FrameTile.data: not width * height * 4 bytes");
        }
        copyRows(tile.data.data(), rowBytes, tile.height, origin, target.stride);
        return;
    }
    const bool inPlace = target.stride == rowBytes;
    std::byte *out = origin;
    if (!inPlace) {
        if (context_->scratchSize < expected) {
            context_->scratch = std::make_unique_for_overwrite<std::byte[]>(expected);
            context_->scratchSize = expected;
        }
        out = context_->scratch.get();
    }
    std::size_t got = ZSTD_decompressDCtx(context_->zstd.get(), out, expected, tile.data.data(), tile.data.size());
    if (ZSTD_isError(got)) {
        throw ProtocolError(Fault::badTile, std::string("FrameTile.data: does not inflate (") + ZSTD_getErrorName(got) +
                                                ")");
    }
    if (got != expected) {
        throw ProtocolError(Fault::badTile, "FrameTile.data: inflates to fewer bytes than its pixels");
    }
    if (!inPlace) {
        copyRows(out, rowBytes, tile.height, origin, target.stride);
    }
}

} // namespace platform::remoting
