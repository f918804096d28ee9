#pragma once

#include <cstddef>

namespace platform::core {

// Folds |value| into |seed| (the boost::hash_combine mix, with the 64-bit golden ratio).
inline void hashCombine(std::size_t &seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace platform::core
