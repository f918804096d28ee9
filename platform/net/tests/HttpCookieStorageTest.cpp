/*
 * Exercises cookie handling at two levels: turning Set-Cookie fields into cookies, and choosing
 * which stored cookies go back to a URL. Parsing goes through the static cookiesFromHeaderFields,
 * which takes the answering URL because default domain and path come from it. Matching fills a
 * local HttpCookieStorage and reads it back with cookies(), which also fixes the order of sending.
 * No store is shared between tests, so they can run in any order.
 */
#include "platform/net/HttpCookieStorage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;
using namespace platform::net;

// The text must parse, because the result is dereferenced unchecked.
Url url(const std::string &text) {
    return *Url::parse(text);
}

TEST(HttpCookieStorage, ParsesSetCookieFieldsByTheRulesOfRfc6265) {
    struct Case {
        const char *name;
        const char *from;
        const char *field;
        const char *wantDomain; // nullptr: ignored
        const char *wantPath;
    };
    // A dot in front of the domain marks a cookie that subdomains share; a host-only cookie has
    // none. Without a usable Path the default is the URL's path up to its last slash, so /x/y
    // gives /x. A Domain equal to a public suffix is refused, except when it is the host itself,
    // where the cookie becomes host-only.
    const Case cases[] = {
        {"host-only", "https://a.example.com/x/y", "n=v", "a.example.com", "/x"},
        {"domain attribute", "https://a.example.com/", "n=v; Domain=.Example.COM", ".example.com", "/"},
        {"foreign domain", "https://a.example.com/", "n=v; Domain=other.com", nullptr, nullptr},
        {"public suffix", "https://a.example.com/", "n=v; Domain=com", nullptr, nullptr},
        {"public suffix of the host itself", "https://co.uk/", "n=v; Domain=co.uk", "co.uk", "/"},
        {"path attribute", "https://a.example.com/x", "n=v; Path=/api", "a.example.com", "/api"},
        {"relative path ignored", "https://a.example.com/x/y", "n=v; Path=api", "a.example.com", "/x"},
        {"no name", "https://a.example.com/", "=v", nullptr, nullptr},
        {"no equals", "https://a.example.com/", "justtext", nullptr, nullptr},
        {"IP host refuses a domain", "https://127.0.0.1/", "n=v; Domain=0.0.1", nullptr, nullptr},
        // Found by the set_cookie fuzz target: sent back, the CR would have ended the "Cookie" line.
        {"carriage return in the value", "https://a.example.com/", "n=v\r X-Injected: 1", nullptr, nullptr},
        {"line feed in an attribute", "https://a.example.com/", "n=v; Path=/\nX: 1", nullptr, nullptr},
        {"DEL", "https://a.example.com/", "n=v\x7F", nullptr, nullptr},
        {"a tab is no control character here", "https://a.example.com/", "n=v\tw", "a.example.com", "/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The odd case of the field name makes each row also check that names are matched without
        // regard to case.
        auto cookies = HttpCookieStorage::cookiesFromHeaderFields({{"set-COOKIE", c.field}}, url(c.from));
        if (c.wantDomain == nullptr) {
            EXPECT_TRUE(cookies.empty());
            continue;
        }
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].domain, c.wantDomain);
        EXPECT_EQ(cookies[0].path, c.wantPath);
    }
    auto attributes = HttpCookieStorage::cookiesFromHeaderFields(
        {{"Set-Cookie", " n = v ; Secure; HttpOnly; Expires=Wed, 09 Jun 2021 10:18:14 GMT"}}, url("https://h/"));
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0].name, "n");
    EXPECT_EQ(attributes[0].value, "v");
    EXPECT_TRUE(attributes[0].isSecure && attributes[0].isHTTPOnly);
    ASSERT_TRUE(attributes[0].expiresDate);
    // 1623196800 is midnight UTC on 9 June 2021, and 10:18:14 adds 37094 seconds. A parser that
    // applied the local time zone would miss this number.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*attributes[0].expiresDate), 1623233894);
}

// Found by the set_cookie fuzz target: these overflowed the clock's arithmetic.
TEST(HttpCookieStorage, ExpiriesBeyondTheClocksRangeAreHeldToItsEnds) {
    using Clock = std::chrono::system_clock;
    struct Case {
        const char *field;
        Clock::time_point want;
    };
    // The expected ends suit a clock that counts nanoseconds in 64 bits, about 292 years either
    // side of 1970. Year 9999 and 99999999999 seconds (some 3170 years) lie past its end, 1601
    // before its beginning.
    const Case cases[] = {
        {"n=v; Max-Age=99999999999", Clock::time_point::max()},
        {"n=v; Max-Age=9223372036854775807", Clock::time_point::max()},
        {"n=v; Expires=Fri, 31 Dec 9999 23:59:59 GMT", Clock::time_point::max()},
        {"n=v; Expires=Mon, 01 Jan 1601 00:00:00 GMT", Clock::time_point::min()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto cookies = HttpCookieStorage::cookiesFromHeaderFields({{"Set-Cookie", c.field}}, url("https://h.example/"));
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].expiresDate, c.want);
    }
    // A cookie that lives as long as the clock is kept and sent; one that died before it began is not.
    HttpCookieStorage store;
    store.setCookies(
        HttpCookieStorage::cookiesFromHeaderFields(
            {{"Set-Cookie", "long=1; Max-Age=99999999999"},
             {"Set-Cookie", "old=2; Expires=Mon, 01 Jan 1601 00:00:00 GMT"}},
            url("https://h.example/")),
        url("https://h.example/"));
    EXPECT_EQ(HttpCookieStorage::cookieHeaderValue(store.cookies(url("https://h.example/"))), "long=1");
}

TEST(HttpCookieStorage, MatchesByDomainPathSecureFlagAndExpiry) {
    HttpCookieStorage store;
    auto now = std::chrono::system_clock::now();
    // An empty domain is filled from the URL's host, and "foreign" is dropped because that host is
    // not within other.org.
    store.setCookies(
        {{"host", "1", "", "/", false, false, {}},
         {"domain", "2", ".example.com", "/", false, false, {}},
         {"deep", "3", "", "/api/x", false, false, {}},
         {"secure", "4", "", "/", true, false, {}},
         {"old", "5", "", "/", false, false, now - std::chrono::hours(1)},
         {"foreign", "6", "other.org", "/", false, false, {}}},
        url("https://a.example.com/"));
    auto names = [&](const std::string &to) {
        std::string out;
        for (const auto &cookie : store.cookies(url(to))) {
            out += cookie.name + " ";
        }
        return out;
    };
    // The longest path comes first; cookies with equal paths keep the order in which they were
    // stored.
    EXPECT_EQ(names("https://a.example.com/api/x/y"), "deep host domain secure ");
    EXPECT_EQ(names("http://a.example.com/apix"), "host domain ");
    EXPECT_EQ(names("https://b.example.com/"), "domain ");
    EXPECT_EQ(names("https://example.com.evil/"), "");
    // Name, domain and path together identify a cookie, so this replaces "host" in its old place
    // at the front.
    store.setCookie({"host", "new", "a.example.com", "/", false, false, {}});
    EXPECT_EQ(store.cookies(url("https://a.example.com/"))[0].value, "new");
    // Storing an already expired cookie under the same identity deletes the stored one.
    store.setCookie({"host", "gone", "a.example.com", "/", false, false, now - std::chrono::seconds(1)});
    EXPECT_EQ(names("https://a.example.com/"), "domain secure ");
}

} // namespace
