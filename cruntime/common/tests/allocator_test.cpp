/*
 * Exercises the allocator functions through the two built-in allocators and through
 * CountingAllocator, whose counters show which calls reached it. Ordinary tests acquire, resize
 * and release blocks, then check the bytes, the pointers or the counters. Allocators without
 * calloc or realloc entries make the library emulate those calls, so both routes are covered.
 * Running out of memory and broken preconditions end the process, so they are checked in death
 * tests that match standard error.
 */
#include <tazu/common/allocator.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using commontest::CountingAllocator;

TEST(Allocator, StaticAllocatorsAreStableAndValid) {
    EXPECT_EQ(tazu_default_allocator(), tazu_default_allocator());
    EXPECT_EQ(tazu_aligned_allocator(), tazu_aligned_allocator());
    EXPECT_NE(tazu_default_allocator(), tazu_aligned_allocator());
    EXPECT_TRUE(tazu_allocator_is_valid(tazu_default_allocator()));
    EXPECT_TRUE(tazu_allocator_is_valid(tazu_aligned_allocator()));
    EXPECT_FALSE(tazu_allocator_is_valid(nullptr));
    // Value-initialisation leaves every entry null. With only acquire set, the missing release
    // entry is what makes this allocator invalid; the calloc and realloc entries may stay null.
    tazu_allocator missing_release{};
    missing_release.mem_acquire = CountingAllocator::acquire;
    EXPECT_FALSE(tazu_allocator_is_valid(&missing_release));
}

TEST(Allocator, ReleaseOfNullDoesNotCallTheAllocator) {
    CountingAllocator counting;
    tazu_mem_release(counting.get(), nullptr);
    EXPECT_EQ(counting.releases, 0u);
}

TEST(Allocator, AlignedAllocatorAlignsBySize) {
    // The alignment rule changes just above one page: a request of exactly one page needs 16
    // bytes, and page + 1 is the first that needs 64. The page size differs between systems, so it
    // is read at run time.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t size;
        uintptr_t alignment;
    };
    const Case cases[] = {{1, 16}, {17, 16}, {page, 16}, {page + 1, 64}, {4 * page, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Several blocks, so that a lucky alignment of one does not hide the rule.
        void *blocks[8];
        for (void *&block : blocks) {
            block = tazu_mem_acquire(tazu_aligned_allocator(), c.size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
        }
        for (void *block : blocks) {
            tazu_mem_release(tazu_aligned_allocator(), block);
        }
    }
}

TEST(Allocator, CallocZeroesWithAndWithoutACallocEntry) {
    CountingAllocator counting; // no mem_calloc: acquire and zero-fill
    tazu_allocator *allocators[] = {tazu_default_allocator(), tazu_aligned_allocator(), counting.get()};
    for (tazu_allocator *allocator : allocators) {
        auto *bytes = static_cast<unsigned char *>(tazu_mem_calloc(allocator, 7, 9));
        for (int i = 0; i < 63; ++i) {
            ASSERT_EQ(bytes[i], 0) << i;
        }
        tazu_mem_release(allocator, bytes);
    }
    // The emulated calloc multiplies first and makes a single acquire request of 7 * 9 = 63 bytes.
    EXPECT_EQ(counting.last_request, 63u);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(Allocator, StaticReallocNeverShrinksAndKeepsContents) {
    for (tazu_allocator *allocator : {tazu_default_allocator(), tazu_aligned_allocator()}) {
        void *block = tazu_mem_acquire(allocator, 16);
        std::memset(block, 0xAB, 16);
        void *same = block;
        // The pointer is passed by address because a resize may replace it. Going from 16 to 8
        // bytes must succeed and keep the same block.
        ASSERT_EQ(tazu_mem_realloc(allocator, &block, 16, 8), 0);
        EXPECT_EQ(block, same);
        ASSERT_EQ(tazu_mem_realloc(allocator, &block, 16, 4096), 0);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(static_cast<unsigned char *>(block)[i], 0xAB);
        }
        // A new size of 0 releases the block and clears the pointer, so no release call follows.
        ASSERT_EQ(tazu_mem_realloc(allocator, &block, 4096, 0), 0);
        EXPECT_EQ(block, nullptr);
    }
}

TEST(Allocator, EmulatedReallocLeavesSmallerSizesAloneAndZeroesGrowth) {
    CountingAllocator counting; // no mem_realloc
    void *block = tazu_mem_acquire(counting.get(), 8);
    std::memset(block, 0x5A, 8);
    void *original = block;

    // The caller supplies the old size, 8, before the new one. Shrinking to 4 leaves the block
    // alone, so byte 7 is still readable.
    ASSERT_EQ(tazu_mem_realloc(counting.get(), &block, 8, 4), 0);
    EXPECT_EQ(block, original);
    EXPECT_EQ(static_cast<unsigned char *>(block)[7], 0x5A);

    // The old size is again 8, not 4, because the block never shrank. Growth keeps those 8 bytes
    // and zeroes the other 24.
    ASSERT_EQ(tazu_mem_realloc(counting.get(), &block, 8, 32), 0);
    auto *bytes = static_cast<unsigned char *>(block);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bytes[i], 0x5A);
    }
    for (int i = 8; i < 32; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    // One outstanding block shows that the old one was released after its contents had moved.
    EXPECT_EQ(counting.outstanding, 1u);

    ASSERT_EQ(tazu_mem_realloc(counting.get(), &block, 32, 0), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(Allocator, ReallocUsesTheAllocatorsOwnEntryWhenPresent) {
    CountingAllocator counting(/*with_realloc=*/true);
    void *block = nullptr;
    // A null block with old size 0 turns the resize into a first acquisition, which still goes
    // through the realloc entry.
    ASSERT_EQ(tazu_mem_realloc(counting.get(), &block, 0, 10), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(counting.reallocs, 1u);
    ASSERT_EQ(tazu_mem_realloc(counting.get(), &block, 10, 0), 0);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(Allocator, AcquireManyCarvesOneBlockInEightByteSlices) {
    CountingAllocator counting;
    void *first = nullptr;
    void *second = nullptr;
    // The 2 counts the pairs of slot address and size that follow. The sizes are cast because
    // variable arguments are not converted: a plain int would be read as a size_t. Sizes 3 and 5
    // each round up to 8, giving one request of 16.
    void *block =
        tazu_mem_acquire_many(counting.get(), 2, &first, static_cast<size_t>(3), &second, static_cast<size_t>(5));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(counting.acquires, 1u);
    EXPECT_EQ(counting.last_request, 16u);
    EXPECT_EQ(first, block);
    EXPECT_EQ(static_cast<char *>(second) - static_cast<char *>(first), 8);
    // Both slices lie in this one block, so a single release ends the life of both.
    tazu_mem_release(counting.get(), block);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(Allocator, AcquireManyOfNothingReturnsNullAndLeavesSlots) {
    CountingAllocator counting;
    int marker = 0;
    // Pointing the slot at a real object tells an untouched slot from one that was set to null.
    void *slot = &marker;
    EXPECT_EQ(tazu_mem_acquire_many(counting.get(), 0), nullptr);
    EXPECT_EQ(tazu_mem_acquire_many(counting.get(), 1, &slot, static_cast<size_t>(0)), nullptr);
    EXPECT_EQ(slot, &marker);
    EXPECT_EQ(counting.acquires, 0u);
}

TEST(AllocatorDeathTest, OutOfMemoryAbortsWithOneLine) {
    CountingAllocator counting;
    counting.refuse_above = 0;
    EXPECT_DEATH(tazu_mem_acquire(counting.get(), 1), "^Unhandled OOM encountered in tazu_mem_acquire with allocator$");
    // Without a calloc entry the request goes through acquire, so the message names
    // tazu_mem_acquire here too.
    EXPECT_DEATH(
        tazu_mem_calloc(counting.get(), 1, 1), "^Unhandled OOM encountered in tazu_mem_acquire with allocator$");
    CountingAllocator reallocating(/*with_realloc=*/true);
    reallocating.refuse_above = 4;
    void *block = nullptr;
    EXPECT_DEATH(
        tazu_mem_realloc(reallocating.get(), &block, 0, 8),
        "^Unhandled OOM encountered in tazu_mem_acquire with allocator$");
}

TEST(AllocatorDeathTest, ViolatedPreconditionsStop) {
    EXPECT_DEATH(tazu_mem_acquire(tazu_default_allocator(), 0), "Fatal error condition occurred in .*: size != 0");
    EXPECT_DEATH(tazu_mem_acquire(nullptr, 1), "Fatal error condition occurred in .*: allocator != NULL");
    // The allocator is checked before the null block is considered, so even a release with nothing
    // to free needs an allocator.
    EXPECT_DEATH(tazu_mem_release(nullptr, nullptr), "Fatal error condition occurred in .*: allocator != NULL");
    EXPECT_DEATH(tazu_mem_calloc(tazu_default_allocator(), 0, 4), "Fatal error condition occurred");
}

TEST(AllocatorDeathTest, CallocOverflowRaisesThenStops) {
    // SIZE_MAX / 2 * 3 does not fit in size_t. The handler is installed inside the statement,
    // which runs in the child process, so the other tests keep their own handler state.
    EXPECT_DEATH(
        {
            // The overflow error is raised before the process stops; a handler sees it.
            tazu_set_thread_local_error_handler_fn(
                [](int err, void *) {
                    if (err == TAZU_ERROR_OVERFLOW_DETECTED) {
                        fputs("overflow raised\n", stderr);
                    }
                },
                nullptr);
            tazu_mem_calloc(tazu_default_allocator(), SIZE_MAX / 2, 3);
        },
        "overflow raised\nFatal error condition occurred");
}

} // namespace

namespace {

TEST(Allocator, AcquireManyHandsOutManyAlignedSlices) {
    CountingAllocator counting;
    void *a = nullptr;
    void *b = nullptr;
    void *c = nullptr;
    void *d = nullptr;
    void *block = tazu_mem_acquire_many(counting.get(), 4, &a, size_t{1}, &b, size_t{16}, &c, size_t{0}, &d, size_t{9});
    ASSERT_NE(block, nullptr);
    // Sizes 1, 16, 0 and 9 take 8, 16, 0 and 16 bytes, 40 in all. The empty slice uses no room, so
    // the third and fourth slots both start at 24.
    EXPECT_EQ(counting.last_request, 8u + 16u + 0u + 16u);
    auto offset = [&](void *p) { return static_cast<char *>(p) - static_cast<char *>(block); };
    EXPECT_EQ(offset(a), 0);
    EXPECT_EQ(offset(b), 8);
    EXPECT_EQ(offset(c), 24);
    EXPECT_EQ(offset(d), 24);
    // Every slice is writable over its full size without touching the next (ASan checks the block's end).
    std::memset(d, 0xFF, 9);
    tazu_mem_release(counting.get(), block);
}

} // namespace
