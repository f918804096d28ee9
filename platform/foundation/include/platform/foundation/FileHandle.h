#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform::foundation {

// A failed operation of a FileHandle: what was done, on which path, and the errno it ended with.
class FileHandleError : public Error {
public:
    FileHandleError(std::string operation, std::filesystem::path path, int errorNumber);

    [[nodiscard]] const std::string &operation() const { return operation_; }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    [[nodiscard]] int errorNumber() const { return errorNumber_; }

    // "<operation> <path>: <strerror>".
    [[nodiscard]] std::string description() const override;

private:
    std::string operation_;
    std::filesystem::path path_;
    int errorNumber_;
};

// An open file descriptor, closed with its object (or by close()). Each operation throws FileHandleError on failure;
// after close() every one fails with EBADF.
class FileHandle {
public:
    [[nodiscard]] static FileHandle forReadingAtPath(const std::filesystem::path &path);
    // Reading and writing an existing file, from its start.
    [[nodiscard]] static FileHandle forUpdatingAtPath(const std::filesystem::path &path);

    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    // The current position from the start of the file.
    [[nodiscard]] std::uint64_t offset() const;
    void seek(std::uint64_t toOffset);
    // Moves to the end and returns that position.
    std::uint64_t seekToEnd();
    // The size of the file as the end's offset; the position is moved back where it was.
    [[nodiscard]] std::uint64_t length();
    // Reads up to |buffer|'s size from the current position; 0 at the end of the file. EINTR is retried.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> buffer);
    // Writes all of |bytes| at the current position, which moves past them. EINTR is retried.
    void write(std::span<const std::uint8_t> bytes);
    // Closes the descriptor now; a second call does nothing. Throws when the close reports a failure.
    void close();

    [[nodiscard]] int fileDescriptor() const { return fd_; }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    FileHandle(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace platform::foundation
