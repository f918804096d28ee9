#pragma once

#include <cstddef>

struct tazu_allocator;

namespace runtimekit {

// The process allocator: the C runtime's default allocator, made once on first use and never freed. Every facade
// call into C passes it.
[[nodiscard]] tazu_allocator *processAllocator();

// Zeroed memory from the process allocator for a C structure the facade owns; stops the process with "Failed to
// allocate memory." when there is none. Give it back with releaseAllocation().
[[nodiscard]] void *zeroedAllocation(std::size_t size);
void releaseAllocation(void *memory);

// Anything that hands C an allocator.
class Allocator {
public:
    virtual ~Allocator() = default;
    [[nodiscard]] virtual tazu_allocator *rawValue() const = 0;
};

// A memory tracer over another allocator (bytes, or bytes and stacks); destroyed with its object. The facade itself
// always runs on the untraced process allocator.
class TracingAllocator final : public Allocator {
public:
    enum class Level { none = 0, bytes = 1, stacks = 2 };

    // |stackDepth| 0 gives the tracer's default.
    explicit TracingAllocator(tazu_allocator *traced, Level level = Level::bytes, std::size_t stackDepth = 0);
    ~TracingAllocator() override;
    TracingAllocator(const TracingAllocator &) = delete;
    TracingAllocator &operator=(const TracingAllocator &) = delete;

    [[nodiscard]] tazu_allocator *rawValue() const override { return rawValue_; }
    // Bytes acquired and not yet released.
    [[nodiscard]] std::size_t bytesInUse() const;

private:
    tazu_allocator *rawValue_;
};

} // namespace runtimekit
