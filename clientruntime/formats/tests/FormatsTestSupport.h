#pragma once

#include "clientruntime/Data.h"

#include "platform/foundation/Hex.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime::testsupport {

inline Data bytesOf(std::string_view text) {
    return Data(text.begin(), text.end());
}

inline std::string textOf(const Data &data) {
    return std::string(data.begin(), data.end());
}

// "A1 61 61 01" as its bytes.
inline Data fromHex(std::string_view hex) {
    Data bytes;
    int high = -1;
    for (const char c : hex) {
        int nibble = -1;
        if (c >= '0' && c <= '9') {
            nibble = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            nibble = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        }
        if (nibble < 0) {
            continue;
        }
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes;
}

// Lower-case hex of |bytes|, two digits a byte, no separators.
inline std::string toHex(std::string_view bytes) {
    return platform::foundation::hexEncoded(bytes);
}

inline std::string toHex(const Data &bytes) {
    return toHex(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

// The IEEE bits of |value| in 16 hex digits, as Python's struct.pack('>d', value).hex() gives them.
inline std::string ieeeBits(double value) {
    char bits[17];
    std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return bits;
}

// The oracles' answers: |out| holds one line a case, and each is to be |want|.
inline void expectLines(const std::string &out, const std::vector<std::string> &want) {
    std::istringstream lines(out);
    for (const std::string &expected : want) {
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(lines, line))) << "the oracle gave fewer answers than cases";
        EXPECT_EQ(line, expected);
    }
}

// The oracles' cases: |out| holds "<hex of a body> <what it must read as>" a line; |describe| says what we read.
// Expects |count| of them.
inline void expectEachCase(
    const std::string &out, std::size_t count, const std::function<std::string(const Data &body)> &describe) {
    std::istringstream lines(out);
    std::string hex, want;
    std::size_t read = 0;
    while (lines >> hex >> want) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(describe(fromHex(hex)), want);
        ++read;
    }
    EXPECT_EQ(read, count);
}

// Enumerations of the service model's two kinds, as the generated clients give them.
class Colour {
public:
    enum Case { red, green };
    Colour(Case c) : case_(c) {}
    [[nodiscard]] std::string_view rawValue() const { return case_ == red ? "red" : "green"; }
    [[nodiscard]] static std::optional<Colour> fromRawValue(std::string_view raw) {
        if (raw == "red") {
            return Colour(red);
        }
        if (raw == "green") {
            return Colour(green);
        }
        return std::nullopt;
    }
    friend bool operator==(const Colour &, const Colour &) = default;

private:
    Case case_;
};

// Raw values are 32-bit: 4294967297 must not read as 1.
class Priority {
public:
    explicit Priority(std::int32_t raw) : raw_(raw) {}
    [[nodiscard]] std::int32_t rawValue() const { return raw_; }
    [[nodiscard]] static std::optional<Priority> fromRawValue(std::int32_t raw) {
        if (raw == 1 || raw == 2) {
            return Priority(raw);
        }
        return std::nullopt;
    }
    friend bool operator==(const Priority &, const Priority &) = default;

private:
    std::int32_t raw_;
};

} // namespace clientruntime::testsupport
