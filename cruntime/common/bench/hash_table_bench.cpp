// Hash-table inserts and lookups against std::unordered_map on the same keys, in the same run.
#include <tazu/common/allocator.h>
#include <tazu/common/hash_table.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// The seed is fixed, so a longer list begins with exactly the keys of a shorter one. BM_TazuLookup
// and BM_StdLookup depend on this to find their misses.
std::vector<uint64_t> makeKeys(size_t count) {
    std::mt19937_64 rng(1234);
    std::vector<uint64_t> keys(count);
    for (auto &k : keys) {
        k = rng();
    }
    return keys;
}

uint64_t mixHash(const void *key) {
    // The same cheap mix for both containers, so the comparison is of the tables.
    uint64_t x = *static_cast<const uint64_t *>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Adapts mixHash, which takes a pointer, to the by-value call std::unordered_map makes. The
// address is that of the local parameter and is used only during the call.
struct MixHash {
    size_t operator()(uint64_t k) const { return static_cast<size_t>(mixHash(&k)); }
};

void BM_TazuInsert(benchmark::State &state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Creation, growth from a requested size of 0 and clean-up all fall inside the timed loop.
        // The std version matches this by declaring its map in the loop body.
        tazu_hash_table table;
        tazu_hash_table_init(
            &table, tazu_default_allocator(), 0, mixHash, tazu_hash_compare_uint64_t_eq, nullptr, nullptr);
        for (auto &k : keys) {
            // The table is told no key size, so it can keep only the addresses. keys must
            // therefore stay alive and must not reallocate while the table is in use.
            tazu_hash_table_put(&table, &k, &k, nullptr);
        }
        benchmark::DoNotOptimize(table.p_impl);
        tazu_hash_table_clean_up(&table);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdInsert(benchmark::State &state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint64_t, const uint64_t *, MixHash> table;
        for (auto &k : keys) {
            // Stores a pointer as the value to match the other table, though the map also holds
            // its own copy of the key.
            table[k] = &k;
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TazuLookup(benchmark::State &state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    // The first half repeats keys because the seed is the same. For 1000 keys, entries 0 to 999
    // are hits and only 1000 to 1999 are new, hence the keys.size() + i below.
    auto misses = makeKeys(static_cast<size_t>(state.range(0)) * 2);
    tazu_hash_table table;
    tazu_hash_table_init(&table, tazu_default_allocator(), 0, mixHash, tazu_hash_compare_uint64_t_eq, nullptr, nullptr);
    for (auto &k : keys) {
        tazu_hash_table_put(&table, &k, &k, nullptr);
    }
    for (auto _ : state) {
        size_t found = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            tazu_hash_element *elem = nullptr;
            tazu_hash_table_find(&table, &keys[i], &elem);
            found += elem != nullptr;
            uint64_t miss = misses[keys.size() + i] | 1; // mostly absent
            // elem still holds the result of the hit above, so the count relies on find storing
            // null for an absent key.
            tazu_hash_table_find(&table, &miss, &elem);
            found += elem != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    // Each key costs two lookups, one meant to hit and one meant to miss.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
    tazu_hash_table_clean_up(&table);
}

void BM_StdLookup(benchmark::State &state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    auto misses = makeKeys(static_cast<size_t>(state.range(0)) * 2);
    std::unordered_map<uint64_t, const uint64_t *, MixHash> table;
    for (auto &k : keys) {
        table[k] = &k;
    }
    for (auto _ : state) {
        size_t found = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            found += table.count(keys[i]);
            found += table.count(misses[keys.size() + i] | 1);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

BENCHMARK(BM_TazuInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TazuLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdLookup)->Arg(1000)->Arg(100000);

} // namespace
