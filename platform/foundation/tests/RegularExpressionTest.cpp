/*
 * Checks matching, capture groups and pattern errors of RegularExpression.
 */
#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;

TEST(RegularExpression, FindsGroupsAsByteRangesAndReportsBadPatterns) {
    RegularExpression pattern("portal(?:-fips)?\\.(.*)\\.example\\.com\\z", {.caseInsensitive = true});
    std::string host = "PORTAL.eu-ü-1.example.com";
    auto match = pattern.firstMatch(host);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->group(host, 1), "eu-ü-1");
    // The \z anchor demands that the host end there, so a longer name is no match.
    EXPECT_FALSE(pattern.firstMatch("portal.x.example.com.evil"));
    RegularExpression optional("a(-(x))?b");
    auto without = optional.firstMatch("ab");
    ASSERT_TRUE(without);
    // A group that took no part has no range, which differs from an empty one.
    EXPECT_FALSE(without->ranges[1]);
    EXPECT_THROW(RegularExpression("(unclosed"), RegularExpressionError);
}

} // namespace
