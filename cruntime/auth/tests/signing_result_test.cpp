/*
 * Pins down how the signer's inputs and outputs behave, without signing anything. Signables wrap a
 * request, a chunk or a canonical request and answer property lookups, failing with a cleared
 * output for what they do not have. A signing result collects single properties and name-value
 * lists, and applying it writes those lists into an HTTP request. The tests fill results by hand,
 * so the expected paths and header counts follow directly from the inputs.
 */
#include <tazu/auth/signable.h>
#include <tazu/auth/signing_result.h>

#include <tazu/common/array_list.h>
#include <tazu/common/string.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include "auth_test_support.h"

using namespace authtest;

namespace {

class SignablesAndResults : public AuthTest {};

using String = std::unique_ptr<tazu_string, sdkutilstest::StringDeleter>;
// The returned pointer owns the string and frees it at the end of the scope, so only get() is
// passed to the library.
String make(const char *text) {
    return String(tazu_string_new_from_c_str(tazu_default_allocator(), text));
}

// Goes through the three kinds in turn: the HTTP request with live properties and shared
// ownership, then the chunk, then the canonical request.
TEST_F(SignablesAndResults, EachKindAnswersForItsOwnProperties) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_http_message *request = tazu_http_message_new_request(a);
    tazu_http_message_set_request_method(request, cursor("PUT"));
    tazu_http_message_set_request_path(request, cursor("/a"));
    tazu_http_message_add_header(request, tazu_http_header{cursor("X-A"), cursor("1"), {}});
    tazu_signable *http = tazu_signable_new_http_request(a, request);
    ASSERT_NE(http, nullptr);
    tazu_byte_cursor value{};
    ASSERT_EQ(0, tazu_signable_get_property(http, g_tazu_http_uri_property_name, &value));
    EXPECT_EQ(str(value), "/a");
    // The path is read at each call.
    tazu_http_message_set_request_path(request, cursor("/b"));
    ASSERT_EQ(0, tazu_signable_get_property(http, g_tazu_http_uri_property_name, &value));
    EXPECT_EQ(str(value), "/b");
    ASSERT_EQ(0, tazu_signable_get_property(http, g_tazu_http_method_property_name, &value));
    EXPECT_EQ(str(value), "PUT");
    tazu_array_list *list = nullptr;
    ASSERT_EQ(0, tazu_signable_get_property_list(http, g_tazu_http_headers_property_list_name, &list));
    ASSERT_EQ(tazu_array_list_length(list), 1u);
    // A non-empty value is put in first, so the length of 0 below shows that the failed lookup
    // cleared it and did not merely leave it alone.
    value = cursor("x");
    EXPECT_EQ(-1, tazu_signable_get_property(http, g_tazu_signature_property_name, &value));
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(value.len, 0u);
    // The signable keeps the message alive; the caller's reference survives its destruction.
    tazu_http_message_release(request);
    // The test has given up its reference, so this read works only through the one the signable
    // holds. A new reference is taken before the signable is destroyed, since the message would
    // otherwise go with it; the last release then frees it.
    ASSERT_EQ(0, tazu_signable_get_property(http, g_tazu_http_uri_property_name, &value));
    tazu_http_message_acquire(request);
    tazu_signable_destroy(http);
    ASSERT_EQ(0, tazu_http_message_get_request_path(request, &value));
    EXPECT_EQ(str(value), "/b");
    tazu_http_message_release(request);

    // A chunk without a stream still knows the previous signature. The two kinds of failed lookup
    // differ: a missing property is an invalid argument, while asking for a property list is an
    // unsupported operation.
    tazu_signable *chunk = tazu_signable_new_chunk(a, nullptr, cursor("prev"));
    EXPECT_EQ(-1, tazu_signable_get_property(chunk, g_tazu_http_uri_property_name, &value));
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(value.len, 0u);
    // A made-up non-null pointer that is never followed; it only makes visible that the failing
    // call sets the output to null.
    list = reinterpret_cast<tazu_array_list *>(1);
    EXPECT_EQ(-1, tazu_signable_get_property_list(chunk, g_tazu_http_headers_property_list_name, &list));
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_UNSUPPORTED_OPERATION);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(0, tazu_signable_get_property(chunk, g_tazu_previous_signature_property_name, &value));
    EXPECT_EQ(str(value), "prev");
    tazu_signable_destroy(chunk);

    tazu_signable *canonical = tazu_signable_new_canonical_request(a, cursor("GET\n/\n"));
    tazu_input_stream *stream = reinterpret_cast<tazu_input_stream *>(1);
    // Having no payload is not an error here: the call succeeds and must overwrite the made-up
    // pointer with null.
    EXPECT_EQ(0, tazu_signable_get_payload_stream(canonical, &stream));
    EXPECT_EQ(stream, nullptr);
    tazu_signable_destroy(canonical);
    // Destroying null has to be accepted.
    tazu_signable_destroy(nullptr);
}

// Shows the difference between the two stores: setting a property twice keeps the last value,
// whereas a list takes name-value pairs that are looked up by name.
TEST_F(SignablesAndResults, ResultPropertiesAndLists) {
    tazu_signing_result result;
    ASSERT_EQ(0, tazu_signing_result_init(&result, tazu_default_allocator()));
    tazu_byte_cursor first = cursor("one"), second = cursor("two");
    tazu_signing_result_set_property(&result, g_tazu_signature_property_name, &first);
    tazu_signing_result_set_property(&result, g_tazu_signature_property_name, &second);
    tazu_string *value = nullptr;
    tazu_signing_result_get_property(&result, g_tazu_signature_property_name, &value);
    EXPECT_EQ(str(value), "two");
    // An absent property is no failure for the reader. The variable still holds "two" from the
    // lookup before, so null shows that it was overwritten.
    tazu_signing_result_get_property(&result, g_tazu_canonical_request_property_name, &value);
    EXPECT_EQ(value, nullptr);
    tazu_byte_cursor name = cursor("Authorization"), auth = cursor("TAZU4 x");
    tazu_signing_result_append_property_list(&result, g_tazu_http_headers_property_list_name, &name, &auth);
    // Stored as "Authorization" but looked up in lower case, so the match has to ignore case.
    String lower = make("authorization");
    tazu_signing_result_get_property_value_in_property_list(
        &result, g_tazu_http_headers_property_list_name, lower.get(), &value);
    EXPECT_EQ(str(value), "TAZU4 x");
    // Nothing was ever added to the query list, so looking into a list that does not exist must
    // give null as well.
    tazu_signing_result_get_property_value_in_property_list(
        &result, g_tazu_http_query_params_property_list_name, lower.get(), &value);
    EXPECT_EQ(value, nullptr);
    tazu_signing_result_clean_up(&result);
    // The repeated call checks that a result already cleaned up can be cleaned up again.
    tazu_signing_result_clean_up(&result);
}

TEST_F(SignablesAndResults, ApplyingAddsQueryParametersThenHeaders) {
    tazu_allocator *a = tazu_default_allocator();
    struct Case {
        const char *name;
        const char *path;
        std::vector<std::pair<const char *, const char *>> params, headers;
        const char *want_path;
        // Includes the Host header each request starts with, so two added headers give 3. The
        // second Host is appended and does not replace the first.
        size_t want_headers;
    };
    // The joining character depends on the path: "/p?b=1" already has a query and continues with
    // "&", while "/p" gets a "?" first. With nothing to add, the path must come back unchanged.
    const Case cases[] = {
        {"nothing to add", "/p?b=1", {}, {}, "/p?b=1", 1},
        {"query signing",
         "/p?b=1",
         {{"X-Kexo-Algorithm", "TAZU4-HMAC-SHA256"}, {"X-Kexo-Signature", "abc"}},
         {},
         "/p?b=1&X-Kexo-Algorithm=TAZU4-HMAC-SHA256&X-Kexo-Signature=abc",
         1},
        {"no query yet", "/p", {{"X-Kexo-Signature", "abc"}}, {}, "/p?X-Kexo-Signature=abc", 1},
        {"headers are appended", "/", {}, {{"X-Kexo-Date", "d"}, {"Host", "second"}}, "/", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http_message *request = tazu_http_message_new_request(a);
        tazu_http_message_set_request_method(request, cursor("GET"));
        tazu_http_message_set_request_path(request, cursor(c.path));
        tazu_http_message_add_header(request, tazu_http_header{cursor("Host"), cursor("h"), {}});
        tazu_signing_result result;
        tazu_signing_result_init(&result, a);
        for (const auto &[k, v] : c.params) {
            tazu_byte_cursor key = cursor(k), value = cursor(v);
            tazu_signing_result_append_property_list(
                &result, g_tazu_http_query_params_property_list_name, &key, &value);
        }
        for (const auto &[k, v] : c.headers) {
            tazu_byte_cursor key = cursor(k), value = cursor(v);
            tazu_signing_result_append_property_list(&result, g_tazu_http_headers_property_list_name, &key, &value);
        }
        EXPECT_EQ(0, tazu_apply_signing_result_to_http_request(request, a, &result));
        tazu_byte_cursor path{};
        tazu_http_message_get_request_path(request, &path);
        // The path is compared before the request is released, because the cursor refers to the
        // message's own bytes.
        EXPECT_EQ(str(path), c.want_path);
        EXPECT_EQ(tazu_http_message_get_header_count(request), c.want_headers);
        tazu_signing_result_clean_up(&result);
        tazu_http_message_release(request);
    }
}

} // namespace
