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

void TileDecoder::check(const FrameTile &tile) {
    inflate(tile, nullptr, 0);
}

void TileDecoder::decode(const FrameTile &tile, const PixelBuffer &target) {
    if (target.empty() || std::uint32_t{tile.x} + tile.width > target.width ||
        std::uint32_t{tile.y} + tile.height > target.height) {
        throw ProtocolError(ProtocolError::Fault::outsideHead, "FrameTile: the rectangle is outside its head");
    }
    inflate(tile, target.data + std::size_t{tile.y} * target.stride + std::size_t{tile.x} * 4, target.stride);
}

void TileDecoder::inflate(const FrameTile &tile, std::byte *origin, std::size_t stride) {
    using Fault = ProtocolError::Fault;
    const std::size_t rowBytes = std::size_t{tile.width} * 4;
    const std::size_t expected = rowBytes * tile.height;
    if (expected > std::size_t{limits::kMaxTilePixels} * 4) {
        throw ProtocolError(Fault::badTile, "FrameTile: more than 16 MiB of pixels");
    }
    if (tile.encoding == FrameTile::Encoding::raw) {
        if (tile.data.size() != expected) {
            throw ProtocolError(Fault::badTile, "FrameTile.data: not width * height * 4 bytes");
        }
        if (origin != nullptr) {
            copyRows(tile.data.data(), rowBytes, tile.height, origin, stride);
        }
        return;
    }
    const bool inPlace = origin != nullptr && stride == rowBytes;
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
        throw ProtocolError(Fault::badTile, "FrameTile.data: does not inflate to its pixels");
    }
    if (got != expected) {
        throw ProtocolError(Fault::badTile, "FrameTile.data: inflates to fewer bytes than its pixels");
    }
    if (!inPlace && origin != nullptr) {
        copyRows(out, rowBytes, tile.height, origin, stride);
        copiedPixels_.fetch_add(expected, std::memory_order_relaxed);
    }
}

} // namespace platform::remoting
