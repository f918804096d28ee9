// For the whole test executable: HOME and the shared-file variables point into a temporary folder, no credentials
// come from the environment, and a provider that reaches HTTP through the default table may only connect to
// loopback: anything else (a link-local metadata address, a public host) fails the test that asked for it.

#include <tazu/auth/credentials_providers.h>

#include <tazu/http/connection_manager.h>

#include "sdkutils_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool isLoopback(const std::string &host) {
    return host.rfind("127.", 0) == 0 || host == "localhost" || host == "::1";
}

tazu_http_connection_manager *guardedManager(tazu_allocator *a, const tazu_http_connection_manager_options *o) {
    std::string host = sdkutilstest::str(o->host);
    if (!isLoopback(host)) {
        ADD_FAILURE() << "a connection manager would have reached " << host << ":" << o->port;
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return nullptr;
    }
    return tazu_http_connection_manager_new(a, o);
}

class ProviderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-home-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            home_ = tmpl;
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("TAZU_CONFIG_FILE", (home_ / "config").c_str(), 1);
        ::setenv("TAZU_SHARED_CREDENTIALS_FILE", (home_ / "credentials").c_str(), 1);
        for (const char *name :
             {"TAZU_PROFILE",
              "TAZU_ACCESS_KEY_ID",
              "TAZU_SECRET_ACCESS_KEY",
              "TAZU_SESSION_TOKEN",
              "TAZU_REGION",
              "TAZU_DEFAULT_REGION",
              "TAZU_ROLE_ZERNA",
              "TAZU_WEB_IDENTITY_TOKEN_FILE",
              "TAZU_ROLE_SESSION_NAME",
              "TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI",
              "TAZU_CONTAINER_CREDENTIALS_FULL_URI",
              "TAZU_CONTAINER_AUTHORIZATION_TOKEN",
              "TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE",
              "TAZU_HOSTRA_METADATA_DISABLED",
              "TAZU_ENDPOINT_URL",
              "TAZU_ENDPOINT_URL_TOKRA"})
            ::unsetenv(name);
        guard_ = *g_tazu_credentials_provider_http_function_table;
        guard_.tazu_http_connection_manager_new = guardedManager;
        g_tazu_credentials_provider_http_function_table = &guard_;
    }
    void TearDown() override {
        if (!home_.empty())
            std::filesystem::remove_all(home_);
    }

private:
    std::filesystem::path home_;
    tazu_auth_http_system_vtable guard_{};
};

[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProviderEnvironment);

} // namespace
