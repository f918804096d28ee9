/*
 * Checks that signing and loading credentials leave no secret behind, neither in trace logs nor in
 * freed memory. Both tests push the same recognisable secret and token through signOnce() for
 * three algorithms and two signature types. The log test then searches the captured text, also
 * after running two providers and a profile merge. The memory test passes in an allocator that
 * keeps released blocks and searches those, including for keys derived from the secret.
 */
#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>

#include <tazu/cal/ecc.h>
#include <tazu/cal/hmac.h>
#include <tazu/common/date_time.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>
#include <tazu/sdkutils/tazu_profile.h>

#include "auth_test_support.h"

#include <cstdlib>

using namespace authtest;

namespace {

class Secrets : public AuthTest {};

// Both values contain "MustNotLeak", so one search finds either. The token ends in characters that
// change under URL encoding, which gives it a second form to look for.
constexpr const char *kSecret = "SecretKeyThatMustNotLeak0123456789abcdef";
constexpr const char *kToken = "SessionTokenThatMustNotLeak/+=";

struct Signed {
    std::string signature;
    std::string authorization_or_url;
};

// Signs a request with |allocator| for everything, then releases it all.
Signed
signOnce(tazu_allocator *allocator, tazu_signing_algorithm algorithm, tazu_signature_type type, bool omit_token) {
    tazu_http_message *request = tazu_http_message_new_request(allocator);
    tazu_http_message_set_request_method(request, cursor("GET"));
    tazu_http_message_set_request_path(request, cursor("/path?a=b"));
    tazu_http_message_add_header(request, tazu_http_header{cursor("Host"), cursor("example.tazu"), {}});
    tazu_signable *signable = tazu_signable_new_http_request(allocator, request);
    tazu_credentials *credentials =
        tazu_credentials_new(allocator, cursor("AKIDSECRETS"), cursor(kSecret), cursor(kToken), UINT64_MAX);
    tazu_signing_config_tazu config{};
    config.config_type = TAZU_SIGNING_CONFIG_TAZU;
    config.algorithm = algorithm;
    config.signature_type = type;
    config.region = cursor("eu-west-1");
    config.service = cursor("svc");
    tazu_date_time_init_now(&config.date);
    config.credentials = credentials;
    config.expiration_in_seconds = 60;
    config.flags.omit_session_token = omit_token;
    // Lives on the stack and is handed to the signer by address. Its result is returned without
    // any waiting, so the signing callback has to run before the sign call returns.
    struct Out {
        Signed result;
        static void on(tazu_signing_result *result, int error, void *ud) {
            auto *self = static_cast<Out *>(ud);
            EXPECT_EQ(error, 0);
            // Leaves the signature empty, which the log test turns into a failure with its check
            // for a non-empty one.
            if (result == nullptr)
                return;
            tazu_string *signature = nullptr;
            tazu_signing_result_get_property(result, g_tazu_signature_property_name, &signature);
            self->result.signature = str(signature);
        }
    } out;
    EXPECT_EQ(0, tazu_sign_request_tazu(allocator, signable, &config, Out::on, &out));
    // Everything taken from the allocator is given back here, and the returned strings do not come
    // from it. The memory test depends on this when it expects no live blocks.
    tazu_signable_destroy(signable);
    tazu_http_message_release(request);
    tazu_credentials_release(credentials);
    return out.result;
}

TEST_F(Secrets, TraceLogsHoldNoSecretTokenOrSignature) {
    // Must exist before the first signing, since it captures the lines that are searched at the
    // end.
    sdkutilstest::CapturingLogger logger(TAZU_LL_TRACE);
    std::vector<std::string> signatures;
    for (auto algorithm :
         {TAZU_SIGNING_ALGORITHM_V4, TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC, TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS}) {
        for (auto type : {TAZU_ST_HTTP_REQUEST_HEADERS, TAZU_ST_HTTP_REQUEST_QUERY_PARAMS}) {
            // Omitting the session token is tried as well, because a token left out of the
            // signature could still be logged. Three algorithms, two types and two settings give
            // 12 signatures.
            for (bool omit : {false, true}) {
                Signed s = signOnce(tazu_default_allocator(), algorithm, type, omit);
                ASSERT_FALSE(s.signature.empty());
                signatures.push_back(s.signature);
            }
        }
    }

    tazu_credentials_provider_static_options static_options{};
    static_options.access_key_id = cursor("AKIDSECRETS");
    static_options.secret_access_key = cursor(kSecret);
    static_options.session_token = cursor(kToken);
    Provider fixed(tazu_credentials_provider_new_static(tazu_default_allocator(), &static_options));
    // The answers are not looked at; the calls are made for what they write to the log.
    auto ignore = [](tazu_credentials *, int, void *) {};
    tazu_credentials_provider_get_credentials(fixed.get(), ignore, nullptr);
    ::setenv("TAZU_ACCESS_KEY_ID", "AKIDSECRETS", 1);
    ::setenv("TAZU_SECRET_ACCESS_KEY", kSecret, 1);
    ::setenv("TAZU_SESSION_TOKEN", kToken, 1);
    Provider environment(tazu_credentials_provider_new_environment(tazu_default_allocator(), nullptr));
    tazu_credentials_provider_get_credentials(environment.get(), ignore, nullptr);
    ::unsetenv("TAZU_ACCESS_KEY_ID");
    ::unsetenv("TAZU_SECRET_ACCESS_KEY");
    ::unsetenv("TAZU_SESSION_TOKEN");

    // Both texts set tazu_secret_access_key in the default profile, so merging them has to replace
    // a value. That produces the "replaced during merge" line searched for below, which must name
    // the property without its value.
    std::string config =
        std::string("[default]\ntazu_secret_access_key = ") + kSecret + "\ntazu_session_token = " + kToken + "\n";
    std::string credentials = std::string("[default]\ntazu_secret_access_key = ") + kSecret + "\n";
    tazu_byte_buf config_buf = tazu_byte_buf_from_array(config.data(), config.size());
    tazu_byte_buf credentials_buf = tazu_byte_buf_from_array(credentials.data(), credentials.size());
    tazu_profile_collection *a =
        tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &config_buf, TAZU_PROFILE_SOURCE_CONFIG);
    tazu_profile_collection *b = tazu_profile_collection_new_from_buffer(
        tazu_default_allocator(), &credentials_buf, TAZU_PROFILE_SOURCE_CREDENTIALS);
    tazu_profile_collection *merged = tazu_profile_collection_new_from_merge(tazu_default_allocator(), a, b);
    ASSERT_NE(merged, nullptr);
    tazu_profile_collection_release(merged);
    tazu_profile_collection_release(b);
    tazu_profile_collection_release(a);

    std::string log = logger.joined();
    // The lines are there, masked.
    EXPECT_NE(log.find("Signing successfully built canonical request"), std::string::npos);
    // The token goes by four names: a header and a query form for the ordinary algorithms, and
    // another pair for the express one. Finding each masked shows that the lines were logged, so
    // the searches for leaks below do not pass on an empty log.
    EXPECT_NE(log.find("x-kexo-security-token:<masked>"), std::string::npos) << log;
    EXPECT_NE(log.find("X-Kexo-Security-Token=<masked>"), std::string::npos) << log;
    EXPECT_NE(log.find("x-kexo-stowasession-token:<masked>"), std::string::npos) << log;
    EXPECT_NE(log.find("X-Kexo-Stowasession-Token=<masked>"), std::string::npos) << log;
    EXPECT_NE(log.find("property \"tazu_secret_access_key\" has value replaced during merge"), std::string::npos);
    EXPECT_EQ(log.find("MustNotLeak"), std::string::npos) << log;
    // The start of the token is searched separately, so a shortened token without "MustNotLeak" is
    // caught too.
    EXPECT_EQ(log.find("SessionTokenThat"), std::string::npos) << log;
    for (const auto &signature : signatures) {
        // Signatures may carry padding. The trimmed form is part of the padded one, so a single
        // search finds both.
        std::string bare = str(tazu_trim_padded_sigv4a_signature(cursor(signature)));
        EXPECT_EQ(log.find(bare), std::string::npos) << bare;
    }
}

TEST_F(Secrets, ReleasedMemoryHoldsNoSecretKeyDerivedKeyOrToken) {
    sdkutilstest::KeepingAllocator keeping;
    for (auto algorithm :
         {TAZU_SIGNING_ALGORITHM_V4, TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS, TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC}) {
        for (auto type : {TAZU_ST_HTTP_REQUEST_HEADERS, TAZU_ST_HTTP_REQUEST_QUERY_PARAMS}) {
            // The token is kept in the signature here, so that its plain and encoded forms really
            // pass through the allocator.
            signOnce(keeping.get(), algorithm, type, false);
        }
    }
    // The keys the signer derived, computed here the same way.
    tazu_allocator *a = tazu_default_allocator();
    tazu_credentials *credentials = tazu_credentials_new(a, cursor("AKIDSECRETS"), cursor(kSecret), {}, 0);
    tazu_ecc_key_pair *key = tazu_ecc_key_pair_new_ecdsa_p256_key_from_tazu_credentials(a, credentials);
    ASSERT_NE(key, nullptr);
    tazu_byte_cursor d{};
    tazu_ecc_key_pair_get_private_key(key, &d);
    // Copied out before the key pair is released, because the cursor only refers to bytes that the
    // pair owns.
    std::string private_key = str(d);
    tazu_ecc_key_pair_release(key);
    tazu_credentials_release(credentials);

    // The first step of the V4 key chain: HMAC-SHA256 keyed with "TAZU4" plus the secret, over the
    // short date, gives 32 bytes. The day must match the one signOnce() used, which is also the
    // current one.
    std::string k_date(32, '\0');
    tazu_byte_buf out = tazu_byte_buf_from_empty_array(k_date.data(), k_date.size());
    std::string first_key = std::string("TAZU4") + kSecret;
    tazu_byte_cursor secret_cursor = cursor(first_key);
    tazu_date_time now;
    tazu_date_time_init_now(&now);
    char short_date[16] = {0};
    tazu_byte_buf date_buf = tazu_byte_buf_from_empty_array(short_date, sizeof(short_date));
    tazu_date_time_to_utc_time_short_str(&now, TAZU_DATE_FORMAT_ISO_8601_BASIC, &date_buf);
    tazu_byte_cursor date_cursor = tazu_byte_cursor_from_buf(&date_buf);
    ASSERT_EQ(0, tazu_sha256_hmac_compute(a, &secret_cursor, &date_cursor, &out, 0));

    // Checked first because the searches look at released blocks only; a block that was never
    // released would escape them.
    EXPECT_EQ(keeping.liveBlocks(), 0u);
    EXPECT_FALSE(keeping.releasedMemoryHolds(kSecret));
    EXPECT_FALSE(keeping.releasedMemoryHolds(kToken));
    // The query form of the token, where "/+=" becomes "%2F%2B%3D"; a search for the plain token
    // would miss it.
    EXPECT_FALSE(keeping.releasedMemoryHolds("SessionTokenThatMustNotLeak%2F%2B%3D"));
    EXPECT_FALSE(keeping.releasedMemoryHolds(private_key));
    EXPECT_FALSE(keeping.releasedMemoryHolds(k_date));
}

} // namespace
