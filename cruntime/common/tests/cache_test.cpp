/*
 * Checks the linked hash table and the FIFO, LIFO and LRU caches for entry order, eviction, and
 * when keys and values are destroyed. Entries are heap copies handed over to the container under
 * test, whose destroy callback counts each text in a map owned by the running test and then frees
 * it. The callback receives only the pointer, so it reaches that map through a global that the
 * base fixture sets before a test and clears after it.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/cache.h>
#include <tazu/common/linked_hash_table.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Keys and values are owned C strings; destroys are counted by text.
std::map<std::string, int> *g_destroyed = nullptr;

// The copy comes from the default allocator because destroyText releases it there, and the extra
// byte holds the terminating zero. A successful put takes the copy over, so the caller must not
// free it.
char *dup(const std::string &s) {
    char *p = static_cast<char *>(tazu_mem_acquire(tazu_default_allocator(), s.size() + 1));
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void destroyText(void *p) {
    // The text is read before the release, since p is dead afterwards. With no map attached the
    // memory is still freed, just not counted.
    if (g_destroyed) {
        (*g_destroyed)[static_cast<char *>(p)]++;
    }
    tazu_mem_release(tazu_default_allocator(), p);
}

std::vector<std::string> order(const tazu_linked_hash_table &table) {
    std::vector<std::string> keys;
    const tazu_linked_list *list = tazu_linked_hash_table_get_iteration_list(&table);
    for (const tazu_linked_list_node *n = tazu_linked_list_begin(list); n != tazu_linked_list_end(list);
         n = tazu_linked_list_next(n)) {
        // This cast holds only while the list node is the first member of
        // tazu_linked_hash_table_node.
        keys.emplace_back(static_cast<const char *>(reinterpret_cast<const tazu_linked_hash_table_node *>(n)->key));
    }
    return keys;
}

struct Destroys : ::testing::Test {
    std::map<std::string, int> destroyed;
    void SetUp() override { g_destroyed = &destroyed; }
    void TearDown() override { g_destroyed = nullptr; }
};

struct LinkedTableFixture : Destroys {
    tazu_linked_hash_table table{};
    void SetUp() override {
        Destroys::SetUp();
        ASSERT_EQ(
            0,
            tazu_linked_hash_table_init(
                &table,
                tazu_default_allocator(),
                tazu_hash_c_string,
                tazu_hash_callback_c_str_eq,
                destroyText,
                destroyText,
                4));
    }
    void TearDown() override {
        // Clean-up comes first so that entries still in the table are counted while the map is
        // attached.
        tazu_linked_hash_table_clean_up(&table);
        Destroys::TearDown();
    }
    void put(const std::string &k, const std::string &v) {
        // A failed ASSERT returns from this helper only; the calling test records the failure and
        // carries on.
        ASSERT_EQ(0, tazu_linked_hash_table_put(&table, dup(k), dup(v)));
    }
};

TEST_F(LinkedTableFixture, OrderFollowsPutsUsesAndReplacements) {
    struct Step {
        const char *action; // "put", "find", "use", "remove"
        const char *key;
        std::vector<std::string> want_order;
    };
    // The steps share one table, so each wanted order builds on the step before. Putting A again
    // turns A, B, C into B, C, A; a use also moves its key to the back, while a plain find does
    // not. Removing the absent Z succeeds and changes nothing.
    const Step steps[] = {
        {"put", "A", {"A"}},
        {"put", "B", {"A", "B"}},
        {"put", "C", {"A", "B", "C"}},
        {"put", "A", {"B", "C", "A"}},
        {"use", "B", {"C", "A", "B"}},
        {"find", "C", {"C", "A", "B"}},
        {"remove", "A", {"C", "B"}},
        {"remove", "Z", {"C", "B"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.action) + " " + step.key);
        std::string action = step.action;
        void *value = nullptr;
        if (action == "put") {
            // The entry count before the put becomes part of the value, so the two values of A
            // differ: v-A0 on the empty table, v-A3 once A, B and C are in.
            put(step.key, std::string("v-") + step.key + std::to_string(order(table).size()));
        } else if (action == "use") {
            ASSERT_EQ(0, tazu_linked_hash_table_find_and_move_to_back(&table, step.key, &value));
            EXPECT_NE(nullptr, value);
        } else if (action == "find") {
            ASSERT_EQ(0, tazu_linked_hash_table_find(&table, step.key, &value));
            EXPECT_NE(nullptr, value);
        } else {
            ASSERT_EQ(0, tazu_linked_hash_table_remove(&table, step.key));
        }
        EXPECT_EQ(step.want_order, order(table));
        EXPECT_EQ(step.want_order.size(), tazu_linked_hash_table_get_element_count(&table));
    }
    // Replacing A destroyed its first value and its first key copy; removing A destroyed the rest once.
    EXPECT_EQ(1, destroyed["v-A0"]);
    EXPECT_EQ(1, destroyed["v-A3"]);
    EXPECT_EQ(2, destroyed["A"]);
    tazu_linked_hash_table_clear(&table);
    EXPECT_TRUE(order(table).empty());
    EXPECT_EQ(1, destroyed["B"]);
    EXPECT_EQ(1, destroyed["C"]);
}

// Putting a pointer that is already stored must not run the destroy callback on it, or the table
// would be left holding freed memory.
TEST_F(LinkedTableFixture, PuttingTheStoredValueAgainKeepsIt) {
    char *key = dup("K");
    char *value = dup("V");
    ASSERT_EQ(0, tazu_linked_hash_table_put(&table, key, value));
    ASSERT_EQ(0, tazu_linked_hash_table_put(&table, key, value));
    void *found = nullptr;
    tazu_linked_hash_table_find(&table, "K", &found);
    ASSERT_EQ(value, found);
    EXPECT_STREQ("V", static_cast<char *>(found));
    EXPECT_EQ(0, destroyed["V"]);
}

using CacheFactory = tazu_cache
    *(*)(tazu_allocator *, tazu_hash_fn *, tazu_hash_callback_eq_fn *, tazu_hash_callback_destroy_fn *, tazu_hash_callback_destroy_fn *, size_t);

TEST_F(Destroys, CachesEvictByTheirPolicy) {
    struct Case {
        const char *name;
        CacheFactory make;
        size_t capacity;
        std::vector<std::string> script; // "+K" put, "?K" find
        std::vector<std::string> want_kept;
        std::vector<std::string> want_gone;
    };
    // The same script separates the policies: after +A, +B, ?A the LRU order is B, A, so +C drops
    // B, while FIFO still drops A. LIFO drops the entry put last before the new one, which is B
    // for +A, +B, +C.
    const Case cases[] = {
        {"fifo keeps the newest", tazu_cache_new_fifo, 2, {"+A", "+B", "+C"}, {"B", "C"}, {"A"}},
        {"fifo ignores finds", tazu_cache_new_fifo, 2, {"+A", "+B", "?A", "+C"}, {"B", "C"}, {"A"}},
        {"lifo gives up the previous newest", tazu_cache_new_lifo, 2, {"+A", "+B", "+C"}, {"A", "C"}, {"B"}},
        {"lru keeps the used", tazu_cache_new_lru, 2, {"+A", "+B", "?A", "+C"}, {"A", "C"}, {"B"}},
        {"lru without use is fifo", tazu_cache_new_lru, 2, {"+A", "+B", "+C"}, {"B", "C"}, {"A"}},
        {"replacing in a full cache evicts nothing", tazu_cache_new_fifo, 2, {"+A", "+B", "+A"}, {"A", "B"}, {}},
        {"lifo of one item", tazu_cache_new_lifo, 1, {"+A", "+B"}, {"B"}, {"A"}},
        {"a cache of none keeps nothing", tazu_cache_new_lifo, 0, {"+A"}, {}, {"A"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_cache *cache = c.make(
            tazu_default_allocator(),
            tazu_hash_c_string,
            tazu_hash_callback_c_str_eq,
            destroyText,
            destroyText,
            c.capacity);
        ASSERT_NE(nullptr, cache);
        for (const auto &op : c.script) {
            std::string key = op.substr(1);
            if (op[0] == '+') {
                // The put reports success even when it pushes another entry out or, at capacity 0,
                // does not keep its own.
                ASSERT_EQ(0, tazu_cache_put(cache, dup(key), dup("v" + key)));
            } else {
                void *value = nullptr;
                ASSERT_EQ(0, tazu_cache_find(cache, key.c_str(), &value));
                EXPECT_NE(nullptr, value);
            }
        }
        EXPECT_EQ(c.want_kept.size(), tazu_cache_get_element_count(cache));
        for (const auto &k : c.want_kept) {
            void *value = nullptr;
            tazu_cache_find(cache, k.c_str(), &value);
            ASSERT_NE(nullptr, value) << k;
            EXPECT_EQ("v" + k, static_cast<char *>(value));
        }
        for (const auto &k : c.want_gone) {
            // Starting from a non-null dummy shows that find writes null on a miss instead of
            // leaving the output alone.
            void *value = reinterpret_cast<void *>(1);
            tazu_cache_find(cache, k.c_str(), &value);
            EXPECT_EQ(nullptr, value) << k;
        }
        tazu_cache_destroy(cache);
    }
}

TEST_F(Destroys, LruUseAndPeekWalkTheOrder) {
    tazu_cache *cache = tazu_cache_new_lru(
        tazu_default_allocator(), tazu_hash_c_string, tazu_hash_callback_c_str_eq, destroyText, destroyText, 3);
    EXPECT_EQ(nullptr, tazu_lru_cache_use_lru_element(cache));
    EXPECT_EQ(nullptr, tazu_lru_cache_get_mru_element(cache));
    tazu_cache_put(cache, dup("A"), dup("vA"));
    tazu_cache_put(cache, dup("B"), dup("vB"));
    EXPECT_STREQ("vB", static_cast<char *>(tazu_lru_cache_get_mru_element(cache)));
    // Using the oldest entry returns vA and moves A to the back, which makes it the most recent
    // one in the next check.
    EXPECT_STREQ("vA", static_cast<char *>(tazu_lru_cache_use_lru_element(cache)));
    EXPECT_STREQ("vA", static_cast<char *>(tazu_lru_cache_get_mru_element(cache)));
    // Order is now B, A: the next put beyond capacity would drop B first.
    tazu_cache_put(cache, dup("C"), dup("vC"));
    // The cache holds B, A, C at its capacity of 3, so D drops B; without the use above, A would
    // have gone instead.
    tazu_cache_put(cache, dup("D"), dup("vD"));
    void *value = nullptr;
    tazu_cache_find(cache, "B", &value);
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(1, destroyed["vB"]);
    ASSERT_EQ(0, tazu_cache_remove(cache, "A"));
    EXPECT_EQ(1, destroyed["A"]);
    tazu_cache_clear(cache);
    EXPECT_EQ(0u, tazu_cache_get_element_count(cache));
    tazu_cache_destroy(cache);
    // Read after both clear and destroy, a count of 1 shows that the second call did not destroy
    // the entry again.
    EXPECT_EQ(1, destroyed["vC"]);
    EXPECT_EQ(1, destroyed["vD"]);
}

} // namespace
