#pragma once

#include "runtimekit/IStreamable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace runtimekit {

// Bytes in memory read as a stream from a current position.
class ByteBuffer final : public IStreamable {
public:
    explicit ByteBuffer(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    explicit ByteBuffer(std::span<const std::uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}
    // A copy of |length| bytes at |bufferPointer|; |capacity| only reserves room.
    ByteBuffer(const void *bufferPointer, std::size_t length, std::size_t capacity);
    // Empty, with room for |size| bytes.
    [[nodiscard]] static ByteBuffer reserving(std::size_t size);

    // All bytes, wherever the position is.
    [[nodiscard]] const std::vector<std::uint8_t> &getData() const { return data_; }

    [[nodiscard]] std::uint64_t length() override { return data_.size(); }
    // From begin 0 to the count, from end minus the count to 0; anything else fails with
    // TAZU_IO_STREAM_INVALID_SEEK_POSITION and leaves the position.
    void seek(std::int64_t offset, StreamSeekType streamSeekType) override;
    [[nodiscard]] std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override;

private:
    std::vector<std::uint8_t> data_;
    std::size_t currentIndex_ = 0;
};

} // namespace runtimekit
