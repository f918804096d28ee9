/*
 * Wraps a POSIX file descriptor that has one owner and is closed with it. The factory methods open
 * a file, moves pass the descriptor on, and reads, writes and seeks share the descriptor's single
 * position. Failed system calls throw FileHandleError with the operation, the path and the errno
 * value; only the destructor and move assignment ignore a failing close.
 */
#include "platform/foundation/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform::foundation {

FileHandleError::FileHandleError(std::string operation, std::filesystem::path path, int errorNumber)
    : operation_(std::move(operation)), path_(std::move(path)), errorNumber_(errorNumber) {}

std::string FileHandleError::description() const {
    return operation_ + " " + path_.string() + ": " + std::strerror(errorNumber_);
}

namespace {

// Tries again when a signal interrupts the call. O_CLOEXEC keeps the descriptor from passing to
// programs started by exec.
int openRetrying(const std::filesystem::path &path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw FileHandleError("open", path, errno);
    }
    return fd;
}

} // namespace

FileHandle FileHandle::forReadingAtPath(const std::filesystem::path &path) {
    return FileHandle(openRetrying(path, O_RDONLY), path);
}

// The file must already exist, and its contents are kept: neither creation nor truncation is asked
// for.
FileHandle FileHandle::forUpdatingAtPath(const std::filesystem::path &path) {
    return FileHandle(openRetrying(path, O_RDWR), path);
}

// The source is left with -1, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::uint64_t FileHandle::offset() const {
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) {
        throw FileHandleError("offset of", path_, errno);
    }
    return static_cast<std::uint64_t>(position);
}

void FileHandle::seek(std::uint64_t toOffset) {
    // off_t is signed, so a larger offset would turn negative in the cast below.
    if (toOffset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        throw FileHandleError("seek in", path_, EINVAL);
    }
    if (::lseek(fd_, static_cast<off_t>(toOffset), SEEK_SET) < 0) {
        throw FileHandleError("seek in", path_, errno);
    }
}

std::uint64_t FileHandle::seekToEnd() {
    off_t position = ::lseek(fd_, 0, SEEK_END);
    if (position < 0) {
        throw FileHandleError("seek to the end of", path_, errno);
    }
    return static_cast<std::uint64_t>(position);
}

// Moves to the end to learn the size and then back, so the shared position changes for a moment.
std::uint64_t FileHandle::length() {
    const std::uint64_t position = offset();
    const std::uint64_t end = seekToEnd();
    if (end != position) {
        seek(position);
    }
    return end;
}

// May deliver fewer bytes than the buffer holds. For a buffer that isn't empty, 0 means the end of
// the file.
std::size_t FileHandle::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) {
        return 0;
    }
    ssize_t n = -1;
    do {
        n = ::read(fd_, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        throw FileHandleError("read from", path_, errno);
    }
    return static_cast<std::size_t>(n);
}

// One system call may take only part of the bytes, so the loop goes on with the rest. After an
// exception, some of them may already be written.
void FileHandle::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileHandleError("write to", path_, errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void FileHandle::close() {
    // The handle gives up the descriptor first, so a second call or the destructor finds -1 and
    // does nothing.
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone whatever close() reports (also after EINTR on Linux): never closed twice.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
        throw FileHandleError("close", path_, errno);
    }
}

} // namespace platform::foundation
