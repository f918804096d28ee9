/*
 * Brings the C auth and event stream libraries up and down under one mutex, with an atomic flag
 * that lets later initialize calls return without locking.
 */
#include "runtimekit/CommonRuntimeKit.h"

#include "runtimekit/Allocator.h"

#include <tazu/auth/auth.h>
#include <tazu/event-stream/event_stream.h>

#include <atomic>
#include <mutex>

namespace runtimekit::CommonRuntimeKit {

namespace {

// The C libraries' own once-flags are plain booleans: callers on several threads meet here instead.
std::mutex &transitions() {
    static std::mutex mutex;
    return mutex;
}
std::atomic<bool> librariesUp{false};

} // namespace

void initialize() {
    if (librariesUp.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard guard(transitions());
    // Another thread may have finished the work while this one waited for the lock.
    if (librariesUp.load(std::memory_order_relaxed)) {
        return;
    }
    tazu_allocator *allocator = processAllocator();
    tazu_auth_library_init(allocator);
    tazu_event_stream_library_init(allocator);
    // Stored last: a thread that reads true without the lock must find both libraries ready.
    librariesUp.store(true, std::memory_order_release);
}

void cleanUp() {
    std::lock_guard guard(transitions());
    tazu_auth_library_clean_up();
    tazu_event_stream_library_clean_up();
    librariesUp.store(false, std::memory_order_release);
}

} // namespace runtimekit::CommonRuntimeKit
