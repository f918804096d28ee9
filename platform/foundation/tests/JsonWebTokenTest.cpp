/*
 * Checks that JsonWebToken::decode splits a compact token, exposes its header and claims, and
 * turns the numeric time claims into time points. One token comes from Python's jwt module, the
 * others are written out by hand. decode takes no key and accepts an empty signature part, so a
 * decoded token tells what it claims, not who made it.
 */
#include "platform/foundation/JsonWebToken.h"

#include "support/Python.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;
using namespace std::chrono;

TEST(JsonWebToken, ReadsTheClaimsOfATokenMadeByPyJwt) {
    auto made =
        testsupport::runPython("import jwt\n"
                               "print(jwt.encode({'sub':'user-1','exp':1893456000,'iat':1700000000.5,'name':'Zoë'},"
                               "'secret',algorithm='HS256'),end='')\n");
    ASSERT_EQ(made.status, 0) << made.out;
    auto token = JsonWebToken::decode(made.out);
    EXPECT_EQ(token.stringClaim("sub"), "user-1");
    EXPECT_EQ(token.stringClaim("name"), "Zoë");
    // The claim is present but is a number, and stringClaim answers only for text.
    EXPECT_EQ(token.stringClaim("exp"), std::nullopt);
    EXPECT_EQ(*token.header().find("alg")->ifString(), "HS256");
    EXPECT_EQ(token.expiresAt(), system_clock::time_point(seconds(1893456000)));
    // Fractions of a second survive: 1700000000.5 becomes 1700000000500 milliseconds.
    EXPECT_EQ(token.issuedAt(), system_clock::time_point(milliseconds(1700000000500)));
    EXPECT_FALSE(token.isExpired(system_clock::time_point(seconds(1893455999))));
    // The expiry instant itself already counts as expired; one second earlier does not.
    EXPECT_TRUE(token.isExpired(system_clock::time_point(seconds(1893456000))));
}

TEST(JsonWebToken, TokenWithoutExpiryNeverExpires) {
    // {"alg":"none"} . {"a":1} . (no signature)
    auto token = JsonWebToken::decode("eyJhbGciOiJub25lIn0.eyJhIjoxfQ.");
    EXPECT_EQ(token.expiresAt(), std::nullopt);
    EXPECT_FALSE(token.isExpired(system_clock::now()));
}

TEST(JsonWebToken, MalformedTokensAreRefused) {
    struct Case {
        const char *name;
        const char *token;
    };
    // Exactly three parts are required, even if the last is empty. A part of one character is
    // refused because it carries only six bits, less than one byte.
    const Case cases[] = {
        {"empty", ""},
        {"two parts", "eyJhbGciOiJub25lIn0.eyJhIjoxfQ"},
        {"four parts", "eyJhbGciOiJub25lIn0.eyJhIjoxfQ..x"},
        {"not base64url", "eyJhbGciOiJub25lIn0.ey+hIjoxfQ.x"},
        {"claims not JSON", "eyJhbGciOiJub25lIn0.bm90IGpzb24.x"},
        {"claims an array", "eyJhbGciOiJub25lIn0.WzFd.x"},
        {"truncated length", "eyJhbGciOiJub25lIn0.e.x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW((void)JsonWebToken::decode(c.token), JsonWebTokenError);
    }
}

} // namespace
