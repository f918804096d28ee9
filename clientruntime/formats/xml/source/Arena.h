#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>

namespace clientruntime::xml::detail {

// The memory of one tree's nodes, given back when the last of them goes: each node still has a count of its own
// (parents stay weak, a node kept alone outlives its tree), but none costs an allocation and a free of its own.
// Nodes are only made by one thread at a time, as a tree belongs to one operation at a time.
struct Arena {
    explicit Arena(std::size_t initialSize) : resource(initialSize) {}

    std::pmr::monotonic_buffer_resource resource;
};

template <typename T> struct ArenaAllocator {
    using value_type = T;

    explicit ArenaAllocator(std::shared_ptr<Arena> arena) : arena(std::move(arena)) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U> &other) : arena(other.arena) {}

    T *allocate(std::size_t n) { return static_cast<T *>(arena->resource.allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *, std::size_t) noexcept {}

    template <typename U> friend bool operator==(const ArenaAllocator &a, const ArenaAllocator<U> &b) {
        return a.arena == b.arena;
    }

    std::shared_ptr<Arena> arena;
};

} // namespace clientruntime::xml::detail
