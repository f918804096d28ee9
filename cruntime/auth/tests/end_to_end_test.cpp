// Requests signed and applied to a message, then sent to a Python server that rebuilds the signature from what it
// received; a pre-signed URL fetched with curl.

#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>

#include <tazu/common/date_time.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include "auth_test_support.h"
#include "peer_support.h"
#include "support/signing_oracle.h"

#include <platform/testing/TempFolder.h>

#include <cstdio>
#include <functional>

using namespace authtest;

namespace {

class EndToEnd : public AuthTest {};

httptest::PortPeer &checkingServer() {
    static testsupport::TempFolder dir;
    static std::string script = [] {
        std::string path = (dir.path() / "server.py").string();
        std::ofstream(path) << kSigningRules << kSignatureCheckingServer;
        return path;
    }();
    static httptest::PortPeer peer({httptest::kPython, "-u", script}, "PORT ([0-9]+)");
    return peer;
}

struct Request {
    std::string method = "GET";
    std::string path = "/";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    tazu_signature_type type = TAZU_ST_HTTP_REQUEST_HEADERS;
    std::string token;
    bool content_header = false;
    uint64_t expiration = 0;
};

// Signs |r| for the server's host and applies the result; |tamper| may change the message afterwards.
tazu_http_message *
signAndApply(const Request &r, uint32_t port, const std::function<void(tazu_http_message *)> &tamper = {}) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_http_message *message = tazu_http_message_new_request(a);
    tazu_http_message_set_request_method(message, cursor(r.method));
    tazu_http_message_set_request_path(message, cursor(r.path));
    std::string host = "127.0.0.1:" + std::to_string(port);
    tazu_http_message_add_header(message, tazu_http_header{cursor("Host"), cursor(host), {}});
    for (const auto &[n, v] : r.headers)
        tazu_http_message_add_header(message, tazu_http_header{cursor(n), cursor(v), {}});
    tazu_byte_cursor body = cursor(r.body);
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(a, &body);
    tazu_http_message_set_body_stream(message, stream);
    tazu_input_stream_release(stream);
    if (!r.body.empty()) {
        std::string length = std::to_string(r.body.size());
        tazu_http_message_add_header(message, tazu_http_header{cursor("Content-Length"), cursor(length), {}});
    }

    Credentials credentials(tazu_credentials_new(
        a, cursor("AKIDEXAMPLE"), cursor("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), cursor(r.token), UINT64_MAX));
    tazu_signing_config_tazu config{};
    config.config_type = TAZU_SIGNING_CONFIG_TAZU;
    config.algorithm = TAZU_SIGNING_ALGORITHM_V4;
    config.signature_type = r.type;
    config.region = cursor("eu-west-1");
    config.service = cursor("svc");
    tazu_date_time_init_now(&config.date);
    config.flags.use_double_uri_encode = true;
    config.flags.should_normalize_uri_path = true;
    config.credentials = credentials.get();
    config.expiration_in_seconds = r.expiration;
    config.signed_body_header = r.content_header ? TAZU_SBHT_X_KEXO_CONTENT_SHA256 : TAZU_SBHT_NONE;
    if (r.type == TAZU_ST_HTTP_REQUEST_QUERY_PARAMS)
        config.signed_body_value = g_tazu_signed_body_value_unsigned_payload;

    struct Apply {
        tazu_http_message *message;
        int error = -1;
        static void on(tazu_signing_result *result, int error_code, void *ud) {
            auto *self = static_cast<Apply *>(ud);
            self->error = error_code;
            if (result != nullptr)
                self->error =
                    tazu_apply_signing_result_to_http_request(self->message, tazu_default_allocator(), result);
        }
    } apply{message};
    tazu_signable *signable = tazu_signable_new_http_request(a, message);
    EXPECT_EQ(0, tazu_sign_request_tazu(a, signable, &config, Apply::on, &apply));
    tazu_signable_destroy(signable);
    EXPECT_EQ(apply.error, 0);
    if (tamper)
        tamper(message);
    return message;
}

// The message as HTTP/1.1 bytes.
std::string wire(tazu_http_message *message, const std::string &body) {
    tazu_byte_cursor method{}, path{};
    tazu_http_message_get_request_method(message, &method);
    tazu_http_message_get_request_path(message, &path);
    std::string out = str(method) + " " + str(path) + " HTTP/1.1\r\n";
    for (size_t i = 0; i < tazu_http_message_get_header_count(message); ++i) {
        tazu_http_header header{};
        tazu_http_message_get_header(message, &header, i);
        out += str(header.name) + ": " + str(header.value) + "\r\n";
    }
    return out + "Connection: close\r\n\r\n" + body;
}

std::string statusAndBody(const std::string &response) {
    size_t line_end = response.find("\r\n");
    size_t body = response.find("\r\n\r\n");
    if (line_end == std::string::npos || body == std::string::npos)
        return "no response: " + response;
    return response.substr(9, 3) + " " + response.substr(body + 4);
}

TEST_F(EndToEnd, TheServerAcceptsWhatWasSignedAndRefusesWhatWasChanged) {
    uint32_t port = checkingServer().port;
    ASSERT_NE(port, 0u) << checkingServer().process.text();
    struct Case {
        const char *name;
        Request request;
        std::function<void(tazu_http_message *)> tamper;
        std::string want;
    };
    Request get;
    get.path = "/objects/a%20b/%C3%A9/./x/../y?list-type=2&prefix=a%2Fb&z=";
    get.headers = {{"X-Custom", "  spaced   out  "}, {"X-Custom", "second"}, {"User-Agent", "tazu-test"}};
    Request put;
    put.method = "PUT";
    put.path = "/upload";
    put.body = std::string(100000, 'x') + "end";
    put.content_header = true;
    put.token = "session/token+value=";
    Request presigned;
    presigned.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
    presigned.path = "/shared/file.txt?versionId=3";
    presigned.expiration = 300;
    presigned.token = "session/token+value=";
    const Case cases[] = {
        {"header signing, repeated headers, odd path and query", get, {}, "200 signature ok"},
        {"a body hashed into its header, a session token", put, {}, "200 signature ok"},
        {"query signing", presigned, {}, "200 signature ok"},
        {"a signed header changed afterwards",
         get,
         [](tazu_http_message *m) {
             tazu_http_headers_set(tazu_http_message_get_headers(m), cursor("X-Custom"), cursor("other"));
         },
         "403 signature mismatch"},
        {"the path changed afterwards",
         get,
         [](tazu_http_message *m) {
             tazu_byte_cursor path{};
             tazu_http_message_get_request_path(m, &path);
             std::string changed = "/objects/other" + str(path).substr(str(path).find('?'));
             tazu_http_message_set_request_path(m, cursor(changed));
         },
         "403 signature mismatch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http_message *message = signAndApply(c.request, port, c.tamper);
        std::string response = httptest::exchange(port, wire(message, c.request.body));
        EXPECT_EQ(statusAndBody(response), c.want);
        tazu_http_message_release(message);
    }
}

TEST_F(EndToEnd, CurlFetchesAPreSignedUrl) {
    uint32_t port = checkingServer().port;
    ASSERT_NE(port, 0u);
    Request presigned;
    presigned.type = TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
    presigned.path = "/shared/report%202026.pdf";
    presigned.expiration = 60;
    tazu_http_message *message = signAndApply(presigned, port);
    tazu_byte_cursor path{};
    tazu_http_message_get_request_path(message, &path);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + str(path);
    tazu_http_message_release(message);
    for (const auto &[target, want] :
         {std::pair{url, std::string("200 signature ok")}, {url + "&extra=1", std::string("403 signature mismatch")}}) {
        SCOPED_TRACE(target);
        std::string command = "curl -s --max-time 10 -w ' %{http_code}' '" + target + "'";
        FILE *pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
        // curl prints the body, then the status: reorder to "status body".
        size_t space = out.rfind(' ');
        ASSERT_NE(space, std::string::npos) << out;
        EXPECT_EQ(out.substr(space + 1) + " " + out.substr(0, space), want);
    }
}

} // namespace
