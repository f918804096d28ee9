#include "platform/testing/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements are never inlined: inlined, GCC 12 at -O3 sees a pointer from operator new reach free() in the
// caller and reports -Wmismatched-new-delete. Out of line, each caller pairs new with delete as written.
namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
std::atomic<std::size_t> everyThread{0};
} // namespace

[[gnu::noinline]] void *operator new(std::size_t size) {
    everyThread.fetch_add(1, std::memory_order_relaxed);
    if (counting) {
        ++allocations;
    }
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The non-throwing form too (temporary buffers of std::stable_sort take it): its memory comes back through the
// delete below, so it must come from malloc as well.
[[gnu::noinline]] void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    everyThread.fetch_add(1, std::memory_order_relaxed);
    if (counting) {
        ++allocations;
    }
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void operator delete(void *p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace testsupport {

AllocationCount::AllocationCount() {
    allocations = 0;
    counting = true;
}

AllocationCount::~AllocationCount() {
    counting = false;
}

std::size_t AllocationCount::count() const {
    return allocations;
}

std::size_t AllocationCount::everyThreadSoFar() {
    return everyThread.load(std::memory_order_relaxed);
}

} // namespace testsupport
