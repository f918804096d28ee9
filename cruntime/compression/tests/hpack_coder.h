// A symbol coder over the HPACK static Huffman code, for the engine's tests and fuzzer.
#pragma once

#include <tazu/compression/huffman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace compressiontest {

struct Code {
    uint32_t pattern;
    uint8_t bits;
};

inline const std::array<Code, 257> &table() {
    static const std::array<Code, 257> codes = {{
#include "hpack_huffman_table.inc"
    }};
    return codes;
}

// Symbols ordered by code length, so the first prefix match is the code.
inline const std::vector<int> &byLength() {
    static const std::vector<int> order = [] {
        std::vector<int> v(256);
        for (int i = 0; i < 256; ++i) {
            v[static_cast<size_t>(i)] = i;
        }
        std::stable_sort(v.begin(), v.end(), [](int a, int b) {
            return table()[static_cast<size_t>(a)].bits < table()[static_cast<size_t>(b)].bits;
        });
        return v;
    }();
    return order;
}

inline tazu_huffman_code encode(uint8_t symbol, void *) {
    const Code &c = table()[symbol];
    return tazu_huffman_code{c.pattern, c.bits};
}

// EOS (symbol 256) is not a byte: it never matches, so a string containing it fails to decode.
inline uint8_t decode(uint32_t bits, uint8_t *symbol, void *) {
    for (int s : byLength()) {
        const Code &c = table()[static_cast<size_t>(s)];
        if ((bits >> (32 - c.bits)) == c.pattern) {
            *symbol = static_cast<uint8_t>(s);
            return c.bits;
        }
    }
    return 0;
}

inline tazu_huffman_symbol_coder *coder() {
    static tazu_huffman_symbol_coder c{encode, decode, nullptr};
    return &c;
}

} // namespace compressiontest
