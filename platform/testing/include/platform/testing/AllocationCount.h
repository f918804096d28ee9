#pragma once

#include <cstddef>

namespace testsupport {

// Counts the allocations (global operator new) of the calling thread while it lives. Needs the target
// platform-testing-allocations, which replaces the global operator new and delete of its test executable; one
// count at a time per thread.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount &) = delete;
    AllocationCount &operator=(const AllocationCount &) = delete;

    [[nodiscard]] std::size_t count() const;

    // The allocations of every thread since the program started: for work that moves between threads.
    [[nodiscard]] static std::size_t everyThreadSoFar();
};

} // namespace testsupport
