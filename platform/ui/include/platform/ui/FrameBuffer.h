#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::ui {

// The remote pixels a frame surface shows: BGRX rows, top-down, no padding. The one object of this model written off
// the main thread: a decoder writes under lock() while the main thread reads under lock() too. Thread-safe.
class FrameBuffer {
public:
    // The pixels while the lock is held; moves, never copies.
    class Access {
    public:
        [[nodiscard]] std::byte *data() const { return buffer_->pixels_.data(); }
        [[nodiscard]] std::uint32_t width() const { return buffer_->width_; }
        [[nodiscard]] std::uint32_t height() const { return buffer_->height_; }
        [[nodiscard]] std::size_t stride() const { return std::size_t{buffer_->width_} * 4; }
        // Makes the buffer |width| x |height|, black; keeps its memory when it does not grow. Throws
        // std::invalid_argument for a side over 16384.
        void resize(std::uint32_t width, std::uint32_t height);

    private:
        friend class FrameBuffer;
        explicit Access(FrameBuffer &buffer) : buffer_(&buffer), lock_(buffer.mutex_) {}
        FrameBuffer *buffer_;
        std::unique_lock<std::mutex> lock_;
    };

    FrameBuffer() = default;
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    [[nodiscard]] Access lock() { return Access(*this); }
    // Where a writer outside this model (a library that is handed an address) puts pixels without the lock; stable
    // until the next resize that grows the buffer. Null while empty.
    [[nodiscard]] void *address() {
        std::lock_guard guard(mutex_);
        return pixels_.empty() ? nullptr : pixels_.data();
    }

    // A frame is complete: counts it and calls the frame listener (outside the lock). Any thread.
    void frameCompleted();
    [[nodiscard]] std::uint64_t framesCompleted() const { return frames_.load(); }
    // Called after every completed frame on the completing thread; it must be quick and must not lock this buffer.
    void setFrameListener(std::function<void()> listener);

    // A copy of the pixels and their size (for tests and screenshots).
    struct Snapshot {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::byte> pixels;
    };
    [[nodiscard]] Snapshot snapshot();

private:
    std::mutex mutex_;
    std::vector<std::byte> pixels_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::atomic<std::uint64_t> frames_{0};
    std::mutex listenerMutex_;
    std::function<void()> listener_;
};

} // namespace platform::ui
