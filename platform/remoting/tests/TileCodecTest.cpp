#include "platform/remoting/ProtocolError.h"
#include "platform/remoting/TileDecoder.h"
#include "platform/remoting/TileEncoder.h"

#include "support/SampleMessages.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform::remoting;
using platform::remoting::testsupport::handMadeZstdFrame;
using platform::remoting::testsupport::patternPixels;
using Bytes = std::vector<std::byte>;

constexpr std::byte kUntouched{0xAB};

// A tile at (x, y) of a |width| x |height| buffer whose rows are |stride| bytes apart, drawn from its pattern; every
// pixel inside the tile is the pattern's and every byte outside it is untouched.
void expectDrawn(
    FrameTile::Encoding encoding,
    std::uint16_t x,
    std::uint16_t y,
    std::uint16_t w,
    std::uint16_t h,
    std::uint32_t width,
    std::uint32_t height,
    std::size_t stride) {
    Bytes pixels = patternPixels(w, h, x + y);
    Bytes data = pixels;
    if (encoding == FrameTile::Encoding::zstd) {
        TileEncoder encoder;
        data.resize(TileEncoder::bound(pixels.size()));
        data.resize(encoder.compress(pixels, data));
    }
    Bytes target(stride * height, kUntouched);
    TileDecoder decoder;
    FrameTile tile{0, encoding, x, y, w, h, data};
    decoder.decode(tile, {target.data(), width, height, stride});
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t col = 0; col < stride; ++col) {
            std::byte got = target[row * stride + col];
            bool inside =
                row >= y && row < std::size_t{y} + h && col >= std::size_t{x} * 4 && col < (std::size_t{x} + w) * 4;
            std::byte want = inside ? pixels[(row - y) * w * 4 + (col - x * 4)] : kUntouched;
            ASSERT_EQ(got, want) << "row " << row << ", byte " << col;
        }
    }
}

TEST(TileDecoder, DrawsRawAndZstdTilesInPlaceOrThroughScratchAndNothingElse) {
    struct Case {
        const char *name;
        FrameTile::Encoding encoding;
        std::uint16_t x, y, w, h;
        std::uint32_t width, height;
        std::size_t stride;
    };
    const Case kCases[] = {
        {"raw inside", FrameTile::Encoding::raw, 3, 2, 5, 4, 16, 8, 64},
        {"zstd as wide as the buffer (in place)", FrameTile::Encoding::zstd, 0, 3, 16, 4, 16, 8, 64},
        {"zstd inside (scratch)", FrameTile::Encoding::zstd, 5, 1, 7, 6, 16, 8, 64},
        {"zstd as wide but rows padded (scratch)", FrameTile::Encoding::zstd, 0, 0, 16, 8, 16, 8, 72},
        {"the bottom-right corner", FrameTile::Encoding::zstd, 15, 7, 1, 1, 16, 8, 64},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        expectDrawn(c.encoding, c.x, c.y, c.w, c.h, c.width, c.height, c.stride);
    }
}

TEST(TileDecoder, RefusesTilesOutsideTheBufferOrNotInflatingToTheirPixels) {
    Bytes target(8 * 4 * 4);
    PixelBuffer buffer{target.data(), 8, 4, 32};
    struct Case {
        const char *name;
        FrameTile tile;
        ProtocolError::Fault fault;
    };
    Bytes short12 = handMadeZstdFrame(16, {12});
    Bytes long20 = handMadeZstdFrame(16, {16, 4});
    Bytes raw(16);
    const Case kCases[] = {
        {"past the right edge", {0, FrameTile::Encoding::raw, 7, 0, 2, 2, raw}, ProtocolError::Fault::outsideHead},
        {"past the bottom", {0, FrameTile::Encoding::raw, 0, 3, 2, 2, raw}, ProtocolError::Fault::outsideHead},
        {"inflating short", {0, FrameTile::Encoding::zstd, 0, 0, 2, 2, short12}, ProtocolError::Fault::badTile},
        {"inflating long", {0, FrameTile::Encoding::zstd, 0, 0, 2, 2, long20}, ProtocolError::Fault::badTile},
        {"raw of the wrong size", {0, FrameTile::Encoding::raw, 0, 0, 2, 1, raw}, ProtocolError::Fault::badTile},
    };
    TileDecoder decoder;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            decoder.decode(c.tile, buffer);
            FAIL() << "drawn";
        } catch (const ProtocolError &error) {
            EXPECT_EQ(error.fault(), c.fault);
        }
        if (c.fault == ProtocolError::Fault::badTile) {
            EXPECT_THROW(decoder.check(c.tile), ProtocolError);
        }
    }
    Bytes good = handMadeZstdFrame(16, {16});
    EXPECT_NO_THROW(decoder.check(FrameTile{0, FrameTile::Encoding::zstd, 0, 0, 2, 2, good}));
}

} // namespace
