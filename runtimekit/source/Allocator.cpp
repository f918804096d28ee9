#include "runtimekit/Allocator.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/common/allocator.h>
#include <tazu/common/mem_trace.h>

#include <mutex>

namespace runtimekit {

tazu_allocator *processAllocator() {
    static std::once_flag once;
    static tazu_allocator *allocator = nullptr;
    std::call_once(once, [] { allocator = tazu_default_allocator(); });
    if (allocator == nullptr) {
        platform::logging::fatalError("The C runtime gave no default allocator.");
    }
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
