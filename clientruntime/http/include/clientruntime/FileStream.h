#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Stream.h"

#include "platform/async/Task.h"
#include "platform/foundation/FileHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace clientruntime {

// A file as a request or response body, held by std::shared_ptr: reads from its own position, which starts at the
// handle's offset; seekable; reads never wait for data. The handle is shared: the stream does not own the file's
// life, and going away leaves it open. One recursive lock serialises every operation that moves the handle's offset,
// the length query included, so a length never moves the offset under a read of another thread. The handle's
// failures (FileHandleError) pass through unchanged.
class FileStream final : public Stream {
public:
    explicit FileStream(std::shared_ptr<platform::foundation::FileHandle> fileHandle);
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    // Read without the lock: an operation under way may be about to change it.
    [[nodiscard]] std::int64_t position() const override { return position_.load(std::memory_order_acquire); }
    // The file's size; none when it cannot be found.
    [[nodiscard]] std::optional<std::int64_t> length() const override;
    // The length is 0; false when it cannot be found.
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] bool isSeekable() const override { return true; }

    // Up to |upToCount| bytes from the position, which moves past them; none at the end of the file (where the
    // position stays).
    std::optional<Data> read(std::size_t upToCount) override;
    // read() as a task; it never waits for data.
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override;
    // Everything from the handle's offset (which a seek or a read left at the position, a write past what it wrote)
    // to the end; none when nothing is left. The position moves past it.
    std::optional<Data> readToEnd() override;
    platform::async::Task<std::optional<Data>> readToEndAsync() override;
    // Moves the handle and the position to |toOffset|. A negative offset fails with StreamError::invalidOffset and
    // moves nothing.
    void seek(std::int64_t toOffset) override;

    // Writes at the handle's offset; the position stays.
    void write(const Data &contentsOf) override;
    // Closes the handle, ignoring a failure to close; later operations fail with the handle's error.
    void close() override;
    // close(): the error is not kept.
    void closeWithError(std::exception_ptr error) override;

    [[nodiscard]] const std::shared_ptr<platform::foundation::FileHandle> &fileHandle() const { return fileHandle_; }

private:
    std::shared_ptr<platform::foundation::FileHandle> fileHandle_;
    std::atomic<std::int64_t> position_;
    mutable std::recursive_mutex lock_;
};

} // namespace clientruntime
