#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>
#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>

#include <tazu/common/allocator.h>
#include <tazu/common/date_time.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <vector>

/* Signing a request with 20 headers and a 1 MiB body whose hash is computed, against OpenSSL's EVP SHA-256 of the
 * same bytes measured in the same run: "ratio" is the signing time over the bare digest time, so what the signer adds
 * around the digest shows as the amount above 1. */

namespace {

tazu_byte_cursor Cursor(const std::string &text) {
    return tazu_byte_cursor_from_array(text.data(), text.size());
}

double EvpSha256Seconds(const std::vector<uint8_t> &body) {
    auto start = std::chrono::steady_clock::now();
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, body.data(), body.size());
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(digest);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SignRequest20Headers1MiB(benchmark::State &state) {
    tazu_auth_library_init(nullptr);
    tazu_allocator *a = tazu_default_allocator();
    std::vector<uint8_t> body(1 << 20);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 131 + 17);
    tazu_byte_cursor body_cursor = tazu_byte_cursor_from_array(body.data(), body.size());
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(a, &body_cursor);

    tazu_http_message *request = tazu_http_message_new_request(a);
    tazu_http_message_set_request_method(request, Cursor("PUT"));
    tazu_http_message_set_request_path(request, Cursor("/bucket/object/key.bin?partNumber=3&uploadId=abc"));
    std::vector<std::string> names, values;
    for (int i = 0; i < 20; ++i) {
        names.push_back("X-Header-" + std::to_string(i));
        values.push_back("  value number " + std::to_string(i * 7919) + "   with  spaces ");
    }
    for (int i = 0; i < 20; ++i)
        tazu_http_message_add_header(request, tazu_http_header{Cursor(names[i]), Cursor(values[i]), {}});
    tazu_http_message_set_body_stream(request, stream);
    tazu_signable *signable = tazu_signable_new_http_request(a, request);

    std::string akid = "AKIDEXAMPLE", secret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    tazu_credentials *credentials = tazu_credentials_new(a, Cursor(akid), Cursor(secret), {}, UINT64_MAX);
    tazu_signing_config_tazu config{};
    config.config_type = TAZU_SIGNING_CONFIG_TAZU;
    config.algorithm = TAZU_SIGNING_ALGORITHM_V4;
    config.signature_type = TAZU_ST_HTTP_REQUEST_HEADERS;
    config.region = tazu_byte_cursor_from_c_str("eu-west-1");
    config.service = tazu_byte_cursor_from_c_str("svc");
    tazu_date_time_init_now(&config.date);
    config.flags.use_double_uri_encode = true;
    config.flags.should_normalize_uri_path = true;
    config.signed_body_header = TAZU_SBHT_X_KEXO_CONTENT_SHA256;
    config.credentials = credentials;

    auto ignore = [](tazu_signing_result *result, int error, void *ud) {
        *static_cast<bool *>(ud) = result != nullptr && error == 0;
    };
    double signing = 0, digest = 0;
    for (auto _ : state) {
        bool ok = false;
        auto start = std::chrono::steady_clock::now();
        tazu_sign_request_tazu(a, signable, &config, ignore, &ok);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("signing failed");
            break;
        }
        state.SetIterationTime(seconds);
        signing += seconds;
        digest += EvpSha256Seconds(body);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
    state.counters["ratio"] = digest > 0 ? signing / digest : 0;

    tazu_credentials_release(credentials);
    tazu_signable_destroy(signable);
    tazu_http_message_release(request);
    tazu_input_stream_release(stream);
    tazu_auth_library_clean_up();
}

BENCHMARK(BM_SignRequest20Headers1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
