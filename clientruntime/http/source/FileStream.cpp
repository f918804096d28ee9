/*
 * Reads and writes a file through a shared handle, next to a position that the stream counts
 * itself, both used under one recursive lock. Reads collect bytes in pieces through one helper and
 * move the position on by the number that arrived. When bytes were wanted and none came, the
 * result is no value, which marks the end of the file. The async methods run the same blocking
 * reads inside a coroutine.
 */
#include "clientruntime/FileStream.h"

#include "clientruntime/StreamError.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

namespace clientruntime {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t kReadPiece = 65'536;

// Reads from the handle's offset until |upToCount| bytes or the end of the file.
Data readFrom(platform::foundation::FileHandle &handle, std::size_t upToCount) {
    // A short read does not end the loop; a read of zero bytes does. For 100'000 bytes the first
    // request is for 65'536 and, if that is met in full, the second for 34'464.
    Data bytes;
    while (bytes.size() < upToCount) {
        const std::size_t had = bytes.size();
        bytes.resize(had + std::min(kReadPiece, upToCount - had));
        const std::size_t n = handle.read(std::span<std::uint8_t>(bytes).subspan(had));
        // Cuts off the part of the piece that was not filled, so a short read leaves no zero bytes
        // in the result.
        bytes.resize(had + n);
        if (n == 0) {
            break;
        }
    }
    return bytes;
}

} // namespace

// The handle must not be null. A handle that has already moved on keeps its place, since the count
// starts at its offset.
FileStream::FileStream(std::shared_ptr<platform::foundation::FileHandle> fileHandle)
    : fileHandle_(std::move(fileHandle)), position_(static_cast<std::int64_t>(fileHandle_->offset())) {}

std::optional<std::int64_t> FileStream::length() const {
    Guard guard(lock_);
    try {
        return static_cast<std::int64_t>(fileHandle_->length());
    } catch (const platform::foundation::FileHandleError &) {
        return std::nullopt;
    }
}

bool FileStream::isEmpty() const {
    // An unreadable length is nullopt, which is unequal to 0, so such a file does not count as
    // empty.
    return length() == 0;
}

std::optional<Data> FileStream::read(std::size_t upToCount) {
    Guard guard(lock_);
    fileHandle_->seek(static_cast<std::uint64_t>(position_.load(std::memory_order_relaxed)));
    Data bytes = readFrom(*fileHandle_, upToCount);
    // A request for zero bytes gets empty data instead, so nullopt keeps its one meaning.
    if (bytes.empty() && upToCount > 0) {
        return std::nullopt;
    }
    position_.fetch_add(static_cast<std::int64_t>(bytes.size()), std::memory_order_release);
    return bytes;
}

platform::async::Task<std::optional<Data>> FileStream::readAsync(std::size_t upToCount) {
    co_return read(upToCount);
}

std::optional<Data> FileStream::readToEnd() {
    Guard guard(lock_);
    Data bytes = readFrom(*fileHandle_, std::numeric_limits<std::size_t>::max());
    if (bytes.empty()) {
        return std::nullopt;
    }
    position_.fetch_add(static_cast<std::int64_t>(bytes.size()), std::memory_order_release);
    return bytes;
}

platform::async::Task<std::optional<Data>> FileStream::readToEndAsync() {
    co_return readToEnd();
}

void FileStream::seek(std::int64_t toOffset) {
    // Tested before the cast below, which would turn -1 into a huge unsigned offset.
    if (toOffset < 0) {
        throw StreamError::invalidOffset("Cannot seek to the negative offset " + std::to_string(toOffset) + ".");
    }
    Guard guard(lock_);
    fileHandle_->seek(static_cast<std::uint64_t>(toOffset));
    // Stored after the handle has moved: if its seek throws, the old position stays.
    position_.store(toOffset, std::memory_order_release);
}

void FileStream::write(const Data &contentsOf) {
    Guard guard(lock_);
    fileHandle_->write(contentsOf);
}

void FileStream::close() {
    Guard guard(lock_);
    try {
        fileHandle_->close();
    } catch (const platform::foundation::FileHandleError &) {
        // The descriptor is gone either way; nothing is left to undo.
    }
}

void FileStream::closeWithError(std::exception_ptr) {
    close();
}

} // namespace clientruntime
