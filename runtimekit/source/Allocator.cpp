#include "runtimekit/Allocator.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/common/allocator.h>
#include <tazu/common/mem_trace.h>

namespace runtimekit {

tazu_allocator *processAllocator() {
    // Asked for every C allocation the facade makes: once made, a static is one load and a test, where
    // std::call_once costs a call into the thread library each time.
    static tazu_allocator *const allocator = [] {
        tazu_allocator *made = tazu_default_allocator();
        if (made == nullptr) {
            platform::logging::fatalError("The C runtime gave no default allocator.");
        }
        return made;
    }();
    return allocator;
}

void *zeroedAllocation(std::size_t size) {
    void *memory = tazu_mem_calloc(processAllocator(), 1, size);
    if (memory == nullptr) {
        platform::logging::fatalError("Failed to allocate memory.");
    }
    return memory;
}

void releaseAllocation(void *memory) {
    tazu_mem_release(processAllocator(), memory);
}

TracingAllocator::TracingAllocator(tazu_allocator *traced, Level level, std::size_t stackDepth)
    : rawValue_(tazu_mem_tracer_new(traced, nullptr, static_cast<tazu_mem_trace_level>(level), stackDepth)) {
    if (rawValue_ == nullptr) {
        platform::logging::fatalError("Failed to allocate memory.");
    }
}

TracingAllocator::~TracingAllocator() {
    tazu_mem_tracer_destroy(rawValue_);
}

std::size_t TracingAllocator::bytesInUse() const {
    return tazu_mem_tracer_bytes(rawValue_);
}

} // namespace runtimekit
