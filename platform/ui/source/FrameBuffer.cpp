#include "platform/ui/FrameBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::ui {

namespace {

constexpr std::uint32_t kMaxSide = 16384;
// Past this many areas in a frame they are kept as their bounding box: a larger area only costs a larger copy.
constexpr std::size_t kMaxAreas = 1024;

using Area = FrameBuffer::Area;

bool contains(const Area &outer, const Area &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool intersects(const Area &a, const Area &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Area boundingBox(const std::vector<Area> &areas) {
    auto left = areas.front().x;
    auto top = areas.front().y;
    auto right = left + areas.front().width;
    auto bottom = top + areas.front().height;
    for (const auto &a : areas) {
        left = std::min(left, a.x);
        top = std::min(top, a.y);
        right = std::max(right, a.x + a.width);
        bottom = std::max(bottom, a.y + a.height);
    }
    return {left, top, right - left, bottom - top};
}

} // namespace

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
    b.allChanged_ = true;
}

FrameBuffer::TileWrite FrameBuffer::writeTile(std::uint32_t width, std::uint32_t height, Area area) {
    if (width > kMaxSide || height > kMaxSide) {
        throw std::invalid_argument("frame buffer side over 16384");
    }
    std::unique_lock writer(writerMutex_);
    if (written_.capacity() < kMaxAreas) {
        // Both lists trade places at every publish; reserved once, no frame allocates.
        written_.reserve(kMaxAreas);
        stale_.reserve(kMaxAreas);
    }
    if (backWidth_ != width || backHeight_ != height) {
        // A new size: the frame starts as the shown one where that has this size already, else black.
        written_.clear();
        stale_.clear();
        std::lock_guard shown(mutex_);
        back_.resize(std::size_t{width} * height * 4);
        if (width_ == width && height_ == height) {
            std::copy(pixels_.begin(), pixels_.end(), back_.begin());
        } else {
            std::fill(back_.begin(), back_.end(), std::byte{0});
        }
        backWidth_ = width;
        backHeight_ = height;
    }
    area.x = std::min(area.x, width);
    area.y = std::min(area.y, height);
    area.width = std::min(area.width, width - area.x);
    area.height = std::min(area.height, height - area.y);
    if (area.width != 0 && area.height != 0) {
        catchUp(area);
        if (written_.size() == kMaxAreas) {
            const Area all = boundingBox(written_);
            written_.clear();
            written_.push_back(all);
        }
        written_.push_back(area);
    }
    return TileWrite(*this, std::move(writer));
}

FrameBuffer::TilePlace FrameBuffer::placeTile(std::uint32_t width, std::uint32_t height, Area area) {
    TileWrite write = writeTile(width, height, area);
    return {write.data(), write.width(), write.height(), write.stride()};
}

// Before |area| is written: a stale area that the tile covers whole is left to it; one that it only overlaps takes
// the shown pixels now, as later they would overwrite the tile's.
void FrameBuffer::catchUp(const Area &area) {
    for (std::size_t i = 0; i < stale_.size();) {
        const Area s = stale_[i];
        if (!intersects(area, s)) {
            ++i;
            continue;
        }
        if (!contains(area, s)) {
            copyFromShown(s);
        }
        stale_[i] = stale_.back();
        stale_.pop_back();
    }
}

void FrameBuffer::copyFromShown(const Area &area) {
    std::lock_guard shown(mutex_);
    if (width_ != backWidth_ || height_ != backHeight_) {
        return;
    }
    const std::size_t stride = std::size_t{width_} * 4;
    const std::size_t bytes = std::size_t{area.width} * 4;
    for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
        const std::size_t at = row * stride + std::size_t{area.x} * 4;
        std::memcpy(back_.data() + at, pixels_.data() + at, bytes);
    }
}

void FrameBuffer::publishFrame() {
    {
        std::lock_guard writer(writerMutex_);
        if (!written_.empty()) {
            for (const auto &s : stale_) {
                copyFromShown(s);
            }
            // The pixels given back are the frame before: stale where this frame wrote.
            stale_.swap(written_);
            written_.clear();
            std::lock_guard shown(mutex_);
            pixels_.swap(back_);
            std::swap(width_, backWidth_);
            std::swap(height_, backHeight_);
            if (backWidth_ != width_ || backHeight_ != height_) {
                allChanged_ = true;
            } else {
                noteChanged(stale_); // this frame's areas, which the frame before shows older pixels in
            }
            if (backWidth_ != width_ || backHeight_ != height_) {
                // Of another size: they become a copy of this frame now, once per size, so that the frames after
                // it cost nothing but their tiles.
                back_.resize(pixels_.size());
                std::copy(pixels_.begin(), pixels_.end(), back_.begin());
                backWidth_ = width_;
                backHeight_ = height_;
                stale_.clear();
            }
        }
    }
    completed();
}

void FrameBuffer::noteChanged(const std::vector<Area> &areas) {
    if (allChanged_ || areas.empty()) {
        return;
    }
    if (changed_.capacity() < kMaxAreas) {
        changed_.reserve(kMaxAreas);
    }
    if (changed_.size() + areas.size() <= kMaxAreas) {
        changed_.insert(changed_.end(), areas.begin(), areas.end());
        return;
    }
    // Too many to keep apart: one box around them all, a larger upload but never a missed one.
    Area box = boundingBox(areas);
    if (!changed_.empty()) {
        const Area before = boundingBox(changed_);
        const std::uint32_t right = std::max(box.x + box.width, before.x + before.width);
        const std::uint32_t bottom = std::max(box.y + box.height, before.y + before.height);
        box.x = std::min(box.x, before.x);
        box.y = std::min(box.y, before.y);
        box.width = right - box.x;
        box.height = bottom - box.y;
    }
    changed_.clear();
    changed_.push_back(box);
}

void FrameBuffer::frameCompleted() {
    {
        std::lock_guard shown(mutex_);
        allChanged_ = true;
    }
    completed();
}

void FrameBuffer::completed() {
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
