#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>

namespace clientruntime::xml::detail {

// The memory of one tree's nodes, given back when the last of them goes: each node still has a count of its own
// (parents stay weak, a node kept alone outlives its tree), but none costs an allocation and a free of its own.
// Nodes are only made by one thread at a time, as a tree belongs to one operation at a time.
//
// A tree of a large document takes megabytes, which the C allocator hands back to the system when they are freed
// and then faults in page by page for the next tree; so the first block of the last tree a thread released (as
// large as that tree needed, up to kKeptSize) is kept for the next tree made on that thread.
class Arena {
public:
    static constexpr std::size_t kKeptSize = std::size_t{8} << 20;

    explicit Arena(std::size_t initialSize);
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    void *allocate(std::size_t size, std::size_t alignment) {
        used_ += size;
        return resource_.allocate(size, alignment);
    }

private:
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    Block first_;
    std::size_t used_ = 0;
    std::pmr::monotonic_buffer_resource resource_;
};

template <typename T> struct ArenaAllocator {
    using value_type = T;

    explicit ArenaAllocator(std::shared_ptr<Arena> arena) : arena(std::move(arena)) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U> &other) : arena(other.arena) {}

    T *allocate(std::size_t n) { return static_cast<T *>(arena->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *, std::size_t) noexcept {}

    template <typename U> friend bool operator==(const ArenaAllocator &a, const ArenaAllocator<U> &b) {
        return a.arena == b.arena;
    }

    std::shared_ptr<Arena> arena;
};

} // namespace clientruntime::xml::detail
