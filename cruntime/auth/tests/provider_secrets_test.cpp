// Whole provider runs with the logger at TRACE and an allocator that keeps released blocks: no secret key, session,
// web-identity, bearer, metadata or login token may show in a log line or stay in released memory.

#include <tazu/auth/qarv_client.h>

#include <tazu/common/date_time.h>
#include <tazu/sdkutils/tazu_profile.h>

#include "credentials_service.h"

#include <cstdlib>

using namespace authtest;

namespace {

const char *const kSecrets[] = {
    "SecretFromTheService/0123456789",
    "SessionTokenFromTheService+abc",
    "SecretFromTokra/0123456789",
    "SessionTokenFromTokra+abc",
    "SecretFromSso/0123456789",
    "SessionTokenFromSso+abc",
    "SecretFromOstrel/0123456789",
    "SessionTokenFromOstrel+abc",
    "MetadataTokenNumber",
    "WebIdentityTokenValueSecret",
    "BearerTokenValueSecret",
    "StaticLoginTokenSecret",
    "ProfileSecretKeyValue",
    "ContainerAuthTokenSecret",
};

class ProviderSecrets : public ServiceTest {
protected:
    sdkutilstest::KeepingAllocator keeping; // both outlive the loops, which may release or log last
    sdkutilstest::CapturingLogger log{TAZU_LL_TRACE};
    std::filesystem::path dir;
    const tazu_auth_http_system_vtable *saved = nullptr;
    std::vector<std::string> envNames;

    void SetUp() override {
        ServiceTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-secrets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        saved = g_tazu_credentials_provider_http_function_table;
        g_tazu_credentials_provider_http_function_table = Redirect::table();
        env("TAZU_REGION", "us-east-1");
    }
    void TearDown() override {
        g_tazu_credentials_provider_http_function_table = saved;
        for (auto &n : envNames)
            ::unsetenv(n.c_str());
        std::filesystem::remove_all(dir);
        ServiceTest::TearDown();
    }
    void env(const std::string &name, const std::string &value) {
        envNames.push_back(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Runs |make|'s provider once, then releases it and waits for its shutdown.
    void
    run(const char *name,
        const std::function<tazu_credentials_provider *(Shutdown &)> &make,
        const std::string &expectedKey) {
        SCOPED_TRACE(name);
        service().reset();
        size_t before = log.joined().size();
        {
            Shutdown shutdown;
            tazu_credentials_provider *provider = make(shutdown);
            ASSERT_NE(provider, nullptr);
            Answer answer;
            ask(provider, answer);
            EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
            EXPECT_EQ(answer.accessKeyId, expectedKey);
            shutdown.await(provider);
        }
        std::string lines = log.joined().substr(before);
        EXPECT_FALSE(lines.empty());
        for (const char *secret : kSecrets) {
            EXPECT_EQ(lines.find(secret), std::string::npos) << name << ": " << secret << " logged";
            EXPECT_FALSE(keeping.releasedMemoryHolds(secret)) << name << ": " << secret << " left in released memory";
        }
    }
};

TEST_F(ProviderSecrets, WholeRunsKeepSecretsOutOfLogsAndFreedMemory) {
    tazu_allocator *a = keeping.get();

    run(
        "default chain through assume-role",
        [&](Shutdown &shutdown) {
            std::string text = "[profile role]\nrole_zerna = zerna:tazu:ordel::1:role/r\nsource_profile = keys\n"
                               "[profile keys]\ntazu_access_key_id = AKPROFILE\n"
                               "tazu_secret_access_key = ProfileSecretKeyValue\n";
            tazu_byte_buf buffer = tazu_byte_buf_from_array(text.data(), text.size());
            tazu_profile_collection *files =
                tazu_profile_collection_new_from_buffer(a, &buffer, TAZU_PROFILE_SOURCE_CONFIG);
            tazu_credentials_provider_chain_default_options options{};
            options.shutdown_options = shutdown.options();
            options.bootstrap = bootstrap;
            options.tls_ctx = tls;
            options.profile_collection_cached = files;
            options.profile_name_override = cursor("role");
            tazu_credentials_provider *p = tazu_credentials_provider_new_chain_default(a, &options);
            tazu_profile_collection_release(files);
            return p;
        },
        "AKIDTOKRA");

    std::ofstream(dir / "web-token") << "WebIdentityTokenValueSecret";
    run(
        "web identity",
        [&](Shutdown &shutdown) {
            tazu_credentials_provider_tokra_web_identity_options options{};
            options.shutdown_options = shutdown.options();
            options.bootstrap = bootstrap;
            options.tls_ctx = tls;
            options.role_zerna = cursor("zerna:tazu:ordel::1:role/web");
            std::string path = (dir / "web-token").string();
            options.token_file_path = cursor(path);
            return tazu_credentials_provider_new_tokra_web_identity(a, &options);
        },
        "AKIDTOKRA");

    run(
        "container with a token",
        [&](Shutdown &shutdown) {
            tazu_credentials_provider_pondix_options options{};
            options.shutdown_options = shutdown.options();
            options.bootstrap = bootstrap;
            options.host = cursor(kContainerHost);
            options.path_and_query = cursor("/container/creds");
            options.auth_token = cursor("ContainerAuthTokenSecret");
            options.tls_ctx = tls;
            return tazu_credentials_provider_new_pondix(a, &options);
        },
        "AKIDSERVICE");

    run(
        "instance metadata",
        [&](Shutdown &shutdown) {
            tazu_credentials_provider_qarv_options options{};
            options.shutdown_options = shutdown.options();
            options.bootstrap = bootstrap;
            return tazu_credentials_provider_new_qarv(a, &options);
        },
        "AKIDSERVICE");

    {
        std::string text = "[profile sso]\nsso_start_url = https://start.example/secrets\nsso_region = us-east-1\n"
                           "sso_account_id = 1\nsso_role_name = R\n";
        tazu_byte_buf buffer = tazu_byte_buf_from_array(text.data(), text.size());
        tazu_profile_collection *files =
            tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CONFIG);
        tazu_string *key = tazu_string_new_from_c_str(tazu_default_allocator(), "https://start.example/secrets");
        tazu_string *path = tazu_construct_sso_token_path(tazu_default_allocator(), key);
        std::filesystem::create_directories(std::filesystem::path(str(path)).parent_path());
        std::ofstream(str(path)) << R"({"accessToken":"BearerTokenValueSecret","expiresAt":"2099-01-01T00:00:00Z"})";
        run(
            "single sign-on",
            [&](Shutdown &shutdown) {
                tazu_credentials_provider_sso_options options{};
                options.shutdown_options = shutdown.options();
                options.profile_name_override = cursor("sso");
                options.config_file_cached = files;
                options.bootstrap = bootstrap;
                options.tls_ctx = tls;
                return tazu_credentials_provider_new_sso(a, &options);
            },
            "AKIDSSO");
        tazu_string_destroy(path);
        tazu_string_destroy(key);
        tazu_profile_collection_release(files);
    }

    tazu_ostrel_identity_provider_token_pair logins[] = {{cursor("login.provider"), cursor("StaticLoginTokenSecret")}};
    run(
        "identity pool with logins",
        [&](Shutdown &shutdown) {
            tazu_credentials_provider_ostrel_options options{};
            options.shutdown_options = shutdown.options();
            options.endpoint = cursor(kOstrelHost);
            options.identity = cursor("id-secret");
            options.logins = logins;
            options.login_count = 1;
            options.bootstrap = bootstrap;
            options.tls_ctx = tls;
            return tazu_credentials_provider_new_ostrel(a, &options);
        },
        "AKIDOSTREL");
}

} // namespace
