/*
 * Checks the array list in its two modes: dynamic, with storage from an allocator, and static,
 * over an array the caller provides. Directed tests pin down growth, errors, zeroing, copying and
 * clean-up by reading the list's fields and the CountingAllocator counters. A randomised test then
 * applies the same operations to a list and to a std::vector and compares them after every step,
 * using Contents to read the list back. Ordinary failures return -1 and leave the reason in
 * tazu_last_error, whereas a corrupt list ends the process.
 */
#include <tazu/common/array_list.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#include "test_support.h"

namespace {

using commontest::CountingAllocator;

// A 12-byte item, so that offsets are not accidentally right for word-sized items only.
struct Item {
    uint32_t a;
    uint32_t b;
    uint32_t c;
    // Comparing field by field lets whole vectors of items be compared with one expectation.
    bool operator==(const Item &) const = default;
};

// All three fields depend on n, so a copy from a wrong offset shows up. MakeItem(5) gives 5, 16
// and 0xFFFFFFFA. No n gives an all-zero item, since the first and last fields are complements, so
// a stored item cannot be mistaken for a cleared slot.
Item MakeItem(uint32_t n) {
    return {n, n * 3 + 1, ~n};
}

// Reads through get_at instead of the raw storage, so each index also passes the list's own bounds
// check. A failed read is reported without ending the loop, and an empty list gives an empty
// vector.
std::vector<Item> Contents(const tazu_array_list &list) {
    std::vector<Item> items;
    for (size_t i = 0; i < tazu_array_list_length(&list); ++i) {
        Item item{};
        EXPECT_EQ(tazu_array_list_get_at(&list, &item, i), 0);
        items.push_back(item);
    }
    return items;
}

TEST(ArrayList, DynamicListGrowsByDoublingFromNothing) {
    CountingAllocator counting;
    tazu_array_list list{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 0, 8), 0);
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(counting.acquires, 0u);
    // Storage in bytes after each push of an 8-byte item. The third push needs 24 bytes and
    // doubles 16 to 32, so the fourth fits without growing; the fifth needs 40 and doubles 32 to
    // 64. Five pushes therefore cost four acquisitions.
    const size_t want_sizes[] = {8, 16, 32, 32, 64};
    for (uint64_t i = 0; i < 5; ++i) {
        ASSERT_EQ(tazu_array_list_push_back(&list, &i), 0);
        EXPECT_EQ(list.current_size, want_sizes[i]) << i;
    }
    EXPECT_EQ(counting.acquires, 4u);
    tazu_array_list_clean_up(&list);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(ArrayList, StaticListRefusesTheThirdPushUnchanged) {
    uint64_t storage[2];
    tazu_array_list list{};
    // The list writes straight into the caller's array, which must outlive it. The test can
    // therefore inspect storage directly, and there is no block to release.
    tazu_array_list_init_static(&list, storage, 2, sizeof(uint64_t));
    const uint64_t one = 1;
    const uint64_t two = 2;
    const uint64_t three = 3;
    ASSERT_EQ(tazu_array_list_push_back(&list, &one), 0);
    ASSERT_EQ(tazu_array_list_push_back(&list, &two), 0);
    EXPECT_EQ(tazu_array_list_push_back(&list, &three), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE);
    // Inserting at the front has to shift the items, so the refusal must come before anything
    // moves. The checks of storage below would catch a shift that happened first.
    EXPECT_EQ(tazu_array_list_push_front(&list, &three), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE);
    EXPECT_EQ(tazu_array_list_length(&list), 2u);
    EXPECT_EQ(storage[0], 1u);
    EXPECT_EQ(storage[1], 2u);
    // set_at past the end of a static list is an index error, not a size error.
    EXPECT_EQ(tazu_array_list_set_at(&list, &three, 2), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    // The storage belongs to the caller, so a static list has no smaller block to move to and
    // reports an error.
    EXPECT_EQ(tazu_array_list_shrink_to_fit(&list), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_STATIC_MODE_CANT_SHRINK);
}

TEST(ArrayList, SetAtPastTheEndExtendsTheLength) {
    CountingAllocator counting;
    tazu_array_list list{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 0, sizeof(Item)), 0);
    const Item item = MakeItem(5);
    // Index 5 in an empty list makes the length 6, although slots 0 to 4 were never written.
    ASSERT_EQ(tazu_array_list_set_at(&list, &item, 5), 0);
    EXPECT_EQ(tazu_array_list_length(&list), 6u);
    Item got{};
    ASSERT_EQ(tazu_array_list_get_at(&list, &got, 5), 0);
    EXPECT_EQ(got, item);
    ASSERT_EQ(tazu_array_list_get_at(&list, &got, 2), 0);
    EXPECT_EQ(got, Item{}) << "skipped slots of fresh storage read as zeros";
    tazu_array_list_clean_up(&list);
}

TEST(ArrayList, AccessErrorsLeaveOutputsUntouched) {
    CountingAllocator counting;
    tazu_array_list list{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 2, sizeof(Item)), 0);
    // A recognisable value in out, and a pointer aimed at it, reveal any write made by a failing
    // call.
    Item out = MakeItem(99);
    void *ptr = &out;
    tazu_reset_error();
    // Room for two items does not make index 0 valid: bounds are checked against the length, which
    // is still 0.
    EXPECT_EQ(tazu_array_list_get_at(&list, &out, 0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    EXPECT_EQ(tazu_array_list_get_at_ptr(&list, &ptr, 0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    // On an empty list, front, back and the pops report that the list is empty, while calls taking
    // an index report an invalid index.
    EXPECT_EQ(tazu_array_list_front(&list, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EMPTY);
    EXPECT_EQ(tazu_array_list_back(&list, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EMPTY);
    EXPECT_EQ(tazu_array_list_pop_front(&list), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EMPTY);
    EXPECT_EQ(tazu_array_list_pop_back(&list), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EMPTY);
    EXPECT_EQ(tazu_array_list_erase(&list, 0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    EXPECT_EQ(out, MakeItem(99));
    EXPECT_EQ(ptr, &out);
    tazu_array_list_clean_up(&list);
}

TEST(ArrayList, SizeOverflowsAreReported) {
    CountingAllocator counting;
    tazu_array_list list{};
    // SIZE_MAX / 2 items of 4 bytes exceed size_t. The failed call acquires nothing, which the
    // acquisition count of 1 at the end confirms, and the same list can be initialised again.
    EXPECT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), SIZE_MAX / 2, 4), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 1, 16), 0);
    size_t needed = 0;
    // The necessary size is (index + 1) * item_size, so for SIZE_MAX the addition alone overflows.
    EXPECT_EQ(tazu_array_list_calc_necessary_size(&list, SIZE_MAX, &needed), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    // Here the added one matters: SIZE_MAX / 16 items of 16 bytes would still fit, but one item
    // more passes SIZE_MAX.
    EXPECT_EQ(tazu_array_list_calc_necessary_size(&list, SIZE_MAX / 16, &needed), -1);
    // Index 3 needs four items, so 4 * 16 = 64 bytes.
    ASSERT_EQ(tazu_array_list_calc_necessary_size(&list, 3, &needed), 0);
    EXPECT_EQ(needed, 64u);
    const Item item = MakeItem(1);
    tazu_reset_error();
    EXPECT_EQ(tazu_array_list_set_at(&list, &item, SIZE_MAX / 8), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    EXPECT_EQ(tazu_array_list_length(&list), 0u);
    EXPECT_EQ(counting.acquires, 1u);
    tazu_array_list_clean_up(&list);
}

TEST(ArrayList, EraseZeroesTheVacatedSlotAndPopFrontNClamps) {
    CountingAllocator counting;
    tazu_array_list list{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 4, sizeof(uint32_t)), 0);
    for (uint32_t i = 1; i <= 4; ++i) {
        ASSERT_EQ(tazu_array_list_push_back(&list, &i), 0);
    }
    // Erasing the last item shifts nothing, yet its slot must still be cleared. The raw storage is
    // read because get_at rejects indexes past the length.
    ASSERT_EQ(tazu_array_list_erase(&list, 3), 0);
    EXPECT_EQ(static_cast<uint32_t *>(list.data)[3], 0u);
    // The list 1, 2, 3 becomes 1, 3: the tail moves down by one and the slot it leaves, index 2,
    // is zeroed.
    ASSERT_EQ(tazu_array_list_erase(&list, 1), 0);
    EXPECT_EQ(static_cast<uint32_t *>(list.data)[0], 1u);
    EXPECT_EQ(static_cast<uint32_t *>(list.data)[1], 3u);
    EXPECT_EQ(static_cast<uint32_t *>(list.data)[2], 0u);
    tazu_array_list_pop_front_n(&list, 0);
    EXPECT_EQ(tazu_array_list_length(&list), 2u);
    // Asking for 10 of the 2 remaining items empties the list instead of failing.
    tazu_array_list_pop_front_n(&list, 10);
    EXPECT_EQ(tazu_array_list_length(&list), 0u);
    // Shrinking an empty list gives its whole block back, so nothing is outstanding even before
    // clean-up. The clean-up that follows must accept a list without storage.
    ASSERT_EQ(tazu_array_list_shrink_to_fit(&list), 0);
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(list.current_size, 0u);
    EXPECT_EQ(counting.outstanding, 0u);
    tazu_array_list_clean_up(&list);
}

TEST(ArrayList, CopyGrowsADynamicTargetAndRefusesASmallStaticOne) {
    CountingAllocator counting;
    tazu_array_list from{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&from, counting.get(), 0, sizeof(Item)), 0);
    for (uint32_t i = 0; i < 5; ++i) {
        const Item item = MakeItem(i);
        ASSERT_EQ(tazu_array_list_push_back(&from, &item), 0);
    }
    tazu_array_list to{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&to, counting.get(), 1, sizeof(Item)), 0);
    ASSERT_EQ(tazu_array_list_copy(&from, &to), 0);
    EXPECT_EQ(Contents(to), Contents(from));
    // The target grows to exactly what the five items need, 5 * 12 = 60 bytes. The size follows
    // the source's length, not the larger storage that doubling left the source with.
    EXPECT_EQ(to.current_size, 5 * sizeof(Item));

    Item storage[2];
    tazu_array_list small{};
    tazu_array_list_init_static(&small, storage, 2, sizeof(Item));
    // A static target cannot grow, so two slots for five items is an error, and the length of 0
    // shows that no partial copy is announced.
    EXPECT_EQ(tazu_array_list_copy(&from, &small), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_DEST_COPY_TOO_SMALL);
    EXPECT_EQ(tazu_array_list_length(&small), 0u);

    // An empty source without storage copies as empty.
    tazu_array_list empty{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&empty, counting.get(), 0, sizeof(Item)), 0);
    // The target still holds five items here. Copying an empty list replaces them, leaving length
    // 0.
    ASSERT_EQ(tazu_array_list_copy(&empty, &to), 0);
    EXPECT_EQ(tazu_array_list_length(&to), 0u);

    tazu_array_list_clean_up(&from);
    tazu_array_list_clean_up(&to);
    tazu_array_list_clean_up(&empty);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(ArrayList, SwapContentsAndSecureCleanUp) {
    CountingAllocator counting;
    tazu_array_list a{};
    tazu_array_list b{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&a, counting.get(), 1, sizeof(uint32_t)), 0);
    ASSERT_EQ(tazu_array_list_init_dynamic(&b, counting.get(), 1, sizeof(uint32_t)), 0);
    const uint32_t seven = 7;
    ASSERT_EQ(tazu_array_list_push_back(&a, &seven), 0);
    // The storage travels with the contents, so each block still has exactly one owner and is
    // released once.
    tazu_array_list_swap_contents(&a, &b);
    EXPECT_EQ(tazu_array_list_length(&a), 0u);
    EXPECT_EQ(tazu_array_list_length(&b), 1u);
    tazu_array_list_clean_up_secure(&a);
    tazu_array_list_clean_up_secure(&b);
    // A second clean-up of the same list must be harmless; the outstanding count would expose a
    // double release.
    tazu_array_list_clean_up(&b);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(ArrayListDeathTest, CorruptListStopsTheProcess) {
    tazu_array_list list{};
    // Built by hand, because the list functions would not produce this state: 3 items of 4 bytes
    // claimed while the data pointer is null and the size is 0.
    list.item_size = 4;
    list.length = 3; // items claimed without storage
    uint32_t out = 0;
    EXPECT_DEATH(tazu_array_list_get_at(&list, &out, 0), "Fatal error condition occurred");
    CountingAllocator counting;
    // A zero item size is a broken precondition that stops the process, unlike an overflowing
    // size, which returns -1.
    EXPECT_DEATH(tazu_array_list_init_dynamic(&list, counting.get(), 1, 0), "item_size > 0");
}

// Orders items by their first field alone, so items with equal keys count as equal. The keys are
// compared instead of subtracted, because an unsigned difference converted to int can have the
// wrong sign.
int CompareItems(const void *a, const void *b) {
    const auto *x = static_cast<const Item *>(a);
    const auto *y = static_cast<const Item *>(b);
    return x->a < y->a ? -1 : (x->a > y->a ? 1 : 0);
}

// Random operations applied to the list and to std::vector side by side; contents must agree after every step.
TEST(ArrayList, RandomOperationsMatchStdVector) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // With a fixed seed this engine yields the same numbers everywhere, and plain remainders
        // avoid library-specific distributions, so a failing seed and step can be replayed.
        std::mt19937 random(seed);
        CountingAllocator counting;
        tazu_array_list list{};
        // Starting with room for 0, 1 or 2 items covers both a list without storage and an early
        // growth.
        ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), random() % 3, sizeof(Item)), 0);
        std::vector<Item> model;

        for (int step = 0; step < 400; ++step) {
            // Keys below 1000 repeat now and then, which gives the sort equal keys to deal with.
            const Item item = MakeItem(static_cast<uint32_t>(random() % 1000));
            // The index can also be one of the two positions just past the end: with 3 items it
            // ranges from 0 to 4. This feeds invalid indexes to erase; set_at clamps its own copy.
            const size_t index = model.empty() ? 0 : random() % (model.size() + 2);
            switch (random() % 12) {
                case 0:
                case 1:
                    ASSERT_EQ(tazu_array_list_push_back(&list, &item), 0);
                    model.push_back(item);
                    break;
                case 2:
                    ASSERT_EQ(tazu_array_list_push_front(&list, &item), 0);
                    model.insert(model.begin(), item);
                    break;
                case 3:
                    // Popping from an empty list must fail, and then the model is left alone,
                    // since pop_back on an empty vector is undefined.
                    ASSERT_EQ(tazu_array_list_pop_back(&list), model.empty() ? -1 : 0);
                    if (!model.empty()) {
                        model.pop_back();
                    }
                    break;
                case 4:
                    ASSERT_EQ(tazu_array_list_pop_front(&list), model.empty() ? -1 : 0);
                    if (!model.empty()) {
                        model.erase(model.begin());
                    }
                    break;
                case 5: {
                    const bool valid = index < model.size();
                    ASSERT_EQ(tazu_array_list_erase(&list, index), valid ? 0 : -1);
                    if (valid) {
                        model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
                    }
                    break;
                }
                case 6: {
                    // Overwrite in range, or extend by one past the end (the gap case is covered elsewhere).
                    const size_t at = std::min(index, model.size());
                    ASSERT_EQ(tazu_array_list_set_at(&list, &item, at), 0);
                    if (at == model.size()) {
                        model.push_back(item);
                    } else {
                        model[at] = item;
                    }
                    break;
                }
                case 7: {
                    // Up to 3 items may be requested from a shorter list. The list clamps by
                    // itself; the model needs std::min because an iterator past its end would be
                    // undefined.
                    const size_t n = random() % 4;
                    tazu_array_list_pop_front_n(&list, n);
                    model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(std::min(n, model.size())));
                    break;
                }
                case 8:
                    // Swap has no error result to check, so it gets valid indexes only. The two
                    // may be equal, which covers swapping a slot with itself.
                    if (model.size() >= 2) {
                        const size_t a = random() % model.size();
                        const size_t b = random() % model.size();
                        tazu_array_list_swap(&list, a, b);
                        std::swap(model[a], model[b]);
                    }
                    break;
                case 9:
                    ASSERT_EQ(tazu_array_list_shrink_to_fit(&list), 0);
                    // Shrinking must leave no spare room, so the next push has to grow again; an
                    // emptied list drops to size 0.
                    EXPECT_EQ(list.current_size, model.size() * sizeof(Item));
                    break;
                case 10:
                    tazu_array_list_sort(&list, CompareItems);
                    std::stable_sort(
                        model.begin(), model.end(), [](const Item &x, const Item &y) { return x.a < y.a; });
                    // qsort is not stable: compare as sorted sets of equal keys by sorting fully on all fields.
                    {
                        std::vector<Item> got = Contents(list);
                        auto full = [](const Item &x, const Item &y) {
                            return std::tie(x.a, x.b, x.c) < std::tie(y.a, y.b, y.c);
                        };
                        std::sort(got.begin(), got.end(), full);
                        std::vector<Item> want = model;
                        std::sort(want.begin(), want.end(), full);
                        ASSERT_EQ(got, want);
                        // Keys must be in order in the list itself.
                        std::vector<Item> raw = Contents(list);
                        ASSERT_TRUE(std::is_sorted(
                            raw.begin(), raw.end(), [](const Item &x, const Item &y) { return x.a < y.a; }));
                        // The model takes over the list's order. Equal keys may have been arranged
                        // differently by the two sorts, and without this the contents check after
                        // the switch could fail on a correct list.
                        model = raw;
                    }
                    break;
                case 11: {
                    Item front{};
                    Item back{};
                    ASSERT_EQ(tazu_array_list_front(&list, &front), model.empty() ? -1 : 0);
                    ASSERT_EQ(tazu_array_list_back(&list, &back), model.empty() ? -1 : 0);
                    if (!model.empty()) {
                        EXPECT_EQ(front, model.front());
                        EXPECT_EQ(back, model.back());
                    }
                    break;
                }
            }
            // Checked after every operation, so a failure points to the step that caused it and
            // not to a later one.
            ASSERT_TRUE(tazu_array_list_is_valid(&list));
            ASSERT_EQ(Contents(list), model) << "after step " << step;
            ASSERT_GE(tazu_array_list_capacity(&list), model.size());
        }
        tazu_array_list_clean_up(&list);
        EXPECT_EQ(counting.outstanding, 0u);
    }
}

} // namespace
