#pragma once

#include "platform/remoting/FrameSink.h"
#include "platform/remoting/PixelBuffer.h"
#include "platform/remoting/TileDecoder.h"
#include "platform/remoting/messages/FrameTile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::remoting {

// The tiles of a frame drawn on a fixed pool: the session queues each tile as it arrives, its data where the
// session's decoder keeps it, and the pool's threads inflate them into their places meanwhile; finish() has the
// session's thread draw what is left and waits for the rest. Each thread has its own decoder and the queue keeps its
// room from frame to frame, so once running nothing is allocated. One caller thread (the session's).
class TileDrawing {
public:
    // |threads| that draw, the caller's among them (so |threads| - 1 of the pool's own); at least 2.
    explicit TileDrawing(unsigned threads);
    ~TileDrawing();
    TileDrawing(const TileDrawing &) = delete;
    TileDrawing &operator=(const TileDrawing &) = delete;

    // Queues |tile| to be drawn into |target| at its place, or only checked when |target| is empty (as
    // TileDecoder::check does), then |sink|'s tileWritten() called for it. The tile's data must stay where it is
    // until finish() returns; its rectangle must lie inside |target| and overlap no tile queued since the last
    // finish() (fitsQueued()).
    void add(const FrameTile &tile, const PixelBuffer &target, FrameSink &sink);
    // Whether |tile| can be queued now: it overlaps no tile queued since the last finish(). Else finish() first.
    [[nodiscard]] bool fitsQueued(const FrameTile &tile) const;
    // Draws the queued tiles that no pool thread took yet on this thread, waits for the others, and empties the
    // queue: nothing reads the tiles' data after it. Throws the first tile's failure (ProtocolError), after every
    // queued tile is done.
    void finish();

    // Pixel bytes the threads' decoders copied out of their scratch buffers so far.
    [[nodiscard]] std::uint64_t copiedPixelBytes() const noexcept;

private:
    struct Job {
        FrameTile tile;
        PixelBuffer target;
        FrameSink *sink;
    };

    void workerLoop(TileDecoder &decoder);
    // Draws |job|, keeping the first failure.
    void draw(TileDecoder &decoder, const Job &job);

    TileDecoder own_;
    std::vector<std::unique_ptr<TileDecoder>> decoders_;
    std::vector<std::thread> workers_;

    mutable std::mutex mutex_;
    std::condition_variable wake_; // a job or the end for the pool
    std::condition_variable done_; // every job finished
    std::vector<Job> jobs_;
    std::size_t next_ = 0;     // the next job to take
    std::size_t finished_ = 0; // jobs done
    bool stopping_ = false;
    std::exception_ptr failure_;
};

} // namespace platform::remoting
