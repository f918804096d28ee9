#include "runtimekit/ByteBuffer.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/io/io.h>

#include <algorithm>
#include <cstring>

namespace runtimekit {

ByteBuffer::ByteBuffer(const void *bufferPointer, std::size_t length, std::size_t capacity) {
    data_.reserve(std::max(length, capacity));
    const auto *bytes = static_cast<const std::uint8_t *>(bufferPointer);
    data_.assign(bytes, bytes + length);
}

ByteBuffer ByteBuffer::reserving(std::size_t size) {
    ByteBuffer buffer(std::vector<std::uint8_t>{});
    buffer.data_.reserve(size);
    return buffer;
}

void ByteBuffer::seek(std::int64_t offset, StreamSeekType streamSeekType) {
    // Compared as unsigned magnitudes: a count beyond INT64_MAX cannot be held, and -offset of INT64_MIN overflows.
    const std::uint64_t count = data_.size();
    if (streamSeekType == StreamSeekType::begin && offset >= 0 && static_cast<std::uint64_t>(offset) <= count) {
        currentIndex_ = static_cast<std::size_t>(offset);
        return;
    }
    if (streamSeekType == StreamSeekType::end && offset <= 0) {
        std::uint64_t back =
            offset == INT64_MIN ? static_cast<std::uint64_t>(INT64_MAX) + 1 : static_cast<std::uint64_t>(-offset);
        if (back <= count) {
            currentIndex_ = static_cast<std::size_t>(count - back);
            return;
        }
    }
    throw CommonRunTimeError(CRTError(TAZU_IO_STREAM_INVALID_SEEK_POSITION));
}

std::optional<std::size_t> ByteBuffer::read(std::span<std::uint8_t> buffer) {
    std::size_t available = data_.size() - currentIndex_;
    std::size_t n = std::min(available, buffer.size());
    if (n == 0) {
        return std::nullopt;
    }
    std::memcpy(buffer.data(), data_.data() + currentIndex_, n);
    currentIndex_ += n;
    return n;
}

} // namespace runtimekit
