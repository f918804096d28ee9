#include "platform/foundation/Url.h"

#include "support/Python.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;

// RFC 3986, section 5.4: every example of reference resolution against one base.
TEST(Url, ResolvesTheReferenceExamplesOfRfc3986) {
    struct Case {
        const char *reference;
        const char *want;
    };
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
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 80);
}

TEST(Url, RejectsTextThatIsNoUrl) {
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
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(
        result.out,
        percentEncode(sample, UrlComponent::path) + "\n" + percentEncode(sample, UrlComponent::queryItem) + "\n");
    EXPECT_EQ(percentDecode(percentEncode(sample, UrlComponent::queryItem)), sample);
    EXPECT_EQ(percentDecode("%E"), std::nullopt);
}

TEST(Url, PrintedPartsReadBackAsTheSameParts) {
    // Found by fuzzing: dot segments removed during resolution left a path that began with "//".
    auto base = Url::parse("h:/x");
    auto resolved = base->resolve("h:/.//evil.example:22/p");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->absoluteString(), "h:/.//evil.example:22/p");
    auto again = Url::parse(resolved->absoluteString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->host(), std::nullopt) << "no authority may appear from a path";
    EXPECT_EQ(again->absoluteString(), resolved->absoluteString());

    UrlComponents relative;
    relative.setPath("a:b/c");
    EXPECT_EQ(relative.string(), "./a:b/c");
    EXPECT_EQ(UrlComponents::parse(relative.string())->scheme(), std::nullopt);
}

TEST(Url, FileUrlOfAnAbsolutePath) {
    EXPECT_EQ(Url::fileUrl("/tmp/a b").absoluteString(), "file:///tmp/a%20b");
}

} // namespace
