/*
 * Tests the C API for header lists, HTTP messages, the HTTP/1.1 to HTTP/2 conversion, the message
 * future and the calls that connections and streams pass on to their vtables. Header and message
 * tests build real objects, hold them in pointers that drop one reference at the end, and compare
 * the list as name and value pairs in stored order. Stream tests use a hand-made connection and
 * fake vtables, so a public call ends in a function that writes a line to a journal. The journal
 * pointer and the failure flag are static and must be set before a request is made.
 */
#include "http_test_support.h"

#include "private/connection_impl.h"
#include "private/request_response_impl.h"

#include <tazu/common/string.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace httptest::requestresponse {

using httptest::CapturingLogger;
using httptest::cursor;
using httptest::HttpLibrary;
using httptest::str;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the entries into strings of their own, so the result stays usable after the list changes
// or goes. The stored order is kept, so a comparison checks positions as well as contents.
Pairs pairs(const tazu_http_headers *headers) {
    Pairs out;
    for (size_t i = 0; i < tazu_http_headers_count(headers); ++i) {
        tazu_http_header h;
        // An ASSERT_ macro returns without a value and would not compile in a function that has a
        // result. EXPECT_ records the failure and goes on.
        EXPECT_EQ(tazu_http_headers_get_index(headers, i, &h), 0);
        out.emplace_back(str(h.name), str(h.value));
    }
    return out;
}

// Drops one reference instead of destroying the list, which lives on while a message still holds
// it. unique_ptr skips the deleter for null, so a failed creation needs no check here.
struct HeadersDeleter {
    void operator()(tazu_http_headers *h) const { tazu_http_headers_release(h); }
};
struct MessageDeleter {
    void operator()(tazu_http_message *m) const { tazu_http_message_release(m); }
};
using Headers = std::unique_ptr<tazu_http_headers, HeadersDeleter>;
using Message = std::unique_ptr<tazu_http_message, MessageDeleter>;

// The entry holds views of the caller's text, not copies, so that text must outlive the call the
// entry is passed to.
tazu_http_header header(std::string_view name, std::string_view value) {
    return {cursor(name), cursor(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE};
}

// Adds the pairs one by one through the public function. The placement rule for pseudo-headers
// therefore applies here too, and the list can end up in another order than the argument.
Headers newHeaders(const Pairs &initial = {}) {
    Headers headers(tazu_http_headers_new(tazu_default_allocator()));
    for (const auto &[name, value] : initial) {
        EXPECT_EQ(tazu_http_headers_add(headers.get(), cursor(name), cursor(value)), 0);
    }
    return headers;
}

class HttpHeaders : public HttpLibrary {};

// While the list holds only pseudo-headers a new one goes last; once a regular header is in it, a
// new one goes to the very front. Starting from host, adding :path gives :path, host, and adding
// :method then gives :method, :path, host.
TEST_F(HttpHeaders, PseudoHeadersStayAheadOfRegularOnes) {
    struct Case {
        const char *name;
        Pairs initial;
        std::vector<std::string> added;
        std::vector<std::string> wantOrder;
    } cases[] = {
        {"path before host", {{"host", "h"}}, {":path"}, {":path", "host"}},
        {"method before path and host", {{"host", "h"}}, {":path", ":method"}, {":method", ":path", "host"}},
        {"pseudo after pseudo goes last", {{":method", "GET"}}, {":path"}, {":method", ":path"}},
        {"regular always last", {{":method", "GET"}}, {"accept", ":path"}, {":path", ":method", "accept"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers = newHeaders(c.initial);
        // The value is the same for each name because only the order of names is compared.
        for (const auto &name : c.added)
            ASSERT_EQ(tazu_http_headers_add(headers.get(), cursor(name), cursor("v")), 0);
        std::vector<std::string> order;
        for (const auto &p : pairs(headers.get()))
            order.push_back(p.first);
        EXPECT_EQ(order, c.wantOrder);
    }
}

// Blanks around a value are cut off, and a value made of blanks alone is stored as empty instead
// of being refused. An empty name is an error and leaves the count at 2.
TEST_F(HttpHeaders, ValuesAreTrimmedAndNamesMustNotBeEmpty) {
    Headers headers = newHeaders();
    ASSERT_EQ(tazu_http_headers_add(headers.get(), cursor("A"), cursor("  abc\t")), 0);
    ASSERT_EQ(tazu_http_headers_add(headers.get(), cursor("B"), cursor(" \t ")), 0);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{"A", "abc"}, {"B", ""}}));
    EXPECT_EQ(tazu_http_headers_add(headers.get(), cursor(""), cursor("x")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
    EXPECT_EQ(tazu_http_headers_count(headers.get()), 2u);
}

// The bad entry comes third, after two that could be added. Undoing the call by cutting the list
// back to its old length would not do: :path belongs in front of host, so a cut to one entry would
// keep :path and lose host.
TEST_F(HttpHeaders, AddArrayIsAllOrNothing) {
    Headers headers = newHeaders({{"host", "h"}});
    tazu_http_header batch[] = {
        {cursor(":path"), cursor("/"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE},
        {cursor("accept"), cursor("*/*"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE},
        {cursor(""), cursor("bad"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE},
    };
    EXPECT_EQ(tazu_http_headers_add_array(headers.get(), batch, 3), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{"host", "h"}}));
    // The same batch with a count of 2 stops short of the nameless entry, so it goes in. The
    // pseudo-header lands ahead of host and accept behind it.
    EXPECT_EQ(tazu_http_headers_add_array(headers.get(), batch, 2), 0);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{":path", "/"}, {"host", "h"}, {"accept", "*/*"}}));
}

// Names match without regard to case, so setting a to 4 removes both A: 1 and a: 3. The new entry
// is placed as an added one would be: a goes last, behind b, while :method stays in front.
TEST_F(HttpHeaders, SetReplacesEveryOlderEntryOfTheName) {
    Headers headers = newHeaders({{":method", "GET"}, {"A", "1"}, {"b", "2"}, {"a", "3"}});
    ASSERT_EQ(tazu_http_headers_set(headers.get(), cursor(":method"), cursor("PUT")), 0);
    ASSERT_EQ(tazu_http_headers_set(headers.get(), cursor("a"), cursor("4")), 0);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{":method", "PUT"}, {"b", "2"}, {"a", "4"}}));
    // The caller's cursors may point into the very entry that goes.
    tazu_http_header entry;
    // Index 1 is b here. Setting it to its own value moves it behind a, and its text must still be
    // readable when the new entry is made, even though the old entry is erased.
    ASSERT_EQ(tazu_http_headers_get_index(headers.get(), 1, &entry), 0);
    ASSERT_EQ(tazu_http_headers_set(headers.get(), entry.name, entry.value), 0);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{":method", "PUT"}, {"a", "4"}, {"b", "2"}}));
}

// A plain get returns the first match in list order, here the value a of X-A, although X-a and x-A
// match as well.
TEST_F(HttpHeaders, LookupsIgnoreCase) {
    Headers headers = newHeaders({{"X-A", "a"}, {"x-b", "1"}, {"X-a", "b"}, {"x-A", "c"}});
    tazu_byte_cursor value{};
    ASSERT_EQ(tazu_http_headers_get(headers.get(), cursor("x-a"), &value), 0);
    EXPECT_EQ(str(value), "a");
    EXPECT_TRUE(tazu_http_headers_has(headers.get(), cursor("X-B")));
    EXPECT_FALSE(tazu_http_headers_has(headers.get(), cursor("x-c")));

    // Joins the values of all three spellings with a comma and a space, in list order, and leaves
    // out the x-b between them. The result is a new string that the caller must destroy.
    tazu_string *all = tazu_http_headers_get_all(headers.get(), cursor("X-A"));
    ASSERT_NE(all, nullptr);
    EXPECT_STREQ(tazu_string_c_str(all), "a, b, c");
    tazu_string_destroy(all);
    // An absent name gives null with an error set, not an empty string.
    EXPECT_EQ(tazu_http_headers_get_all(headers.get(), cursor("x-c")), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
    EXPECT_EQ(tazu_http_headers_get(headers.get(), cursor("x-c"), &value), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
}

// Removal by value takes one entry, and removal by name takes all entries of that name. Of the two
// entries spelled a and the one spelled A, only the one with value 4 goes first; the erase by name
// then removes the other two and leaves B.
TEST_F(HttpHeaders, Erasing) {
    Headers headers = newHeaders({{"a", "1"}, {"B", "2"}, {"A", "3"}, {"a", "4"}});
    ASSERT_EQ(tazu_http_headers_erase_value(headers.get(), cursor("A"), cursor("4")), 0);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{"a", "1"}, {"B", "2"}, {"A", "3"}}));
    // The value 2 is in the list, but under B. Name and value must match in the same entry.
    EXPECT_EQ(tazu_http_headers_erase_value(headers.get(), cursor("a"), cursor("2")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
    ASSERT_EQ(tazu_http_headers_erase(headers.get(), cursor("A")), 0);
    EXPECT_EQ(pairs(headers.get()), (Pairs{{"B", "2"}}));
    EXPECT_EQ(tazu_http_headers_erase(headers.get(), cursor("a")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
    // One entry is left, so 1 is the first index out of range, for erasing and for reading alike.
    EXPECT_EQ(tazu_http_headers_erase_index(headers.get(), 1), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    tazu_http_header out;
    EXPECT_EQ(tazu_http_headers_get_index(headers.get(), 1, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    ASSERT_EQ(tazu_http_headers_erase_index(headers.get(), 0), 0);
    EXPECT_EQ(tazu_http_headers_count(headers.get()), 0u);
}

// The status is stored as text padded with zeros to three digits, so 7 becomes 007 and still reads
// back as 7. A number that does not fit, such as 1000 or -1, is refused.
TEST_F(HttpHeaders, Http2StatusIsThreeDigits) {
    Headers headers = newHeaders();
    struct Case {
        int status;
        int wantResult;
        const char *wantText;
    } cases[] = {{7, 0, "007"}, {200, 0, "200"}, {999, 0, "999"}, {1000, -1, nullptr}, {-1, -1, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(tazu_http2_headers_set_response_status(headers.get(), c.status), c.wantResult);
        // A null text marks a case that must fail. There is nothing new to read back, so only the
        // error is checked.
        if (c.wantText == nullptr) {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
            continue;
        }
        tazu_byte_cursor text{};
        ASSERT_EQ(tazu_http_headers_get(headers.get(), cursor(":status"), &text), 0);
        EXPECT_EQ(str(text), c.wantText);
        int status = 0;
        ASSERT_EQ(tazu_http2_headers_get_response_status(headers.get(), &status), 0);
        EXPECT_EQ(status, c.status);
    }
    // The same list serves all cases. Each accepted status must replace the one before it, and the
    // refused ones must add nothing, so one entry remains.
    EXPECT_EQ(tazu_http_headers_count(headers.get()), 1u);
}

class HttpMessage : public HttpLibrary {};

// The two kinds of wrong use give different errors. Setting a field on the wrong kind of message
// is an invalid state, while reading one that is not there, for the wrong kind or because it was
// not set, reports that the data is not available.
TEST_F(HttpMessage, RequestAndResponseDataBelongToTheirKind) {
    Message request(tazu_http_message_new_request(tazu_default_allocator()));
    Message response(tazu_http_message_new_response(tazu_default_allocator()));
    ASSERT_TRUE(tazu_http_message_is_request(request.get()));
    ASSERT_TRUE(tazu_http_message_is_response(response.get()));
    EXPECT_EQ(tazu_http_message_get_protocol_version(request.get()), TAZU_HTTP_VERSION_1_1);

    // Filled beforehand so that the length of 0 below proves that the failing getter clears its
    // output.
    tazu_byte_cursor out = cursor("stale");
    EXPECT_EQ(tazu_http_message_get_request_method(request.get(), &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    EXPECT_EQ(out.len, 0u);
    ASSERT_EQ(tazu_http_message_set_request_method(request.get(), cursor("POST")), 0);
    ASSERT_EQ(tazu_http_message_set_request_path(request.get(), cursor("/a?b")), 0);
    ASSERT_EQ(tazu_http_message_get_request_method(request.get(), &out), 0);
    EXPECT_EQ(str(out), "POST");
    ASSERT_EQ(tazu_http_message_get_request_path(request.get(), &out), 0);
    EXPECT_EQ(str(out), "/a?b");
    // An empty method clears it.
    ASSERT_EQ(tazu_http_message_set_request_method(request.get(), cursor("")), 0);
    EXPECT_EQ(tazu_http_message_get_request_method(request.get(), &out), -1);

    EXPECT_EQ(tazu_http_message_set_request_method(response.get(), cursor("GET")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(tazu_http_message_get_request_path(response.get(), &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    EXPECT_EQ(tazu_http_message_set_response_status(request.get(), 200), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);

    // Starts at 0 so that the -1 below proves that the failing getter writes it.
    int status = 0;
    EXPECT_EQ(tazu_http_message_get_response_status(response.get(), &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    // The message has its own error code for a status out of range, unlike the HTTP/2 header
    // function, which reports an invalid argument for the same 1000.
    EXPECT_EQ(tazu_http_message_set_response_status(response.get(), 1000), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_INVALID_STATUS_CODE);
    ASSERT_EQ(tazu_http_message_set_response_status(response.get(), 404), 0);
    ASSERT_EQ(tazu_http_message_get_response_status(response.get(), &status), 0);
    EXPECT_EQ(status, 404);
}

// The setters for method and path work on the header list itself. With accept already there, each
// pseudo-header goes to the front, so the one set last, :path, comes first. The getters then read
// the values back from the list.
TEST_F(HttpMessage, Http2MessagesKeepTheirDataInPseudoHeaders) {
    Message request(tazu_http2_message_new_request(tazu_default_allocator()));
    ASSERT_EQ(tazu_http_message_add_header(request.get(), header("accept", "*/*")), 0);
    ASSERT_EQ(tazu_http_message_set_request_method(request.get(), cursor("GET")), 0);
    ASSERT_EQ(tazu_http_message_set_request_path(request.get(), cursor("/")), 0);
    EXPECT_EQ(
        pairs(tazu_http_message_get_const_headers(request.get())),
        (Pairs{{":path", "/"}, {":method", "GET"}, {"accept", "*/*"}}));
    tazu_byte_cursor out{};
    ASSERT_EQ(tazu_http_message_get_request_method(request.get(), &out), 0);
    EXPECT_EQ(str(out), "GET");

    Message response(tazu_http2_message_new_response(tazu_default_allocator()));
    ASSERT_EQ(tazu_http_message_set_response_status(response.get(), 999), 0);
    EXPECT_EQ(pairs(tazu_http_message_get_const_headers(response.get())), (Pairs{{":status", "999"}}));
    int status = 0;
    ASSERT_EQ(tazu_http_message_get_response_status(response.get(), &status), 0);
    EXPECT_EQ(status, 999);
}

// Both messages refer to one list, so a header added through the first shows up in the second.
TEST_F(HttpMessage, MessagesShareHeadersAndHoldTheirBodyStream) {
    Headers shared = newHeaders({{"a", "1"}});
    Message first(tazu_http_message_new_request_with_headers(tazu_default_allocator(), shared.get()));
    Message second(tazu_http_message_new_request_with_headers(tazu_default_allocator(), shared.get()));
    ASSERT_EQ(tazu_http_message_add_header(first.get(), header("b", "2")), 0);
    EXPECT_EQ(tazu_http_message_get_header_count(second.get()), 2u);
    // After this and the next reset only the second message's reference keeps the list alive. The
    // reads below would touch freed memory if a message did not hold a reference of its own.
    shared.reset();
    first.reset();
    tazu_http_header h;
    ASSERT_EQ(tazu_http_message_get_header(second.get(), &h, 1), 0);
    EXPECT_EQ(str(h.name), "b");
    // Index 0 is a, so b is the entry that stays.
    ASSERT_EQ(tazu_http_message_erase_header(second.get(), 0), 0);
    EXPECT_EQ(tazu_http_message_get_header_count(second.get()), 1u);

    // Static, so the text outlives the stream made over it.
    static const char body[] = "body";
    tazu_byte_cursor bodyCursor = cursor(body);
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &bodyCursor);
    tazu_http_message_set_body_stream(second.get(), stream);
    tazu_input_stream_release(stream); // the message's reference keeps it
    EXPECT_EQ(tazu_http_message_get_body_stream(second.get()), stream);
    // Null takes the stream out of the message. The test gave up its own reference above, so it
    // does not read from the stream after this.
    tazu_http_message_set_body_stream(second.get(), nullptr);
    EXPECT_EQ(tazu_http_message_get_body_stream(second.get()), nullptr);
    // Releasing null is allowed and returns null, so callers need no check.
    EXPECT_EQ(tazu_http_message_release(nullptr), nullptr);
}

// Method, host and path move into pseudo-headers and the scheme is given as https, all ahead of
// the regular headers. The remaining names are lower-cased and keep their order.
TEST_F(HttpMessage, Http1RequestBecomesHttp2) {
    Message request(tazu_http_message_new_request(tazu_default_allocator()));
    ASSERT_EQ(tazu_http_message_set_request_method(request.get(), cursor("GET")), 0);
    ASSERT_EQ(tazu_http_message_set_request_path(request.get(), cursor("/index.html")), 0);
    // Of these eight, Host turns into :authority and the five that concern a single HTTP/1.1
    // connection are dropped. Only X-Y and Content-Type remain as regular headers.
    for (const auto &[name, value] : Pairs{
             {"Host", "example.com"},
             {"Connection", "keep-alive"},
             {"X-Y", "Z"},
             {"Transfer-Encoding", "chunked"},
             {"Keep-Alive", "5"},
             {"Upgrade", "h2c"},
             {"Proxy-Connection", "x"},
             {"Content-Type", "text/plain"}}) {
        ASSERT_EQ(tazu_http_message_add_header(request.get(), header(name, value)), 0);
    }
    static const char body[] = "payload";
    tazu_byte_cursor bodyCursor = cursor(body);
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &bodyCursor);
    tazu_http_message_set_body_stream(request.get(), stream);
    tazu_input_stream_release(stream);

    Message h2(tazu_http2_message_new_from_http1(tazu_default_allocator(), request.get()));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(tazu_http_message_get_protocol_version(h2.get()), TAZU_HTTP_VERSION_2);
    EXPECT_EQ(
        pairs(tazu_http_message_get_const_headers(h2.get())),
        (Pairs{
            {":method", "GET"},
            {":scheme", "https"},
            {":authority", "example.com"},
            {":path", "/index.html"},
            {"x-y", "Z"},
            {"content-type", "text/plain"}}));
    // The new message takes over the same stream object, not a copy. Reading the body through one
    // message uses it up for the other.
    EXPECT_EQ(tazu_http_message_get_body_stream(h2.get()), stream);
}

// A request needs a method and a path, and a response needs a status, before it can be converted.
// Each case leaves out one of them and expects null with the error that names the missing part.
TEST_F(HttpMessage, Http1ToHttp2Failures) {
    struct Case {
        const char *name;
        bool request;
        const char *method;
        const char *path;
        int status;
        int wantError;
    } cases[] = {
        {"request without method", true, nullptr, "/", 0, TAZU_ERROR_HTTP_INVALID_METHOD},
        {"request without path", true, "GET", nullptr, 0, TAZU_ERROR_HTTP_INVALID_PATH},
        {"response without status", false, nullptr, nullptr, -1, TAZU_ERROR_HTTP_INVALID_STATUS_CODE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Message m(
            c.request ? tazu_http_message_new_request(tazu_default_allocator())
                      : tazu_http_message_new_response(tazu_default_allocator()));
        // Null means that the setter is not called at all, which leaves the field unset.
        if (c.method) {
            ASSERT_EQ(tazu_http_message_set_request_method(m.get(), cursor(c.method)), 0);
        }
        if (c.path) {
            ASSERT_EQ(tazu_http_message_set_request_path(m.get(), cursor(c.path)), 0);
        }
        EXPECT_EQ(tazu_http2_message_new_from_http1(tazu_default_allocator(), m.get()), nullptr);
        EXPECT_EQ(tazu_last_error(), c.wantError);
    }

    // The counterpart that succeeds: the status becomes a :status entry at the front and Server is
    // lower-cased.
    Message response(tazu_http_message_new_response(tazu_default_allocator()));
    ASSERT_EQ(tazu_http_message_set_response_status(response.get(), 204), 0);
    ASSERT_EQ(tazu_http_message_add_header(response.get(), header("Server", "s")), 0);
    Message h2(tazu_http2_message_new_from_http1(tazu_default_allocator(), response.get()));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(pairs(tazu_http_message_get_const_headers(h2.get())), (Pairs{{":status", "204"}, {"server", "s"}}));
}

// One header at a time, as the facade builds an HTTP/2 message without the HTTP/1.1 one: the entry's own name is
// lower-cased, wherever the list puts it.
TEST_F(HttpMessage, Http1HeadersAddedToAnHttp2MessageOneByOne) {
    Message h2(tazu_http2_message_new_request(tazu_default_allocator()));
    ASSERT_EQ(tazu_http_message_add_header(h2.get(), header(":method", "GET")), 0);
    // When :Odd arrives the list holds :method and x-mixed-case, so it goes to the front, ahead of
    // :method. Lower-casing the last entry of the list would then change the wrong one.
    for (const auto &[name, value] : Pairs{
             {"X-Mixed-Case", " Value "},
             {"HOST", "skipped"},
             {"connection", "close"},
             {"Transfer-ENCODING", "chunked"},
             {":Odd", "front"},
             {"ACCEPT", "*/*"}}) {
        // Headers that have no place in HTTP/2 are left out and still count as success. That
        // includes HOST, which does not become :authority here, unlike in the conversion of a
        // whole message.
        ASSERT_EQ(tazu_http2_message_add_http1_header(h2.get(), header(name, value)), 0);
    }
    EXPECT_EQ(
        pairs(tazu_http_message_get_const_headers(h2.get())),
        (Pairs{{":odd", "front"}, {":method", "GET"}, {"x-mixed-case", "Value"}, {"accept", "*/*"}}));
    // An empty name stays an error here too and is not skipped like the headers above.
    EXPECT_EQ(tazu_http2_message_add_http1_header(h2.get(), header("", "v")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
}

// The values that must not appear all contain one common word, so a single search of the log finds
// any of them. The logger must exist before the conversion, since that is when the lines are
// written.
TEST_F(HttpMessage, ConversionTraceLinesMaskSecrets) {
    CapturingLogger logger;
    Message request(tazu_http_message_new_request(tazu_default_allocator()));
    ASSERT_EQ(tazu_http_message_set_request_method(request.get(), cursor("GET")), 0);
    ASSERT_EQ(tazu_http_message_set_request_path(request.get(), cursor("/")), 0);
    for (const auto &[name, value] : Pairs{
             {"Authorization", "Bearer secret-1"},
             {"Proxy-Authorization", "Basic secret-2"},
             {"Cookie", "session=secret-3"},
             {"Set-Cookie", "id=secret-4"},
             {"X-Kexo-Security-Token", "secret-5"},
             {"X-Kexo-Stowasession-Token", "secret-6"},
             {"X-Visible", "shown"}}) {
        ASSERT_EQ(tazu_http_message_add_header(request.get(), header(name, value)), 0);
    }
    Message h2(tazu_http2_message_new_from_http1(tazu_default_allocator(), request.get()));
    ASSERT_NE(h2, nullptr);
    std::string log = logger.joined();
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    // Without these two checks an empty log would pass. They show that the header lines were
    // written, with lower-cased names, and that an ordinary value is not masked.
    EXPECT_NE(log.find("\"authorization\": \"<masked>\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"x-visible\": \"shown\""), std::string::npos) << log;
}

TEST_F(HttpMessage, FutureHandsOverItsReference) {
    tazu_future_http_message *future = tazu_future_http_message_new(tazu_default_allocator());
    tazu_http_message *message = tazu_http_message_new_request(tazu_default_allocator());
    // Creation gives one reference and this adds a second. One goes to the future, and the other
    // stands for an owner outside it.
    tazu_http_message_acquire(message);
    // Moves the reference in and sets the caller's pointer to null, so that it cannot be released
    // twice by mistake.
    tazu_future_http_message_set_result_by_move(future, &message);
    EXPECT_EQ(message, nullptr);
    ASSERT_TRUE(tazu_future_http_message_is_done(future));
    EXPECT_EQ(tazu_future_http_message_get_error(future), 0);
    // Peeking hands over no reference: the pointer is only borrowed, and the future still owns the
    // result until it is moved out below.
    tazu_http_message *peeked = tazu_future_http_message_peek_result(future);
    ASSERT_NE(peeked, nullptr);
    tazu_http_message *taken = tazu_future_http_message_get_result_by_move(future);
    EXPECT_EQ(taken, peeked);
    tazu_future_http_message_release(future);
    // Two references were made and the future gave its own away: one release each.
    tazu_http_message_release(taken);
    tazu_http_message_release(taken);

    tazu_future_http_message *failed = tazu_future_http_message_new(tazu_default_allocator());
    tazu_future_http_message_set_error(failed, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    // An error completes the future just as a result does, so waiting returns true even with a
    // timeout of 0.
    EXPECT_TRUE(tazu_future_http_message_wait(failed, 0));
    EXPECT_EQ(tazu_future_http_message_get_error(failed), TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    tazu_future_http_message_release(failed);

    // A result the future still holds goes with it.
    tazu_future_http_message *holding = tazu_future_http_message_new(tazu_default_allocator());
    tazu_http_message *held = tazu_http_message_new_response(tazu_default_allocator());
    tazu_future_http_message_set_result_by_move(holding, &held);
    tazu_future_http_message_release(holding);
}

// A connection and streams of the tests' own, enough for the dispatching functions.
struct FakeStreams {
    // Points to the running fixture's journal. The fakes write through it without a check, so
    // SetUp must set it first.
    static inline std::vector<std::string> *journal = nullptr;
    // Static, so it keeps its value from one test to the next unless SetUp resets it.
    static inline bool makeRequestFails = false;

    // The stream is gone when this returns. The on_destroy callback comes afterwards, so the
    // caller must have copied the callback and its user data out of the stream before.
    static void destroy(tazu_http_stream *stream) {
        journal->push_back("destroy");
        delete stream;
    }
    static void updateWindow(tazu_http_stream *, size_t n) { journal->push_back("window:" + std::to_string(n)); }
    static int activate(tazu_http_stream *) {
        journal->push_back("activate");
        return 0;
    }
    static void cancel(tazu_http_stream *, int error) { journal->push_back("cancel:" + std::to_string(error)); }
    static int writeChunk(tazu_http_stream *, const tazu_http1_chunk_options *) {
        journal->push_back("chunk");
        return 0;
    }

    // The slots are filled by position, so their order must follow the struct. The null ones have
    // no function on this kind of stream, and the public calls that need them must refuse instead
    // of calling through null.
    static constexpr tazu_http_stream_vtable kHttp1Vtable = {
        destroy, updateWindow, activate, cancel, writeChunk, nullptr, nullptr, nullptr, nullptr, nullptr};

    // Builds a stream with one reference, which belongs to the caller. It does not touch the
    // connection's count, so any change seen in a test comes from the public function around it.
    static tazu_http_stream *makeRequest(tazu_http_connection *connection, const tazu_http_make_request_options *o) {
        journal->push_back("make_request");
        if (makeRequestFails) {
            tazu_raise_error(TAZU_ERROR_HTTP_CONNECTION_CLOSED);
            return nullptr;
        }
        // The empty braces zero the fields that are not set below.
        auto *stream = new tazu_http_stream{};
        stream->vtable = &kHttp1Vtable;
        stream->owning_connection = connection;
        stream->user_data = o->user_data;
        stream->on_destroy = o->on_destroy;
        // Points into the stream itself, so there is nothing more to free, and the struct must not
        // be copied to another place.
        stream->client_data = &stream->client_or_server_data.client;
        // Means that no status has arrived yet, which the status getter reports as data not
        // available.
        stream->client_data->response_status = -1;
        tazu_atomic_init_int(&stream->refcount, 1);
        return stream;
    }

    // Only make_request is filled in. A test that leads the library to another slot must supply
    // that function first.
    static tazu_http_connection_vtable connectionVtable() {
        tazu_http_connection_vtable v{};
        v.make_request = makeRequest;
        return v;
    }
};

// The connection is a plain member that was not allocated by the library, so its count must not
// fall to zero.
class HttpStream : public HttpLibrary {
protected:
    // The base set-up runs first, before the library is asked to create the request.
    void SetUp() override {
        HttpLibrary::SetUp();
        FakeStreams::journal = &journal;
        FakeStreams::makeRequestFails = false;
        vtable = FakeStreams::connectionVtable();
        connection.vtable = &vtable;
        connection.http_version = TAZU_HTTP_VERSION_1_1;
        connection.client_data = &connection.client_or_server_data.client;
        // One reference more than the test's own, so that no release reaches a channel.
        tazu_atomic_init_int(&connection.refcount, 2);
        request.reset(tazu_http_message_new_request(tazu_default_allocator()));
        // The library checks this size, and options that leave it at 0 are refused.
        options.self_size = sizeof(options);
        options.request = request.get();
        options.user_data = this;
        // A lambda can only become a C function pointer if it captures nothing, so the fixture
        // comes in through user_data.
        options.on_destroy = [](void *ud) { static_cast<HttpStream *>(ud)->journal.push_back("on_destroy"); };
    }
    size_t refs() { return tazu_atomic_load_int(&connection.refcount); }

    std::vector<std::string> journal;
    tazu_http_connection_vtable vtable{};
    tazu_http_connection connection{};
    Message request;
    tazu_http_make_request_options options{};
};

// Each of the three copies has a single defect: no size, no request, or a response where a request
// belongs. The refusal must come before the vtable is called and before a reference is kept, hence
// the empty journal and the count of 2.
TEST_F(HttpStream, InvalidRequestOptionsAreRefused) {
    CapturingLogger logger;
    Message response(tazu_http_message_new_response(tazu_default_allocator()));
    tazu_http_make_request_options noSize = options;
    noSize.self_size = 0;
    tazu_http_make_request_options noRequest = options;
    noRequest.request = nullptr;
    tazu_http_make_request_options responseInstead = options;
    responseInstead.request = response.get();
    for (const auto *o : {&noSize, &noRequest, &responseInstead}) {
        EXPECT_EQ(tazu_http_connection_make_request(&connection, o), nullptr);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_TRUE(logger.contains("Cannot create client request, options are invalid."));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(refs(), 2u);
}

// The connection's count goes from 2 to 3 while the stream lives and back to 2 when it is gone.
TEST_F(HttpStream, StreamHoldsItsConnectionAndIsDestroyedBeforeOnDestroy) {
    tazu_http_stream *stream = tazu_http_connection_make_request(&connection, &options);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(refs(), 3u);
    EXPECT_EQ(tazu_http_stream_get_connection(stream), &connection);
    int status = 0;
    EXPECT_EQ(tazu_http_stream_get_incoming_response_status(stream, &status), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);

    ASSERT_EQ(tazu_http_stream_activate(stream), 0);
    tazu_http_stream_update_window(stream, 10);
    tazu_http_stream_cancel(stream, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    // HTTP/2 calls on an HTTP/1.1 stream change nothing.
    tazu_http2_stream_write_data_options write{};
    uint32_t code = 0;
    EXPECT_EQ(tazu_http2_stream_write_data(stream, &write), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(tazu_http2_stream_reset(stream, 0), -1);
    EXPECT_EQ(tazu_http2_stream_get_received_reset_error_code(stream, &code), -1);
    EXPECT_EQ(tazu_http2_stream_get_sent_reset_error_code(stream, &code), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(tazu_http1_stream_add_chunked_trailer(stream, nullptr), -1);
    tazu_http1_chunk_options chunk{};
    EXPECT_EQ(tazu_http1_stream_write_chunk(stream, &chunk), 0);

    // The stream's own count goes from 1 to 2 and back, which must neither destroy it nor give the
    // connection back.
    tazu_http_stream_acquire(stream);
    tazu_http_stream_release(stream);
    EXPECT_EQ(refs(), 3u);
    // This drops the last reference: the stream is destroyed, on_destroy runs and the connection's
    // count falls. Null on the next line is ignored.
    tazu_http_stream_release(stream);
    tazu_http_stream_release(nullptr);
    EXPECT_EQ(refs(), 2u);
    // The refused calls left no line, so they did not reach the fakes. The two last lines fix the
    // order of destruction.
    EXPECT_EQ(
        journal,
        (std::vector<std::string>{
            "make_request",
            "activate",
            "window:10",
            "cancel:" + std::to_string(TAZU_ERROR_HTTP_CONNECTION_CLOSED),
            "chunk",
            "destroy",
            "on_destroy"}));
}

// The error raised inside the vtable function must reach the caller unchanged. The count of 2
// shows that no reference is left behind for a stream that was not made, since nothing would ever
// release it.
TEST_F(HttpStream, FailedRequestGivesTheConnectionBack) {
    FakeStreams::makeRequestFails = true;
    EXPECT_EQ(tazu_http_connection_make_request(&connection, &options), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    EXPECT_EQ(refs(), 2u);
}

TEST_F(HttpStream, ServerHandlerStreamsNeedAServerConnection) {
    tazu_http_request_handler_options handler{};
    // Set so that the size is not the ground for the refusals below.
    handler.self_size = sizeof(handler);
    handler.server_connection = &connection; // a client connection
    EXPECT_EQ(tazu_http_stream_new_server_request_handler(&handler), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    handler.server_connection = nullptr;
    EXPECT_EQ(tazu_http_stream_new_server_request_handler(&handler), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

} // namespace httptest::requestresponse
