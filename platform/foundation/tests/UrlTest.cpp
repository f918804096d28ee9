/*
 * Checks URL parsing, reference resolution, query items, percent-encoding and the hex helpers
 * beneath it. Url holds a finished address, UrlComponents takes one apart or builds one, and
 * percentEncode picks the characters to keep by the part of the URL the text is meant for. Much of
 * the checking goes in circles: what is printed must parse back to the same parts, and what is
 * encoded must decode to the same bytes. Python's urllib and the published RFC examples supply the
 * outside evidence.
 */
#include "platform/foundation/Url.h"

#include "platform/foundation/Hex.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;

// RFC 3986, section 5.4: every example of reference resolution against one base.
TEST(Url, ResolvesTheReferenceExamplesOfRfc3986) {
    struct Case {
        const char *reference;
        const char *want;
    };
    // An empty reference or a bare fragment keeps the base's query, while ?y replaces it. Surplus
    // .. segments stop at the root, and dots within a query or fragment are ordinary text. A
    // reference with its own scheme is never merged, even when the scheme equals the base's, so
    // http:g stays as it is.
    const Case cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples (5.4.2).
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    // The last segment, d;p, is dropped before a relative path is joined. For ../g that leaves
    // /b/c/../g, which reduces to /b/g.
    auto base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        auto resolved = base->resolve(c.reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), c.want);
    }
}

TEST(Url, ParsesEveryPart) {
    // The user ends at the first colon, so the password may contain more of them. Escapes are
    // decoded in the plain accessors, where %65 is e, while percentEncodedPath returns the
    // original spelling.
    auto c = UrlComponents::parse("https://us%65r:pa:ss@Example.com:8443/a%20b/c?x=1&y#frag%21");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme(), "https");
    EXPECT_EQ(c->user(), "user");
    EXPECT_EQ(c->password(), "pa:ss");
    EXPECT_EQ(c->host(), "Example.com");
    EXPECT_EQ(c->port(), 8443);
    EXPECT_EQ(c->path(), "/a b/c");
    EXPECT_EQ(c->percentEncodedPath(), "/a%20b/c");
    EXPECT_EQ(c->query(), "x=1&y");
    EXPECT_EQ(c->fragment(), "frag!");
    auto v6 = UrlComponents::parse("http://[::1]:80/");
    ASSERT_TRUE(v6);
    // The brackets only keep the colons of an IPv6 address apart from the port, so they are not
    // part of the host.
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 80);
}

TEST(Url, RejectsTextThatIsNoUrl) {
    // Parsing is strict and repairs nothing: raw spaces, quotes and non-ASCII bytes are refused
    // instead of being escaped. An escape needs two hex digits, and a port must be a number no
    // greater than 65535.
    const char *cases[] = {
        "http://exa mple.com/",
        "https://example.com/a b",
        "http://example.com/%zz",
        "http://example.com/%4",
        "http://example.com:99999/",
        "http://example.com:8x/",
        "http://[::1/",
        "1http://example.com",
        "http://example.com/\xc3\xa9",
        "http://exa<mple.com",
        "http://example.com/\"quoted\"",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text).has_value());
    }
}

TEST(Url, QueryItemsSplitAtAmpersandAndFirstEquals) {
    struct Case {
        const char *url;
        std::optional<std::vector<UrlQueryItem>> want;
    };
    // No question mark gives no list, while a bare one gives an empty list. In the same way, flag
    // has no value but e= has an empty one. Only the first equals sign splits an item, and a plus
    // stays a plus rather than becoming a space.
    const Case cases[] = {
        {"https://h/p", std::nullopt},
        {"https://h/p?", std::vector<UrlQueryItem>{}},
        {"https://h/p?a=1&a=2", std::vector<UrlQueryItem>{{"a", "1"}, {"a", "2"}}},
        {"https://h/p?flag&e=", std::vector<UrlQueryItem>{{"flag", std::nullopt}, {"e", ""}}},
        {"https://h/p?k=a=b&sp=a%20b+c", std::vector<UrlQueryItem>{{"k", "a=b"}, {"sp", "a b+c"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto components = UrlComponents::parse(c.url);
        ASSERT_TRUE(components);
        EXPECT_EQ(components->queryItems(), c.want);
    }
}

TEST(Url, QueryItemsSurviveARoundTripWithReservedCharacters) {
    UrlComponents c;
    c.setScheme("https");
    c.setHost("example.com");
    c.setPath("/a path/é");
    std::vector<UrlQueryItem> items{{"q", "a&b=c+d e"}, {"flag", std::nullopt}, {"é", "ü/?"}};
    c.setQueryItems(items);
    auto url = c.url();
    ASSERT_TRUE(url);
    // Ampersand, equals and plus are escaped inside names and values because they would otherwise
    // be read as separators or, by form decoders, as a space. Slash and question mark are allowed
    // in a query and stay. The flag without a value is written without an equals sign.
    EXPECT_EQ(url->absoluteString(), "https://example.com/a%20path/%C3%A9?q=a%26b%3Dc%2Bd%20e&flag&%C3%A9=%C3%BC/?");
    EXPECT_EQ(UrlComponents::parse(url->absoluteString())->queryItems(), items);
}

TEST(Url, PercentEncodingAgreesWithPythonUrllib) {
    const std::string sample = "a b/c?d#e&f=g+h~i%j\xc3\xa9";
    auto result = testsupport::runPython(
        "import sys,urllib.parse as u\n"
        "s=open(sys.argv[1],encoding='utf-8').read()\n"
        "print(u.quote(s,safe=\"/:@!$&'()*+,;=-._~\"))\n" // a path
        "print(u.quote(s,safe=\"/?:@!$'()*,;-._~\"))\n",  // a query item: no & = +
        sample);
    // If the script failed, its output would be an error text and the comparison below would only
    // mislead.
    ASSERT_EQ(result.status, 0);
    // Each print adds a line feed, hence the two added here.
    EXPECT_EQ(
        result.out,
        percentEncode(sample, UrlComponent::path) + "\n" + percentEncode(sample, UrlComponent::queryItem) + "\n");
    EXPECT_EQ(percentDecode(percentEncode(sample, UrlComponent::queryItem)), sample);
    // An escape cut short makes the whole decoding fail; it is not passed through as literal text.
    EXPECT_EQ(percentDecode("%E"), std::nullopt);
}

// Each set by the ASCII characters it keeps; every other byte, alone, is one upper-case escape. The wire formats
// (the URI builder, presigned query values, the gateway token's host, form bodies) rely on these bytes exactly.
TEST(Url, EachEncodingSetKeepsItsCharactersAndEscapesEveryOtherByte) {
    const std::string unreserved = "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    const std::string subDelims = "!$&'()*+,;=";
    struct Case {
        UrlComponent set;
        std::string kept;
    };
    // The sets differ by what would act as a delimiter in each place: a colon would end the user
    // but not the password, a slash would split a path segment, and a query item gives up
    // ampersand, equals and plus.
    const Case cases[] = {
        {UrlComponent::user, unreserved + subDelims},
        {UrlComponent::password, unreserved + subDelims + ":"},
        {UrlComponent::host, unreserved + subDelims},
        {UrlComponent::path, unreserved + subDelims + ":@/"},
        {UrlComponent::pathSegment, unreserved + subDelims + ":@"},
        {UrlComponent::query, unreserved + subDelims + ":@/?"},
        {UrlComponent::queryItem, unreserved + "!$'()*,;:@/?"},
        {UrlComponent::fragment, unreserved + subDelims + ":@/?"},
        {UrlComponent::unreserved, unreserved},
        {UrlComponent::unreservedAndSlash, unreserved + "/"},
        {UrlComponent::hostLiteral, unreserved + subDelims + ":[]"},
        {UrlComponent::formValue, unreserved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        for (int byte = 0; byte < 256; ++byte) {
            const std::string one(1, static_cast<char>(byte));
            // A byte from 0x80 upwards is never a whole character by itself, so even formValue,
            // which keeps letters of other scripts, has to escape it here.
            const bool kept = byte < 0x80 && c.kept.find(static_cast<char>(byte)) != std::string::npos;
            std::string escaped = "%";
            escaped += hexDigit(static_cast<unsigned>(byte) >> 4, HexDigits::upper);
            // The whole byte is passed without a mask, relying on hexDigit to use only the low
            // four bits: 0xAB gives A from the shifted call and B from this one.
            escaped += hexDigit(static_cast<unsigned>(byte), HexDigits::upper);
            // After a letter, so that a lone "." is not a dot segment.
            EXPECT_EQ(percentEncode("x" + one, c.set), "x" + (kept ? one : escaped)) << "byte " << byte;
        }
    }
}

TEST(Url, EncodingSetsOverLongerTexts) {
    struct Case {
        const char *name;
        UrlComponent set;
        std::string_view in;
        std::string_view want;
    };
    // A segment that is just one or two dots is escaped, or it would be removed as a dot segment.
    // formValue keeps well-formed letters, marks and digits of any script whole but escapes
    // symbols such as the euro sign. After the broken C3, the bracket is escaped on its own
    // account, since it is not in that set either.
    const Case cases[] = {
        {"dot segments", UrlComponent::pathSegment, "..", "%2E%2E"},
        {"one dot", UrlComponent::pathSegment, ".", "%2E"},
        {"dots elsewhere stay", UrlComponent::unreserved, "..", ".."},
        {"bytes of UTF-8, one escape each", UrlComponent::unreservedAndSlash, "a/\xc3\xa9 b", "a/%C3%A9%20b"},
        {"an IPv6 literal", UrlComponent::hostLiteral, "[::1]:443/x", "[::1]:443%2Fx"},
        {"letters of any script stay whole", UrlComponent::formValue, "\xc3\xa9\xe6\x97\xa5", "\xc3\xa9\xe6\x97\xa5"},
        {"a combining mark and a digit of another script",
         UrlComponent::formValue,
         "e\xcc\x81\xd9\xa3",
         "e\xcc\x81\xd9\xa3"},
        {"a symbol is escaped byte by byte", UrlComponent::formValue, "\xe2\x82\xac", "%E2%82%AC"},
        {"malformed UTF-8 is escaped", UrlComponent::formValue, "\xc3(\xc0\xaf", "%C3%28%C0%AF"},
        {"a sequence cut short", UrlComponent::formValue, "x\xe6\x97", "x%E6%97"},
        {"form delimiters", UrlComponent::formValue, "a=b&c+d e*", "a%3Db%26c%2Bd%20e%2A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncode(c.in, c.set), c.want);
    }
}

TEST(Hex, EncodesEveryByteInEitherCase) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string lower = hexEncoded(all);
    ASSERT_EQ(lower.size(), 512u);
    EXPECT_EQ(lower.substr(0, 8), "00010203");
    // Byte n occupies the two digits at 2n, so this reads the four bytes from 0x9e to 0xa1, across
    // the change of the first digit from 9 to a.
    EXPECT_EQ(lower.substr(0x9e * 2, 8), "9e9fa0a1");
    EXPECT_EQ(lower.substr(508), "feff");
    EXPECT_EQ(hexEncoded(all, HexDigits::upper).substr(0x9e * 2, 8), "9E9FA0A1");
    const std::uint8_t digest[] = {0xde, 0xad, 0x00, 0x0f};
    EXPECT_EQ(hexEncoded(std::span(digest)), "dead000f");
    EXPECT_EQ(hexEncoded(std::string_view()), "");
    std::string escape;
    // The helper adds to what the string already holds and pads to two digits, so 0x0a gives %0A
    // and not %A.
    appendPercentEscape(escape, 0x0a);
    appendPercentEscape(escape, 0xfe);
    EXPECT_EQ(escape, "%0A%FE");
}

TEST(Url, PrintedPartsReadBackAsTheSameParts) {
    // Found by fuzzing: dot segments removed during resolution left a path that began with "//".
    auto base = Url::parse("h:/x");
    auto resolved = base->resolve("h:/.//evil.example:22/p");
    ASSERT_TRUE(resolved);
    // Without its dot segment the path is //evil.example:22/p, and printed right after h: it would
    // read as a host and port. The /. in front keeps it a path.
    EXPECT_EQ(resolved->absoluteString(), "h:/.//evil.example:22/p");
    auto again = Url::parse(resolved->absoluteString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->host(), std::nullopt) << "no authority may appear from a path";
    EXPECT_EQ(again->absoluteString(), resolved->absoluteString());

    UrlComponents relative;
    relative.setPath("a:b/c");
    // A colon in the first segment would make the a before it look like a scheme, so a leading ./
    // is written to keep the text relative.
    EXPECT_EQ(relative.string(), "./a:b/c");
    EXPECT_EQ(UrlComponents::parse(relative.string())->scheme(), std::nullopt);
}

TEST(Url, FileUrlOfAnAbsolutePath) {
    // The authority is empty, which gives three slashes in a row, and the path is percent-encoded.
    EXPECT_EQ(Url::fileUrl("/tmp/a b").absoluteString(), "file:///tmp/a%20b");
}

} // namespace
