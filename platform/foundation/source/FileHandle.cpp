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

FileHandle FileHandle::forReadingAtPath(const std::filesystem::path &path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw FileHandleError("open", path, errno);
    }
    return FileHandle(fd, path);
}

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

} // namespace platform::foundation
