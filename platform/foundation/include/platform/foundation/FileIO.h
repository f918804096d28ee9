#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::foundation {

// Every descriptor opened here is close-on-exec from its start, as the program's files must be: no process the
// program starts (a web engine's among them) gets a file read or written through these.

// Replaces |path| with |contents| so that a crash leaves either the old or the new file: writes a
// temporary file in the same folder, flushes it to disk, then renames it over |path|. The folder
// must exist. Returns the failure, or an empty error code.
[[nodiscard]] std::error_code writeFileAtomically(const std::filesystem::path &path, std::string_view contents);

// Reads the whole file into |contents|. Returns the failure (|contents| is then empty).
[[nodiscard]] std::error_code readFile(const std::filesystem::path &path, std::string &contents);

// Writes all of |contents| to the open descriptor |fd|, again where the kernel takes it in parts or a signal comes.
// Returns the failure, or an empty error code.
[[nodiscard]] std::error_code writeAll(int fd, std::string_view contents);

// Writes |contents| as the whole of |path|, created with mode 0600 when missing, else emptied first. Returns the
// failure, or an empty error code.
[[nodiscard]] std::error_code writeFile(const std::filesystem::path &path, std::string_view contents);

// An exclusive advisory lock (flock) on a lock file, held until destruction; serialises work on a
// shared file across threads and processes. The lock file is created when missing and left behind.
class FileLock {
public:
    // Blocks until the lock is held; check |error()| before relying on it.
    explicit FileLock(const std::filesystem::path &lockPath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    [[nodiscard]] bool locked() const { return fd_ >= 0; }
    [[nodiscard]] std::error_code error() const { return error_; }

private:
    int fd_ = -1;
    std::error_code error_;
};

} // namespace platform::foundation
