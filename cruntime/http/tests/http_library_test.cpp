/*
 * Checks what the library offers outside any connection: registration of its error codes and log
 * subjects, lookups of methods, header names and texts, masking of header values for logs, and the
 * resetting of statistics. Tests on the HttpLibrary fixture rely on it to have the library
 * initialised, since error texts exist only between init and clean-up. The lifecycle tests are
 * plain tests because they control or avoid that initialisation themselves. Many expected codes
 * are written as numbers and not taken from the enums, so that a value which moves in the headers
 * makes a test fail.
 */
#include "http_test_support.h"

#include "private/http_impl.h"

#include <tazu/http/http.h>
#include <tazu/http/statistics.h>
#include <tazu/http/websocket.h>

#include <string>

// The C linkage must match that of the definition, or the linker will not find the function.
extern "C" int tazu_http_test_headers_compile_as_c(void);

namespace httptest::httplibrary {

using httptest::cursor;
using httptest::HttpLibrary;
using httptest::str;

// The expected sum contains 0x800, the first HTTP error code, so the function has to be linked and
// run and not merely compiled.
TEST(HttpPublicHeaders, CompileAsC) {
    EXPECT_EQ(tazu_http_test_headers_compile_as_c(), 1 + 0x800);
}

// The rows check chosen codes through the registered table, and the enum checks below tie the
// header's constants to the same numbers. Table and enum are matched by position, so both have to
// change together.
TEST_F(HttpLibrary, ErrorCodesKeepTheirPlacesNamesAndMessages) {
    struct Row {
        int code;
        const char *name;
        const char *message;
    };
    // Codes as callers and logs know them; a row lost or moved shifts every later one.
    const Row rows[] = {
        {0x800, "TAZU_ERROR_HTTP_UNKNOWN", "Encountered an unknown error."},
        {0x809,
         "TAZU_ERROR_HTTP_INVALID_BODY_STREAM",
         "A body stream provided, but the message does not allow body (ex: response for HEAD Request and 304 "
         "response)"},
        {0x81a, "TAZU_ERROR_HTTP_PROTOCOL_ERROR", "Protocol rules violated by peer"},
        {0x81b,
         "TAZU_ERROR_HTTP_STREAM_IDS_EXHAUSTED",
         "Connection exhausted all possible HTTP-stream IDs. Establish a new connection for new streams."},
        {0x82e,
         "TAZU_ERROR_HTTP_CONNECTION_MANAGER_MAX_PENDING_ACQUISITIONS_EXCEEDED",
         "Max pending acquisitions reached"},
        {0x82f, "TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE", "Decoded header list exceeds the allowed size."},
        {0x830, "TAZU_ERROR_HTTP_RESPONSE_TIMEOUT", "Timed out waiting for the whole HTTP response."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(tazu_error_name(row.code), row.name);
        EXPECT_STREQ(tazu_error_str(row.code), row.message);
        EXPECT_STREQ(tazu_error_lib_name(row.code), "tazu-c-http");
    }
    EXPECT_EQ(TAZU_ERROR_HTTP_PROTOCOL_ERROR, 0x81a);
    EXPECT_EQ(TAZU_ERROR_HTTP_AFTER_LAST_, 0x831);
    EXPECT_STREQ(tazu_error_str(0x831), "Unknown Error Code");
    // Goes through all 49 codes from 0x800 to 0x830, so an entry without a message is noticed even
    // if it has no row above.
    for (int code = 0x800; code < 0x831; ++code) {
        EXPECT_STRNE(tazu_error_str(code), "Unknown Error Code") << code;
    }
}

// 0x80a is the last subject with a name and 0x80b the first without one, so a subject added at the
// end changes this test.
TEST_F(HttpLibrary, LogSubjectsAreNamed) {
    EXPECT_STREQ(tazu_log_subject_name(0x800), "http");
    EXPECT_STREQ(tazu_log_subject_name(TAZU_LS_HTTP_STREAM), "http-stream");
    EXPECT_STREQ(tazu_log_subject_name(0x80a), "proxy-negotiation");
    EXPECT_STREQ(tazu_log_subject_name(0x80b), "Unknown");
}

// Initialisation is not counted: after two calls to init, one clean-up already removes the error
// texts, and the second does nothing. Code that shares the library must therefore agree on who
// cleans up last.
TEST(HttpLibraryLifecycle, SecondInitRegistersNothingTwiceAndCleanUpUnregisters) {
    tazu_http_library_init(tazu_default_allocator());
    tazu_http_library_init(tazu_default_allocator());
    EXPECT_EQ(tazu_http_str_to_method(cursor("GET")), TAZU_HTTP_METHOD_GET);
    tazu_http_library_clean_up();
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_HTTP_PROTOCOL_ERROR), "Unknown Error Code");
    tazu_http_library_clean_up();
    // And it can come back.
    tazu_http_library_init(tazu_default_allocator());
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_HTTP_PROTOCOL_ERROR), "Protocol rules violated by peer");
    tazu_http_library_clean_up();
}

// EXPECT_DEATH runs the call in a child process, so the test program itself lives on. A fixture
// that initialises the library would defeat the test.
TEST(HttpLibraryLifecycle, UseBeforeInitStopsTheProcess) {
    EXPECT_DEATH(tazu_http_fatal_assert_library_initialized(), "");
}

// The whole text must match, in upper case. POST gives UNKNOWN as well, so that result does not
// mean that a method is invalid, just that it has no constant of its own.
TEST_F(HttpLibrary, MethodsAreRecognisedExactly) {
    struct Case {
        const char *text;
        tazu_http_method want;
    } cases[] = {
        {"GET", TAZU_HTTP_METHOD_GET},
        {"HEAD", TAZU_HTTP_METHOD_HEAD},
        {"CONNECT", TAZU_HTTP_METHOD_CONNECT},
        {"get", TAZU_HTTP_METHOD_UNKNOWN},
        {"POST", TAZU_HTTP_METHOD_UNKNOWN},
        {"GETX", TAZU_HTTP_METHOD_UNKNOWN},
        {"", TAZU_HTTP_METHOD_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tazu_http_str_to_method(cursor(c.text)), c.want);
    }
}

// The second lookup expects names that are already in lower case and gives 0 for any capital
// letter, even in a known name. Both compare the whole name: an added prefix or a missing last
// letter gives 0 too.
TEST_F(HttpLibrary, HeaderNamesIgnoreCaseUnlessAlreadyLowerCase) {
    struct Case {
        const char *text;
        int anyCase;
        int lowerCase;
    } cases[] = {
        {"Content-Length", 7, 0},
        {"content-length", 7, 7},
        {"CONTENT-LENGTH", 7, 0},
        {":method", 1, 1},
        {":status", 5, 5},
        {"proxy-connection", 35, 35},
        {"X-Content-Length", 0, 0},
        {"content-lengt", 0, 0},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tazu_http_str_to_header_name(cursor(c.text)), c.anyCase);
        EXPECT_EQ(tazu_http_lowercase_str_to_header_name(cursor(c.text)), c.lowerCase);
    }
}

TEST(HttpTables, VersionNames) {
    EXPECT_EQ(str(tazu_http_version_to_str(TAZU_HTTP_VERSION_UNKNOWN)), "Unknown");
    EXPECT_EQ(str(tazu_http_version_to_str(TAZU_HTTP_VERSION_1_0)), "HTTP/1.0");
    EXPECT_EQ(str(tazu_http_version_to_str(TAZU_HTTP_VERSION_1_1)), "HTTP/1.1");
    EXPECT_EQ(str(tazu_http_version_to_str(TAZU_HTTP_VERSION_2)), "HTTP/2");
    // Numbers outside the enum, on either side, must give a printable name too.
    EXPECT_EQ(str(tazu_http_version_to_str(static_cast<tazu_http_version>(7))), "Unknown");
    EXPECT_EQ(str(tazu_http_version_to_str(static_cast<tazu_http_version>(-1))), "Unknown");
}

// A status without a text, whether a gap such as 306 or out of range such as -1, gives an empty
// string and not a null pointer, so the result can be printed unchecked.
TEST(HttpTables, StatusTexts) {
    struct Case {
        int status;
        const char *text;
    } cases[] = {
        {100, "Continue"},
        {200, "OK"},
        {226, "IM Used"},
        {304, "Not Modified"},
        {306, ""},
        {418, ""},
        {451, "Unavailable For Legal Reasons"},
        {511, "Network Authentication Required"},
        {0, ""},
        {-1, ""},
        {999, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_STREQ(tazu_http_status_text(c.status), c.text);
    }
}

// Names are compared without regard to case and as a whole. The last check uses a name that is
// merely the beginning of a masked one, and its value stays readable.
TEST(HttpTables, SecretHeadersAreMaskedInLogs) {
    for (const char *name :
         {"Authorization",
          "proxy-authorization",
          "Cookie",
          "SET-COOKIE",
          "X-Kexo-Security-Token",
          "X-Kexo-Stowasession-Token"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(str(tazu_http_header_value_for_log(cursor(name), cursor("secret"))), "<masked>");
    }
    EXPECT_EQ(str(tazu_http_header_value_for_log(cursor("Host"), cursor("example.com"))), "example.com");
    EXPECT_EQ(str(tazu_http_header_value_for_log(cursor("X-Kexo-Security"), cursor("x"))), "x");
}

// Whether a frame carries data depends on the number and not on a known name: 0 to 7 are data and
// 8 to 15 control, as RFC 6455 divides them. The reserved 5 therefore counts as data although it
// has no name.
TEST(HttpTables, WebsocketOpcodes) {
    struct Case {
        uint8_t opcode;
        const char *name;
        bool data;
    } cases[] = {
        {0, "continuation", true},
        {1, "text", true},
        {2, "binary", true},
        {5, "", true},
        {7, "", true},
        {8, "close", false},
        {9, "ping", false},
        {10, "pong", false},
        {11, "", false},
        {15, "", false},
    };
    for (const auto &c : cases) {
        // Without the cast the uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.opcode));
        EXPECT_STREQ(tazu_websocket_opcode_str(c.opcode), c.name);
        EXPECT_EQ(tazu_websocket_is_data_frame(c.opcode), c.data);
    }
}

// The category tells a reader of the statistics which struct it has, so a reset must keep it while
// clearing the counters. The fields are set to other values first, so that there is something to
// clear.
TEST(HttpStatistics, ResetKeepsTheCategory) {
    tazu_crt_statistics_http1_channel h1;
    ASSERT_EQ(tazu_crt_statistics_http1_channel_init(&h1), 0);
    EXPECT_EQ(h1.category, 0x200u);
    h1.pending_incoming_stream_ms = 5;
    h1.current_outgoing_stream_id = 3;
    tazu_crt_statistics_http1_channel_reset(&h1);
    EXPECT_EQ(h1.category, 0x200u);
    EXPECT_EQ(h1.pending_incoming_stream_ms, 0u);
    EXPECT_EQ(h1.current_outgoing_stream_id, 0u);

    tazu_crt_statistics_http2_channel h2;
    ASSERT_EQ(tazu_crt_statistics_http2_channel_init(&h2), 0);
    EXPECT_EQ(h2.category, 0x201u);
    h2.was_inactive = true;
    h2.pending_outgoing_stream_ms = 9;
    tazu_crt_statistics_http2_channel_reset(&h2);
    EXPECT_EQ(h2.category, 0x201u);
    EXPECT_FALSE(h2.was_inactive);
    EXPECT_EQ(h2.pending_outgoing_stream_ms, 0u);
}

} // namespace httptest::httplibrary
