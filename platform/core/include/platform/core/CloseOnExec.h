#pragma once

#include <compare>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::core {

// Every descriptor the program opens is close-on-exec from its start, so that no process it starts (a web engine's
// among them) gets one. Where a library opens one without it and no call of the library lets the program open it
// otherwise, it is given close-on-exec right after the call that opens it, on the calling thread: the window left
// is that call's own.

// A descriptor of this process past standard error that lacks close-on-exec, and what /proc/self/fd names it
// ("socket:[N]", "/memfd:name (deleted)", a path): a number closed and taken again is not the same descriptor.
struct InheritableDescriptor {
    int fd = -1;
    std::string target;
    friend auto operator<=>(const InheritableDescriptor &, const InheritableDescriptor &) = default;
};

// The descriptors of this process past standard error that lack close-on-exec, by number; none where /proc is not
// mounted.
[[nodiscard]] std::vector<InheritableDescriptor> inheritableDescriptors();

// Gives close-on-exec to each descriptor that lacks it now, was not in |before| and that |opened| takes for the
// library's: another thread may be about to hand one of its own to a child it starts. Returns how many it gave it.
int closeOnExecSince(
    const std::vector<InheritableDescriptor> &before, const std::function<bool(const InheritableDescriptor &)> &opened);

// Runs |call| between the two.
template <class Call>
decltype(auto) closingOnExecWhatItOpens(Call &&call, const std::function<bool(const InheritableDescriptor &)> &opened) {
    const auto before = inheritableDescriptors();
    struct After {
        const std::vector<InheritableDescriptor> &before;
        const std::function<bool(const InheritableDescriptor &)> &opened;
        ~After() { (void)closeOnExecSince(before, opened); }
    } after{before, opened};
    return std::forward<Call>(call)();
}

} // namespace platform::core
