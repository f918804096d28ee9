/*
 * Checks the Base64 encoders and decoders against Python's base64 module, then against malformed
 * input. The first test sends generated byte strings to one Python run as hex lines and compares
 * the replies in the same order. The second feeds each decoder text it must reject.
 */
#include "platform/foundation/Base64.h"
#include "platform/foundation/Hex.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace platform::foundation;

std::string hex(std::string_view bytes) {
    return hexEncoded(bytes);
}

// Every length up to 40, then longer ones, of bytes across the whole range (so every alphabet position and every
// padding case occurs).
std::vector<std::string> samples() {
    // The fixed seed yields the same samples on every run, so a failure can be reproduced.
    std::mt19937 random(38);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < 300; ++i) {
        // Indexes 0 to 40 give each of those lengths once; the other 259 samples have a random
        // length from 0 to 199.
        std::size_t length = i <= 40 ? i : random() % 200;
        std::string bytes;
        for (std::size_t k = 0; k < length; ++k) {
            bytes += static_cast<char>(random() & 0xFF);
        }
        out.push_back(std::move(bytes));
    }
    return out;
}

TEST(Base64, AgreesWithPythonInBothAlphabetsWithAndWithoutPadding) {
    const auto bytes = samples();
    std::string input;
    for (const auto &b : bytes) {
        // Hex keeps newlines and NULs in the samples from breaking the line format. The empty
        // sample becomes a blank line, which the script keeps, since [:-1] drops only the piece
        // after the final newline.
        input += hex(b) + "\n";
    }
    auto python = testsupport::runPython(
        "import base64,sys\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    b=bytes.fromhex(line)\n"
        "    u=base64.urlsafe_b64encode(b).decode()\n"
        "    print('|'.join([base64.b64encode(b).decode(), u, u.rstrip('=')]))\n",
        input);
    ASSERT_EQ(python.status, 0) << python.out;
    std::istringstream lines(python.out);
    for (const auto &b : bytes) {
        SCOPED_TRACE(hex(b));
        std::string standard, url, unpadded;
        // Neither alphabet contains "|", so it can separate the three forms. The assertion stops
        // the test if the script printed too few lines.
        ASSERT_TRUE(
            std::getline(lines, standard, '|') && std::getline(lines, url, '|') && std::getline(lines, unpadded));
        EXPECT_EQ(base64Encoded(b), standard);
        EXPECT_EQ(base64UrlEncoded(b, Base64UrlPadding::included), url);
        EXPECT_EQ(base64UrlEncoded(b, Base64UrlPadding::omitted), unpadded);
        EXPECT_EQ(base64Decoded(standard), b);
        EXPECT_EQ(base64UrlDecoded(url), b);
        // The URL decoder must accept the same data with full padding or with none.
        EXPECT_EQ(base64UrlDecoded(unpadded), b);
    }
}

TEST(Base64, DecodersRefuseWhatTheirAlphabetDoesNotWrite) {
    struct Case {
        const char *name;
        std::string text;
        bool standard; // which decoder is asked
    };
    // The NUL case passes its length of 4 explicitly; otherwise the string would end at the NUL
    // and repeat the missing padding case. "Zm9vY" fails because its fifth character carries only
    // 6 bits, less than a byte.
    const Case cases[] = {
        {"missing padding", "Zm9", true},
        {"line break", "Zm9v\n", true},
        {"URL alphabet in standard", "-_-_", true},
        {"character outside the alphabet", "Zm9v!A==", true},
        {"three padding characters", "Z===", true},
        {"data after padding", "Zg=a", true},
        {"padding inside", "Zg==Zm9v", true},
        {"NUL", std::string("Zm9\0", 4), true},
        {"standard alphabet in URL", "+/+/", false},
        {"a length no encoding gives", "Zm9vY", false},
        {"partial padding", "Zg=", false},
        {"too much padding", "Zg===", false},
        {"padding inside URL", "Zg==Zm9v", false},
        {"space", "Zm 9v", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.standard ? base64Decoded(c.text) : base64UrlDecoded(c.text), std::nullopt);
    }
    // Empty text is valid and decodes to an empty string, which differs from the nullopt of a
    // refusal.
    EXPECT_EQ(base64Decoded(""), "");
    EXPECT_EQ(base64UrlDecoded(""), "");
}

} // namespace
