// The token-service providers against the loopback service over TLS (the certificate names the service's host).

#include "credentials_service.h"

#include <cstdlib>

using namespace authtest;

namespace {

// Seconds since 1970. The provider's clock is pinned here, so an expiration can be compared
// exactly: 1700000000 + 900 gives 1700000900.
constexpr uint64_t kNow = 1700000000;

// The provider's clock counts nanoseconds, hence the factor of 1000000000. The product, 1.7e18,
// fits in 64 unsigned bits.
int fixedClock(uint64_t *out) {
    *out = kNow * 1000000000ULL;
    return 0;
}

// Each test gets its own temporary folder and a region in the environment. The region is
// process-wide state, so it has to be gone again before the next test.
class Tokra : public ServiceTest {
protected:
    std::filesystem::path dir;
    // mkdtemp overwrites the X's in place, which is why it is handed the string's own buffer. dir
    // is set only once the folder exists.
    void SetUp() override {
        ServiceTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-tokra-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ::setenv("TAZU_REGION", "us-east-1", 1);
    }
    void TearDown() override {
        ::unsetenv("TAZU_REGION");
        std::filesystem::remove_all(dir);
        ServiceTest::TearDown();
    }
    // The caller owns the returned reference. The access key id AKIDSOURCE appears again in the
    // Authorization header, which shows whose credentials signed the request.
    tazu_credentials_provider *staticSource() {
        tazu_credentials_provider_static_options options{};
        options.access_key_id = cursor("AKIDSOURCE");
        options.secret_access_key = cursor("SourceSecretKey/abc");
        return tazu_credentials_provider_new_static(tazu_default_allocator(), &options);
    }
    // Builds the provider under test with the fixed clock and the redirected HTTP table. The
    // default session name holds a space so that the request body shows how it is escaped. The
    // result may be null, and the tests check for that.
    tazu_credentials_provider *assumeRole(Shutdown &shutdown, const char *session = "my session") {
        tazu_credentials_provider *source = staticSource();
        tazu_credentials_provider_tokra_options options{};
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.creds_provider = source;
        options.role_zerna = cursor("zerna:tazu:ordel::123:role/the-role");
        options.session_name = cursor(session);
        options.shutdown_options = shutdown.options();
        options.function_table = Redirect::table();
        options.system_clock_fn = fixedClock;
        tazu_credentials_provider *provider = tazu_credentials_provider_new_tokra(tazu_default_allocator(), &options);
        // Dropped whether or not the constructor succeeded. The tests ask for credentials only
        // after this, so the provider has to hold its own reference to the source.
        tazu_credentials_provider_release(source);
        return provider;
    }
};

TEST_F(Tokra, AssumeRoleSignsItsRequest) {
    Shutdown shutdown;
    tazu_credentials_provider *provider = assumeRole(shutdown);
    ASSERT_NE(provider, nullptr);
    // Taken before any credentials are asked for: the constructor alone has already requested its
    // one connection manager, for the regional host on port 443 with TLS.
    auto asked = Redirect::take();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].host, kTokraHost);
    EXPECT_EQ(asked[0].port, 443u);
    EXPECT_TRUE(asked[0].tls);

    Answer answer;
    ask(provider, answer);
    EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
    EXPECT_EQ(answer.accessKeyId, "AKIDTOKRA");
    EXPECT_EQ(answer.sessionToken, "SessionTokenFromTokra+abc");
    EXPECT_EQ(answer.accountId, "111122223333");
    // The fixed clock plus the DurationSeconds=900 that the body below carries.
    EXPECT_EQ(answer.expiration, kNow + 900);
    auto requests = service().requests("tokra");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Compared as a whole, so the order of the fields counts too. Values are percent-encoded: a
    // colon becomes %3A, a slash %2F and a space %20, not a plus sign.
    EXPECT_EQ(
        requests[0].body,
        "Version=2011-06-15&Action=AssumeRole&RoleZerna=zerna%3Atazu%3Aordel%3A%3A123%3Arole%2F"
        "the-role&RoleSessionName=my%20session&DurationSeconds=900");
    EXPECT_EQ(requests[0].header("Host"), kTokraHost);
    // rfind from position 0 can match only at the start, so a result of 0 means the header begins
    // with this text.
    EXPECT_EQ(requests[0].header("Authorization").rfind("TAZU4-HMAC-SHA256 Credential=AKIDSOURCE/", 0), 0u)
        << requests[0].header("Authorization");
    // The provider was given options from the local shutdown object, so this wait has to end
    // before that object goes out of scope.
    shutdown.await(provider);
}

// Runs one fresh provider per scripted list of answers and checks both the final error and how
// many requests were sent.
TEST_F(Tokra, AssumeRoleAnswersRetriedOrNot) {
    const std::string err500 = R"({"status":500,"body":"<html>Internal Server Error</html>"})";
    struct Case {
        const char *name;
        std::string answers;
        size_t requests;
        int error; // -1: any failure
    };
    // The request count includes the first attempt: four 500s give 1 + 3 retries = 4. Once the
    // scripted answers run out the service succeeds, so a single 500 gives 2 requests and error 0.
    // An answer that arrives but cannot be used, such as garbage or one without a session token,
    // ends after 1 request.
    const Case cases[] = {
        {"403 is not retried",
         R"([{"status":403,"body":"<Error><Code>AccessDenied</Code></Error>"}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE},
        {"500 is retried three times at most", "[" + err500 + "," + err500 + "," + err500 + "," + err500 + "]", 4, -1},
        {"500 then success", "[" + err500 + "]", 2, 0},
        {"past the first-byte time-out: retried", R"([{"delay":7}])", 2, 0},
        {"garbage", R"([{"body":"this is not xml <<<"}])", 1, TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_SOURCE_FAILURE},
        {"no session token",
         R"([{"body":"<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>A)"
         R"(</AccessKeyId><SecretAccessKey>S</SecretAccessKey></Credentials></AssumeRoleResult>)"
         R"(</AssumeRoleResponse>"}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_SOURCE_FAILURE},
        {"one byte past 10000: refused, then retried", R"([{"body":"<x/>","pad":10001}])", 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, since the request count below must cover this case
        // alone. The script is set afterwards and before the provider can send anything.
        service().reset();
        service().script("tokra", c.answers);
        Shutdown shutdown;
        tazu_credentials_provider *provider = assumeRole(shutdown);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        // Retries stay hidden from the caller: the answer comes once, however many requests it
        // took.
        EXPECT_EQ(answer.count, 1);
        if (c.error == -1)
            EXPECT_NE(answer.error, 0);
        else
            EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        EXPECT_EQ(service().requests("tokra").size(), c.requests);
        shutdown.await(provider);
    }
}

// Removes the region that SetUp put in place. The host then changes to the global one, while the
// signature still needs a region in its scope and uses us-east-1.
TEST_F(Tokra, AssumeRoleWithoutRegionUsesTheGlobalHost) {
    ::unsetenv("TAZU_REGION");
    Shutdown shutdown;
    tazu_credentials_provider *provider = assumeRole(shutdown);
    ASSERT_NE(provider, nullptr);
    auto asked = Redirect::take();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].host, kTokraGlobalHost);
    Answer answer;
    ask(provider, answer);
    EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
    auto requests = service().requests("tokra");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].header("Authorization").find("/us-east-1/tokra/"), std::string::npos);
    shutdown.await(provider);
}

// The same kind of table for the web identity provider, whose rules differ: a time-out or an
// oversized body is final here, while AssumeRole tries again.
TEST_F(Tokra, WebIdentity) {
    // The temporary stream is closed at the end of this statement, so the token is on disk before
    // a provider reads it. Its slash shows up as %2F in the body.
    std::ofstream(dir / "token") << "WebIdentityTokenValue.abc/def";
    struct Case {
        const char *name;
        std::string answers;
        size_t requests;
        int error;
    };
    // The error code decides about a retry: this one is sent again up to three attempts, while
    // AccessDenied ends after one.
    const std::string invalid = R"({"status":400,"body":"<Error><Code>InvalidIdentityToken</Code></Error>"})";
    // The case with 10000 bytes also shows that an answer without a session token or an expiration
    // is accepted here, and its partner with 10001 marks the limit. The year 1015 lies before the
    // epoch, so its count of seconds would be negative.
    const Case cases[] = {
        {"success", "[]", 1, 0},
        {"an invalid token is sent again, three attempts in all",
         "[" + invalid + "," + invalid + "," + invalid + "]",
         3,
         TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE},
        {"one invalid then success", "[" + invalid + "]", 2, 0},
        {"other errors are final",
         R"([{"status":403,"body":"<Error><Code>AccessDenied</Code></Error>"}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE},
        {"10000 bytes",
         "[{\"body\":\"" +
             std::string("<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult>"
                         "<Credentials><AccessKeyId>AKW</AccessKeyId><SecretAccessKey>S"
                         "</SecretAccessKey></Credentials></AssumeRoleWithWebIdentityResult>"
                         "</AssumeRoleWithWebIdentityResponse>") +
             "\",\"pad\":10000}]",
         1,
         0},
        {"an expiration before 1970 fails",
         "[{\"body\":\"" +
             std::string("<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult>"
                         "<Credentials><AccessKeyId>AKW</AccessKeyId><SecretAccessKey>S</SecretAccessKey>"
                         "<Expiration>1015-01-01T00:00:00Z</Expiration></Credentials>"
                         "</AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>") +
             "\"}]",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE},
        {"10001 bytes fail",
         R"([{"body":"<x/>","pad":10001}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE},
        {"slower than the first-byte time-out fails",
         R"([{"delay":6}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().script("tokra", c.answers);
        Shutdown shutdown;
        // No source credentials and no clock are set: the token in the file stands for the
        // caller's identity.
        tazu_credentials_provider_tokra_web_identity_options options{};
        options.shutdown_options = shutdown.options();
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.function_table = Redirect::table();
        options.role_zerna = cursor("zerna:tazu:ordel::1:role/web");
        options.role_session_name = cursor("web session");
        // A named string, because the cursor only points at its characters and they must still
        // exist when the constructor runs.
        std::string tokenFile = (dir / "token").string();
        options.token_file_path = cursor(tokenFile);
        tazu_credentials_provider *provider =
            tazu_credentials_provider_new_tokra_web_identity(tazu_default_allocator(), &options);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        auto requests = service().requests("tokra");
        EXPECT_EQ(requests.size(), c.requests);
        // Only the plain success case is checked in detail; the other cases that end without an
        // error test retries and the size limit.
        if (c.error == 0 && std::string(c.name) == "success") {
            EXPECT_EQ(answer.accessKeyId, "AKIDTOKRA");
            // 2099-01-01T00:00:00Z in seconds since 1970.
            EXPECT_EQ(answer.expiration, 4070908800u);
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(
                requests[0].body,
                "Action=AssumeRoleWithWebIdentity&Version=2011-06-15&RoleZerna=zerna%3Atazu%3A"
                "ordel%3A%3A1%3Arole%2Fweb&RoleSessionName=web%20session&WebIdentityToken="
                "WebIdentityTokenValue.abc%2Fdef");
            EXPECT_EQ(requests[0].header("x-kexo-api-version"), "2011-06-15");
            // The request goes out unsigned; the helper reports a missing header as this text.
            EXPECT_EQ(requests[0].header("Authorization"), "<absent>");
        }
        shutdown.await(provider);
    }
}

} // namespace
