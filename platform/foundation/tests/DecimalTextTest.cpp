/*
 * Checks how numbers become decimal text: withFraction adds ".0" to text that is only a whole
 * number, and shortestDecimal gives the shortest digits that read back, with the same rule
 * applied.
 */
#include "platform/foundation/DecimalText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace platform::foundation;

TEST(DecimalText, WholeNumbersGainAFractionAndNothingElseChanges) {
    struct Case {
        std::string in;
        std::string want;
    };
    // Exponents, "inf", "nan", an empty text and a lone "-" are not whole numbers and must pass
    // unchanged.
    const Case cases[] = {
        {"5", "5.0"},
        {"-240", "-240.0"},
        {"0", "0.0"},
        {"1.5", "1.5"},
        {"1e+16", "1e+16"},
        {"1e-05", "1e-05"},
        {"inf", "inf"},
        {"-inf", "-inf"},
        {"nan", "nan"},
        {"", ""},
        {"-", "-"},
        {"128.0", "128.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(withFraction(c.in), c.want);
    }
}

TEST(DecimalText, ShortestTextReadsBackWithAFraction) {
    EXPECT_EQ(shortestDecimal(5.0), "5.0");
    EXPECT_EQ(shortestDecimal(240.0), "240.0");
    EXPECT_EQ(shortestDecimal(0.1), "0.1");
    // The sign of negative zero is kept.
    EXPECT_EQ(shortestDecimal(-0.0), "-0.0");
    EXPECT_EQ(shortestDecimal(1e16), "1e+16");
    EXPECT_EQ(shortestDecimal(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(shortestDecimal(std::numeric_limits<double>::quiet_NaN()), "nan");
    // Widened to double first, it would print as 0.10000000149011612.
    EXPECT_EQ(shortestDecimal(0.1f), "0.1") << "a float's own shortest form, not the double's";
    EXPECT_EQ(shortestDecimal(42.0f), "42.0");
}

} // namespace
