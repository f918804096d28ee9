#include "platform/ui/FrameBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace platform::ui {

namespace {
constexpr std::uint32_t kMaxSide = 16384;
}

void FrameBuffer::Access::resize(std::uint32_t width, std::uint32_t height) {
    if (width > kMaxSide || height > kMaxSide) {
        throw std::invalid_argument("frame buffer side over 16384");
    }
    auto &b = *buffer_;
    const std::size_t bytes = std::size_t{width} * height * 4;
    // resize() keeps the capacity, so a layout that shrinks and grows back allocates nothing.
    b.pixels_.resize(bytes);
    std::fill(b.pixels_.begin(), b.pixels_.end(), std::byte{0});
    b.width_ = width;
    b.height_ = height;
}

void FrameBuffer::frameCompleted() {
    frames_.fetch_add(1);
    std::lock_guard lock(listenerMutex_);
    if (listener_) {
        listener_();
    }
}

void FrameBuffer::setFrameListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

FrameBuffer::Snapshot FrameBuffer::snapshot() {
    std::lock_guard lock(mutex_);
    return {width_, height_, pixels_};
}

} // namespace platform::ui
