/*
 * Exercises an allocator that serves requests of up to 512 bytes from 4096-byte pages split into
 * equal blocks and passes larger ones to a parent allocator. Its counters of active and reserved
 * bytes show which class served a request and when a page is returned. Three kinds of parent stand
 * behind it: one that counts and can refuse, one that records each live block, and one that places
 * a block behind misleading bytes. The allocator must be destroyed before its parent, since its
 * memory goes back there. The last test shares one allocator among eight threads.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/small_block_allocator.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

struct SbaFixture : ::testing::Test {
    commontest::CountingAllocator parent;
    tazu_allocator *sba = nullptr;
    void SetUp() override {
        sba = tazu_small_block_allocator_new(parent.get(), true);
        ASSERT_NE(nullptr, sba);
    }
    void TearDown() override {
        tazu_small_block_allocator_destroy(sba);
        // Must follow the destroy call, which is what hands the allocator's own memory back to the
        // parent.
        EXPECT_EQ(0u, parent.outstanding);
    }
};

TEST_F(SbaFixture, FreshAllocatorHoldsNothing) {
    EXPECT_EQ(0u, tazu_small_block_allocator_bytes_active(sba));
    EXPECT_EQ(0u, tazu_small_block_allocator_bytes_reserved(sba));
    EXPECT_EQ(4096u, tazu_small_block_allocator_page_size(sba));
    // 32 bytes of each page are not available for blocks. The remaining 4064 hold 127 blocks of 32
    // bytes or 7 of 512, the counts used in the tests below.
    EXPECT_EQ(4064u, tazu_small_block_allocator_page_size_available(sba));
}

TEST_F(SbaFixture, RequestsGoToTheirSizeClassOrTheParent) {
    // Every class gets its working page first, so that below only a block of the parent's own reaches it.
    for (size_t size : {32, 64, 128, 256, 512}) {
        tazu_mem_release(sba, tazu_mem_acquire(sba, size));
    }
    struct Case {
        size_t request;
        size_t want_class; // 0: the parent
    };
    const Case cases[] = {
        {1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 128}, {200, 256}, {511, 512}, {512, 512}, {513, 0}, {5000, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        size_t parent_acquires = parent.acquires;
        void *p = tazu_mem_acquire(sba, c.request);
        memset(p, 0xab, c.request);
        // Active bytes count the whole block, not the request: 33 bytes count as 64. A request of
        // 513 counts as 0 here and shows up as one more acquire at the parent.
        EXPECT_EQ(c.want_class, tazu_small_block_allocator_bytes_active(sba));
        EXPECT_EQ(c.want_class == 0 ? parent_acquires + 1 : parent_acquires, parent.acquires);
        tazu_mem_release(sba, p);
        EXPECT_EQ(0u, tazu_small_block_allocator_bytes_active(sba));
    }
    // The allocator function itself serves 0 bytes from the smallest class.
    void *zero = sba->mem_acquire(sba, 0);
    EXPECT_EQ(32u, tazu_small_block_allocator_bytes_active(sba));
    tazu_mem_release(sba, zero);
}

TEST_F(SbaFixture, PagesFillEmptyAndAreFreed) {
    std::vector<void *> blocks;
    // 127 blocks of 32 bytes use up all 4064 available bytes of one page, so the next acquire has
    // to open a second page.
    for (int i = 0; i < 127; ++i) {
        blocks.push_back(tazu_mem_acquire(sba, 32));
    }
    EXPECT_EQ(4096u, tazu_small_block_allocator_bytes_reserved(sba));
    EXPECT_EQ(127u * 32, tazu_small_block_allocator_bytes_active(sba));
    blocks.push_back(tazu_mem_acquire(sba, 32));
    EXPECT_EQ(8192u, tazu_small_block_allocator_bytes_reserved(sba));

    // Emptying the working page (the second one) keeps it.
    tazu_mem_release(sba, blocks.back());
    blocks.pop_back();
    EXPECT_EQ(8192u, tazu_small_block_allocator_bytes_reserved(sba));
    // A released block is the next one handed out.
    void *again = tazu_mem_acquire(sba, 20);
    // This block belongs to the first page while the second still has room, so getting the same
    // address back shows that the latest release is reused first.
    tazu_mem_release(sba, blocks[5]);
    void *reused = tazu_mem_acquire(sba, 32);
    EXPECT_EQ(blocks[5], reused);
    blocks[5] = reused;
    tazu_mem_release(sba, again);

    // Emptying the full page frees it, with its free blocks.
    for (void *b : blocks) {
        // The 127 blocks left all lie in the first page. It is no longer the working page, so its
        // last release gives it back and reserved bytes fall from 8192 to 4096.
        tazu_mem_release(sba, b);
    }
    EXPECT_EQ(4096u, tazu_small_block_allocator_bytes_reserved(sba));
    EXPECT_EQ(0u, tazu_small_block_allocator_bytes_active(sba));
    // The blocks of the freed page are gone from the free list: new blocks all come from the live page.
    std::set<uintptr_t> pages;
    std::vector<void *> fresh;
    for (int i = 0; i < 100; ++i) {
        fresh.push_back(tazu_mem_acquire(sba, 32));
        memset(fresh.back(), 0x11, 32);
        // Clearing the low 12 bits turns a block address into the start of its page.
        pages.insert(reinterpret_cast<uintptr_t>(fresh.back()) & ~uintptr_t{4095});
    }
    // 100 blocks fit in the 127 places of one page, so a second page address here could only come
    // from a stale free block.
    EXPECT_EQ(1u, pages.size());
    for (void *b : fresh) {
        tazu_mem_release(sba, b);
    }
}

TEST_F(SbaFixture, ReallocateMovesGrowsAndKeepsShrinks) {
    auto *p = static_cast<uint8_t *>(tazu_mem_acquire(sba, 100));
    for (int i = 0; i < 100; ++i) {
        p[i] = static_cast<uint8_t>(i);
    }
    void *same = p;
    // Shrinking keeps the block where it is, so p remains valid and is used for the next call.
    ASSERT_EQ(0, tazu_mem_realloc(sba, &same, 100, 50));
    EXPECT_EQ(p, same);
    void *moved = p;
    // 100 bytes sit in a 128-byte block, so 200 need a move to the 256 class. Active bytes of
    // exactly 256 show that the old block was released as well.
    ASSERT_EQ(0, tazu_mem_realloc(sba, &moved, 100, 200));
    EXPECT_NE(p, moved);
    EXPECT_EQ(256u, tazu_small_block_allocator_bytes_active(sba));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(i, static_cast<uint8_t *>(moved)[i]);
    }
    void *big = moved;
    // 2000 bytes are beyond the largest class, so the data moves to the parent and no small block
    // stays active.
    ASSERT_EQ(0, tazu_mem_realloc(sba, &big, 200, 2000));
    EXPECT_EQ(0u, tazu_small_block_allocator_bytes_active(sba));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(i, static_cast<uint8_t *>(big)[i]);
    }
    ASSERT_EQ(0, tazu_mem_realloc(sba, &big, 2000, 4000));
    // A new size of 0 releases the block and sets the pointer to null, so nothing is left to
    // release afterwards.
    ASSERT_EQ(0, tazu_mem_realloc(sba, &big, 4000, 0));
    EXPECT_EQ(nullptr, big);
    // 70 bytes come from the 128 class, whose last released block was filled with 0 to 99 above,
    // so the zeros must be written by the call itself.
    auto *zeroed = static_cast<uint8_t *>(tazu_mem_calloc(sba, 10, 7));
    for (int i = 0; i < 70; ++i) {
        ASSERT_EQ(0, zeroed[i]);
    }
    tazu_mem_release(sba, zeroed);
}

// A parent that keeps a record of every block it hands out, so that a test can tell whose memory an address is.
struct RecordingParent {
    tazu_allocator base{};
    std::map<uintptr_t, size_t> live; // start -> size
    RecordingParent() {
        // The callbacks are plain function pointers, so the lambdas capture nothing and find the
        // object through impl. Because impl holds its address, the object must stay in place while
        // the allocator uses it.
        base.mem_acquire = [](tazu_allocator *a, size_t size) -> void * {
            void *block = malloc(size);
            static_cast<RecordingParent *>(a->impl)->live[reinterpret_cast<uintptr_t>(block)] = size;
            return block;
        };
        base.mem_release = [](tazu_allocator *a, void *ptr) {
            // erase returns 1 only for a recorded start address, so a pointer this parent did not
            // hand out, or one released twice, fails the test.
            EXPECT_EQ(1u, static_cast<RecordingParent *>(a->impl)->live.erase(reinterpret_cast<uintptr_t>(ptr)));
            free(ptr);
        };
        base.impl = this;
    }
    // Finds the last block starting at or before the address and checks that the whole range ends
    // inside it. With a block of 500 bytes at 1000, a range of 300 at 1200 ends at 1500 and is
    // held, while 301 is not.
    [[nodiscard]] bool holds(const void *start, size_t size) const {
        auto at = reinterpret_cast<uintptr_t>(start);
        auto it = live.upper_bound(at);
        if (it == live.begin()) {
            return false;
        }
        --it;
        return at + size <= it->first + it->second;
    }
};

TEST(SmallBlockAllocator, PagesComeFromTheParentAndGoBackToIt) {
    RecordingParent parent;
    tazu_allocator *sba = tazu_small_block_allocator_new(&parent.base, true);
    ASSERT_NE(nullptr, sba);
    // Taken before the first acquire, this counts only the allocator's own records and is the
    // level to which the parent must return.
    const size_t records = parent.live.size();

    // Twenty full pages of 32-byte blocks and one of 512 (full pages, so that no class keeps an empty working page):
    // more than two runs of eight.
    std::vector<void *> blocks;
    for (int i = 0; i < 20 * 127; ++i) {
        blocks.push_back(tazu_mem_acquire(sba, 32));
    }
    for (int i = 0; i < 7; ++i) {
        blocks.push_back(tazu_mem_acquire(sba, 512));
    }
    // 2540 blocks of 32 bytes fill 20 pages and 7 blocks of 512 fill one more, so 21 pages are
    // reserved.
    EXPECT_EQ(21u * 4096, tazu_small_block_allocator_bytes_reserved(sba));
    for (void *block : blocks) {
        auto page = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t{4095});
        ASSERT_TRUE(parent.holds(page, 4096)) << block;
    }
    EXPECT_GT(parent.live.size(), records);

    // Once no block is live, every run has gone back; the allocator's own records stay.
    for (void *block : blocks) {
        tazu_mem_release(sba, block);
    }
    EXPECT_EQ(0u, tazu_small_block_allocator_bytes_reserved(sba));
    EXPECT_EQ(records, parent.live.size());

    // Destroying it with blocks still live returns everything.
    for (int i = 0; i < 300; ++i) {
        // The pointers are dropped on purpose: destroy alone has to return these pages. At 63
        // blocks of 64 bytes a page, 300 blocks take five pages.
        tazu_mem_acquire(sba, 64);
    }
    tazu_small_block_allocator_destroy(sba);
    EXPECT_TRUE(parent.live.empty());
}

TEST(SmallBlockAllocatorDeathTest, APageTheParentRefusesStopsTheProcess) {
    commontest::CountingAllocator parent;
    tazu_allocator *sba = tazu_small_block_allocator_new(parent.get(), false);
    ASSERT_NE(nullptr, sba);
    // Set only after construction, so the allocator gets its own records and the first refusal is
    // for a page.
    parent.refuse_above = 4096;
    EXPECT_DEATH(tazu_mem_acquire(sba, 32), "^Unhandled OOM encountered in tazu_mem_acquire with allocator$");
    // EXPECT_DEATH runs its statement in a child process, so the allocator here is unchanged and
    // can still be destroyed normally.
    parent.refuse_above = SIZE_MAX;
    tazu_small_block_allocator_destroy(sba);
}

// A parent whose blocks sit behind bytes that look exactly like a page header of ours.
struct ForgingParent {
    tazu_allocator base{};
    void *region = nullptr;
    std::vector<void *> released;
    // The region is page-aligned and the block handed out starts 64 bytes into it. Rounding that
    // address down to its page therefore lands on the bytes written here.
    ForgingParent() {
        EXPECT_EQ(0, posix_memalign(&region, 4096, 8192));
        memset(region, 0, 8192);
        auto *bytes = static_cast<uint8_t *>(region);
        memcpy(bytes, "uespemos", 8);
        uintptr_t bogus_class = 0xdead0000;
        memcpy(bytes + 8, &bogus_class, sizeof(bogus_class));
        memcpy(bytes + 24, "uespemos", 8);
        base.mem_acquire = [](tazu_allocator *a, size_t size) -> void * {
            auto *me = static_cast<ForgingParent *>(a->impl);
            // Only a request of exactly 600 bytes gets the prepared block. Pages and the
            // allocator's records come from malloc, so the rest of the allocator works as usual.
            return size == 600 ? static_cast<uint8_t *>(me->region) + 64 : malloc(size);
        };
        base.mem_release = [](tazu_allocator *a, void *ptr) {
            auto *me = static_cast<ForgingParent *>(a->impl);
            // The prepared block points into the middle of the region, so passing it to free would
            // be invalid. Its release is recorded instead, and the destructor frees the whole
            // region.
            if (ptr == static_cast<uint8_t *>(me->region) + 64) {
                me->released.push_back(ptr);
            } else {
                free(ptr);
            }
        };
        base.impl = this;
    }
    ~ForgingParent() { free(region); }
};

TEST(SmallBlockAllocator, BlocksOfTheParentAreNeverJudgedByTheBytesInFrontOfThem) {
    ForgingParent parent;
    tazu_allocator *sba = tazu_small_block_allocator_new(&parent.base, false);
    ASSERT_NE(nullptr, sba);
    // Kept live across the release of the large block: active bytes must still be 32 afterwards,
    // which shows that no small block was released in its place.
    void *small = tazu_mem_acquire(sba, 16);
    void *large = tazu_mem_acquire(sba, 600);
    ASSERT_EQ(static_cast<uint8_t *>(parent.region) + 64, large);
    tazu_mem_release(sba, large);
    ASSERT_EQ(1u, parent.released.size());
    EXPECT_EQ(large, parent.released[0]);
    EXPECT_EQ(32u, tazu_small_block_allocator_bytes_active(sba));
    tazu_mem_release(sba, small);
    tazu_small_block_allocator_destroy(sba);
}

TEST(SmallBlockAllocator, ManyThreadsShareAThreadSafeAllocator) {
    // The default allocator as parent: large blocks pass through from several threads at once.
    tazu_allocator *sba = tazu_small_block_allocator_new(tazu_default_allocator(), true);
    ASSERT_NE(nullptr, sba);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([sba, t] {
            // Seeding with the thread number gives each thread its own repeatable sequence.
            std::mt19937 rng(static_cast<unsigned>(t));
            std::vector<std::pair<uint8_t *, size_t>> held;
            for (int i = 0; i < 20000; ++i) {
                // Acquires about two times in three, so the held set tends to grow towards its cap
                // of 200. An empty set forces an acquire, which also keeps rng() % held.size()
                // from dividing by zero.
                if (held.size() < 200 && (rng() % 3 != 0 || held.empty())) {
                    // Sizes run from 1 to 700, so both the size classes and the pass-through to
                    // the parent are used.
                    size_t size = 1 + rng() % 700;
                    auto *p = static_cast<uint8_t *>(tazu_mem_acquire(sba, size));
                    memset(p, t, size);
                    held.emplace_back(p, size);
                } else {
                    size_t k = rng() % held.size();
                    auto [p, size] = held[k];
                    for (size_t j = 0; j < size; ++j) {
                        // Each thread fills its blocks with its own number, so a different byte
                        // means that memory was shared with another thread.
                        ASSERT_EQ(t, p[j]);
                    }
                    tazu_mem_release(sba, p);
                    // The last entry takes the freed place, which removes an entry without
                    // shifting the others. The order of held blocks does not matter.
                    held[k] = held.back();
                    held.pop_back();
                }
            }
            for (auto [p, size] : held) {
                tazu_mem_release(sba, p);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // Read after all threads have joined and released what they held, so any active byte left
    // would be a miscount or a lost release.
    EXPECT_EQ(0u, tazu_small_block_allocator_bytes_active(sba));
    tazu_small_block_allocator_destroy(sba);
}

} // namespace
