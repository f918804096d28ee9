#pragma once

// What the frame-path benchmarks share: a 3840 x 2160 desktop-like picture (or one of another size) cut into
// 256 x 256 zstd tiles, each encoded once as its FrameTile message; a count of the allocations made while counting is
// on (FrameBench.cpp replaces operator new for the executable that links it); a transport and a session delegate that
// do nothing.
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/Transport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::remoting::bench {

using Bytes = std::vector<std::byte>;

inline constexpr std::uint32_t kWidth = 3840;
inline constexpr std::uint32_t kHeight = 2160;
inline constexpr std::uint32_t kTile = 256;
inline constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

struct Tiles {
    struct Tile {
        Bytes message;    // the whole FrameTile message, on head 0
        Bytes compressed; // its zstd frame
        std::size_t pixelBytes;
    };
    std::vector<Tile> tiles;
    std::size_t compressedBytes = 0;
};

// The frame's tiles, made at the first call; of the same picture at another size (1920 x 1080, say) when asked.
const Tiles &tiles(std::uint32_t width = kWidth, std::uint32_t height = kHeight);

// Counts every allocation from now until stopCountingAllocations(), which answers how many there were. One thread
// at a time.
void startCountingAllocations();
std::uint64_t stopCountingAllocations();

class NullTransport final : public Transport {
public:
    void start(std::weak_ptr<TransportReceiver>) override {}
    bool send(std::span<const std::byte>) override { return true; }
    void close() override {}
    TransportKind kind() const override { return TransportKind::webSocket; }
};

class NullDelegate final : public SessionDelegate {
public:
    void sessionAccepted(const ServerHello &) override {}
    void sessionFailed(const SessionEnd &) override {}
    void sessionEnded(const SessionEnd &) override {}
};

} // namespace platform::remoting::bench
