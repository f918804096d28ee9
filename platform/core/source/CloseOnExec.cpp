/*
 * Lists /proc/self/fd to find descriptors without close-on-exec, and sets the flag on those that
 * are new since an earlier listing and accepted by the predicate.
 */
#include "platform/core/CloseOnExec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform::core {

std::vector<InheritableDescriptor> inheritableDescriptors() {
    std::vector<InheritableDescriptor> out;
    std::error_code error;
    // The listing's own descriptor is close-on-exec (opendir).
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        const int fd = std::atoi(it->path().filename().c_str());
        if (fd <= STDERR_FILENO) {
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFD);
        // Negative flags mean the descriptor was closed after it was listed.
        if (flags < 0 || (flags & FD_CLOEXEC) != 0) {
            continue;
        }
        std::error_code unreadable;
        auto target = std::filesystem::read_symlink(it->path(), unreadable);
        if (!unreadable) {
            out.push_back({fd, target.string()});
        }
    }
    // closeOnExecSince() searches this result by bisection, so the order is part of the contract.
    std::sort(out.begin(), out.end());
    return out;
}

int closeOnExecSince(
    const std::vector<InheritableDescriptor> &before,
    const std::function<bool(const InheritableDescriptor &)> &opened) {
    int given = 0;
    for (const auto &descriptor : inheritableDescriptors()) {
        // Number and target are compared together: descriptor 7 closed and reopened on another
        // target counts as new.
        if (std::binary_search(before.begin(), before.end(), descriptor) || !opened(descriptor)) {
            continue;
        }
        // Read again because the descriptor may have closed meanwhile; a failure is not counted.
        const int flags = ::fcntl(descriptor.fd, F_GETFD);
        if (flags >= 0 && ::fcntl(descriptor.fd, F_SETFD, flags | FD_CLOEXEC) == 0) {
            ++given;
        }
    }
    return given;
}

} // namespace platform::core
