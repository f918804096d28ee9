/*
 * Checks the IPv4 and IPv6 literal recognisers against tables of expected answers and against
 * oracles built on inet_pton. The oracles bridge the places where inet_pton follows different
 * rules. Table rows go through both the library and the oracle, so they test the oracle as well;
 * the random test then relies on the oracles alone to judge the strings it generates.
 */
#include <tazu/common/host_utils.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace commontest::hostutils {

using namespace std::string_view_literals;

// The length comes from the view, so a NUL inside the text still reaches the recogniser.
tazu_byte_cursor cursorOf(std::string_view s) {
    return tazu_byte_cursor_from_array(s.data(), s.size());
}

std::string printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    return out;
}

// inet_pton reads a C string and refuses leading zeros; ours reads every byte and allows up to three digits, then
// trailing white space.
bool oracleIpv4(std::string_view s) {
    if (s.size() > 15 || s.find('\0') != std::string_view::npos) {
        return false;
    }
    while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) {
        s.remove_suffix(1);
    }
    std::string canonical;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        std::string part(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // Parts that are too long or hold a non-digit are copied unchanged, which leaves inet_pton
        // to refuse them. Stripping "0004" would wrongly turn it into a valid 4. An empty part
        // also stays empty, so "1..2.3" fails.
        if (part.size() <= 3 && part.find_first_not_of("0123456789") == std::string::npos) {
            // One digit must remain, so "000" becomes "0" and not an empty part.
            while (part.size() > 1 && part[0] == '0') {
                part.erase(0, 1);
            }
        }
        canonical += part;
        if (dot == std::string_view::npos) {
            break;
        }
        canonical += '.';
        start = dot + 1;
    }
    in_addr addr{};
    return inet_pton(AF_INET, canonical.c_str(), &addr) == 1;
}

// inet_pton for the address part; the zone rules are ours, and dotted IPv4 tails are refused.
bool oracleIpv6(std::string_view s, bool uriEncoded) {
    if (s.find('\0') != std::string_view::npos) {
        return false;
    }
    // The first percent sign ends the address. Without one, substr takes the whole text.
    size_t percent = s.find('%');
    std::string address(s.substr(0, percent));
    in6_addr addr{};
    if (address.find('.') != std::string::npos || inet_pton(AF_INET6, address.c_str(), &addr) != 1) {
        return false;
    }
    if (percent == std::string_view::npos) {
        return true;
    }
    std::string_view zone = s.substr(percent + 1);
    // A second percent sign fails here too, as in "en0%zz".
    for (char c : zone) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // In URI form the percent sign is itself written "%25", so the zone text begins with "25" and
    // needs at least one more character: "25en0" passes, "25" alone does not.
    return uriEncoded ? zone.size() >= 3 && zone.substr(0, 2) == "25" : !zone.empty();
}

TEST(HostUtils, RecognisesIpv4Literals) {
    struct Case {
        std::string_view host;
        bool want;
    };
    // Rows with the sv suffix keep their NUL in the length; a plain literal would be measured only
    // up to it.
    const Case cases[] = {
        {"192.168.0.1", true},
        {"010.001.000.255", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"1.2.3.4 ", true},
        {"1.2.3.4\t\r\n", true},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4x", false},
        {"1.2.3.4.5", false},
        {"1.2.3.0004", false},
        {"", false},
        {"example.com", false},
        {"1.2.3.4567", false},
        {"1111.2.3.4", false},
        {"1.2.3.-1", false},
        {"123.123.123.1234", false},
        // 16 bytes
        {"1.2.3.4         ", false},
        {" 1.2.3.4", false},
        {"+1.+2.+3.+4", false},
        {"1. 2. 3. 4", false},
        {"1 .2.3.4", false},
        {"1..2.3", false},
        {".1.2.3.4", false},
        {"1.2.3.4 x", false},
        {"1.2.3.4\0"sv, false},
        {"1.2.3.4\0 9"sv, false},
        {"1.2\0.3.4"sv, false},
        {"0x1.2.3.4", false},
        {"1.2.3.4.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(printable(c.host));
        EXPECT_EQ(tazu_host_utils_is_ipv4(cursorOf(c.host)), c.want);
        EXPECT_EQ(oracleIpv4(c.host), c.want); // the oracle reads the contract the same way
    }
}

TEST(HostUtils, RecognisesIpv6Literals) {
    struct Case {
        std::string_view host;
        bool uriEncoded;
        bool want;
    };
    const Case cases[] = {
        {"::1", false, true},
        {"::", false, true},
        {"fe80::1", false, true},
        {"2001:db8:0:0:0:0:2:1", false, true},
        {"1:2:3:4:5:6:7:8", false, true},
        {"FFFF:ffff::", false, true},
        {"0000:0000:0000:0000:0000:0000:0000:0001", false, true},
        {"1:2:3:4:5:6:7::", false, true},
        {"::2:3:4:5:6:7:8", false, true},
        {"1:2:3:4:5:6:7", false, false},
        {"1::2::3", false, false},
        {":1:2:3:4:5:6:7", false, false},
        {"1:2:3:4:5:6:7:", false, false},
        {"12345::1", false, false},
        {"::ffff:1.2.3.4", false, false},
        {"1:2:3:4:5:6:7:8:9", false, false},
        {"::1:2:3:4:5:6:7:8", false, false},
        {"1:2:3:4:5:6:7::8", false, false},
        {"1:2:3:4::5:6:7:8", false, false},
        {"1:2:3:4:5:6:7:8::", false, false},
        {":::", false, false},
        {"1:::2", false, false},
        {"g::1", false, false},
        {"", false, false},
        {":", false, false},
        {"::1\0"sv, false, false},
        {"fe80::1%en0", false, true},
        {"fe80::1%25en0", true, true},
        {"fe80::1%", false, false},
        {"fe80::1%en-0", false, false},
        {"fe80::1%en0", true, false},
        {"fe80::1%25", true, false},
        {"fe80::1%en0%", false, false},
        {"fe80::1%en0%zz", false, false},
        {"fe80::1%25en0%25x", true, false},
        {"fe80::1%en0\0"sv, false, false},
        {"%en0", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(printable(c.host));
        EXPECT_EQ(tazu_host_utils_is_ipv6(cursorOf(c.host), c.uriEncoded), c.want);
        EXPECT_EQ(oracleIpv6(c.host, c.uriEncoded), c.want);
    }
}

// Candidates over the bytes addresses are made of: shapeless strings, dotted and colon forms, each sometimes
// mutated by one byte.
std::string candidate(std::mt19937 &rng) {
    // The first 22 characters are the hex digits in both cases, which the IPv6 form takes with
    // substr(0, 22).
    static constexpr std::string_view kAlphabet = "0123456789abcdefABCDEF:.%";
    auto pick = [&](std::string_view from) { return from[rng() % from.size()]; };
    std::string s;
    switch (rng() % 3) {
        case 0:
            // Lengths run from 0 to 16, one past the IPv4 limit of 15.
            for (size_t n = rng() % 17; n > 0; --n) {
                s += pick(kAlphabet);
            }
            break;
        case 1:
            // Half of the dotted forms get exactly four parts, the others three to five, so wrong
            // counts turn up as well.
            for (size_t parts = rng() % 2 ? 4 : 3 + rng() % 3, i = 0; i < parts; ++i) {
                s += i > 0 ? "." : "";
                for (size_t n = 1 + rng() % (rng() % 4 ? 3 : 4); n > 0; --n) {
                    // n counts down, so n == 1 is the last digit of a part. Drawing the rest from
                    // "0122555" keeps many three-digit parts near the limit, such as 255 and 256.
                    s += i % 2 == 0 && n == 1 ? pick("0123456789") : pick("0122555");
                }
            }
            break;
        default: {
            size_t groups = rng() % 2 ? 6 + rng() % 4 : 1 + rng() % 9;
            // A gap equal to groups or groups + 1 is never reached by the loop, which leaves some
            // addresses without "::". A gap of 0 puts it at the front.
            size_t gap = rng() % (groups + 2);
            for (size_t i = 0; i < groups; ++i) {
                s += i == gap ? "::" : i > 0 ? ":" : "";
                // Groups have zero to five digits: an empty one leaves colons side by side, and
                // five digits are one too many.
                for (size_t n = rng() % 6; n > 0; --n) {
                    s += pick(kAlphabet.substr(0, 22));
                }
            }
            if (rng() % 4 == 0) {
                s += rng() % 2 ? "%25" : "%";
                for (size_t n = rng() % 4; n > 0; --n) {
                    s += rng() % 4 ? pick(kAlphabet.substr(0, 22)) : pick(kAlphabet);
                }
            }
            break;
        }
    }
    // The emptiness test also protects the modulo below from a zero divisor.
    if (rng() % 3 == 0 && !s.empty()) {
        size_t at = rng() % s.size();
        switch (rng() % 3) {
            case 0:
                s[at] = pick(kAlphabet);
                break;
            case 1:
                s.insert(at, 1, pick(kAlphabet));
                break;
            default:
                s.erase(at, 1);
                break;
        }
    }
    return s;
}

TEST(HostUtils, RandomLiteralsAgreeWithInetPton) {
    // The fixed seed repeats the same random sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(38);
    int accepted4 = 0;
    int accepted6 = 0;
    for (int i = 0; i < 800; ++i) {
        std::string s = candidate(rng);
        SCOPED_TRACE(s);
        bool want4 = oracleIpv4(s);
        ASSERT_EQ(tazu_host_utils_is_ipv4(cursorOf(s)), want4);
        accepted4 += want4 ? 1 : 0;
        // Both modes see the same string, since a zone such as "%ab" is valid only when not
        // URI-encoded.
        for (bool uriEncoded : {false, true}) {
            bool want6 = oracleIpv6(s, uriEncoded);
            ASSERT_EQ(tazu_host_utils_is_ipv6(cursorOf(s), uriEncoded), want6) << "uri-encoded " << uriEncoded;
            // An address without a zone counts twice, once for each mode.
            accepted6 += want6 ? 1 : 0;
        }
    }
    // The candidates reach both answers for both checks.
    EXPECT_GT(accepted4, 20);
    EXPECT_GT(accepted6, 20);
}

} // namespace commontest::hostutils
