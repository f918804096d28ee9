/*
 * These tests pin down request signing by comparing it with a separate implementation, a Python
 * oracle run as a child process. A table of sign cases is sent to the oracle as JSON and also
 * turned into library objects, and the two results are compared text by text, first for each
 * signing step and then for the single entry point. Signatures that change from run to run are
 * checked with the openssl command instead. Later tests cover refusals, anonymous credentials,
 * credentials that arrive late, and key derivation and verification. The library objects hold
 * views into the case they were built from, so a case has to outlive them.
 */
#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>

#include <tazu/cal/ecc.h>
#include <tazu/common/array_list.h>
#include <tazu/common/date_time.h>
#include <tazu/common/json.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include "auth_test_support.h"
#include "private/signing_impl.h"
#include "support/signing_oracle.h"

#include <platform/testing/Python.h>
#include <platform/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace authtest::signing {

class Signing : public AuthTest {};

// The oracle is given this instant twice, as this number and as the literal 20150830T123600Z in
// caseJson, so the two must be changed together.
constexpr uint64_t kEpochMs = 1440938160000ULL; // 2015-08-30T12:36:00Z
constexpr const char *kAkid = "AKIDEXAMPLE";
constexpr const char *kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
// The slash, plus and equals signs are characters that URI encoding changes, so a token placed in
// a query string without encoding would not match the oracle.
constexpr const char *kToken = "session-token/with+odd=chars";

using Headers = std::vector<std::pair<std::string, std::string>>;

// One input to both signers: caseJson writes it out for the oracle and prepare builds the library
// objects from it. The defaults describe a plain header-signed GET of the root, so a case sets
// just what it is about. The name has no default and must be assigned before it is read. A new
// field that affects signing has to be added to caseJson and prepare alike, or the two sides sign
// different things.
struct SignCase {
    const char *name;
    std::string method = "GET";
    std::string path = "/";
    Headers headers = {{"Host", "example.tazu"}};
    std::string body;
    tazu_signing_algorithm algorithm = TAZU_SIGNING_ALGORITHM_V4;
    tazu_signature_type type = TAZU_ST_HTTP_REQUEST_HEADERS;
    std::string service = "svc";
    bool double_encode = false;
    bool normalize = false;
    // Passed to both signers. The cases that set it also set a token, since without one there is
    // nothing to leave out.
    bool omit_session_token = false;
    // Empty in most cases; the pre-signed case with an expiry puts UNSIGNED-PAYLOAD here in place
    // of a body hash.
    std::string signed_body_value;
    bool content_header = false;
    std::string token;
    uint64_t expiration = 0;
    // Used by the chunk, event and trailing-header types, where each signature is chained to the
    // one before it. Left empty, it gives the missing-previous-signature error that the refusal
    // test looks for.
    std::string previous_signature;
    // Names for the skipHeader callback to leave out. When the list is empty, prepare installs no
    // callback at all.
    std::vector<std::string> unsigned_headers;
    // Read by prepare just for the canonical-request signable, which takes its text ready made and
    // ignores the method, path and headers of the case.
    std::string canonical_request;
};

// These deleters let unique_ptr own the C handles. A unique_ptr doesn't call its deleter for a
// null pointer, so a Prepared without a message needs no special handling.
struct MessageDeleter {
    void operator()(tazu_http_message *m) const { tazu_http_message_release(m); }
};
using Message = std::unique_ptr<tazu_http_message, MessageDeleter>;
struct SignableDeleter {
    void operator()(tazu_signable *s) const { tazu_signable_destroy(s); }
};
using Signable = std::unique_ptr<tazu_signable, SignableDeleter>;
struct StreamDeleter {
    void operator()(tazu_input_stream *s) const { tazu_input_stream_release(s); }
};
using Stream = std::unique_ptr<tazu_input_stream, StreamDeleter>;

// The new value becomes part of the object, which is why callers don't destroy it themselves and
// caseJson destroys the root alone.
void add(tazu_json_value *object, const char *key, const std::string &value) {
    tazu_json_value_add_to_object_c_str(
        object, key, tazu_json_value_new_string(tazu_default_allocator(), cursor(value)));
}
void add(tazu_json_value *object, const char *key, double value) {
    tazu_json_value_add_to_object_c_str(object, key, tazu_json_value_new_number(tazu_default_allocator(), value));
}
// This has its own name because a bool converts silently to double: passing one to add would pick
// the number overload and write 1 or 0 instead of true or false.
void addBool(tazu_json_value *object, const char *key, bool value) {
    tazu_json_value_add_to_object_c_str(object, key, tazu_json_value_new_boolean(tazu_default_allocator(), value));
}

// Writes the cases as one JSON array in the order given. The oracle's answers are matched to the
// cases by position, so that order must be kept.
std::string caseJson(const std::vector<SignCase> &cases) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_json_value *list = tazu_json_value_new_array(a);
    for (const auto &c : cases) {
        tazu_json_value *o = tazu_json_value_new_object(a);
        add(o, "method", c.method);
        add(o, "path", c.path);
        // Headers travel as an array of name and value pairs, not as an object, so that order and
        // repeated names such as X-A and x-a reach the oracle intact.
        tazu_json_value *headers = tazu_json_value_new_array(a);
        for (const auto &[n, v] : c.headers) {
            tazu_json_value *pair = tazu_json_value_new_array(a);
            tazu_json_value_add_array_element(pair, tazu_json_value_new_string(a, cursor(n)));
            tazu_json_value_add_array_element(pair, tazu_json_value_new_string(a, cursor(v)));
            tazu_json_value_add_array_element(headers, pair);
        }
        tazu_json_value_add_to_object_c_str(o, "headers", headers);
        // The body goes as hex because JSON text can't carry arbitrary bytes; the event case, for
        // one, starts with zero bytes.
        add(o, "body", toHex(c.body));
        add(o, "algorithm", static_cast<double>(c.algorithm));
        add(o, "signature_type", static_cast<double>(c.type));
        add(o, "region", std::string("us-east-1"));
        add(o, "service", c.service);
        add(o, "date", std::string("20150830T123600Z"));
        // JSON numbers are written from doubles here. The value is about 1.4e12, far below 2^53,
        // so the conversion is exact.
        add(o, "epoch_ms", static_cast<double>(kEpochMs));
        addBool(o, "double_encode", c.double_encode);
        addBool(o, "normalize", c.normalize);
        addBool(o, "omit_session_token", c.omit_session_token);
        add(o, "signed_body_value", c.signed_body_value);
        addBool(o, "signed_body_header", c.content_header);
        add(o, "akid", std::string(kAkid));
        add(o, "secret", std::string(kSecret));
        add(o, "token", c.token);
        add(o, "expiration", static_cast<double>(c.expiration));
        add(o, "previous_signature", c.previous_signature);
        tazu_json_value *unsigned_headers = tazu_json_value_new_array(a);
        for (const auto &n : c.unsigned_headers)
            tazu_json_value_add_array_element(unsigned_headers, tazu_json_value_new_string(a, cursor(n)));
        tazu_json_value_add_to_object_c_str(o, "unsigned_headers", unsigned_headers);
        add(o, "canonical_request", c.canonical_request);
        tazu_json_value_add_array_element(list, o);
    }
    // The buffer starts with no capacity and grows as the JSON is appended. The text has to be
    // copied out before the buffer is cleaned up.
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, a, 0);
    tazu_byte_buf_append_json_string(list, &out);
    std::string text = str(out);
    tazu_byte_buf_clean_up(&out);
    tazu_json_value_destroy(list);
    return text;
}

// One oracle answer. The canonical text, the string to sign and the pairs have been decoded from
// hex by the time they are stored; the signature and the private key stay in the hex form that the
// tests compare.
struct Expected {
    std::string canonical, string_to_sign, signature, private_key, error;
    std::vector<std::pair<std::string, std::string>> headers, params;
};

// The cursor starts empty and the return code is ignored, so a read that sets nothing gives an
// empty string. The result is a copy, so it stays valid after runOracle destroys the JSON tree.
std::string member(const tazu_json_value *o, const char *key) {
    tazu_byte_cursor text{};
    tazu_json_value_get_string(tazu_json_value_get_from_object_c_str(o, key), &text);
    return str(text);
}

// Reads a list of two-element arrays, with both parts hex-encoded, and keeps their order, since
// the tests compare the vectors element by element. A missing list gives an empty vector.
std::vector<std::pair<std::string, std::string>> pairs(const tazu_json_value *o, const char *key) {
    std::vector<std::pair<std::string, std::string>> out;
    const tazu_json_value *list = tazu_json_value_get_from_object_c_str(o, key);
    for (size_t i = 0; list != nullptr && i < tazu_json_get_array_size(list); ++i) {
        const tazu_json_value *pair = tazu_json_get_array_element(list, i);
        tazu_byte_cursor k{}, v{};
        tazu_json_value_get_string(tazu_json_get_array_element(pair, 0), &k);
        tazu_json_value_get_string(tazu_json_get_array_element(pair, 1), &v);
        out.emplace_back(fromHex(str(k)), fromHex(str(v)));
    }
    return out;
}

// Runs the rules and the main script as one Python program, with the cases as its input, and
// returns one entry per element of the output array. The checks here are EXPECT because ASSERT
// needs a function returning void. On bad output the vector is therefore short or empty, and
// callers must check its size before indexing.
std::vector<Expected> runOracle(const std::vector<SignCase> &cases) {
    auto python = testsupport::runPython(std::string(kSigningRules) + kSigningOracleMain, caseJson(cases));
    EXPECT_EQ(python.status, 0) << python.out;
    std::vector<Expected> out;
    tazu_json_value *root = tazu_json_value_new_from_string(tazu_default_allocator(), cursor(python.out));
    EXPECT_NE(root, nullptr) << python.out;
    for (size_t i = 0; root != nullptr && i < tazu_json_get_array_size(root); ++i) {
        const tazu_json_value *o = tazu_json_get_array_element(root, i);
        Expected e;
        e.error = member(o, "error");
        e.canonical = fromHex(member(o, "canonical"));
        e.string_to_sign = fromHex(member(o, "string_to_sign"));
        e.signature = member(o, "signature");
        e.private_key = member(o, "private_key");
        e.headers = pairs(o, "headers");
        e.params = pairs(o, "params");
        out.push_back(e);
    }
    tazu_json_value_destroy(root);
    return out;
}

// Answers whether a header should be signed, so false leaves it out. The comparison ignores case:
// the entry x-skip excludes the header X-Skip. The user data is the case's own list, as set up in
// prepare.
bool skipHeader(const tazu_byte_cursor *name, void *ud) {
    const auto *skipped = static_cast<const std::vector<std::string> *>(ud);
    for (const auto &s : *skipped)
        if (tazu_byte_cursor_eq_c_str_ignore_case(name, s.c_str()))
            return false;
    return true;
}

// What a case signs, kept alive together.
struct Prepared {
    // Members are destroyed in reverse order of declaration, so the signable goes before the
    // stream and the message it was built from. Keep that order when adding fields.
    Message message;
    Stream stream;
    tazu_http_headers *trailers = nullptr;
    Signable signable;
    Credentials credentials;
    // Value-initialised, so settings that prepare doesn't touch, such as the credentials provider
    // and the header callback, start out null.
    tazu_signing_config_tazu config{};
    ~Prepared() { tazu_http_headers_release(trailers); }
};

// Builds the signable that fits the signature type, then a configuration that matches what
// caseJson tells the oracle. The configuration keeps cursors into the case and perhaps a pointer
// to its header list, so the case must outlive the result; passing a temporary would leave them
// dangling. The result is on the heap, which keeps the address of its config steady while the test
// uses it.
std::unique_ptr<Prepared> prepare(const SignCase &c) {
    auto p = std::make_unique<Prepared>();
    tazu_allocator *a = tazu_default_allocator();
    tazu_byte_cursor body = cursor(c.body);
    p->stream.reset(tazu_input_stream_new_from_cursor(a, &body));
    switch (c.type) {
        case TAZU_ST_HTTP_REQUEST_HEADERS:
        case TAZU_ST_HTTP_REQUEST_QUERY_PARAMS: {
            p->message.reset(tazu_http_message_new_request(a));
            tazu_http_message_set_request_method(p->message.get(), cursor(c.method));
            tazu_http_message_set_request_path(p->message.get(), cursor(c.path));
            for (const auto &[n, v] : c.headers)
                tazu_http_message_add_header(p->message.get(), tazu_http_header{cursor(n), cursor(v), {}});
            tazu_http_message_set_body_stream(p->message.get(), p->stream.get());
            p->signable.reset(tazu_signable_new_http_request(a, p->message.get()));
            break;
        }
        case TAZU_ST_HTTP_REQUEST_CHUNK:
        // Chunks and events are built the same way, from the body stream and the previous
        // signature. They differ just in the signature type set in the config below.
        case TAZU_ST_HTTP_REQUEST_EVENT:
            p->signable.reset(tazu_signable_new_chunk(a, p->stream.get(), cursor(c.previous_signature)));
            break;
        case TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS:
            // Trailers use the case's headers field, but as a header collection of their own with
            // no message around it. The message stays null, which the refusal test checks before
            // counting headers.
            p->trailers = tazu_http_headers_new(a);
            for (const auto &[n, v] : c.headers)
                tazu_http_headers_add(p->trailers, cursor(n), cursor(v));
            p->signable.reset(tazu_signable_new_trailing_headers(a, p->trailers, cursor(c.previous_signature)));
            break;
        // Canonical-request cases land here. The unknown type in the refusal test does not,
        // because that test changes the config after this switch has already built an ordinary
        // HTTP signable.
        default:
            p->signable.reset(tazu_signable_new_canonical_request(a, cursor(c.canonical_request)));
            break;
    }
    // The largest expiry value keeps the credentials from running out, whatever the clock says
    // when the tests run.
    p->credentials.reset(tazu_credentials_new(a, cursor(kAkid), cursor(kSecret), cursor(c.token), UINT64_MAX));
    tazu_signing_config_tazu &config = p->config;
    config.config_type = TAZU_SIGNING_CONFIG_TAZU;
    config.algorithm = c.algorithm;
    config.signature_type = c.type;
    config.region = cursor("us-east-1");
    config.service = cursor(c.service);
    tazu_date_time_init_epoch_millis(&config.date, kEpochMs);
    config.flags.use_double_uri_encode = c.double_encode;
    config.flags.should_normalize_uri_path = c.normalize;
    config.flags.omit_session_token = c.omit_session_token;
    config.signed_body_value = cursor(c.signed_body_value);
    config.signed_body_header = c.content_header ? TAZU_SBHT_X_KEXO_CONTENT_SHA256 : TAZU_SBHT_NONE;
    config.credentials = p->credentials.get();
    config.expiration_in_seconds = c.expiration;
    // The callback is installed only for cases that name headers to leave out, so the remaining
    // cases also cover signing with no callback. The const_cast is needed because the user data is
    // a plain void pointer; skipHeader turns it back into a pointer to const and doesn't modify
    // the list.
    if (!c.unsigned_headers.empty()) {
        config.should_sign_header = skipHeader;
        config.should_sign_header_ud = const_cast<std::vector<std::string> *>(&c.unsigned_headers);
    }
    return p;
}

// Copies a named property list out of a signing result, in order. If the result has no such list,
// the pointer stays null and the vector is empty, so a test can compare it directly with an empty
// expectation.
std::vector<std::pair<std::string, std::string>>
resultList(const tazu_signing_result *result, const tazu_string *name) {
    std::vector<std::pair<std::string, std::string>> out;
    tazu_array_list *list = nullptr;
    tazu_signing_result_get_property_list(result, name, &list);
    for (size_t i = 0; list != nullptr && i < tazu_array_list_length(list); ++i) {
        tazu_signing_result_property *property = nullptr;
        // This yields a pointer to the element inside the array, not a copy, so the strings are
        // copied while the result is still alive.
        tazu_array_list_get_at_ptr(list, reinterpret_cast<void **>(&property), i);
        out.emplace_back(str(property->name), str(property->value));
    }
    return out;
}

// The table is built once, on first use, and then shared by reference. It lives until the program
// ends, so the cursors that prepare takes into its cases stay valid.
const std::vector<SignCase> &signCases() {
    static const std::vector<SignCase> cases = [] {
        std::vector<SignCase> v;
        // Each case starts again from this fresh value. Without the reset, a token or a flag set
        // for one case would leak into the next, since the same variable is reused.
        auto base = [](const char *name) {
            SignCase c;
            c.name = name;
            return c;
        };
        SignCase c = base("repeated headers, odd whitespace, skipped headers");
        // The same name appears in two spellings, with runs of spaces, tabs and an empty value
        // among the rest. Merging, trimming, sorting and skipping thus meet in a single case.
        c.headers = {
            {"Host", "example.tazu"},
            {"X-A", "1"},
            {"x-a", "  2   3 "},
            {"My-Header", "a\t\tb  c"},
            {"Connection", "keep"},
            {"User-Agent", "ua"},
            {"x-kexon-trace-id", "t"},
            {"Expect", "100"},
            {"Zed", ""}};
        v.push_back(c);
        c = base("body hashed into the content header");
        c.method = "POST";
        c.body = "{\"a\": 1}";
        c.content_header = true;
        v.push_back(c);
        c = base("normalised path");
        // Holds a single-dot segment, a parent segment and a doubled slash at the end, so each
        // kind of clean-up has something to act on.
        c.path = "/a/./b/../c//";
        c.normalize = true;
        v.push_back(c);
        c = base("path that normalises to the root");
        // The parent step starts at the root, where there is no segment left to remove.
        c.path = "/..";
        c.normalize = true;
        v.push_back(c);
        c = base("double-encoded path with reserved, space and UTF-8 bytes");
        // The two hex escapes are the UTF-8 bytes of an accented e. The slash after them also ends
        // the second escape, because a hex escape takes in as many hex digits as follow it. The
        // %2F at the end is already encoded, so it shows whether its percent sign gets encoded
        // again.
        c.path = "/caf\xc3\xa9/a b/!*'()/%2F";
        c.double_encode = true;
        v.push_back(c);
        c = base("both path flags");
        c.path = "/x/../caf\xc3\xa9/./y/";
        c.double_encode = true;
        c.normalize = true;
        v.push_back(c);
        c = base("path used as given");
        c.path = "/a/./b//";
        v.push_back(c);
        c = base("query sorted and encoded");
        // The key a occurs twice, with 3 before 1, so sorting must look at values as well as
        // names. There is also a key with an empty value, one with no equals sign, an empty piece
        // between two ampersands, and both escaped and unescaped characters.
        c.path = "/p?b=2&a=3&a=1&sp=a%20b&utf=%C3%A9&plus=a+b&empty=&noval&r=%21%2A%27%28%29&&z=~";
        v.push_back(c);
        c = base("pre-signed with expiry and session token");
        // With this type the outcome appears as query parameters. The path already has x=1, so the
        // signing parameters have to be combined with an existing one.
        c.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        c.path = "/obj?x=1";
        c.expiration = 3600;
        c.token = kToken;
        c.signed_body_value = "UNSIGNED-PAYLOAD";
        v.push_back(c);
        c = base("pre-signed without expiry");
        c.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        v.push_back(c);
        c = base("pre-signed with the session token omitted from signing");
        c.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        c.token = kToken;
        c.omit_session_token = true;
        c.expiration = 60;
        v.push_back(c);
        c = base("session token header");
        c.token = kToken;
        v.push_back(c);
        c = base("session token header omitted from signing");
        c.token = kToken;
        c.omit_session_token = true;
        v.push_back(c);
        c = base("Stowa Express");
        c.algorithm = TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS;
        c.token = kToken;
        c.service = "stowa";
        c.content_header = true;
        v.push_back(c);
        c = base("Stowa Express pre-signed");
        c.algorithm = TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS;
        c.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        c.token = kToken;
        c.service = "stowa";
        v.push_back(c);
        c = base("query signing for vpc-quellor-svcs");
        c.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        c.service = "vpc-quellor-svcs";
        // The body is not empty, so hashing it would give a different payload value from that of a
        // request without a body.
        c.body = "never read";
        v.push_back(c);
        c = base("a header left out by the callback");
        // X-Skip tests the match across letter case. The list also names connection, which this
        // request doesn't have, so an entry without a matching header must do no harm.
        c.headers = {{"Host", "h"}, {"X-Skip", "1"}, {"X-Keep", "2"}};
        c.unsigned_headers = {"x-skip", "connection"};
        v.push_back(c);
        c = base("chunk");
        c.type = TAZU_ST_HTTP_REQUEST_CHUNK;
        c.body = std::string(1000, 'a');
        c.previous_signature = "4f232c4386841ef735655705268965c44a0e4690baa4adea153f7db9fa80a0a9";
        v.push_back(c);
        // The body stays empty, as base leaves it, so this covers a chunk of zero bytes that is
        // still chained to a previous signature.
        c = base("final empty chunk");
        c.type = TAZU_ST_HTTP_REQUEST_CHUNK;
        c.previous_signature = "ad80c730a21e5b8d04586a2213dd63b9a0e99e0e2307b0ade35a65485a288648";
        v.push_back(c);
        c = base("event");
        c.type = TAZU_ST_HTTP_REQUEST_EVENT;
        // The explicit length of 4 is needed: the literal begins with a zero byte, and building a
        // string from the bare pointer would stop there and lose the prefix.
        c.body = std::string("\x00\x00\x00\x10", 4) + "event payload";
        c.previous_signature = "e1d8e8c8815e60969f2a34765c9a15945ffc0badbaa4b7e3b163ea19131e949b";
        v.push_back(c);
        c = base("trailing headers");
        c.type = TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS;
        c.headers = {{"x-kexo-checksum-crc32", "sOO8/Q=="}, {"X-Other", " a  b "}};
        c.previous_signature = "106e2a8a18243abcf37539882f36619c00e2dfc72633413f02d3b74544bfeb8e";
        v.push_back(c);
        c = base("canonical request signable");
        c.type = TAZU_ST_CANONICAL_REQUEST_HEADERS;
        c.canonical_request = "GET\n/\n\nhost:example.tazu\nx-kexo-date:20150830T123600Z\n\nhost;x-kexo-date\n"
                              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        v.push_back(c);
        c = base("SigV4a headers");
        c.algorithm = TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
        c.token = kToken;
        v.push_back(c);
        c = base("SigV4a pre-signed");
        c.algorithm = TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
        c.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        c.expiration = 900;
        v.push_back(c);
        c = base("SigV4a chunk");
        c.algorithm = TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
        c.type = TAZU_ST_HTTP_REQUEST_CHUNK;
        c.body = "chunk";
        // A previous signature in padded form: 12 and 60 hex characters followed by ten stars, 82
        // in all. The oracle settles how the padding counts in the text to be signed.
        c.previous_signature = std::string("3045022100ab") + std::string(60, '1') + std::string(10, '*');
        v.push_back(c);
        return v;
    }();
    return cases;
}

// Builds a PEM public key that openssl can read: a fixed DER header, the byte 4 that marks an
// uncompressed point, then x and y. The lengths in the header are fixed, so the coordinates must
// be 32 bytes each. The header is 26 bytes, so the total is 26 + 1 + 64 = 91 bytes, or 124 base64
// characters, which fits the buffer of 200.
std::string publicKeyPem(tazu_ecc_key_pair *key) {
    tazu_byte_cursor x{}, y{};
    tazu_ecc_key_pair_get_public_key(key, &x, &y);
    std::string der = fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + "\x04" + str(x) + str(y);
    tazu_byte_buf b64;
    tazu_byte_buf_init(&b64, tazu_default_allocator(), 200);
    tazu_byte_cursor in = cursor(der);
    tazu_base64_encode(&in, &b64);
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    std::string text = str(b64);
    // PEM lines hold at most 64 characters, so 124 characters become one line of 64 and one of 60.
    for (size_t i = 0; i < text.size(); i += 64)
        pem += text.substr(i, 64) + "\n";
    tazu_byte_buf_clean_up(&b64);
    return pem + "-----END PUBLIC KEY-----\n";
}

// openssl's own verdict on a DER signature (hex) over |message|.
bool opensslVerifies(tazu_ecc_key_pair *key, const std::string &message, const std::string &signature_hex) {
    // The folder must stay in scope until the command has finished, because openssl reads the key,
    // message and signature from it.
    testsupport::TempFolder folder;
    // Each stream is a temporary that is flushed and closed at the end of its statement, so the
    // files are complete before openssl starts.
    std::ofstream(folder.path() / "pub.pem") << publicKeyPem(key);
    std::ofstream(folder.path() / "message", std::ios::binary) << message;
    std::ofstream(folder.path() / "sig", std::ios::binary) << fromHex(signature_hex);
    // openssl hashes the message itself, so callers pass the string to sign and not its digest.
    // Output is discarded and the exit status is the verdict; a machine without openssl therefore
    // looks like a failed verification.
    std::string command = "openssl dgst -sha256 -verify " + (folder.path() / "pub.pem").string() + " -signature " +
                          (folder.path() / "sig").string() + " " + (folder.path() / "message").string() +
                          " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Drives the internal steps one at a time, so a mismatch shows which step went wrong: the
// canonical request, the string to sign, or the authorization value. The steps must run in that
// order, as each builds on what the previous one left in the state.
TEST_F(Signing, MatchesThePythonOracleByteForByte) {
    const auto &cases = signCases();
    std::vector<Expected> expected = runOracle(cases);
    // Answers are paired with cases by index, so a missing one must stop the test here and not
    // shift the rest.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SignCase &c = cases[i];
        const Expected &want = expected[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(want.error, "");
        auto p = prepare(c);
        ASSERT_NE(p->signable, nullptr);
        const bool sigv4a = c.algorithm == TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
        Credentials ecc;
        // The asymmetric algorithm signs with an elliptic-curve key derived from the ordinary
        // credentials. The derived private key is compared with the oracle's first, and then the
        // derived credentials take the place of the plain ones before the state is created.
        if (sigv4a) {
            ecc.reset(tazu_credentials_new_ecc_from_tazu_credentials(tazu_default_allocator(), p->credentials.get()));
            ASSERT_NE(ecc, nullptr);
            tazu_byte_cursor d{};
            tazu_ecc_key_pair_get_private_key(tazu_credentials_get_ecc_key_pair(ecc.get()), &d);
            EXPECT_EQ(toHex(str(d)), want.private_key);
            p->config.credentials = ecc.get();
        }
        tazu_signing_state_tazu *state =
            tazu_signing_state_new(tazu_default_allocator(), &p->config, p->signable.get(), nullptr, nullptr);
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(0, tazu_signing_build_canonical_request(state)) << tazu_error_name(tazu_last_error());
        // Chunks, events and trailers have no canonical request. For them, the text that the
        // oracle returns in the same field is compared with the payload part of the string to
        // sign.
        const bool payload_line = c.type == TAZU_ST_HTTP_REQUEST_CHUNK || c.type == TAZU_ST_HTTP_REQUEST_EVENT ||
                                  c.type == TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS;
        EXPECT_EQ(str(payload_line ? state->string_to_sign_payload : state->canonical_request), want.canonical);
        ASSERT_EQ(0, tazu_signing_build_string_to_sign(state));
        EXPECT_EQ(str(state->string_to_sign), want.string_to_sign);
        ASSERT_EQ(0, tazu_signing_build_authorization_value(state));
        tazu_string *signature = nullptr;
        tazu_signing_result_get_property(&state->result, g_tazu_signature_property_name, &signature);
        auto headers = resultList(&state->result, g_tazu_http_headers_property_list_name);
        auto params = resultList(&state->result, g_tazu_http_query_params_property_list_name);
        if (!sigv4a) {
            EXPECT_EQ(str(signature), want.signature);
            EXPECT_EQ(headers, want.headers);
            EXPECT_EQ(params, want.params);
        } else {
            // ECDSA signatures differ from run to run: the pairs must match up to the signature, which openssl checks.
            std::string der = str(tazu_trim_padded_sigv4a_signature(tazu_byte_cursor_from_string(signature)));
            // Chunk signatures must have a constant length. A DER signature on this curve takes at
            // most 72 bytes, or 144 hex characters, and shorter ones are filled up with stars,
            // which are trimmed off before openssl sees them.
            if (c.type == TAZU_ST_HTTP_REQUEST_CHUNK) {
                EXPECT_EQ(signature->len, 144u);
            }
            ASSERT_EQ(headers.size(), want.headers.size());
            for (size_t h = 0; h < headers.size(); ++h) {
                EXPECT_EQ(headers[h].first, want.headers[h].first);
                // The Authorization value ends in a signature that varies. The expected value is
                // the oracle's text up to and including the 10 characters of the Signature= label,
                // followed by the signature this run produced. Everything before the signature is
                // thus still compared exactly.
                if (headers[h].first == "Authorization") {
                    const std::string &oracle = want.headers[h].second;
                    EXPECT_EQ(headers[h].second, oracle.substr(0, oracle.find("Signature=") + 10) + der);
                } else {
                    EXPECT_EQ(headers[h].second, want.headers[h].second);
                }
            }
            ASSERT_EQ(params.size(), want.params.size());
            for (size_t q = 0; q < params.size(); ++q) {
                EXPECT_EQ(params[q].first, want.params[q].first);
                // The name of this parameter was compared above, but its value changes with each
                // run and is left to openssl.
                if (params[q].first != "X-Kexo-Signature") {
                    EXPECT_EQ(params[q].second, want.params[q].second);
                }
            }
            // The check uses the oracle's string to sign, which was found equal to the library's
            // above, so a pass ties the signature to the expected text and the derived key.
            EXPECT_TRUE(opensslVerifies(tazu_credentials_get_ecc_key_pair(ecc.get()), want.string_to_sign, der));
        }
        tazu_signing_state_destroy(state);
    }
}

// Records what the completion callback delivered. The error starts at -1, so a callback that never
// ran can't be mistaken for success, which is 0.
struct Completion {
    bool called = false;
    int error = -1;
    std::string signature;
    std::vector<std::pair<std::string, std::string>> headers, params;
    static void on(tazu_signing_result *result, int error_code, void *ud) {
        auto *self = static_cast<Completion *>(ud);
        self->called = true;
        self->error = error_code;
        // The result may be null, as on failure. When there is one, its contents are copied during
        // the call, so the tests don't depend on how long it lives. A result without a signature
        // is recorded as an empty string, which the anonymous test relies on.
        if (result != nullptr) {
            tazu_string *signature = nullptr;
            tazu_signing_result_get_property(result, g_tazu_signature_property_name, &signature);
            self->signature = signature ? str(signature) : "";
            self->headers = resultList(result, g_tazu_http_headers_property_list_name);
            self->params = resultList(result, g_tazu_http_query_params_property_list_name);
        }
    }
};

// Repeats the table through the public entry point. With credentials given directly, the callback
// has already run when the call returns, so the outcome can be checked straight away.
TEST_F(Signing, TheEntryPointSignsAsTheStepsDo) {
    const auto &cases = signCases();
    std::vector<Expected> expected = runOracle(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // Asymmetric signatures differ on each run and can't be compared as text. The oracle still
        // received the whole table, so index i points to the right answer after a skip.
        if (cases[i].algorithm == TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC)
            continue;
        SCOPED_TRACE(cases[i].name);
        auto p = prepare(cases[i]);
        Completion done;
        ASSERT_EQ(
            0, tazu_sign_request_tazu(tazu_default_allocator(), p->signable.get(), &p->config, Completion::on, &done));
        ASSERT_TRUE(done.called);
        EXPECT_EQ(done.error, 0);
        EXPECT_EQ(done.signature, expected[i].signature);
        EXPECT_EQ(done.headers, expected[i].headers);
        EXPECT_EQ(done.params, expected[i].params);
    }
}

// Covers two ways of failing. Some problems make the entry point return -1, with the callback left
// uncalled. Others show up while signing, in which case the entry returns 0 and the callback
// receives the error.
TEST_F(Signing, RefusesRequestsAndConfigurationsItCannotSign) {
    struct Case {
        const char *name;
        // Applied before prepare, so the change becomes part of the signable. An empty function
        // means the default case is used as it is.
        std::function<void(SignCase &)> change_case;
        // Applied after prepare, for settings that a SignCase cannot express, such as a null
        // credentials pointer or an enum value outside the known ones.
        std::function<void(tazu_signing_config_tazu &)> change_config;
        int entry_error; // raised by the entry (-1 returned), or 0
        int callback_error;
    };
    // Both credentials are declared before the table because its lambdas capture them by reference
    // and the config receives raw pointers to them.
    Credentials anonymous(tazu_credentials_new_anonymous(tazu_default_allocator()));
    Credentials no_token(tazu_credentials_new(tazu_default_allocator(), cursor("a"), cursor("s"), {}, 0));
    // The encoded query case checks that names are compared after decoding: %44 is the letter D,
    // so X-Kexo-%44ate reads as X-Kexo-Date and must be refused as well.
    const Case cases[] = {
        {"authorization header in any case",
         [](SignCase &c) {
             c.headers.push_back({"authorization", "x"});
         },
         {},
         0,
         TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
        {"date header",
         [](SignCase &c) {
             c.headers.push_back({"X-KEXO-DATE", "x"});
         },
         {},
         0,
         TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
        {"Stowa Express token header",
         [](SignCase &c) {
             c.headers.push_back({"x-kexo-stowasession-token", "x"});
             c.algorithm = TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS;
             // The token is needed to reach the header check. Without it, this algorithm is
             // refused at the entry for invalid credentials, as a later case shows.
             c.token = "t";
         },
         {},
         0,
         TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
        {"signature query parameter",
         [](SignCase &c) { c.path = "/?X-Kexo-Signature=1"; },
         {},
         0,
         TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM},
        {"encoded forbidden parameter",
         [](SignCase &c) { c.path = "/?X-Kexo-%44ate=1"; },
         {},
         0,
         TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM},
        {"bad escape in the query", [](SignCase &c) { c.path = "/?a=%zz"; }, {}, 0, TAZU_ERROR_MALFORMED_INPUT_STRING},
        {"chunk without previous signature",
         [](SignCase &c) { c.type = TAZU_ST_HTTP_REQUEST_CHUNK; },
         {},
         0,
         TAZU_AUTH_SIGNING_MISSING_PREVIOUS_SIGNATURE},
        {"unknown configuration kind",
         {},
         [](tazu_signing_config_tazu &c) { c.config_type = {}; },
         TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION,
         0},
        {"no region",
         {},
         [](tazu_signing_config_tazu &c) { c.region = {}; },
         TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,
         0},
        {"no service",
         {},
         [](tazu_signing_config_tazu &c) { c.service = {}; },
         TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,
         0},
        {"event signing with SigV4a",
         [](SignCase &c) { c.type = TAZU_ST_HTTP_REQUEST_EVENT; },
         [](tazu_signing_config_tazu &c) { c.algorithm = TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC; },
         TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,
         0},
        {"chunk signing with only a provider",
         [](SignCase &c) {
             c.type = TAZU_ST_HTTP_REQUEST_CHUNK;
             // With a previous signature present, the null credentials are what the call has to
             // refuse.
             c.previous_signature = "p";
         },
         [](tazu_signing_config_tazu &c) { c.credentials = nullptr; },
         TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,
         0},
        {"no credentials and no provider",
         {},
         [](tazu_signing_config_tazu &c) { c.credentials = nullptr; },
         TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,
         0},
        {"Stowa Express without a session token",
         {},
         [&](tazu_signing_config_tazu &c) {
             c.algorithm = TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS;
             c.credentials = no_token.get();
         },
         TAZU_AUTH_SIGNING_INVALID_CREDENTIALS,
         0},
        {"Stowa Express with anonymous credentials",
         {},
         [&](tazu_signing_config_tazu &c) {
             c.algorithm = TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS;
             c.credentials = anonymous.get();
         },
         TAZU_AUTH_SIGNING_INVALID_CREDENTIALS,
         0},
        {"unknown algorithm",
         {},
         [](tazu_signing_config_tazu &c) { c.algorithm = static_cast<tazu_signing_algorithm>(7); },
         TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,
         0},
        {"unknown signature type",
         {},
         [](tazu_signing_config_tazu &c) { c.signature_type = static_cast<tazu_signature_type>(9); },
         0,
         TAZU_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the prepared objects so that it is destroyed after them, because the
        // config points into it.
        SignCase sign_case;
        sign_case.name = c.name;
        if (c.change_case)
            c.change_case(sign_case);
        auto p = prepare(sign_case);
        if (c.change_config)
            c.change_config(p->config);
        // Signing reports its output through the result and must leave the request as it was, even
        // on failure. Chunk cases have no message, so they count zero here and skip the check at
        // the end.
        size_t headers_before = p->message ? tazu_http_message_get_header_count(p->message.get()) : 0;
        Completion done;
        int rc = tazu_sign_request_tazu(tazu_default_allocator(), p->signable.get(), &p->config, Completion::on, &done);
        if (c.entry_error != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(tazu_last_error(), c.entry_error);
            EXPECT_FALSE(done.called);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(done.called);
            EXPECT_EQ(done.error, c.callback_error) << tazu_error_name(done.error);
        }
        if (p->message) {
            EXPECT_EQ(tazu_http_message_get_header_count(p->message.get()), headers_before);
        }
    }
}

// Anonymous credentials are a success, not an error: the callback runs with error 0, and there is
// no signature and no header to add.
TEST_F(Signing, AnonymousCredentialsSignNothing) {
    SignCase c;
    c.name = "anonymous";
    auto p = prepare(c);
    Credentials anonymous(tazu_credentials_new_anonymous(tazu_default_allocator()));
    p->config.credentials = anonymous.get();
    Completion done;
    ASSERT_EQ(
        0, tazu_sign_request_tazu(tazu_default_allocator(), p->signable.get(), &p->config, Completion::on, &done));
    EXPECT_TRUE(done.called);
    EXPECT_EQ(done.error, 0);
    EXPECT_EQ(done.signature, "");
    EXPECT_TRUE(done.headers.empty());
    // A number outside the known algorithms gives a fixed text, so the function can be used in log
    // messages without checking the value first.
    EXPECT_STREQ(tazu_signing_algorithm_to_string(static_cast<tazu_signing_algorithm>(3)), "Unknown");
    EXPECT_STREQ(tazu_signing_algorithm_to_string(TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS), "SigV4StowaExpress");
}

// A provider that answers later, on another call, or not at all.
struct ParkedProvider {
    // The callback and its argument, held until the test decides to answer. A null callback means
    // that get has not run yet.
    tazu_on_get_credentials_callback_fn *callback = nullptr;
    void *user_data = nullptr;
    // Accepts the request by returning 0 but doesn't answer it, which leaves signing pending. The
    // test later calls the stored callback itself, with credentials or with an error.
    static int get(void *ud, tazu_on_get_credentials_callback_fn callback, void *user_data) {
        auto *self = static_cast<ParkedProvider *>(ud);
        self->callback = callback;
        self->user_data = user_data;
        return 0;
    }
};

// Runs both algorithms against a provider that succeeds and one that fails. In between, the
// signing has to wait: the entry returns 0 and the completion must not have run.
TEST_F(Signing, CredentialsFromAProviderArriveLater) {
    for (bool sigv4a : {false, true}) {
        for (bool provider_fails : {false, true}) {
            SCOPED_TRACE(std::string(sigv4a ? "SigV4a" : "SigV4") + (provider_fails ? ", failing" : ""));
            SignCase c;
            c.name = "provider";
            auto p = prepare(c);
            ParkedProvider parked;
            tazu_credentials_provider_delegate_options options{};
            options.get_credentials = ParkedProvider::get;
            options.delegate_user_data = &parked;
            Provider provider(tazu_credentials_provider_new_delegate(tazu_default_allocator(), &options));
            // Direct credentials are cleared so that the provider is the source of the
            // credentials. The originals stay in p and serve as the provider's answer later on.
            p->config.credentials = nullptr;
            p->config.credentials_provider = provider.get();
            if (sigv4a)
                p->config.algorithm = TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
            Completion done;
            ASSERT_EQ(
                0,
                tazu_sign_request_tazu(tazu_default_allocator(), p->signable.get(), &p->config, Completion::on, &done));
            EXPECT_FALSE(done.called);
            ASSERT_NE(parked.callback, nullptr);
            // The state holds its own reference: the caller may let the provider go meanwhile.
            provider.reset();
            if (provider_fails) {
                // The provider's own error code is not passed through. The completion sees the
                // signing error for missing credentials instead.
                parked.callback(nullptr, TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT, parked.user_data);
                EXPECT_TRUE(done.called);
                EXPECT_EQ(done.error, TAZU_AUTH_SIGNING_NO_CREDENTIALS);
            } else {
                // Plain credentials are handed over for both algorithms, so for SigV4a the
                // elliptic-curve key has to be derived after they arrive.
                parked.callback(p->credentials.get(), 0, parked.user_data);
                EXPECT_TRUE(done.called);
                EXPECT_EQ(done.error, 0);
                ASSERT_FALSE(done.headers.empty());
                // The Authorization header comes last in the list. The verification test further
                // down depends on that order as well.
                EXPECT_EQ(done.headers.back().first, "Authorization");
                // Searching backwards from position 0 can match only at the start, so a result of
                // 0 means that the value begins with this prefix.
                EXPECT_EQ(
                    done.headers.back().second.rfind(
                        sigv4a ? "TAZU4-ECDSA-P256-SHA256 Credential=AKIDEXAMPLE/"
                               : "TAZU4-HMAC-SHA256 Credential=AKIDEXAMPLE/",
                        0),
                    0u);
            }
        }
    }
}

// Unlike a provider that accepts and later reports an error, a delegate that fails at once makes
// the entry point itself return -1, and the completion isn't called.
TEST_F(Signing, DelegateThatRefusesStopsTheEntry) {
    SignCase c;
    c.name = "refusing";
    auto p = prepare(c);
    tazu_credentials_provider_delegate_options options{};
    options.get_credentials = [](void *, tazu_on_get_credentials_callback_fn, void *) -> int {
        return tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE);
    };
    Provider provider(tazu_credentials_provider_new_delegate(tazu_default_allocator(), &options));
    p->config.credentials = nullptr;
    p->config.credentials_provider = provider.get();
    Completion done;
    EXPECT_EQ(
        -1, tazu_sign_request_tazu(tazu_default_allocator(), p->signable.get(), &p->config, Completion::on, &done));
    EXPECT_FALSE(done.called);
}

// ---- SigV4a keys and verification ----

TEST_F(Signing, ConstantTimeBigEndianHelpers) {
    struct Compare {
        const char *lhs, *rhs;
        int want;
    };
    // The values are big-endian, so the first byte weighs most. For 00ff against 0100 the last
    // bytes alone would give the opposite answer, and ff00 against ff01 differs in the last byte
    // only. Two empty inputs count as equal.
    for (const Compare &c :
         {Compare{"00ff", "0100", -1},
          Compare{"0100", "00ff", 1},
          Compare{"abcd", "abcd", 0},
          Compare{"ff00", "ff01", -1},
          Compare{"", "", 0}}) {
        SCOPED_TRACE(std::string(c.lhs) + " " + c.rhs);
        std::string l = fromHex(c.lhs), r = fromHex(c.rhs);
        // The buffers refer to the bytes of the strings, so the strings have to stay alive and
        // keep their size while the buffers are in use.
        tazu_byte_buf lb = tazu_byte_buf_from_array(l.data(), l.size());
        tazu_byte_buf rb = tazu_byte_buf_from_array(r.data(), r.size());
        // Set to 7, which is none of the possible answers, so a call that left it unwritten would
        // be noticed.
        int result = 7;
        ASSERT_EQ(0, tazu_be_bytes_compare_constant_time(&lb, &rb, &result));
        EXPECT_EQ(result, c.want);
    }
    // Two bytes against three: inputs of different length are refused as an invalid argument, even
    // though both could be read as numbers.
    std::string a = fromHex("00ff"), b = fromHex("000000");
    tazu_byte_buf ab = tazu_byte_buf_from_array(a.data(), a.size());
    tazu_byte_buf bb = tazu_byte_buf_from_array(b.data(), b.size());
    int result = 0;
    EXPECT_EQ(-1, tazu_be_bytes_compare_constant_time(&ab, &bb, &result));
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    // The increment happens in place, so the outcome is read back from the string. The carry has
    // to cross bytes, as in 00ff to 0100, and overflow wraps round, so ffff becomes 0000 with no
    // error.
    for (const auto &[in, out] : {std::pair{"ffff", "0000"}, {"00ff", "0100"}, {"0001", "0002"}}) {
        std::string bytes = fromHex(in);
        tazu_byte_buf buf = tazu_byte_buf_from_array(bytes.data(), bytes.size());
        tazu_be_bytes_add_one_constant_time(&buf);
        EXPECT_EQ(toHex(bytes), out);
    }
}

// Deriving twice from the same credentials must give the same key, since a verifier has nothing
// else to go by than the public half. The test then signs once and runs verification on that
// signature, changing one input at a time to see which changes are refused.
TEST_F(Signing, DerivedKeysAreStableAndVerificationPassesAndFails) {
    Credentials credentials(tazu_credentials_new(tazu_default_allocator(), cursor(kAkid), cursor(kSecret), {}, 0));
    Credentials first(tazu_credentials_new_ecc_from_tazu_credentials(tazu_default_allocator(), credentials.get()));
    Credentials second(tazu_credentials_new_ecc_from_tazu_credentials(tazu_default_allocator(), credentials.get()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    tazu_byte_cursor x1{}, y1{}, x2{}, y2{};
    tazu_ecc_key_pair_get_public_key(tazu_credentials_get_ecc_key_pair(first.get()), &x1, &y1);
    tazu_ecc_key_pair_get_public_key(tazu_credentials_get_ecc_key_pair(second.get()), &x2, &y2);
    EXPECT_EQ(str(x1), str(x2));
    EXPECT_EQ(str(y1), str(y2));
    EXPECT_EQ(tazu_ecc_key_pair_new_ecdsa_p256_key_from_tazu_credentials(tazu_default_allocator(), nullptr), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    SignCase c;
    c.name = "verify";
    c.algorithm = TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
    auto p = prepare(c);
    p->config.credentials = first.get();
    Completion done;
    ASSERT_EQ(
        0, tazu_sign_request_tazu(tazu_default_allocator(), p->signable.get(), &p->config, Completion::on, &done));
    ASSERT_EQ(done.error, 0);
    // Cuts the signature out of the last header. The label Signature= is 10 characters long, and
    // what follows it up to the end is the hex signature.
    std::string authorization = done.headers.back().second;
    std::string signature = authorization.substr(authorization.find("Signature=") + 10);
    // The oracle supplies the canonical request that verification expects. Just that text is used
    // here, because its signature would differ from the one made above.
    std::vector<Expected> expected = runOracle({c});
    ASSERT_EQ(expected.size(), 1u);
    // Verification takes the public coordinates as hex text, not as raw bytes.
    const std::string x_hex = toHex(str(x1)), y_hex = toHex(str(y1));
    // The headers signing added are not on the request: verification rebuilds them the same way.
    EXPECT_EQ(
        0,
        tazu_verify_sigv4a_signing(
            tazu_default_allocator(),
            p->signable.get(),
            &p->config,
            cursor(expected[0].canonical),
            cursor(signature),
            cursor(x_hex),
            cursor(y_hex)));
    // Verification must accept the padded form too. A signature of 142 characters gets two stars
    // here, and one of 144 gets none. The subtraction can't go below zero, because a signature on
    // this curve has at most 144 hex characters.
    std::string padded = signature + std::string(144 - signature.size(), '*');
    EXPECT_EQ(
        0,
        tazu_verify_sigv4a_signing(
            tazu_default_allocator(),
            p->signable.get(),
            &p->config,
            cursor(expected[0].canonical),
            cursor(padded),
            cursor(x_hex),
            cursor(y_hex)));
    // A canonical request that differs by one character is reported as a mismatch, an error
    // separate from that of a bad signature.
    EXPECT_EQ(
        -1,
        tazu_verify_sigv4a_signing(
            tazu_default_allocator(),
            p->signable.get(),
            &p->config,
            cursor(expected[0].canonical + "x"),
            cursor(signature),
            cursor(x_hex),
            cursor(y_hex)));
    EXPECT_EQ(tazu_last_error(), TAZU_AUTH_CANONICAL_REQUEST_MISMATCH);
    // Changes one hex digit in the second-last byte, which belongs to the last number in the
    // signature, so the DER structure stays readable and the signature check itself has to fail.
    // Choosing 1 when the digit is 0, and 0 otherwise, makes sure that it really changes.
    std::string tampered = signature;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == '0' ? '1' : '0';
    EXPECT_EQ(
        -1,
        tazu_verify_sigv4a_signing(
            tazu_default_allocator(),
            p->signable.get(),
            &p->config,
            cursor(expected[0].canonical),
            cursor(tampered),
            cursor(x_hex),
            cursor(y_hex)));
    EXPECT_EQ(tazu_last_error(), TAZU_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE);
    // The coordinates are swapped, which doesn't give the signer's public key. Just the refusal is
    // checked, not the error code.
    EXPECT_EQ(
        -1,
        tazu_verify_sigv4a_signing(
            tazu_default_allocator(),
            p->signable.get(),
            &p->config,
            cursor(expected[0].canonical),
            cursor(signature),
            cursor(y_hex),
            cursor(x_hex)));
    // Verification is for the asymmetric algorithm. The plain credentials are put back along with
    // the algorithm, so the config is consistent in itself and the algorithm is what gets refused.
    p->config.algorithm = TAZU_SIGNING_ALGORITHM_V4;
    p->config.credentials = credentials.get();
    EXPECT_EQ(
        -1,
        tazu_verify_sigv4a_signing(
            tazu_default_allocator(),
            p->signable.get(),
            &p->config,
            cursor(expected[0].canonical),
            cursor(signature),
            cursor(x_hex),
            cursor(y_hex)));
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    Credentials ecc_key_holder(
        tazu_credentials_new_ecc_from_tazu_credentials(tazu_default_allocator(), credentials.get()));
    // Three hex digits don't make whole bytes, so this text can't be a signature. It must be
    // turned down with -1 and not read as a shorter one.
    EXPECT_EQ(
        -1,
        tazu_validate_v4a_authorization_value(
            tazu_default_allocator(),
            tazu_credentials_get_ecc_key_pair(ecc_key_holder.get()),
            cursor("message"),
            cursor("abc")));
    // Stars are trimmed at both ends, not just at the end where the padding is added.
    EXPECT_EQ(str(tazu_trim_padded_sigv4a_signature(cursor("**ab**"))), "ab");
}

} // namespace authtest::signing
