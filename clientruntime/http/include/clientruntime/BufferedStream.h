#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Stream.h"

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <span>

namespace clientruntime {

// The in-memory stream of the client runtime, held by std::shared_ptr: a writer appends bytes and closes it
// (perhaps with an error), readers take them, at once (read) or waiting until enough has arrived or the stream has
// ended (readAsync, readToEndAsync, readToEnd). Both engines deliver response bodies through one. Not seekable.
//
// Any number of writers and readers on any threads; every operation holds one recursive lock. Waiting asynchronous
// readers cost no thread: they are served strictly in the order they asked, so a waiting reader holds up the ones
// behind it, and each resumes on its own executor. Bytes read are dropped, so memory holds only unread data.
// Readers still waiting when the stream goes away receive the end.
class BufferedStream final : public Stream {
public:
    // |data| (none: no bytes) as the first bytes; a stream made closed has their length.
    explicit BufferedStream(std::optional<Data> data = std::nullopt, bool isClosed = false);
    BufferedStream(const BufferedStream &) = delete;
    BufferedStream &operator=(const BufferedStream &) = delete;
    ~BufferedStream() override;

    // None while open; once closed, the number of bytes ever written.
    [[nodiscard]] std::optional<std::int64_t> length() const override;
    // The number of bytes read so far (from the start of the first data).
    [[nodiscard]] std::int64_t position() const override;
    // No bytes buffered now.
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] bool isSeekable() const override { return false; }
    [[nodiscard]] bool isClosed() const;
    // The bytes buffered now.
    [[nodiscard]] std::size_t bufferCount() const;

    // Up to |upToCount| of the buffered bytes, never waiting: empty bytes on an open stream with none, none once the
    // stream has ended. The error of closeWithError() is thrown by the first read after it, once.
    std::optional<Data> read(std::size_t upToCount) override;
    // At least one and at most |upToCount| bytes, waiting for them; none at the end (a count of 0 waits for the end).
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override;
    // Every byte still to come, once the stream has ended (waiting on this thread until then); none when there were
    // none.
    std::optional<Data> readToEnd() override;
    // The same without holding a thread.
    platform::async::Task<std::optional<Data>> readToEndAsync() override;
    // The same, except that once more than |ceiling| bytes are buffered it gives them at once, stream open or not:
    // a whole body is read with one wait, and a body too long is known as soon as it is.
    platform::async::Task<std::optional<Data>> readToEndAsync(std::size_t ceiling);

    // Appends the bytes; also after the close. Never fails.
    void write(const Data &contentsOf) override;
    // The same from bytes lent for the call, copied once into the buffer.
    void write(std::span<const std::uint8_t> contentsOf);
    // The bytes the writer expects to write next (a body's declared length): the next piece made keeps room for
    // them, so that a body written in several pieces is read out whole without being joined. Only a hint.
    void reserve(std::size_t byteCount);
    // Ends the stream; readers receive what is buffered, then the end. A second close changes nothing.
    void close() override;
    // Ends the stream so that the next read fails with |error| (the buffered bytes stay for the reads after it).
    // Ignored by a stream that is closed already.
    void closeWithError(std::exception_ptr error) override;

    // Stream::seek: fails with StreamError::notSupported "Seeking is not supported."; the position stays.

private:
    // Unread bytes as the pieces they were written in, the first one partly read. Lists, here and for the readers:
    // an empty one allocates nothing, where a deque makes its map and first block with the stream (every response
    // body is one).
    struct Buffer {
        std::list<Data> pieces;
        std::size_t frontOffset = 0;
        std::size_t size = 0;
        // The room the next new piece is made with (reserve()).
        std::size_t reserved = 0;

        void append(std::span<const std::uint8_t> bytes);
        [[nodiscard]] Data take(std::size_t count);
    };
    struct SuspendedReader {
        platform::async::Continuation<std::optional<Data>> continuation;
        std::size_t byteCount;
        bool readsToEnd;
        std::size_t ceiling;
    };
    // How a read ended: its bytes (none at the end) or its failure.
    struct Outcome {
        std::optional<Data> data;
        std::exception_ptr error;
    };

    // The lock is held by the callers of these.
    std::optional<Data> lockedRead(std::size_t upToCount);
    // The outcome for a reader now, or none while it must wait.
    // A reader to the end is served early once more than |ceiling| bytes are buffered.
    std::optional<Outcome> serve(std::size_t byteCount, bool readsToEnd, std::size_t ceiling);
    void resumeReaders();
    void closeLocked(std::exception_ptr error);
    platform::async::Task<std::optional<Data>> readWaiting(std::size_t byteCount, bool readsToEnd, std::size_t ceiling);

    mutable std::recursive_mutex lock_;
    std::condition_variable_any changed_; // a write or the close, for readToEnd()
    std::optional<std::int64_t> length_;
    std::int64_t position_ = 0;
    bool isClosed_ = false;
    Buffer buffer_;
    std::int64_t dataCount_ = 0;
    std::exception_ptr error_;
    std::list<SuspendedReader> readers_;
};

} // namespace clientruntime
