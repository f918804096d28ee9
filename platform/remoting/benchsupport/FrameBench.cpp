#include "platform/remoting/bench/FrameBench.h"

#include "platform/remoting/Message.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/TileEncoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// The counting operator new below allocates with malloc and its delete frees; g++ takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};

} // namespace

// Replaces the executable's operator new: this file is linked once into each benchmark (an object library).
void *operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}

namespace platform::remoting::bench {

namespace {

// A desktop-like picture: smooth gradients, flat panels, and a noisy photo-like region.
Bytes picture() {
    Bytes pixels(kFrameBytes);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::byte *p = pixels.data() + (std::size_t{y} * kWidth + x) * 4;
            if (x > 2400 && x < 3400 && y > 300 && y < 1100) {
                noise = noise * 1103515245u + 12345u;
                p[0] = static_cast<std::byte>(noise >> 24);
                p[1] = static_cast<std::byte>(noise >> 16);
                p[2] = static_cast<std::byte>((x + y) >> 3);
            } else if ((x / 480 + y / 270) % 3 == 0) {
                p[0] = std::byte{0xF0};
                p[1] = std::byte{0xF0};
                p[2] = std::byte{0xF0};
            } else {
                p[0] = static_cast<std::byte>(x * 255 / kWidth);
                p[1] = static_cast<std::byte>(y * 255 / kHeight);
                p[2] = static_cast<std::byte>((x ^ y) & 0x3F);
            }
            p[3] = std::byte{0};
        }
    }
    return pixels;
}

} // namespace

const Tiles &tiles() {
    static const Tiles all = [] {
        Tiles t;
        Bytes frame = picture();
        TileEncoder encoder(1);
        for (std::uint32_t ty = 0; ty < kHeight; ty += kTile) {
            for (std::uint32_t tx = 0; tx < kWidth; tx += kTile) {
                auto w = static_cast<std::uint16_t>(std::min(kTile, kWidth - tx));
                auto h = static_cast<std::uint16_t>(std::min(kTile, kHeight - ty));
                Bytes pixels(std::size_t{w} * h * 4);
                for (std::uint32_t row = 0; row < h; ++row) {
                    std::memcpy(
                        pixels.data() + std::size_t{row} * w * 4,
                        frame.data() + (std::size_t{ty + row} * kWidth + tx) * 4,
                        std::size_t{w} * 4);
                }
                Bytes compressed(TileEncoder::bound(pixels.size()));
                compressed.resize(encoder.compress(pixels, compressed));
                FrameTile tile{
                    0,
                    FrameTile::Encoding::zstd,
                    static_cast<std::uint16_t>(tx),
                    static_cast<std::uint16_t>(ty),
                    w,
                    h,
                    compressed};
                t.compressedBytes += compressed.size();
                t.tiles.push_back({encodeMessage(tile), compressed, pixels.size()});
            }
        }
        return t;
    }();
    return all;
}

void startCountingAllocations() {
    gAllocations.store(0);
    gCounting.store(true);
}

std::uint64_t stopCountingAllocations() {
    gCounting.store(false);
    return gAllocations.load();
}

} // namespace platform::remoting::bench
