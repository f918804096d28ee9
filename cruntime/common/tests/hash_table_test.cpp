/*
 * Checks the hash table's growth, null keys, collisions, ownership, iteration with deletion,
 * comparison and moving, together with the hash functions it is used with. Tables that own nothing
 * take made-up addresses or local variables; owning tables take boxed integers and the destroy
 * callbacks, which record into whatever g_tracker points at. That pointer must therefore be set
 * before an owning table can destroy an entry and stay set until its clean-up. The model test
 * drives a table and a std::unordered_map with the same random operations and compares them
 * throughout.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>

#include "private/lookup3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Keys are heap-allocated uint64_t so that destroy callbacks can be counted and checked.
struct Tracker {
    // Multisets rather than sets, so that destroying one pointer twice shows as a count of two. In
    // long runs the heap may also hand out a freed address again, and each destruction still has
    // to be counted.
    std::multiset<const void *> destroyed_keys;
    std::multiset<const void *> destroyed_values;
};
// The destroy callbacks receive only the key or value, with no context argument, so the tracker
// has to be reachable through a global.
Tracker *g_tracker = nullptr;

// Records the address before freeing. Afterwards the tracker holds addresses for comparison only,
// and they must not be dereferenced.
void destroyKey(void *key) {
    g_tracker->destroyed_keys.insert(key);
    delete static_cast<uint64_t *>(key);
}
void destroyValue(void *value) {
    g_tracker->destroyed_values.insert(value);
    delete static_cast<uint64_t *>(value);
}

// The caller owns the result until a put hands it to an owning table, whose callbacks then delete
// it.
uint64_t *boxed(uint64_t v) {
    return new uint64_t(v);
}

// Needs a fresh iterator, so it is called between operations and not with one that is already
// under way.
size_t slotCount(const tazu_hash_table &t) {
    // Walk an iterator's limit: it starts at the slot count.
    tazu_hash_iter it = tazu_hash_iter_begin(&t);
    return it.limit;
}

TEST(Lookup3, MatchesPublishedValues) {
    // Values printed by the published lookup3 driver.
    struct Case {
        const char *name;
        const char *text;
        uint32_t c_in, b_in, c_out, b_out;
    };
    const Case cases[] = {
        {"empty, zero seeds", "", 0, 0, 0xdeadbeef, 0xdeadbeef},
        {"empty, second seed", "", 0, 0xdeadbeef, 0xbd5b7dde, 0xdeadbeef},
        {"empty, both seeds", "", 0xdeadbeef, 0xdeadbeef, 0x9c093ccd, 0xbd5b7dde},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes its two seeds and returns its two results through the same pointers,
        // so the case's inputs are copied first.
        uint32_t pc = c.c_in;
        uint32_t pb = c.b_in;
        tazu_private_hashlittle2(c.text, strlen(c.text), &pc, &pb);
        EXPECT_EQ(c.c_out, pc);
        EXPECT_EQ(c.b_out, pb);
    }
    const char *four_score = "Four score and seven years ago";
    uint32_t pc = 0;
    uint32_t pb = 0;
    // 30 is the length of the text without its NUL. The second call differs only in the first
    // seed, 1 instead of 0, and must give a quite different hash.
    tazu_private_hashlittle2(four_score, 30, &pc, &pb);
    EXPECT_EQ(0x17770551u, pc);
    pc = 1;
    pb = 0;
    tazu_private_hashlittle2(four_score, 30, &pc, &pb);
    EXPECT_EQ(0xcd628161u, pc);
}

TEST(HashTable, SmallTablesHaveTwoSlotsAndGrowOnSecondInsert) {
    // Requests for 0, 1 and 2 entries all end up with two slots. One slot has to stay free, so the
    // first insert fits and the second doubles the table to four.
    for (size_t initial : {0, 1, 2}) {
        SCOPED_TRACE(initial);
        tazu_hash_table t;
        ASSERT_EQ(
            0,
            tazu_hash_table_init(&t, tazu_default_allocator(), initial, tazu_hash_ptr, tazu_ptr_eq, nullptr, nullptr));
        EXPECT_EQ(2u, slotCount(t));
        // The keys are made-up addresses. Pointer hashing and pointer equality never dereference
        // them, so they need not point at anything.
        ASSERT_EQ(0, tazu_hash_table_put(&t, reinterpret_cast<void *>(0x10), nullptr, nullptr));
        EXPECT_EQ(2u, slotCount(t));
        ASSERT_EQ(0, tazu_hash_table_put(&t, reinterpret_cast<void *>(0x20), nullptr, nullptr));
        EXPECT_EQ(4u, slotCount(t));
        tazu_hash_table_clean_up(&t);
        // A repeated clean-up must do nothing, which requires the first one to leave the table in
        // a state that it recognises as empty.
        tazu_hash_table_clean_up(&t);
    }
}

TEST(HashTable, SixteenSlotsGrowAtTheSixteenthEntry) {
    tazu_hash_table t;
    ASSERT_EQ(0, tazu_hash_table_init(&t, tazu_default_allocator(), 16, tazu_hash_ptr, tazu_ptr_eq, nullptr, nullptr));
    // Fifteen entries fill 16 slots up to the one that stays free, and the sixteenth entry doubles
    // the table to 32. Counting from 1 avoids address 0, which would be the null key.
    for (uintptr_t i = 1; i <= 15; ++i) {
        ASSERT_EQ(0, tazu_hash_table_put(&t, reinterpret_cast<void *>(i * 16), nullptr, nullptr));
    }
    EXPECT_EQ(16u, slotCount(t));
    ASSERT_EQ(0, tazu_hash_table_put(&t, reinterpret_cast<void *>(16 * 16), nullptr, nullptr));
    EXPECT_EQ(32u, slotCount(t));
    EXPECT_EQ(16u, tazu_hash_table_get_entry_count(&t));
    tazu_hash_table_clean_up(&t);
}

int g_hash_calls = 0;
// Sends every key to the same hash code and counts its calls, so one function serves both the null
// key test and the collision test.
uint64_t countingZeroHash(const void *) {
    ++g_hash_calls;
    return 0;
}
// Dereferences both arguments, so the null key test also relies on the table not passing a null
// key to it.
bool uintEq(const void *a, const void *b) {
    return *static_cast<const uint64_t *>(a) == *static_cast<const uint64_t *>(b);
}

TEST(HashTable, NullKeyIsStoredWithoutCallingTheHash) {
    tazu_hash_table t;
    ASSERT_EQ(0, tazu_hash_table_init(&t, tazu_default_allocator(), 4, countingZeroHash, uintEq, nullptr, nullptr));
    // The counter is shared by all tables that use this hash, so it is cleared before the
    // operations being measured. Put, two finds and a remove of the null key must leave it at 0.
    g_hash_calls = 0;
    int value = 5;
    int created = 0;
    ASSERT_EQ(0, tazu_hash_table_put(&t, nullptr, &value, &created));
    EXPECT_EQ(1, created);
    tazu_hash_element *elem = nullptr;
    tazu_hash_table_find(&t, nullptr, &elem);
    ASSERT_NE(nullptr, elem);
    EXPECT_EQ(&value, elem->value);
    int present = 0;
    ASSERT_EQ(0, tazu_hash_table_remove(&t, nullptr, nullptr, &present));
    EXPECT_EQ(1, present);
    // elem still holds the pointer from the successful find, so a miss has to write null to it
    // explicitly.
    tazu_hash_table_find(&t, nullptr, &elem);
    EXPECT_EQ(nullptr, elem);
    EXPECT_EQ(0, g_hash_calls);
    tazu_hash_table_clean_up(&t);
}

TEST(HashTable, ConstantZeroHashStillResolvesByEquality) {
    tazu_hash_table t;
    ASSERT_EQ(0, tazu_hash_table_init(&t, tazu_default_allocator(), 4, countingZeroHash, uintEq, nullptr, nullptr));
    // Sized up front and never grown, because the table stores pointers to the elements and a
    // reallocation would leave them dangling.
    std::vector<uint64_t> keys(50);
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = i * 7;
        ASSERT_EQ(0, tazu_hash_table_put(&t, &keys[i], &keys[i], nullptr));
    }
    // Remove from the middle of the (single) cluster and check everybody else.
    for (size_t i = 10; i < 20; ++i) {
        int present = 0;
        // A copy at another address makes sure that the key is found by comparing values and not
        // pointers.
        uint64_t probe = keys[i];
        ASSERT_EQ(0, tazu_hash_table_remove(&t, &probe, nullptr, &present));
        EXPECT_EQ(1, present);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        uint64_t probe = keys[i];
        tazu_hash_element *elem = nullptr;
        tazu_hash_table_find(&t, &probe, &elem);
        if (i >= 10 && i < 20) {
            EXPECT_EQ(nullptr, elem) << i;
        } else {
            ASSERT_NE(nullptr, elem) << i;
            EXPECT_EQ(&keys[i], elem->value);
        }
    }
    EXPECT_TRUE(tazu_hash_table_is_valid(&t));
    tazu_hash_table_clean_up(&t);
}

// Gives each test an owning table with integer keys and a tracker of its own. Entries still in the
// table at the end are deleted by the clean-up in TearDown.
struct OwnedTable : ::testing::Test {
    Tracker tracker;
    tazu_hash_table table{};
    void SetUp() override {
        g_tracker = &tracker;
        ASSERT_EQ(
            0,
            tazu_hash_table_init(
                &table,
                tazu_default_allocator(),
                8,
                tazu_hash_uint64_t_by_identity,
                tazu_hash_compare_uint64_t_eq,
                destroyKey,
                destroyValue));
    }
    void TearDown() override {
        // The clean-up runs the destroy callbacks, so it has to come before g_tracker is cleared.
        tazu_hash_table_clean_up(&table);
        g_tracker = nullptr;
    }
};

TEST_F(OwnedTable, PutOfExistingKeyDestroysOldValueAndOnlyADifferentKey) {
    uint64_t *k1 = boxed(1);
    uint64_t *v1 = boxed(100);
    ASSERT_EQ(0, tazu_hash_table_put(&table, k1, v1, nullptr));

    uint64_t *v2 = boxed(200);
    int created = -1;
    // The old value is destroyed, but the key passed in is the very pointer already stored;
    // destroying it would leave the table with a freed key.
    ASSERT_EQ(0, tazu_hash_table_put(&table, k1, v2, &created)); // same key pointer
    EXPECT_EQ(0, created);
    EXPECT_EQ(1u, tracker.destroyed_values.count(v1));
    EXPECT_EQ(0u, tracker.destroyed_keys.count(k1));

    uint64_t *k1b = boxed(1);
    uint64_t *v3 = boxed(300);
    // With an equal key at a new address the table keeps the new pointer and destroys the old one,
    // so afterwards k1 must no longer be used.
    ASSERT_EQ(0, tazu_hash_table_put(&table, k1b, v3, nullptr)); // equal key, other pointer
    EXPECT_EQ(1u, tracker.destroyed_keys.count(k1));
    EXPECT_EQ(1u, tracker.destroyed_values.count(v2));

    // Putting the stored value again must not free it.
    ASSERT_EQ(0, tazu_hash_table_put(&table, k1b, v3, nullptr));
    EXPECT_EQ(0u, tracker.destroyed_values.count(v3));
    tazu_hash_element *elem = nullptr;
    tazu_hash_table_find(&table, k1b, &elem);
    ASSERT_NE(nullptr, elem);
    EXPECT_EQ(300u, *static_cast<uint64_t *>(elem->value));
}

TEST_F(OwnedTable, RemoveWithOutElementHandsOverKeyAndValue) {
    uint64_t *k = boxed(9);
    uint64_t *v = boxed(90);
    ASSERT_EQ(0, tazu_hash_table_put(&table, k, v, nullptr));
    tazu_hash_element out{};
    int present = 0;
    uint64_t probe = 9;
    // Passing an out element moves ownership to the caller: the callbacks are not run and the test
    // deletes both parts itself. The probe lives on the stack and serves for comparison only.
    ASSERT_EQ(0, tazu_hash_table_remove(&table, &probe, &out, &present));
    EXPECT_EQ(1, present);
    EXPECT_EQ(k, out.key);
    EXPECT_EQ(v, out.value);
    EXPECT_TRUE(tracker.destroyed_keys.empty());
    delete k;
    delete v;
    // Removing a key that is not there counts as success; only the present flag tells the
    // difference.
    ASSERT_EQ(0, tazu_hash_table_remove(&table, &probe, nullptr, &present));
    EXPECT_EQ(0, present);
}

int failingCallback(void *, tazu_hash_element *) {
    return TAZU_COMMON_HASH_TABLE_ITER_ERROR;
}

TEST_F(OwnedTable, ForeachErrorWithoutPriorErrorRaisesUnknown) {
    ASSERT_EQ(0, tazu_hash_table_put(&table, boxed(1), boxed(1), nullptr));
    // Clears any earlier error, since the generic code is expected only when the failing callback
    // has raised nothing of its own.
    tazu_reset_error();
    EXPECT_EQ(-1, tazu_hash_table_foreach(&table, failingCallback, nullptr));
    EXPECT_EQ(TAZU_ERROR_UNKNOWN, tazu_last_error());
}

// Visits are recorded by value, and k is copied out before the key is freed. The result is a set
// of flags, so continue and delete are combined to go on after dropping an entry.
int deleteOdd(void *ctx, tazu_hash_element *elem) {
    auto *visited = static_cast<std::multiset<uint64_t> *>(ctx);
    uint64_t k = *static_cast<const uint64_t *>(elem->key);
    visited->insert(k);
    int result = TAZU_COMMON_HASH_TABLE_ITER_CONTINUE;
    if (k % 2) {
        // The table destroys nothing here: the key and value are ours.
        delete static_cast<const uint64_t *>(elem->key);
        delete static_cast<uint64_t *>(elem->value);
        result |= TAZU_COMMON_HASH_TABLE_ITER_DELETE;
    }
    return result;
}

// Deleting during the walk may move other entries into the freed slot, and none of them may be
// skipped or seen twice. Of the keys 0 to 199 the hundred even ones remain.
TEST_F(OwnedTable, ForeachDeleteVisitsEachEntryOnce) {
    for (uint64_t i = 0; i < 200; ++i) {
        ASSERT_EQ(0, tazu_hash_table_put(&table, boxed(i), boxed(i), nullptr));
    }
    std::multiset<uint64_t> visited;
    ASSERT_EQ(0, tazu_hash_table_foreach(&table, deleteOdd, &visited));
    EXPECT_EQ(200u, visited.size());
    for (uint64_t i = 0; i < 200; ++i) {
        EXPECT_EQ(1u, visited.count(i)) << i;
    }
    EXPECT_EQ(100u, tazu_hash_table_get_entry_count(&table));
}

// Keys whose hash codes sit at the last two of 16 slots, so that their cluster wraps around the end of the array.
uint64_t wrappingHash(const void *key) {
    // Even keys hash to 14 and odd ones to 15. Keys 0 to 3 already need four slots from 14 on, so
    // the cluster runs through 14, 15, 0 and 1.
    return 14 + (*static_cast<const uint64_t *>(key) % 2);
}

TEST(HashTableIter, DeletingEveryEntryOfAWrappingClusterVisitsEachOnce) {
    Tracker tracker;
    g_tracker = &tracker;
    // Stops at 14 because a table of 16 slots takes up to 15 entries without growing; a larger
    // table would place the keys at 14 and 15 without reaching its end.
    for (uint64_t count = 1; count <= 14; ++count) {
        SCOPED_TRACE(count);
        tazu_hash_table t;
        ASSERT_EQ(
            0,
            tazu_hash_table_init(
                &t,
                tazu_default_allocator(),
                16,
                wrappingHash,
                tazu_hash_compare_uint64_t_eq,
                destroyKey,
                destroyValue));
        for (uint64_t i = 0; i < count; ++i) {
            ASSERT_EQ(0, tazu_hash_table_put(&t, boxed(i), boxed(i), nullptr));
        }
        ASSERT_EQ(16u, slotCount(t));
        std::multiset<uint64_t> seen;
        for (tazu_hash_iter it = tazu_hash_iter_begin(&t); !tazu_hash_iter_done(&it); tazu_hash_iter_next(&it)) {
            // The key must be read before the delete below, which passes true and so has the
            // callbacks free it.
            seen.insert(*static_cast<const uint64_t *>(it.element.key));
            tazu_hash_iter_delete(&it, true);
        }
        EXPECT_EQ(0u, tazu_hash_table_get_entry_count(&t));
        EXPECT_EQ(count, seen.size());
        for (uint64_t i = 0; i < count; ++i) {
            EXPECT_EQ(1u, seen.count(i)) << i;
        }
        tazu_hash_table_clean_up(&t);
    }
    g_tracker = nullptr;
}

// The table against std::unordered_map: random inserts, replacements, removals, deletions during iteration and the
// growth they cause, checked against the model after every step.
TEST(HashTableModel, AgreesWithUnorderedMapUnderRandomOperations) {
    Tracker tracker;
    g_tracker = &tracker;
    // A fixed seed makes a failing sequence repeatable.
    std::mt19937_64 rng(20261216);
    // Each put boxes a new key and a new value, so this is also the number of destructions
    // expected of each kind at the end.
    size_t puts = 0;
    for (int round = 0; round < 4; ++round) {
        tazu_hash_table t;
        // A narrow hash keeps clusters long and makes the Robin Hood moves matter.
        tazu_hash_fn *hash = round % 2 ? tazu_hash_uint64_t_by_identity : +[](const void *k) -> uint64_t {
            // Squeezes several hundred keys into 13 hash codes in the even rounds. The odd rounds
            // use the identity hash, which spreads them out.
            return *static_cast<const uint64_t *>(k) % 13;
        };
        ASSERT_EQ(
            0,
            tazu_hash_table_init(
                &t, tazu_default_allocator(), 4, hash, tazu_hash_compare_uint64_t_eq, destroyKey, destroyValue));
        std::unordered_map<uint64_t, uint64_t> model;
        // The rounds draw from 300, 500, 700 and 900 keys, small enough against 6000 steps that
        // replacements and successful removals are frequent.
        const uint64_t key_space = 300 + round * 200;
        for (int step = 0; step < 6000; ++step) {
            uint64_t k = rng() % key_space;
            // Half of the steps put (0 to 4), three in ten remove (5 to 7), one in ten finds (8),
            // and a 9 iterates, but only at steps such as 9, 59 and 109, which keeps the full
            // walks rare.
            unsigned op = rng() % 10;
            if (op < 5) {
                uint64_t v = rng();
                int created = -1;
                ASSERT_EQ(0, tazu_hash_table_put(&t, boxed(k), boxed(v), &created));
                ++puts;
                // Must be checked before the model is updated on the next line, as that assignment
                // would insert the key.
                EXPECT_EQ(model.count(k) ? 0 : 1, created);
                model[k] = v;
            } else if (op < 8) {
                int present = -1;
                ASSERT_EQ(0, tazu_hash_table_remove(&t, &k, nullptr, &present));
                // Erasing from the model returns 0 or 1, the same values the table reports in its
                // present flag.
                EXPECT_EQ(model.erase(k), static_cast<size_t>(present));
            } else if (op == 8) {
                tazu_hash_element *elem = nullptr;
                tazu_hash_table_find(&t, &k, &elem);
                auto found = model.find(k);
                ASSERT_EQ(found != model.end(), elem != nullptr);
                if (elem) {
                    EXPECT_EQ(found->second, *static_cast<uint64_t *>(elem->value));
                }
            } else if (step % 50 == 9) {
                // Iterate everything, deleting entries with a random bit.
                std::multiset<uint64_t> visited;
                // Picks 1, 2, 4 or 8, so the walk deletes the keys with that bit set, roughly half
                // of them.
                uint64_t bit = 1ull << (rng() % 4);
                for (tazu_hash_iter it = tazu_hash_iter_begin(&t); !tazu_hash_iter_done(&it);
                     tazu_hash_iter_next(&it)) {
                    // A copy by value, because the deletion below frees the boxed key while the
                    // number is still needed for the model.
                    uint64_t key = *static_cast<const uint64_t *>(it.element.key);
                    visited.insert(key);
                    ASSERT_EQ(model.at(key), *static_cast<uint64_t *>(it.element.value));
                    if (key & bit) {
                        model.erase(key);
                        tazu_hash_iter_delete(&it, true);
                    }
                }
                for (auto k2 : visited) {
                    ASSERT_EQ(1u, visited.count(k2)) << "visited twice: " << k2;
                }
            }
            ASSERT_EQ(model.size(), tazu_hash_table_get_entry_count(&t));
            ASSERT_TRUE(tazu_hash_table_is_valid(&t));
        }
        for (const auto &[k, v] : model) {
            tazu_hash_element *elem = nullptr;
            tazu_hash_table_find(&t, &k, &elem);
            ASSERT_NE(nullptr, elem);
            EXPECT_EQ(v, *static_cast<uint64_t *>(elem->value));
        }
        size_t iterated = 0;
        for (tazu_hash_iter it = tazu_hash_iter_begin(&t); !tazu_hash_iter_done(&it); tazu_hash_iter_next(&it)) {
            ++iterated;
        }
        EXPECT_EQ(model.size(), iterated);
        tazu_hash_table_clean_up(&t);
    }
    // Every key and value ever put was destroyed exactly once: by replacement, removal, iteration or clean-up.
    EXPECT_EQ(puts, tracker.destroyed_keys.size());
    EXPECT_EQ(puts, tracker.destroyed_values.size());
    g_tracker = nullptr;
}

// The tables are created with different requested sizes, 4 and 64, so equality has to rest on the
// entries and not on their slots.
TEST(HashTable, EqualityComparesKeysAndValues) {
    tazu_hash_table a;
    tazu_hash_table b;
    ASSERT_EQ(
        0,
        tazu_hash_table_init(
            &a, tazu_default_allocator(), 4, tazu_hash_c_string, tazu_hash_callback_c_str_eq, nullptr, nullptr));
    ASSERT_EQ(
        0,
        tazu_hash_table_init(
            &b, tazu_default_allocator(), 64, tazu_hash_c_string, tazu_hash_callback_c_str_eq, nullptr, nullptr));
    char v1[] = "one";
    // Same text at another address, so the tables are equal only if values are compared through
    // the callback and not as pointers.
    char v1b[] = "one";
    char v2[] = "two";
    tazu_hash_table_put(&a, "k1", v1, nullptr);
    tazu_hash_table_put(&b, "k1", v1b, nullptr);
    EXPECT_TRUE(tazu_hash_table_eq(&a, &b, tazu_hash_callback_c_str_eq));
    tazu_hash_table_put(&b, "k1", v2, nullptr);
    EXPECT_FALSE(tazu_hash_table_eq(&a, &b, tazu_hash_callback_c_str_eq));
    // Brings "k1" back into agreement first. Each key of a then has an equal partner in b, and the
    // extra "k2" alone has to make the tables unequal.
    tazu_hash_table_put(&b, "k1", v1, nullptr);
    tazu_hash_table_put(&b, "k2", v1, nullptr);
    EXPECT_FALSE(tazu_hash_table_eq(&a, &b, tazu_hash_callback_c_str_eq));

    tazu_hash_table moved;
    // The move leaves the source with a null p_impl, and the last line of the test shows that
    // cleaning up such a table is allowed.
    tazu_hash_table_move(&moved, &b);
    EXPECT_EQ(nullptr, b.p_impl);
    EXPECT_EQ(2u, tazu_hash_table_get_entry_count(&moved));
    // After the swap a holds the two entries that came from b, and moved holds the single one.
    tazu_hash_table_swap(&a, &moved);
    EXPECT_EQ(2u, tazu_hash_table_get_entry_count(&a));
    tazu_hash_table_clean_up(&a);
    tazu_hash_table_clean_up(&moved);
    tazu_hash_table_clean_up(&b);
}

TEST(HashFunctions, IgnoreCaseHashFoldsAsciiCaseOnly) {
    // With length 0 no byte is read, so a null pointer is accepted and the result is the FNV-1a
    // 64-bit starting value.
    EXPECT_EQ(0xCBF29CE484222325ull, tazu_hash_array_ignore_case(nullptr, 0));
    EXPECT_EQ(tazu_hash_array_ignore_case("Content-Type", 12), tazu_hash_array_ignore_case("content-type", 12));
    EXPECT_NE(tazu_hash_array_ignore_case("a", 1), tazu_hash_array_ignore_case("b", 1));
    // FNV-1a 64 of "a" is a published value.
    EXPECT_EQ(0xaf63dc4c8601ec8cull, tazu_hash_array_ignore_case("A", 1));
}

} // namespace
