#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace platform::remoting {

// Compresses a tile's pixels into one zstd frame that states its content size, as FrameTile's zstd encoding needs;
// the counterpart of TileDecoder for tests, benchmarks and servers. One encoder per thread.
class TileEncoder {
public:
    explicit TileEncoder(int level = 1);
    ~TileEncoder();
    TileEncoder(const TileEncoder &) = delete;
    TileEncoder &operator=(const TileEncoder &) = delete;

    // The most |compress| can write for |pixelBytes| of input.
    [[nodiscard]] static std::size_t bound(std::size_t pixelBytes);

    // Writes the frame into |out|; returns its size. Throws std::length_error when |out| is too small.
    std::size_t compress(std::span<const std::byte> pixels, std::span<std::byte> out);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace platform::remoting
