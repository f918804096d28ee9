// The fuzz target's seeds, and inputs made from them, through the target itself: every failure is a typed error.
#include "../fuzz/responses.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

std::vector<std::vector<std::uint8_t>> seeds() {
    std::vector<std::vector<std::uint8_t>> found;
    const auto folder = std::filesystem::path(__FILE__).parent_path() / ".." / "fuzz" / "corpus" / "responses";
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return found;
}

TEST(ResponsesFuzzTarget, SeedsAndTheirMutationsFailOnlyWithTypedErrors) {
    const auto inputs = seeds();
    ASSERT_FALSE(inputs.empty());
    std::mt19937 random(77);
    for (const auto &seed : inputs) {
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
        for (int round = 0; round < 200; ++round) {
            std::vector<std::uint8_t> input = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !input.empty(); ++e) {
                const std::size_t at = random() % input.size();
                switch (random() % 3) {
                    case 0:
                        input[at] = static_cast<std::uint8_t>(random());
                        break;
                    case 1:
                        input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
                        break;
                    default:
                        input.insert(
                            input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                }
            }
            EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        }
    }
}

} // namespace
