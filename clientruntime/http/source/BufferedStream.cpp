/*
 * A byte queue between writers and readers, guarded by one recursive lock. Writing or closing
 * changes the state, then serves suspended asynchronous readers in the order they came, and then
 * wakes threads blocked in the synchronous read to the end. Plain reads take what is buffered and
 * never wait. Closing fixes the length; a closing error goes to one read only.
 */
#include "clientruntime/BufferedStream.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace clientruntime {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Pieces up to this size are appended to the last one, so that many small writes do not make many pieces.
constexpr std::size_t kJoinedPieceSize = 4096;

// As a count it means all that is buffered, since take() clamps it; as a ceiling it is one no
// buffer size exceeds.
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

} // namespace

// Empty input adds no piece: take() relies on every queued piece holding unread bytes. A last
// piece of 4000 bytes accepts 96 more by the size limit; 97 start a new piece unless its spare
// capacity holds them.
void BufferedStream::Buffer::append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!pieces.empty() && (pieces.back().size() + bytes.size() <= kJoinedPieceSize ||
                            pieces.back().capacity() - pieces.back().size() >= bytes.size())) {
        pieces.back().insert(pieces.back().end(), bytes.begin(), bytes.end());
    } else {
        Data &piece = pieces.emplace_back();
        // The reservation is spent on the first new piece. After reserving 10000, a first write of
        // 1000 leaves room that later writes fill through the capacity test above.
        piece.reserve(std::max(bytes.size(), std::exchange(reserved, 0)));
        piece.insert(piece.end(), bytes.begin(), bytes.end());
    }
    size += bytes.size();
}

// With pieces of 5 and 3 bytes, taking 6 moves the first out whole, copies 1 byte of the second
// and leaves frontOffset at 1 and size at 2.
Data BufferedStream::Buffer::take(std::size_t count) {
    Data out;
    std::size_t wanted = std::min(count, size);
    size -= wanted;
    while (wanted > 0) {
        Data &front = pieces.front();
        const std::size_t available = front.size() - frontOffset;
        if (out.empty() && frontOffset == 0 && available <= wanted) {
            // A whole piece moves out without a copy.
            out = std::move(front);
            pieces.pop_front();
            wanted -= available;
            continue;
        }
        const std::size_t n = std::min(available, wanted);
        out.reserve(out.size() + wanted);
        const auto from = front.begin() + static_cast<std::ptrdiff_t>(frontOffset);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
        frontOffset += n;
        wanted -= n;
        if (frontOffset == front.size()) {
            pieces.pop_front();
            frontOffset = 0;
        }
    }
    return out;
}

BufferedStream::BufferedStream(std::optional<Data> data, bool isClosed) : isClosed_(isClosed) {
    if (data) {
        dataCount_ = static_cast<std::int64_t>(data->size());
        if (!data->empty()) {
            buffer_.size = data->size();
            buffer_.pieces.push_back(std::move(*data));
        }
    }
    if (isClosed) {
        length_ = dataCount_;
    }
}

// Readers still waiting are told the stream has ended, so none stays suspended.
BufferedStream::~BufferedStream() {
    Guard guard(lock_);
    for (SuspendedReader &reader : readers_) {
        reader.continuation.resume(std::nullopt);
    }
    readers_.clear();
}

std::optional<std::int64_t> BufferedStream::length() const {
    Guard guard(lock_);
    return length_;
}

std::int64_t BufferedStream::position() const {
    Guard guard(lock_);
    return position_;
}

bool BufferedStream::isEmpty() const {
    Guard guard(lock_);
    return buffer_.size == 0;
}

bool BufferedStream::isClosed() const {
    Guard guard(lock_);
    return isClosed_;
}

std::size_t BufferedStream::bufferCount() const {
    Guard guard(lock_);
    return buffer_.size;
}

// The caller holds the lock. A stored error is thrown ahead of any buffered bytes and cleared, so
// the next read goes on with those bytes. Empty data means nothing yet; no value means the end.
std::optional<Data> BufferedStream::lockedRead(std::size_t upToCount) {
    if (error_) {
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
    Data taken = buffer_.take(upToCount);
    position_ += static_cast<std::int64_t>(taken.size());
    if (isClosed_ && taken.empty()) {
        return std::nullopt;
    }
    return taken;
}

// No outcome means the reader must wait, whereas an outcome without data or error means the end. A
// read to the end is served at closing or once the buffer passes its ceiling: with a ceiling of
// 100, 100 bytes wait and 101 are all handed over.
std::optional<BufferedStream::Outcome>
BufferedStream::serve(std::size_t byteCount, bool readsToEnd, std::size_t ceiling) {
    if (readsToEnd && !isClosed_ && buffer_.size <= ceiling) {
        return std::nullopt;
    }
    Outcome outcome;
    try {
        outcome.data = lockedRead(byteCount);
    } catch (...) {
        // Captured, not thrown, so that a write or close serving a suspended reader passes the
        // error to that reader.
        outcome.error = std::current_exception();
        return outcome;
    }
    if (!readsToEnd && outcome.data && outcome.data->empty()) {
        return std::nullopt; // open and nothing taken: the reader waits
    }
    return outcome;
}

// Needs the lock. A front reader that cannot be served yet holds back those behind it, which keeps
// the order.
void BufferedStream::resumeReaders() {
    while (!readers_.empty()) {
        const SuspendedReader &front = readers_.front();
        std::optional<Outcome> outcome = serve(front.byteCount, front.readsToEnd, front.ceiling);
        if (!outcome) {
            return;
        }
        // Off the queue before it is resumed, so a nested call on this thread cannot serve it
        // twice.
        SuspendedReader reader = std::move(readers_.front());
        readers_.pop_front();
        if (outcome->error) {
            reader.continuation.resumeThrowing(outcome->error);
        } else {
            reader.continuation.resume(std::move(outcome->data));
        }
    }
}

std::optional<Data> BufferedStream::read(std::size_t upToCount) {
    Guard guard(lock_);
    return lockedRead(upToCount);
}

platform::async::Task<std::optional<Data>>
BufferedStream::readWaiting(std::size_t byteCount, bool readsToEnd, std::size_t ceiling) {
    {
        // Nobody waiting ahead and something to give: no suspension, the same outcome.
        Guard guard(lock_);
        // A new reader may not overtake those already queued.
        if (readers_.empty()) {
            std::optional<Outcome> outcome = serve(byteCount, readsToEnd, ceiling);
            if (outcome) {
                if (outcome->error) {
                    std::rethrow_exception(outcome->error);
                }
                co_return std::move(outcome->data);
            }
        }
    }
    co_return co_await platform::async::withContinuation<std::optional<Data>>(
        [this, byteCount, readsToEnd, ceiling](platform::async::Continuation<std::optional<Data>> continuation) {
            Guard guard(lock_);
            readers_.push_back(SuspendedReader{std::move(continuation), byteCount, readsToEnd, ceiling});
            // Bytes or a close may have arrived since the lock was released above; without this
            // pass the reader could wait for a wake-up already gone.
            resumeReaders();
        });
}

platform::async::Task<std::optional<Data>> BufferedStream::readAsync(std::size_t upToCount) {
    return readWaiting(upToCount, false, kAll);
}

platform::async::Task<std::optional<Data>> BufferedStream::readToEndAsync() {
    return readWaiting(kAll, true, kAll);
}

platform::async::Task<std::optional<Data>> BufferedStream::readToEndAsync(std::size_t ceiling) {
    return readWaiting(kAll, true, ceiling);
}

// Blocks its thread until the stream closes. An error discards what was collected, and a stream
// that gave no bytes yields no value.
std::optional<Data> BufferedStream::readToEnd() {
    std::unique_lock guard(lock_);
    Data collected;
    for (;;) {
        std::optional<Data> piece = lockedRead(kAll);
        if (!piece) {
            return collected.empty() ? std::nullopt : std::optional<Data>(std::move(collected));
        }
        if (collected.empty()) {
            collected = std::move(*piece);
        } else {
            collected.insert(collected.end(), piece->begin(), piece->end());
        }
        // Waiting releases one level of the recursive lock, so the calling thread must not hold it
        // already.
        changed_.wait(guard, [this] { return isClosed_ || buffer_.size > 0 || error_; });
    }
}

void BufferedStream::write(const Data &contentsOf) {
    write(std::span<const std::uint8_t>(contentsOf.data(), contentsOf.size()));
}

void BufferedStream::write(std::span<const std::uint8_t> contentsOf) {
    Guard guard(lock_);
    buffer_.append(contentsOf);
    dataCount_ += static_cast<std::int64_t>(contentsOf.size());
    // Suspended readers take their bytes before a thread blocked in readToEnd() can get the lock.
    resumeReaders();
    changed_.notify_all();
}

void BufferedStream::reserve(std::size_t byteCount) {
    Guard guard(lock_);
    buffer_.reserved = byteCount;
}

// The first close wins: a later one, even with an error, changes nothing. The state is set before
// readers are served because serve() decides by it.
void BufferedStream::closeLocked(std::exception_ptr error) {
    if (isClosed_) {
        return;
    }
    isClosed_ = true;
    // Counts every byte put in so far, including those already read.
    length_ = dataCount_;
    error_ = std::move(error);
    resumeReaders();
    changed_.notify_all();
}

void BufferedStream::close() {
    Guard guard(lock_);
    closeLocked(nullptr);
}

void BufferedStream::closeWithError(std::exception_ptr error) {
    Guard guard(lock_);
    closeLocked(std::move(error));
}

} // namespace clientruntime
