#include "TileDrawing.h"

#include <algorithm>
#include <utility>

namespace platform::remoting {

TileDrawing::TileDrawing(unsigned threads) {
    const unsigned pool = threads > 1 ? threads - 1 : 1;
    decoders_.reserve(pool);
    workers_.reserve(pool);
    jobs_.reserve(256);
    for (unsigned i = 0; i < pool; ++i) {
        decoders_.push_back(std::make_unique<TileDecoder>());
    }
    for (unsigned i = 0; i < pool; ++i) {
        workers_.emplace_back([this, decoder = decoders_[i].get()] { workerLoop(*decoder); });
    }
}

TileDrawing::~TileDrawing() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
}

bool TileDrawing::fitsQueued(const FrameTile &tile) const {
    std::lock_guard lock(mutex_);
    return std::none_of(jobs_.begin(), jobs_.end(), [&](const Job &job) {
        const FrameTile &t = job.tile;
        return t.headId == tile.headId && t.x < tile.x + tile.width && tile.x < t.x + t.width &&
               t.y < tile.y + tile.height && tile.y < t.y + t.height;
    });
}

void TileDrawing::add(const FrameTile &tile, const PixelBuffer &target, FrameSink &sink) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{tile, target, &sink});
    }
    wake_.notify_one();
}

void TileDrawing::draw(TileDecoder &decoder, const Job &job) {
    try {
        if (job.target.empty()) {
            decoder.check(job.tile);
        } else {
            decoder.decode(job.tile, job.target);
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = std::current_exception();
        }
    }
    job.sink->tileWritten(job.tile.headId);
}

void TileDrawing::workerLoop(TileDecoder &decoder) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || next_ < jobs_.size(); });
        if (stopping_) {
            return;
        }
        const Job job = jobs_[next_++];
        lock.unlock();
        draw(decoder, job);
        lock.lock();
        if (++finished_ == jobs_.size()) {
            done_.notify_all();
        }
    }
}

void TileDrawing::finish() {
    std::unique_lock lock(mutex_);
    while (next_ < jobs_.size()) {
        const Job job = jobs_[next_++];
        lock.unlock();
        draw(own_, job);
        lock.lock();
        ++finished_;
    }
    done_.wait(lock, [&] { return finished_ == jobs_.size(); });
    jobs_.clear();
    next_ = 0;
    finished_ = 0;
    std::exception_ptr failure = std::exchange(failure_, nullptr);
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::uint64_t TileDrawing::copiedPixelBytes() const noexcept {
    std::uint64_t n = own_.copiedPixelBytes();
    for (const auto &decoder : decoders_) {
        n += decoder->copiedPixelBytes();
    }
    return n;
}

} // namespace platform::remoting
