#pragma once

// The checks of a response fuzz target's seeds, through the target's own entry: the named seeds against what each
// was written for, and every seed and the inputs made from it against the target's invariants.

#include "clients/runners/testkit/ResponseFuzzing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

namespace clients::runners::testkit::fuzzseeds {

using Entry = ResponseOutcome (*)(const std::uint8_t *, std::size_t);

struct NamedSeed {
    const char *seed;
    ResponseOutcome want;
};

template <std::size_t N>
void eachNamedSeedComesToWhatItWasWrittenFor(
    const std::filesystem::path &folder, const NamedSeed (&rows)[N], Entry entry) {
    const auto seeds = seedsIn(folder);
    for (const NamedSeed &row : rows) {
        SCOPED_TRACE(row.seed);
        const auto seed = seeds.find(row.seed);
        ASSERT_NE(seed, seeds.end());
        EXPECT_EQ(entry(seed->second.data(), seed->second.size()), row.want);
    }
}

// Every seed and 200 mutations of each: an input of two bytes or more names its operation and ends with an output or
// an error kind, and an error from the dispatcher; a shorter one comes to nothing.
inline void seedsAndTheirMutationsFailOnlyWithTypedErrors(const std::filesystem::path &folder, Entry entry) {
    const auto seeds = seedsIn(folder);
    ASSERT_FALSE(seeds.empty());
    std::mt19937 random(77);
    for (const auto &[name, seed] : seeds) {
        SCOPED_TRACE(name);
        std::vector<std::vector<std::uint8_t>> inputs = mutationsOf(seed, random);
        inputs.push_back(seed);
        for (const auto &input : inputs) {
            const ResponseOutcome outcome = entry(input.data(), input.size());
            if (input.size() < 2) {
                EXPECT_EQ(outcome, ResponseOutcome{});
                continue;
            }
            EXPECT_FALSE(outcome.operation.empty());
            EXPECT_FALSE(outcome.output.empty());
            EXPECT_FALSE(outcome.error.empty());
        }
    }
}

} // namespace clients::runners::testkit::fuzzseeds
