/*
 * Receives bytes into a temporary file and gives it a final name at the end. The constructor opens
 * the file, write() appends to it and commit() links it under the first free name. Without a
 * successful commit, the destructor removes it.
 */
#include "PartialFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform::mivo {

PartialFile::PartialFile(std::filesystem::path folder, std::string finalName)
    : folder_(std::move(folder)), finalName_(std::move(finalName)) {
    std::filesystem::create_directories(folder_);
    std::string pattern = (folder_ / ".quorvel-partial-XXXXXX").string();
    // mkostemp fills in the X characters in place, so pattern holds the real name only afterwards.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw std::filesystem::filesystem_error(
            "cannot make a file", folder_, std::error_code(errno, std::generic_category()));
    }
    temporary_ = pattern;
}

PartialFile::~PartialFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_) {
        ::unlink(temporary_.c_str());
    }
}

// Loops because one write may take only part of the bytes or be interrupted by a signal. size_
// grows only once the whole span is written.
bool PartialFile::write(std::span<const std::byte> bytes) {
    const auto *p = reinterpret_cast<const char *>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    size_ += bytes.size();
    return true;
}

std::string PartialFile::numbered(std::string_view name, unsigned n) {
    const auto dot = name.rfind('.');
    // A leading dot does not start an extension: ".notes" becomes ".notes (1)", while "a.tar.gz"
    // becomes "a.tar (1).gz".
    const auto cut = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(name.substr(0, cut)) + " (" + std::to_string(n) + ")" + std::string(name.substr(cut));
}

std::optional<std::filesystem::path> PartialFile::commit(std::string &error) {
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        error = std::strerror(errno);
        return std::nullopt;
    }
    // Keeps the destructor from closing a descriptor number that may have been reused.
    fd_ = -1;
    // Tries the plain name, then " (1)" up to " (9999)"; only a name already taken moves on to the
    // next.
    for (unsigned n = 0; n < 10000; ++n) {
        const auto candidate = folder_ / (n == 0 ? finalName_ : numbered(finalName_, n));
        // A hard link never replaces what is there; the temporary name goes once the file has its own.
        if (::link(temporary_.c_str(), candidate.c_str()) == 0) {
            ::unlink(temporary_.c_str());
            committed_ = true;
            return candidate;
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return std::nullopt;
        }
    }
    error = "no free name for " + finalName_;
    return std::nullopt;
}

} // namespace platform::mivo
