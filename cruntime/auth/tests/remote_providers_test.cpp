// Single sign-on, identity pools and device certificates against the loopback service.

#include <tazu/common/date_time.h>
#include <tazu/io/tls_channel_handler.h>
#include <tazu/sdkutils/tazu_profile.h>

#include "credentials_service.h"

#include <cstdlib>
#include <regex>

using namespace authtest;

namespace {

class RemoteProviders : public ServiceTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        ServiceTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-remote-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and
        // dir is copied from it only afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        ServiceTest::TearDown();
    }
    // The caller owns the collection and must release it. The text is parsed as a config source,
    // which is why the sections below are written "[profile name]" and "[sso-session name]".
    tazu_profile_collection *collection(const std::string &text) {
        tazu_byte_buf buffer = tazu_byte_buf_from_array(text.data(), text.size());
        return tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CONFIG);
    }
    // Gives the cache file path for a key, which is the start URL for the legacy profile and the
    // session name for the session profile. The result is copied into a std::string before both
    // library strings are destroyed.
    static std::string tokenPath(const std::string &key) {
        tazu_string *k = tazu_string_new_from_c_str(tazu_default_allocator(), key.c_str());
        tazu_string *path = tazu_construct_sso_token_path(tazu_default_allocator(), k);
        std::string out = str(path);
        tazu_string_destroy(path);
        tazu_string_destroy(k);
        return out;
    }
    static void writeToken(const std::string &key, const std::string &token, const std::string &expiresAt) {
        std::string path = tokenPath(key);
        // An ofstream does not create missing directories, so the cache folder has to exist first.
        // The unnamed stream closes at the end of its statement, so the file is complete when the
        // function returns. Values go into the JSON unescaped and must not hold quotes or
        // backslashes.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "{\"accessToken\":\"" << token << "\",\"expiresAt\":\"" << expiresAt
                            << "\",\"region\":\"us-east-1\"}";
    }
    // Formats the current time plus an offset as UTC text: isoIn(-1) lies one second in the past
    // and serves as an expired token, isoIn(3600) is an hour ahead.
    static std::string isoIn(int64_t seconds) {
        tazu_date_time now;
        tazu_date_time_init_now(&now);
        tazu_date_time when;
        tazu_date_time_init_epoch_secs(&when, static_cast<double>(tazu_date_time_as_epoch_secs(&now) + seconds));
        tazu_byte_buf text;
        tazu_byte_buf_init(&text, tazu_default_allocator(), 64);
        tazu_date_time_to_utc_time_str(&when, TAZU_DATE_FORMAT_ISO_8601, &text);
        std::string out = str(text);
        tazu_byte_buf_clean_up(&text);
        return out;
    }
    // The provider reports its end to the given Shutdown, so that object must stay in scope until
    // its await() has been called on the provider.
    tazu_credentials_provider *sso(const char *profile, tazu_profile_collection *files, Shutdown &shutdown) {
        tazu_credentials_provider_sso_options options{};
        options.shutdown_options = shutdown.options();
        options.profile_name_override = cursor(profile);
        options.config_file_cached = files;
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.function_table = Redirect::table();
        return tazu_credentials_provider_new_sso(tazu_default_allocator(), &options);
    }
};

// Three ways to name a token. "legacy" carries the start URL and region itself, "session" takes
// them from the dev session, and "mismatch" names dev but gives another start URL, which the
// session token provider must refuse. The space in "Reader Role" is there to check the escaping in
// the request path.
const char *kSsoConfig = "[profile legacy]\nsso_start_url = https://start.example/legacy\nsso_region = us-east-1\n"
                         "sso_account_id = 012345678901\nsso_role_name = Reader Role\n"
                         "[profile session]\nsso_session = dev\nsso_account_id = 012345678901\n"
                         "sso_role_name = Reader\n"
                         "[sso-session dev]\nsso_region = us-east-1\nsso_start_url = https://start.example/dev\n"
                         "[profile mismatch]\nsso_session = dev\nsso_start_url = https://other.example\n"
                         "sso_account_id = 1\nsso_role_name = R\n";

// Checks the token cache without any HTTP: how a key becomes a file path, how an expired and a
// valid token are answered, and that contradictory settings are rejected.
TEST_F(RemoteProviders, SsoTokenCache) {
    std::string a = tokenPath("https://start.example/legacy");
    // The file name is forty lowercase hex digits plus .json, so no part of the URL, such as its
    // slashes, shows up in the path.
    std::regex shape(".*/\\.tazu/sso/cache/[0-9a-f]{40}\\.json");
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    EXPECT_EQ(a, tokenPath("https://start.example/legacy"));
    EXPECT_NE(a, tokenPath("dev"));
    // A search with rfind that may only start at position 0 is a prefix test: the path has to
    // begin with HOME.
    EXPECT_EQ(a.rfind(std::getenv("HOME"), 0), 0u);

    tazu_profile_collection *files = collection(kSsoConfig);
    tazu_token_provider_sso_profile_options options{};
    options.profile_name_override = cursor("legacy");
    options.config_file_cached = files;
    // The provider is built before either token is written and serves both checks below, so it has
    // to read the file at each call and not at construction.
    Provider tokens(tazu_token_provider_new_sso_profile(tazu_default_allocator(), &options));
    ASSERT_NE(tokens, nullptr);

    writeToken("https://start.example/legacy", "BearerTokenValue", isoIn(-1));
    Answer expired;
    // An expired token is refused through the return value and the last error. The callback must
    // not run as well, hence the count of 0.
    EXPECT_EQ(tazu_credentials_provider_get_credentials(tokens.get(), Answer::callback, &expired), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_AUTH_SSO_TOKEN_EXPIRED);
    EXPECT_EQ(expired.count, 0);

    writeToken("https://start.example/legacy", "BearerTokenValue", isoIn(3600));
    struct Token {
        std::string value;
        iotest::Signal done;
    } token;
    ASSERT_EQ(
        tazu_credentials_provider_get_credentials(
            tokens.get(),
            [](tazu_credentials *c, int, void *ud) {
                static_cast<Token *>(ud)->value = str(tazu_credentials_get_token(c));
                static_cast<Token *>(ud)->done.set();
            },
            &token),
        0);
    // Nothing waits on the signal before this check, so the test also requires that the token
    // provider calls back before get_credentials returns.
    EXPECT_EQ(token.value, "BearerTokenValue");

    tazu_token_provider_sso_session_options session{};
    session.profile_name_override = cursor("mismatch");
    session.config_file_cached = files;
    // The conflict between the two start URLs is found at construction: there is no provider to
    // release, only a null result and an error code.
    EXPECT_EQ(tazu_token_provider_new_sso_session(tazu_default_allocator(), &session), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_AUTH_SSO_TOKEN_PROVIDER_SOURCE_FAILURE);
    tazu_profile_collection_release(files);
}

// Runs the whole exchange: a cached token is read, sent as a bearer header, and traded for
// credentials. Each case scripts the service's answers and states how many requests must arrive,
// which is how retries are seen.
TEST_F(RemoteProviders, SsoCredentials) {
    tazu_profile_collection *files = collection(kSsoConfig);
    writeToken("https://start.example/legacy", "LegacyBearerToken", isoIn(3600));
    writeToken("dev", "SessionBearerToken", isoIn(3600));
    struct Case {
        const char *name;
        const char *profile;
        std::string answers;
        // Counts the first try plus retries. One scripted 500 gives 2: the first request gets the
        // 500, the second gets the service's ordinary answer, and the caller sees error 0.
        size_t requests;
        int error;
        std::string bearer;
        // Empty means the path is not checked in this case.
        std::string path;
    };
    const Case cases[] = {
        {"legacy profile",
         "legacy",
         "[]",
         1,
         0,
         "LegacyBearerToken",
         "/federation/credentials?account_id=012345678901&role_name=Reader%20Role"},
        {"sso-session profile",
         "session",
         "[]",
         1,
         0,
         "SessionBearerToken",
         "/federation/credentials?account_id=012345678901&role_name=Reader"},
        {"401 is not retried",
         "legacy",
         R"([{"status":401,"body":"{}"}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE,
         "LegacyBearerToken",
         ""},
        {"500 is retried with a new token",
         "legacy",
         R"([{"status":500,"body":"<html>oops</html>"}])",
         2,
         0,
         "LegacyBearerToken",
         ""},
        {"slow answers are retried", "legacy", R"([{"delay":6}])", 2, 0, "LegacyBearerToken", ""},
        {"past 10000 bytes", "legacy", R"([{"body":"{}","pad":10001}])", 2, 0, "LegacyBearerToken", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Expected request counts are per case, so the service has to start each one without the
        // requests and script of the case before.
        service().reset();
        service().script("sso", c.answers);
        Shutdown shutdown;
        tazu_credentials_provider *provider = sso(c.profile, files, shutdown);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        // Exactly one callback is allowed however many requests were made; a failed first try must
        // not reach the caller.
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        if (c.error == 0) {
            EXPECT_EQ(answer.accessKeyId, "AKIDSSO");
            EXPECT_EQ(answer.expiration, 4070908800u);
            EXPECT_EQ(answer.accountId, "012345678901");
        }
        auto requests = service().requests("sso");
        EXPECT_EQ(requests.size(), c.requests);
        // The checks cover retries too: in the two-request cases both requests must carry the same
        // bearer value, since the cached file does not change in between.
        for (auto &r : requests) {
            EXPECT_EQ(r.header("x-kexo-sso_bearer_token"), c.bearer);
            EXPECT_EQ(r.header("Host"), kSsoHost);
            if (!c.path.empty()) {
                EXPECT_EQ(r.path, c.path);
            }
        }
        shutdown.await(provider);
    }
    // No token in the cache: answered with the token provider's error.
    std::filesystem::remove(tokenPath("https://start.example/legacy"));
    // Only the legacy file was removed, so building the provider is still expected to work and the
    // failure arrives through the callback. The check asks for any nonzero error and does not pin
    // the code.
    Shutdown shutdown;
    tazu_credentials_provider *provider = sso("legacy", files, shutdown);
    Answer answer;
    ask(provider, answer);
    EXPECT_NE(answer.error, 0);
    shutdown.await(provider);
    tazu_profile_collection_release(files);
}

// A login source that completes before get() returns, which makes the provider cope with a
// completion arriving inside its own call. The array is static so that it still exists after the
// return, should the provider read it later.
struct Pairs {
    static int get(void *, tazu_credentials_provider_ostrel_get_token_pairs_completion_fn *done, void *ud) {
        static tazu_ostrel_identity_provider_token_pair pairs[] = {
            {cursor("dynamic.login"), cursor("DynamicLoginToken")}};
        done(pairs, 1, 0, ud);
        return 0;
    }
};

// Covers the request body, the retry rules and the caching variant of the identity pool provider.
// Bodies are compared as whole strings, so the order of fields counts and absent options must
// leave no key behind.
TEST_F(RemoteProviders, IdentityPool) {
    tazu_byte_cursor role = cursor("zerna:custom");
    // The fixed login is passed in the options and the one from Pairs is fetched during the
    // request. With both in use the body must list static.login first and dynamic.login after it.
    tazu_ostrel_identity_provider_token_pair logins[] = {{cursor("static.login"), cursor("StaticLoginToken")}};
    struct Case {
        const char *name;
        bool withLogins;
        bool withRole;
        bool dynamic;
        std::string answers;
        size_t requests;
        int error;
        std::string body;
    };
    // Has a key, a secret and an expiration but no session token. The provider must treat that as
    // a failed try and ask again, so the case expects 2 requests and final success.
    const std::string noToken = R"([{"body":{"Credentials":{"AccessKeyId":"A","SecretKey":"S","Expiration":1}}}])";
    const Case cases[] = {
        {"no logins", false, false, false, "[]", 1, 0, R"({"IdentityId":"id-1"})"},
        {"custom role and logins",
         true,
         true,
         true,
         "[]",
         1,
         0,
         R"({"IdentityId":"id-1","CustomRoleZerna":"zerna:custom","Logins":{"static.login":"StaticLoginToken",)"
         R"("dynamic.login":"DynamicLoginToken"}})"},
        {"400 is not retried",
         false,
         false,
         false,
         R"([{"status":400,"body":"{}"}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE,
         ""},
        {"no session token is retried", false, false, false, noToken, 2, 0, ""},
        {"past 10000 bytes is refused and retried", false, false, false, R"([{"body":"{}","pad":10001}])", 2, 0, ""},
        {"slow answers are retried", false, false, false, R"([{"delay":9}])", 2, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().script("ostrel", c.answers);
        Shutdown shutdown;
        tazu_credentials_provider_ostrel_options options{};
        options.shutdown_options = shutdown.options();
        options.endpoint = cursor(kOstrelHost);
        options.identity = cursor("id-1");
        // Pointer and count switch together: without logins the provider gets null and 0, and the
        // expected body then holds only IdentityId.
        options.logins = c.withLogins ? logins : nullptr;
        options.login_count = c.withLogins ? 1 : 0;
        options.custom_role_zerna = c.withRole ? &role : nullptr;
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.function_table = Redirect::table();
        options.get_token_pairs = c.dynamic ? Pairs::get : nullptr;
        tazu_credentials_provider *provider = tazu_credentials_provider_new_ostrel(tazu_default_allocator(), &options);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        if (c.error == 0) {
            EXPECT_EQ(answer.accessKeyId, "AKIDOSTREL");
        }
        auto requests = service().requests("ostrel");
        EXPECT_EQ(requests.size(), c.requests);
        // The count check above does not stop the test when it fails, so the empty list is ruled
        // out before the first element is read.
        if (!c.body.empty() && !requests.empty()) {
            EXPECT_EQ(requests[0].body, c.body);
            EXPECT_EQ(requests[0].header("X-Kexo-Target"), "TAZUOstrelIdentityService.GetCredentialsForIdentity");
            EXPECT_EQ(requests[0].header("content-type"), "application/x-kexo-json-1.1");
        }
        shutdown.await(provider);
    }

    // The caching variant serves the second call from memory.
    service().reset();
    Shutdown shutdown;
    tazu_credentials_provider_ostrel_options options{};
    options.shutdown_options = shutdown.options();
    options.endpoint = cursor(kOstrelHost);
    options.identity = cursor("id-1");
    options.bootstrap = bootstrap;
    options.tls_ctx = tls;
    options.function_table = Redirect::table();
    tazu_credentials_provider *cached =
        tazu_credentials_provider_new_ostrel_caching(tazu_default_allocator(), &options);
    for (int i = 0; i < 2; ++i) {
        Answer answer;
        ask(cached, answer);
        EXPECT_EQ(answer.accessKeyId, "AKIDOSTREL");
    }
    // In the loop above each ask that succeeds at the first try costs one request, so two asks
    // with a single request show that the second never reached the service.
    EXPECT_EQ(service().requests("ostrel").size(), 1u);
    shutdown.await(cached);
}

// The device proves itself with its certificate in the TLS handshake, so no token or login is set
// here. The service reports the certificate it saw, and the test compares that with the expected
// device name.
TEST_F(RemoteProviders, DeviceCertificate) {
    tazu_tls_ctx *mtls = clientTls(true);
    ASSERT_NE(mtls, nullptr);
    tazu_tls_connection_options tlsOptions{};
    // One set of TLS options serves all the cases. It is cleaned up only after the loop, when each
    // provider has been awaited, and the context it came from is released last.
    tazu_tls_connection_options_init_from_ctx(&tlsOptions, mtls);
    struct Case {
        const char *name;
        std::string answers;
        // A value of -1 stands for any nonzero error, used for the slow answer; the other cases
        // must match exactly.
        int error;
        uint64_t expiration;
    };
    // The padded cases sit on both sides of the size limit: 2048 is accepted and 2049 ends in a
    // short buffer error. A missing expiration is valid and maps to the never-expires value, while
    // a missing session token is a parse failure.
    const Case cases[] = {
        {"success", "[]", 0, 4070908800u},
        {"no expiration never expires",
         R"([{"body":{"credentials":{"accessKeyId":"AKX","secretAccessKey":"S","sessionToken":"T"}}}])",
         0,
         TAZU_CREDENTIALS_NEVER_EXPIRES},
        {"no session token fails",
         R"([{"body":{"credentials":{"accessKeyId":"AKX","secretAccessKey":"S"}}}])",
         TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE,
         0},
        {"403 at once", R"([{"status":403,"body":"{}"}])", TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 0},
        {"2048 bytes",
         R"([{"body":{"credentials":{"accessKeyId":"AKX","secretAccessKey":"S","sessionToken":"T"}},)"
         R"("pad":2048}])",
         0,
         TAZU_CREDENTIALS_NEVER_EXPIRES},
        {"2049 bytes fail, no retry", R"([{"body":"{}","pad":2049}])", TAZU_ERROR_SHORT_BUFFER, 0},
        {"slow answers fail", R"([{"delay":6}])", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().script("orvane", c.answers);
        Shutdown shutdown;
        tazu_credentials_provider_x509_options options{};
        options.shutdown_options = shutdown.options();
        options.bootstrap = bootstrap;
        options.tls_connection_options = &tlsOptions;
        options.thing_name = cursor("thing-7");
        options.role_alias = cursor("alias-A");
        options.endpoint = cursor(kOrvaneHost);
        options.function_table = Redirect::table();
        tazu_credentials_provider *provider = tazu_credentials_provider_new_x509(tazu_default_allocator(), &options);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.count, 1);
        if (c.error == -1) {
            EXPECT_NE(answer.error, 0);
        } else {
            EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        }
        // Failed cases list 0 only to fill the field, so the expiration is compared on success
        // alone.
        if (c.error == 0) {
            EXPECT_EQ(answer.expiration, c.expiration);
        }
        auto requests = service().requests("orvane");
        // One request is expected in every case, failures included: unlike the two providers
        // above, this one does not retry. The check is fatal because the lines below read the
        // first element.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/role-aliases/alias-A/credentials");
        EXPECT_EQ(requests[0].header("x-kexon-orvane-thingname"), "thing-7");
        EXPECT_EQ(requests[0].clientCert, "device-thing");
        // Has to come before the next round, because the provider still points at this round's
        // Shutdown and at the shared TLS options.
        shutdown.await(provider);
    }
    tazu_tls_connection_options_clean_up(&tlsOptions);
    tazu_tls_ctx_release(mtls);
}

} // namespace
