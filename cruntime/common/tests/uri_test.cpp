/*
 * Tests parsing a URI into components, walking its query parameters, building one from parts, and
 * percent-encoding. ParsedUri and BuiltUri run the operation in their constructor, keep its return
 * code for the test to check, and clean up in their destructor; OwnedBuf does the same for an
 * output buffer. Most tests are tables whose rows pass through one of these wrappers, with str()
 * and cur() converting between cursors and strings. Expected failures are checked by the return
 * code together with tazu_last_error(), which is read right after the failing call.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/uri.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace commontest::uri {

// A cursor for an absent component may hold a null pointer, which must not reach the std::string
// constructor, so zero length is handled first.
std::string str(const tazu_byte_cursor &c) {
    return c.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(c.ptr), c.len);
}

// Borrows the bytes without copying, so the text has to outlive the cursor.
tazu_byte_cursor cur(std::string_view s) {
    return tazu_byte_cursor_from_array(s.data(), s.size());
}

// The destructor cleans up even after a failed parse, so a failure must leave the uri in a state
// that clean-up accepts. Copying is disabled because two objects would then release the same
// buffer.
struct ParsedUri {
    tazu_uri uri{};
    int result = -1;
    explicit ParsedUri(std::string_view text) {
        tazu_byte_cursor c = cur(text);
        result = tazu_uri_init_parse(&uri, tazu_default_allocator(), &c);
    }
    ~ParsedUri() { tazu_uri_clean_up(&uri); }
    ParsedUri(const ParsedUri &) = delete;
    ParsedUri &operator=(const ParsedUri &) = delete;
};

std::vector<std::pair<std::string, std::string>> paramsOf(const tazu_uri &uri) {
    std::vector<std::pair<std::string, std::string>> out;
    // A zeroed parameter asks for the first one. After that the walk finds its place from the
    // previous result, so p must be passed back unchanged.
    tazu_uri_param p{};
    while (tazu_uri_query_string_next_param(&uri, &p)) {
        out.emplace_back(str(p.key), str(p.value));
    }
    return out;
}

TEST(Uri, ParsesComponents) {
    // Absent components are expected as empty text and an absent port as 0, which is also what
    // "h:" with nothing after the colon gives. Brackets stay in the authority but not in the host:
    // "[::1]:80" gives host "::1". A fragment is not split off, so "/p#frag" is all path. Without
    // a path, the combined form starts at the question mark, as in "?q=1".
    struct Case {
        const char *in;
        const char *scheme;
        const char *authority;
        const char *host;
        uint32_t port;
        const char *path;
        const char *query;
        const char *pathAndQuery;
    };
    const Case cases[] = {
        {"abc://h1:8443/a/b?x=1&y", "abc", "h1:8443", "h1", 8443, "/a/b", "x=1&y", "/a/b?x=1&y"},
        {"abc://[::1]:80/", "abc", "[::1]:80", "::1", 80, "/", "", "/"},
        {"abc://[::1]/p", "abc", "[::1]", "::1", 0, "/p", "", "/p"},
        {"h1", "", "h1", "h1", 0, "", "", ""},
        {"/only/path", "", "", "", 0, "/only/path", "", "/only/path"},
        {"h1:8080/x", "", "h1:8080", "h1", 8080, "/x", "", "/x"},
        {"https://h?q=1", "https", "h", "h", 0, "", "q=1", "?q=1"},
        {"https://h:/x", "https", "h:", "h", 0, "/x", "", "/x"},
        {"https://h:65535/", "https", "h:65535", "h", 65535, "/", "", "/"},
        {"https://h/a?b/c", "https", "h", "h", 0, "/a", "b/c", "/a?b/c"},
        {"https://h/p#frag", "https", "h", "h", 0, "/p#frag", "", "/p#frag"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        ParsedUri u(c.in);
        ASSERT_EQ(u.result, 0);
        EXPECT_EQ(str(*tazu_uri_scheme(&u.uri)), c.scheme);
        EXPECT_EQ(str(*tazu_uri_authority(&u.uri)), c.authority);
        EXPECT_EQ(str(*tazu_uri_host_name(&u.uri)), c.host);
        EXPECT_EQ(tazu_uri_port(&u.uri), c.port);
        EXPECT_EQ(str(*tazu_uri_path(&u.uri)), c.path);
        EXPECT_EQ(str(*tazu_uri_query_string(&u.uri)), c.query);
        EXPECT_EQ(str(*tazu_uri_path_and_query(&u.uri)), c.pathAndQuery);
    }
}

TEST(Uri, SplitsUserInfo) {
    ParsedUri u("abc://alice:s3cret@h1:8443/a");
    ASSERT_EQ(u.result, 0);
    // The authority keeps the user info, while the host and port are taken from what follows the
    // at sign.
    EXPECT_EQ(str(u.uri.authority), "alice:s3cret@h1:8443");
    EXPECT_EQ(str(u.uri.userinfo), "alice:s3cret");
    EXPECT_EQ(str(u.uri.user), "alice");
    EXPECT_EQ(str(u.uri.password), "s3cret");
    EXPECT_EQ(str(u.uri.host_name), "h1");
    EXPECT_EQ(u.uri.port, 8443u);

    ParsedUri noPassword("abc://bob@h1/");
    ASSERT_EQ(noPassword.result, 0);
    EXPECT_EQ(str(noPassword.uri.user), "bob");
    // With no colon in the user info the whole of it is the user, and the password is empty
    // instead of an error.
    EXPECT_EQ(str(noPassword.uri.password), "");
}

TEST(Uri, RejectsMalformedTexts) {
    // The rows for 65536 and 70000 fit in 32 bits and so need a range check of their own, while
    // 99999999999 would already overflow. The accepted side of the limit, 65535, is covered in
    // ParsesComponents.
    struct Case {
        const char *in;
        const char *why;
    };
    const Case cases[] = {
        {"", "empty"},
        {"abc://", "no authority"},
        {"abc:/x", "scheme with one slash"},
        {"abc://[::1/", "unclosed bracket"},
        {"abc://h1:99999999999/", "port beyond 32 bits"},
        {"abc://h1:70000/", "port above 65535"},
        {"abc://h1:65536/", "port above 65535"},
        {"abc://h1:8a/", "port not decimal"},
        {"abc://h1:-1/", "negative port"},
        {"abc://[::1]x:80/", "text between bracket and port"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ParsedUri u(c.in);
        EXPECT_EQ(u.result, -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_MALFORMED_INPUT_STRING);
        // A failed parse must hand back nothing: no buffer to release and no component pointing
        // into one.
        EXPECT_EQ(u.uri.uri_str.buffer, nullptr);
        EXPECT_EQ(u.uri.host_name.len, 0u);
    }
}

// RFC 3986 section 5.4: the reference examples, taken apart by this parser. It does not resolve references; these
// check that every absolute form of the section's results splits into the components the RFC names.
TEST(Uri, Rfc3986ReferenceResolutionResultsSplitIntoComponents) {
    // Only the resolved text is parsed; the reference just labels the row in failure output.
    struct Case {
        const char *reference;
        const char *resolved;
        const char *path;
        const char *query;
    };
    // Base "http://a/b/c/d;p?q".
    const Case cases[] = {
        {"g", "http://a/b/c/g", "/b/c/g", ""},
        {"./g", "http://a/b/c/g", "/b/c/g", ""},
        {"g/", "http://a/b/c/g/", "/b/c/g/", ""},
        {"/g", "http://a/g", "/g", ""},
        {"?y", "http://a/b/c/d;p?y", "/b/c/d;p", "y"},
        {"g?y", "http://a/b/c/g?y", "/b/c/g", "y"},
        {"#s", "http://a/b/c/d;p?q#s", "/b/c/d;p", "q#s"},
        {"g#s", "http://a/b/c/g#s", "/b/c/g#s", ""},
        {"g?y#s", "http://a/b/c/g?y#s", "/b/c/g", "y#s"},
        {";x", "http://a/b/c/;x", "/b/c/;x", ""},
        {"g;x", "http://a/b/c/g;x", "/b/c/g;x", ""},
        {"g;x?y#s", "http://a/b/c/g;x?y#s", "/b/c/g;x", "y#s"},
        {"", "http://a/b/c/d;p?q", "/b/c/d;p", "q"},
        {".", "http://a/b/c/", "/b/c/", ""},
        {"..", "http://a/b/", "/b/", ""},
        {"../g", "http://a/b/g", "/b/g", ""},
        {"../..", "http://a/", "/", ""},
        {"../../g", "http://a/g", "/g", ""},
        {"g.", "http://a/b/c/g.", "/b/c/g.", ""},
        {"..g", "http://a/b/c/..g", "/b/c/..g", ""},
        {"g?y/./x", "http://a/b/c/g?y/./x", "/b/c/g", "y/./x"},
        // Section 5.4.2, abnormal examples.
        {"../../../g", "http://a/g", "/g", ""},
        {"../../../../g", "http://a/g", "/g", ""},
        {"/./g", "http://a/g", "/g", ""},
        {"/../g", "http://a/g", "/g", ""},
        {".g", "http://a/b/c/.g", "/b/c/.g", ""},
        {"g..", "http://a/b/c/g..", "/b/c/g..", ""},
        {"./../g", "http://a/b/g", "/b/g", ""},
        {"./g/.", "http://a/b/c/g/", "/b/c/g/", ""},
        {"g/./h", "http://a/b/c/g/h", "/b/c/g/h", ""},
        {"g/../h", "http://a/b/c/h", "/b/c/h", ""},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y", "/b/c/g;x=1/y", ""},
        {"g;x=1/../y", "http://a/b/c/y", "/b/c/y", ""},
        {"g?y/../x", "http://a/b/c/g?y/../x", "/b/c/g", "y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x", "/b/c/g#s/./x", ""},
        {"g#s/../x", "http://a/b/c/g#s/../x", "/b/c/g#s/../x", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        ParsedUri u(c.resolved);
        ASSERT_EQ(u.result, 0);
        EXPECT_EQ(str(u.uri.scheme), "http");
        EXPECT_EQ(str(u.uri.host_name), "a");
        EXPECT_EQ(str(u.uri.path), c.path);
        // Since fragments are not split off, one stays with whichever part comes last: "d;p?q#s"
        // gives the query "q#s", and "g#s" without a query leaves it in the path.
        EXPECT_EQ(str(u.uri.query_string), c.query);
    }
    // The network-path reference "//g" resolves to "http://g".
    ParsedUri g("http://g");
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(str(g.uri.host_name), "g");
    EXPECT_EQ(str(g.uri.path), "");
}

TEST(Uri, QueryParametersSkipEmptySegments) {
    // A segment is dropped only when it is entirely empty, so "&&" yields nothing while "=v" is
    // kept with an empty key. Only the first equals sign separates, so "a=b=c" gives the value
    // "b=c".
    struct Case {
        const char *query;
        std::vector<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"a=1&&b=2", {{"a", "1"}, {"b", "2"}}},
        {"x=1&y", {{"x", "1"}, {"y", ""}}},
        {"&&", {}},
        {"", {}},
        {"=v&k=", {{"", "v"}, {"k", ""}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"&a", {{"a", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        std::string text = std::string("http://h/p?") + c.query;
        ParsedUri u(text);
        ASSERT_EQ(u.result, 0);
        EXPECT_EQ(paramsOf(u.uri), c.want);
        tazu_array_list list{};
        // Starts with room for no items, so filling the list also exercises its growth. Its length
        // must agree with the walk done by paramsOf().
        ASSERT_EQ(tazu_array_list_init_dynamic(&list, tazu_default_allocator(), 0, sizeof(tazu_uri_param)), 0);
        ASSERT_EQ(tazu_uri_query_string_params(&u.uri, &list), 0);
        EXPECT_EQ(tazu_array_list_length(&list), c.want.size());
        tazu_array_list_clean_up(&list);
    }
}

TEST(Uri, QueryParamsIntoFullStaticListFails) {
    ParsedUri u("http://h/?a=1&b=2&c=3");
    ASSERT_EQ(u.result, 0);
    // Room for two parameters while the query has three. A static list cannot grow, so the third
    // one has to raise the error.
    tazu_uri_param storage[2];
    tazu_array_list list{};
    tazu_array_list_init_static(&list, storage, 2, sizeof(tazu_uri_param));
    EXPECT_EQ(tazu_uri_query_string_params(&u.uri, &list), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE);
}

// Built counterpart of ParsedUri, with the same ownership rules. The options, and whatever they
// point to, are only needed while the constructor runs in these tests.
struct BuiltUri {
    tazu_uri uri{};
    int result = -1;
    explicit BuiltUri(const tazu_uri_builder_options &options) {
        result = tazu_uri_init_from_builder_options(&uri, tazu_default_allocator(), &options);
    }
    ~BuiltUri() { tazu_uri_clean_up(&uri); }
    BuiltUri(const BuiltUri &) = delete;
    BuiltUri &operator=(const BuiltUri &) = delete;
    std::string text() const { return str(tazu_byte_cursor_from_buf(&uri.uri_str)); }
};

TEST(Uri, BuildsFromParts) {
    tazu_array_list params{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&params, tazu_default_allocator(), 2, sizeof(tazu_uri_param)), 0);
    // Key first, then value. The cursors point at string literals, which stay valid for the whole
    // program, and the list stores copies of these structs.
    tazu_uri_param a{cur("a"), cur("1")};
    tazu_uri_param b{cur("b"), cur("2")};
    tazu_array_list_push_back(&params, &a);
    tazu_array_list_push_back(&params, &b);

    tazu_uri_builder_options options{};
    options.scheme = cur("abc");
    options.host_name = cur("h1");
    options.port = 8080;
    options.path = cur("/p");
    options.query_params = &params;
    BuiltUri u(options);
    ASSERT_EQ(u.result, 0);
    EXPECT_EQ(u.text(), "abc://h1:8080/p?a=1&b=2");
    // The builder fills in the components as well as the text, so a built uri can be read just
    // like a parsed one.
    EXPECT_EQ(str(u.uri.query_string), "a=1&b=2");
    tazu_array_list_clean_up(&params);
}

TEST(Uri, BuilderWithEmptyParameterListWritesNoQuestionMark) {
    tazu_array_list params{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&params, tazu_default_allocator(), 0, sizeof(tazu_uri_param)), 0);
    tazu_uri_builder_options options{};
    options.scheme = cur("https");
    options.host_name = cur("example.com");
    options.path = cur("/x");
    // A list that is present but empty must give the same text as having no query at all. The port
    // is left at 0, which writes no colon or number either.
    options.query_params = &params;
    BuiltUri u(options);
    ASSERT_EQ(u.result, 0);
    EXPECT_EQ(u.text(), "https://example.com/x");
    // Checks that the space reserved for the text was enough for what was written.
    EXPECT_LE(u.uri.uri_str.len, u.uri.uri_str.capacity);
    tazu_array_list_clean_up(&params);
}

TEST(Uri, BuilderBracketsIpv6HostSoThatItParsesBack) {
    // A host containing colons needs brackets, or its colons would be confused with the one before
    // the port. A host that arrives with brackets, as in the last row, must not get a second pair.
    struct Case {
        const char *host;
        uint32_t port;
        const char *want;
    };
    const Case cases[] = {
        {"::1", 443, "https://[::1]:443/p"},
        {"fe80::1", 0, "https://[fe80::1]/p"},
        {"2001:db8::7", 8080, "https://[2001:db8::7]:8080/p"},
        {"[::1]", 80, "https://[::1]:80/p"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        tazu_uri_builder_options options{};
        options.scheme = cur("https");
        options.host_name = cur(c.host);
        options.port = c.port;
        options.path = cur("/p");
        BuiltUri u(options);
        ASSERT_EQ(u.result, 0);
        EXPECT_EQ(u.text(), c.want);
        std::string host = c.host;
        // The component comes back without brackets, so they are removed from the expected value
        // too: "[::1]" has 5 characters, and the 3 from index 1 are "::1".
        if (host.front() == '[') {
            host = host.substr(1, host.size() - 2);
        }
        EXPECT_EQ(str(u.uri.host_name), host);
        EXPECT_EQ(u.uri.port, c.port);
        EXPECT_EQ(str(u.uri.path), "/p");
    }
}

TEST(Uri, BuilderRejectsBothQueryForms) {
    tazu_array_list params{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&params, tazu_default_allocator(), 0, sizeof(tazu_uri_param)), 0);
    tazu_uri_builder_options options{};
    options.host_name = cur("h");
    // Even an empty list counts as given, so setting the query string as well is a conflict, not a
    // case where one silently wins.
    options.query_params = &params;
    options.query_string = cur("a=1");
    BuiltUri u(options);
    EXPECT_EQ(u.result, -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    tazu_array_list_clean_up(&params);
}

TEST(Uri, BuilderWithQueryString) {
    tazu_uri_builder_options options{};
    options.scheme = cur("http");
    options.host_name = cur("h");
    options.path = cur("/");
    // Given without a question mark; the builder adds it.
    options.query_string = cur("k=v");
    BuiltUri u(options);
    ASSERT_EQ(u.result, 0);
    EXPECT_EQ(u.text(), "http://h/?k=v");
}

struct OwnedBuf {
    tazu_byte_buf buf{};
    // Starts with capacity 0, so every append that produces output has to grow the buffer itself.
    OwnedBuf() { tazu_byte_buf_init(&buf, tazu_default_allocator(), 0); }
    ~OwnedBuf() { tazu_byte_buf_clean_up(&buf); }
    OwnedBuf(const OwnedBuf &) = delete;
    OwnedBuf &operator=(const OwnedBuf &) = delete;
    std::string text() const { return str(tazu_byte_cursor_from_buf(&buf)); }
};

TEST(Uri, PercentEncodingClasses) {
    // The two encodings differ in the slash: paths keep it as a separator, while parameters turn
    // it into %2F. The input is a std::string because one row begins with a zero byte, where a C
    // string would end; that row passes its length of 4 explicitly.
    struct Case {
        std::string in;
        const char *path;
        const char *param;
    };
    const Case cases[] = {
        {"a b/c~", "a%20b/c~", "a%20b%2Fc~"},
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,?#[]",
         "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%3F%23%5B%5D",
         "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%3F%23%5B%5D"},
        {"%", "%25", "%25"},
        {std::string("\x00\x7f\x80\xff", 4), "%00%7F%80%FF", "%00%7F%80%FF"},
        {"\xC3\xA9", "%C3%A9", "%C3%A9"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        tazu_byte_cursor in = cur(c.in);
        OwnedBuf p;
        ASSERT_EQ(tazu_byte_buf_append_encoding_uri_path(&p.buf, &in), 0);
        EXPECT_EQ(p.text(), c.path);
        OwnedBuf q;
        // Encodes the same cursor a second time, which relies on the path encoding above having
        // left it unadvanced.
        ASSERT_EQ(tazu_byte_buf_append_encoding_uri_param(&q.buf, &in), 0);
        EXPECT_EQ(q.text(), c.param);

        // Decoding gives the input back.
        tazu_byte_cursor encoded = tazu_byte_cursor_from_buf(&q.buf);
        OwnedBuf d;
        ASSERT_EQ(tazu_byte_buf_append_decoding_uri(&d.buf, &encoded), 0);
        EXPECT_EQ(d.text(), c.in);
    }
}

TEST(Uri, PercentDecoding) {
    // On failure the output keeps what was decoded before the bad escape: "%41%zz" leaves "A". In
    // "%%41" the first percent sign is followed by "%4", which is not two hex digits, so nothing
    // is written. A plus sign stays a plus sign and does not become a space.
    struct Case {
        const char *in;
        int result;
        const char *want;
    };
    const Case cases[] = {
        {"%41%zz", -1, "A"},
        {"a+b", 0, "a+b"},
        {"%4a%4A", 0, "JJ"},
        {"%4", -1, ""},
        {"x%", -1, "x"},
        {"%%41", -1, ""},
        {"plain", 0, "plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        tazu_byte_cursor in = tazu_byte_cursor_from_c_str(c.in);
        OwnedBuf d;
        EXPECT_EQ(tazu_byte_buf_append_decoding_uri(&d.buf, &in), c.result);
        if (c.result != 0) {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_MALFORMED_INPUT_STRING);
        }
        // Checked for failing rows too, since the partial output is part of the expected
        // behaviour.
        EXPECT_EQ(d.text(), c.want);
    }
}

// Python's urllib.parse as an oracle for the parameter encoding: quote(s, safe='') leaves exactly "-._~" and
// alphanumerics, as ours does.
TEST(Uri, ParameterEncodingAgreesWithPythonQuote) {
    std::string all;
    // The counter is an int because an 8-bit type could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    tazu_byte_cursor in = cur(all);
    OwnedBuf q;
    ASSERT_EQ(tazu_byte_buf_append_encoding_uri_param(&q.buf, &in), 0);
    // QUORVEL_PYTHON has to be a string literal, as it is joined to the rest of the command at
    // compile time. The script writes without a trailing newline, so its output can be compared as
    // it stands.
    FILE *py = popen(
        QUORVEL_PYTHON " -c \"import urllib.parse,sys; "
                       "sys.stdout.write(urllib.parse.quote(bytes(range(256)), safe=''))\"",
        "r");
    ASSERT_NE(py, nullptr);
    std::string expected;
    char chunk[512];
    size_t n = 0;
    // One read is not enough: 66 bytes stay as they are and 190 become three characters each,
    // which makes 636, more than the 512-byte chunk.
    while ((n = fread(chunk, 1, sizeof chunk, py)) > 0) {
        expected.append(chunk, n);
    }
    // A non-zero exit status means the interpreter failed or could not be started, and the text
    // collected so far would then be no valid reference.
    ASSERT_EQ(pclose(py), 0);
    EXPECT_EQ(q.text(), expected);
}

} // namespace commontest::uri
