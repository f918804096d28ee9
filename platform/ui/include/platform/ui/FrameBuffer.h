#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform::ui {

// The remote pixels a frame surface shows: BGRX rows, top-down, no padding. The one object of this model written off
// the main thread. What lock() gives is what is shown; a decoder builds the next frame tile by tile in a back buffer
// (writeTile()) and publishFrame() swaps it in whole, so a reader never sees a frame half written. A writer that is
// handed an address (address()) writes the shown pixels directly instead; one buffer has one kind of writer.
// Thread-safe.
class FrameBuffer {
public:
    // A rectangle of pixels, x right and y down from the top-left corner.
    struct Area {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // The shown pixels while the lock is held; moves, never copies.
    class Access {
    public:
        [[nodiscard]] std::byte *data() const { return buffer_->pixels_.data(); }
        [[nodiscard]] std::uint32_t width() const { return buffer_->width_; }
        [[nodiscard]] std::uint32_t height() const { return buffer_->height_; }
        [[nodiscard]] std::size_t stride() const { return std::size_t{buffer_->width_} * 4; }
        // Makes the buffer |width| x |height|, black; keeps its memory when it does not grow. Throws
        // std::invalid_argument for a side over 16384.
        void resize(std::uint32_t width, std::uint32_t height);

        // What changed in the shown pixels since the last forgetChanges(), for the one reader that mirrors them (a
        // texture): all of them after a new size or a frame whose writer names no areas, else these areas.
        [[nodiscard]] bool allChanged() const { return buffer_->allChanged_; }
        [[nodiscard]] std::span<const Area> changedAreas() const { return buffer_->changed_; }
        void forgetChanges() {
            buffer_->changed_.clear();
            buffer_->allChanged_ = false;
        }

    private:
        friend class FrameBuffer;
        explicit Access(FrameBuffer &buffer) : buffer_(&buffer), lock_(buffer.mutex_) {}
        FrameBuffer *buffer_;
        std::unique_lock<std::mutex> lock_;
    };

    // One tile of the frame being built: the whole back buffer, of which the writer fills every pixel of the tile's
    // area and nothing else. Holds the writer's lock, never the readers'; moves, never copies.
    class TileWrite {
    public:
        [[nodiscard]] std::byte *data() const { return buffer_->back_.data(); }
        [[nodiscard]] std::uint32_t width() const { return buffer_->backWidth_; }
        [[nodiscard]] std::uint32_t height() const { return buffer_->backHeight_; }
        [[nodiscard]] std::size_t stride() const { return std::size_t{buffer_->backWidth_} * 4; }

    private:
        friend class FrameBuffer;
        TileWrite(FrameBuffer &buffer, std::unique_lock<std::mutex> lock) : buffer_(&buffer), lock_(std::move(lock)) {}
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

    // Starts writing |area| (clipped to the frame) of the next frame, which is |width| x |height|: black where no
    // tile wrote when the size differs from the shown frame's, else the shown frame where no tile of its own wrote.
    // Throws std::invalid_argument for a side over 16384.
    [[nodiscard]] TileWrite writeTile(std::uint32_t width, std::uint32_t height, Area area);

    // The next frame's pixels, as writeTile() prepares them for |area|, for a writer that fills several areas at
    // once, from any threads, without the lock: they stay where they are until a tile of another size is placed or
    // the frame is published, and no later placement touches an area placed before (placed areas may not overlap).
    struct TilePlace {
        std::byte *data = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::size_t stride = 0;
    };
    [[nodiscard]] TilePlace placeTile(std::uint32_t width, std::uint32_t height, Area area);
    // Shows the frame that writeTile() built, then completes it as frameCompleted() does. Costs nothing per pixel
    // when the next frame's tiles cover this one's; else a copy of the areas that they leave out.
    void publishFrame();

    // A frame is complete (written through address(): every pixel may have changed): counts it and calls the frame
    // listener (outside the lock). Any thread.
    void frameCompleted();
    [[nodiscard]] std::uint64_t framesCompleted() const { return frames_.load(); }
    // Called after every completed frame on the completing thread; it must be quick and must not lock this buffer.
    void setFrameListener(std::function<void()> listener);

    // A copy of the shown pixels and their size (for tests and screenshots).
    struct Snapshot {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::byte> pixels;
    };
    [[nodiscard]] Snapshot snapshot();

private:
    void catchUp(const Area &area);
    void copyFromShown(const Area &area);
    // Adds |areas| to what changed since the reader's last look. Under mutex_.
    void noteChanged(const std::vector<Area> &areas);
    void completed();

    std::mutex mutex_; // the shown pixels
    std::vector<std::byte> pixels_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<Area> changed_;
    bool allChanged_ = true;

    // The writer's side, under writerMutex_ (taken before mutex_ where both are). The back buffer equals the shown
    // pixels outside stale_ and the areas written since the last publish (written_).
    std::mutex writerMutex_;
    std::vector<std::byte> back_;
    std::uint32_t backWidth_ = 0;
    std::uint32_t backHeight_ = 0;
    std::vector<Area> stale_;
    std::vector<Area> written_;

    std::atomic<std::uint64_t> frames_{0};
    std::mutex listenerMutex_;
    std::function<void()> listener_;
};

} // namespace platform::ui
