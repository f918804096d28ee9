/*
 * Joins a writer to the session's body reader through one fixed-size ring of bytes. write() copies
 * bytes in and pull() takes them out, each under the mutex of the Pipe that both halves hold. A
 * reader that finds nothing is woken by the next write, close or failure; a writer that fills the
 * ring hears of room from the pull that makes some. Writer events go through the executor, so
 * schedule() has to come before open() or the opening events are dropped.
 */
#include "platform/net/BoundStreamPair.h"

#include <algorithm>
#include <cstring>

namespace platform::net {

// The state both halves share: a ring of bytes under one lock.
struct BoundInputStream::Pipe {
    // At least one byte, because the positions are taken modulo the ring's size.
    explicit Pipe(std::size_t size) : ring(std::max<std::size_t>(size, 1)) {}

    std::mutex mutex;
    std::vector<std::uint8_t> ring;
    // Index of the oldest unread byte; |count| unread bytes follow it, wrapping at the end. In a
    // ring of 8 with start 6 and count 4 they lie at 6, 7, 0 and 1.
    std::size_t start = 0;
    std::size_t count = 0;
    // Only moves forward: open() acts on created alone, so a closed pipe stays closed.
    enum class State { created, open, closed } state = State::created;
    std::optional<std::string> outputError;
    // Once set it is never cleared, and pull() answers error even if unread bytes remain.
    std::optional<std::string> inputError;
    // A space event is owed once the reader makes room.
    bool spaceWanted = false;
    // The reader answered notYet and waits for its wake-up.
    bool readerWaiting = false;
    std::function<void()> wake;
    std::function<bool()> rewindHandler;
    std::shared_ptr<platform::async::Executor> executor;
    std::shared_ptr<BoundOutputStream::EventHandler> handler;

    [[nodiscard]] std::size_t room() const { return ring.size() - count; }

    // Posts |event| to the handler that is current when it runs; the lock is held.
    void postLocked(StreamEvent event, const std::shared_ptr<Pipe> &self) {
        if (!executor) {
            return;
        }
        // The weak pointer keeps a queued event from holding the pipe alive after both halves are
        // gone.
        executor->post([weak = std::weak_ptr<Pipe>(self), event] {
            auto pipe = weak.lock();
            if (!pipe) {
                return;
            }
            // The copy keeps the handler alive if setDelegate() replaces it meanwhile. It is
            // called without the lock, so it may itself call write() or close().
            std::shared_ptr<BoundOutputStream::EventHandler> current;
            {
                std::lock_guard lock(pipe->mutex);
                current = pipe->handler;
            }
            if (current && *current) {
                (*current)(event);
            }
        });
    }

    // The reader's wake-up, taken under the lock and called outside it.
    std::function<void()> takeWakeLocked() {
        // One wake-up for each wait: the flag is cleared here and set again by the next pull that
        // answers notYet.
        if (!readerWaiting) {
            return {};
        }
        readerWaiting = false;
        return wake;
    }
};

UrlBodyProvider::Pull BoundInputStream::pull(std::span<std::uint8_t> into) {
    std::unique_lock lock(pipe_->mutex);
    Pipe &pipe = *pipe_;
    if (pipe.inputError) {
        return {Status::error, 0};
    }
    // The end is told only when the ring is empty, so bytes written before close() still reach the
    // reader.
    if (pipe.count == 0) {
        if (pipe.state == Pipe::State::closed) {
            return {Status::end, 0};
        }
        // Set under the same lock as the check for bytes, so a write cannot slip in between and
        // leave the reader asleep.
        pipe.readerWaiting = true;
        return {Status::notYet, 0};
    }
    std::size_t n = std::min(into.size(), pipe.count);
    // Two copies cover the wrap. Ring of 8, start 6, count 4, room for 10: n is 4, first is 2
    // (indexes 6 and 7), the other 2 come from index 0, and start becomes 2.
    std::size_t first = std::min(n, pipe.ring.size() - pipe.start);
    std::memcpy(into.data(), pipe.ring.data() + pipe.start, first);
    std::memcpy(into.data() + first, pipe.ring.data(), n - first);
    pipe.start = (pipe.start + n) % pipe.ring.size();
    pipe.count -= n;
    if (n > 0 && pipe.spaceWanted && pipe.state == Pipe::State::open) {
        pipe.spaceWanted = false;
        pipe.postLocked(StreamEvent::hasSpaceAvailable, pipe_);
    }
    return {Status::bytes, n};
}

bool BoundInputStream::rewind() {
    std::function<bool()> handler;
    {
        std::lock_guard lock(pipe_->mutex);
        handler = pipe_->rewindHandler;
    }
    // Pulled bytes are not kept in the ring, so without a handler the body cannot start again.
    return handler ? handler() : false;
}

void BoundInputStream::setWakeup(std::function<void()> wake) {
    std::lock_guard lock(pipe_->mutex);
    pipe_->wake = std::move(wake);
}

std::string BoundInputStream::errorDescription() const {
    std::lock_guard lock(pipe_->mutex);
    return pipe_->inputError.value_or("");
}

void BoundInputStream::setRewindHandler(std::function<bool()> handler) {
    std::lock_guard lock(pipe_->mutex);
    pipe_->rewindHandler = std::move(handler);
}

void BoundInputStream::fail(std::string description) {
    std::function<void()> wake;
    {
        std::lock_guard lock(pipe_->mutex);
        pipe_->inputError = std::move(description);
        wake = pipe_->takeWakeLocked();
    }
    if (wake) {
        wake();
    }
}

void BoundOutputStream::schedule(std::shared_ptr<platform::async::Executor> executor) {
    std::lock_guard lock(pipe_->mutex);
    pipe_->executor = std::move(executor);
}

void BoundOutputStream::setDelegate(EventHandler handler) {
    std::lock_guard lock(pipe_->mutex);
    pipe_->handler = handler ? std::make_shared<EventHandler>(std::move(handler)) : nullptr;
}

// Has an effect once; a second call, or one after close(), posts nothing.
void BoundOutputStream::open() {
    std::lock_guard lock(pipe_->mutex);
    if (pipe_->state != BoundInputStream::Pipe::State::created) {
        return;
    }
    pipe_->state = BoundInputStream::Pipe::State::open;
    pipe_->postLocked(StreamEvent::openCompleted, pipe_);
    pipe_->postLocked(StreamEvent::hasSpaceAvailable, pipe_);
}

void BoundOutputStream::close() {
    std::function<void()> wake;
    {
        std::lock_guard lock(pipe_->mutex);
        pipe_->state = BoundInputStream::Pipe::State::closed;
        // No more writes are accepted, so an owed space event is dropped.
        pipe_->spaceWanted = false;
        wake = pipe_->takeWakeLocked();
    }
    if (wake) {
        wake();
    }
}

// Takes what fits and returns that number, which may be less than |count| or 0 when the ring is
// full; -1 when the stream is not open.
std::ptrdiff_t BoundOutputStream::write(const std::uint8_t *bytes, std::size_t count) {
    std::function<void()> wake;
    std::ptrdiff_t written = 0;
    {
        std::lock_guard lock(pipe_->mutex);
        BoundInputStream::Pipe &pipe = *pipe_;
        if (pipe.state != BoundInputStream::Pipe::State::open) {
            pipe.outputError = "the stream is not open";
            return -1;
        }
        std::size_t n = std::min(count, pipe.room());
        // First free index. Ring of 8, start 6, count 1: end is 7, so of 3 bytes one goes to index
        // 7 and two to 0 and 1.
        std::size_t end = (pipe.start + pipe.count) % pipe.ring.size();
        std::size_t first = std::min(n, pipe.ring.size() - end);
        std::memcpy(pipe.ring.data() + end, bytes, first);
        std::memcpy(pipe.ring.data(), bytes + first, n - first);
        pipe.count += n;
        written = static_cast<std::ptrdiff_t>(n);
        // With room left the writer is told at once; with a full ring the event is owed and pull()
        // posts it.
        if (pipe.room() > 0) {
            pipe.postLocked(StreamEvent::hasSpaceAvailable, pipe_);
        } else {
            pipe.spaceWanted = true;
        }
        if (n > 0) {
            wake = pipe.takeWakeLocked();
        }
    }
    // Outside the lock, since the reader's answer to a wake-up is a pull, which takes the same
    // mutex.
    if (wake) {
        wake();
    }
    return written;
}

std::optional<std::string> BoundOutputStream::streamError() const {
    std::lock_guard lock(pipe_->mutex);
    return pipe_->outputError;
}

BoundStreamPair makeBoundStreamPair(std::size_t bufferSize) {
    auto pipe = std::make_shared<BoundInputStream::Pipe>(bufferSize);
    return {std::make_shared<BoundInputStream>(pipe), std::make_shared<BoundOutputStream>(pipe)};
}

} // namespace platform::net
