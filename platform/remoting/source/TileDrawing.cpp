#include "TileDrawing.h"

#include <algorithm>
#include <cstring>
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
    if (jobs_.empty()) {
        return true;
    }
    if (copiesCapacity_ - copiesSize_ < tile.data.size()) {
        return false;
    }
    return std::none_of(jobs_.begin(), jobs_.end(), [&](const Job &job) {
        return job.headId == tile.headId && job.x < tile.x + tile.width && tile.x < job.x + job.width &&
               job.y < tile.y + tile.height && tile.y < job.y + job.height;
    });
}

void TileDrawing::add(const FrameTile &tile, const PixelBuffer &target, FrameSink &sink) {
    const std::size_t size = tile.data.size();
    if (copiesCapacity_ - copiesSize_ < size) {
        // Only with nothing queued (fitsQueued()): the pool reads the copies where they are.
        const std::size_t capacity = std::max({size, copiesCapacity_ * 2, std::size_t{1} << 20});
        copies_ = std::make_unique_for_overwrite<std::byte[]>(capacity);
        copiesCapacity_ = capacity;
    }
    if (size > 0) {
        std::memcpy(copies_.get() + copiesSize_, tile.data.data(), size);
    }
    const Job job{
        tile.encoding, tile.headId, tile.x, tile.y, tile.width, tile.height, copiesSize_, size, target, &sink};
    copiesSize_ += size;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    wake_.notify_one();
}

void TileDrawing::draw(TileDecoder &decoder, const Job &job) {
    const FrameTile tile{
        job.headId,
        job.encoding,
        job.x,
        job.y,
        job.width,
        job.height,
        std::span<const std::byte>(copies_.get() + job.offset, job.size)};
    try {
        if (job.target.empty()) {
            decoder.check(tile);
        } else {
            decoder.decode(tile, job.target);
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = std::current_exception();
        }
    }
    job.sink->tileWritten(job.headId);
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
    copiesSize_ = 0;
    std::exception_ptr failure = std::exchange(failure_, nullptr);
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace platform::remoting
