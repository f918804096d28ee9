/*
 * Creates folders and files for the user alone, setting the mode again after creation because the
 * umask can remove bits from it.
 */
#include "platform/core/PrivateFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::core {

namespace {

// Call it right after the failed call, before anything else changes errno.
bool fail(std::error_code &error) {
    error = std::error_code(errno, std::generic_category());
    return false;
}

} // namespace

bool createPrivateFolder(const std::filesystem::path &folder, std::error_code &error) {
    error.clear();
    if (folder.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    std::filesystem::path at;
    // For a/b/c this tries a, a/b and a/b/c in turn; what exists already answers EEXIST and is
    // left alone here.
    for (const auto &part : folder) {
        at /= part;
        // mkdir's mode passes through the umask: the chmod makes it exact.
        if (::mkdir(at.c_str(), 0700) == 0) {
            if (::chmod(at.c_str(), 0700) != 0) {
                return fail(error);
            }
        } else if (errno != EEXIST) {
            return fail(error);
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return fail(error);
    }
    if (!S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // The mask includes the setuid, setgid and sticky bits, so 02700 is reset as well.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return fail(error);
    }
    return true;
}

bool makePrivateFile(const std::filesystem::path &file, std::error_code &error) {
    error.clear();
    // Without O_TRUNC, an existing file keeps its content.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fail(error);
    }
    const bool changed = ::fchmod(fd, 0600) == 0;
    // The error is taken before close(), which may overwrite errno.
    if (!changed) {
        (void)fail(error);
    }
    ::close(fd);
    return changed;
}

} // namespace platform::core
