/*
 * Checks cookie handling in two stages: header fields parsed into cookies for a given URL, then a
 * store filled with cookies and asked which of them go to a URL. The second test keeps one store
 * throughout, so its steps must stay in order: the last expectations rest on the replacement and
 * removal made just before them.
 */
#include "platform/foundation/HttpCookieStorage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;

// Dereferences the parse result unchecked, so pass only text that parses as a URL.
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
    // Without a usable Path the cookie gets the URL's path up to its last slash: "/x/y" gives
    // "/x". A Domain attribute is stored in lower case with a leading dot, while a host-only
    // cookie has none.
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto cookies = HttpCookieStorage::cookiesFromHeaderFields({{"set-COOKIE", c.field}}, url(c.from));
        if (c.wantDomain == nullptr) {
            EXPECT_TRUE(cookies.empty());
            continue;
        }
        // Stops the test here, since cookies[0] must not be read from an empty list.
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
    // 18787 days of 86400 seconds plus 37094 seconds for 10:18:14, counted in UTC.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*attributes[0].expiresDate), 1623233894);
}

TEST(HttpCookieStorage, MatchesByDomainPathSecureFlagAndExpiry) {
    HttpCookieStorage store;
    auto now = std::chrono::system_clock::now();
    store.setCookies(
        {{"host", "1", "", "/", false, false, {}},
         {"domain", "2", ".example.com", "/", false, false, {}},
         {"deep", "3", "", "/api/x", false, false, {}},
         {"secure", "4", "", "/", true, false, {}},
         {"old", "5", "", "/", false, false, now - std::chrono::hours(1)},
         {"foreign", "6", "other.org", "/", false, false, {}}},
        url("https://a.example.com/"));
    // Joins the names in the order returned, so the expectations below check order as well as
    // membership.
    auto names = [&](const std::string &to) {
        std::string out;
        for (const auto &cookie : store.cookies(url(to))) {
            out += cookie.name + " ";
        }
        return out;
    };
    // "deep" was stored third but comes first for its longer path; the rest share "/" and keep the
    // order they were stored in.
    EXPECT_EQ(names("https://a.example.com/api/x/y"), "deep host domain secure ");
    EXPECT_EQ(names("http://a.example.com/apix"), "host domain ");
    EXPECT_EQ(names("https://b.example.com/"), "domain ");
    EXPECT_EQ(names("https://example.com.evil/"), "");
    // Same name, domain and path as the first cookie, whose empty domain became the URL's host, so
    // this replaces its value.
    store.setCookie({"host", "new", "a.example.com", "/", false, false, {}});
    EXPECT_EQ(store.cookies(url("https://a.example.com/"))[0].value, "new");
    // Storing an already expired cookie removes the one it matches.
    store.setCookie({"host", "gone", "a.example.com", "/", false, false, now - std::chrono::seconds(1)});
    EXPECT_EQ(names("https://a.example.com/"), "domain secure ");
}

} // namespace
