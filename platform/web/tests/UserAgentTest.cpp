/*
 * Checks, against a table of inputs and expected texts, how a User-Agent text is turned into one
 * that can stand as a header value.
 */
#include "platform/web/UserAgent.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(UserAgent, TextsThatAreNoHeaderValueBecomeOneKeepingTheirWords) {
    // In "A/1 b=c (x) d" the word b=c is no product, so it and what follows go into one comment
    // and the inner parentheses are dropped: "A/1 (b=c x d)". A text with no usable word gives an
    // empty result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.1 Safari/605.1.15",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.1 Safari/605.1.15"},
        {"MacClient/1.2.3 ClientID: 6f1c-42", "MacClient/1.2.3 (ClientID: 6f1c-42)"},
        {"MacClient/ ClientID: x", "x"},
        {"ua: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Safari/605.1.15",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Safari/605.1.15"},
        {"A/1 (open comment", "A/1 (open comment)"},
        {"A/1 b=c (x) d", "A/1 (b=c x d)"},
        {"A/1  B/2", "A/1  B/2"},
        {"A/1 ", "A/1"},
        {"Tab\tSeparated/1", ""},
        {": :", ""},
        {"", ""},
    };
    for (const auto &[text, want] : cases) {
        EXPECT_EQ(platform::web::headerSafeUserAgent(text), want) << text;
    }
}

} // namespace
