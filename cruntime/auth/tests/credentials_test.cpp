#include <tazu/auth/credentials.h>

#include <tazu/cal/ecc.h>
#include <tazu/common/error.h>

#include "auth_test_support.h"

#include <cstdlib>

using namespace authtest;

namespace {

class CredentialsTest : public AuthTest {};

TEST_F(CredentialsTest, EachIdentityAnswersOnlyForItsOwnParts) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_credentials_options options{};
    options.access_key_id = cursor("AKID");
    options.secret_access_key = cursor("SECRET");
    options.account_id = cursor("123456789012");
    options.expiration_timepoint_seconds = 42;
    Credentials access(tazu_credentials_new_with_options(a, &options));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(tazu_credentials_get_identity_type(access.get()), TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY);
    EXPECT_EQ(str(tazu_credentials_get_access_key_id(access.get())), "AKID");
    EXPECT_EQ(str(tazu_credentials_get_secret_access_key(access.get())), "SECRET");
    EXPECT_EQ(str(tazu_credentials_get_account_id(access.get())), "123456789012");
    EXPECT_EQ(tazu_credentials_get_session_token(access.get()).len, 0u);
    EXPECT_EQ(tazu_credentials_get_token(access.get()).len, 0u);
    EXPECT_EQ(tazu_credentials_get_expiration_timepoint_seconds(access.get()), 42u);
    EXPECT_EQ(tazu_credentials_get_ecc_key_pair(access.get()), nullptr);

    // A pointer without a length is as absent as no pointer.
    Credentials empty_token(
        tazu_credentials_new(a, cursor("AKID"), cursor("S"), tazu_byte_cursor{0, (uint8_t *)"x"}, 1));
    ASSERT_NE(empty_token, nullptr);
    EXPECT_EQ(tazu_credentials_get_session_token(empty_token.get()).len, 0u);

    Credentials ecc(tazu_credentials_new_ecc_from_tazu_credentials(a, access.get()));
    ASSERT_NE(ecc, nullptr);
    EXPECT_EQ(tazu_credentials_get_identity_type(ecc.get()), TAZU_CREDENTIALS_IDENTITY_ECC);
    EXPECT_EQ(tazu_credentials_get_secret_access_key(ecc.get()).len, 0u);
    EXPECT_EQ(str(tazu_credentials_get_access_key_id(ecc.get())), "AKID");
    EXPECT_NE(tazu_credentials_get_ecc_key_pair(ecc.get()), nullptr);
    EXPECT_EQ(tazu_credentials_get_expiration_timepoint_seconds(ecc.get()), 42u);

    Credentials with_token(tazu_credentials_new(a, cursor("AKID"), cursor("S"), cursor("TOKEN"), 1));
    Credentials ecc_token(tazu_credentials_new_ecc_from_tazu_credentials(a, with_token.get()));
    EXPECT_EQ(str(tazu_credentials_get_session_token(ecc_token.get())), "TOKEN");

    Credentials anonymous(tazu_credentials_new_anonymous(a));
    EXPECT_TRUE(tazu_credentials_is_anonymous(anonymous.get()));
    EXPECT_EQ(tazu_credentials_get_expiration_timepoint_seconds(anonymous.get()), UINT64_MAX);
    EXPECT_EQ(tazu_credentials_get_access_key_id(anonymous.get()).len, 0u);
    EXPECT_EQ(tazu_credentials_get_session_token(anonymous.get()).len, 0u);
    EXPECT_EQ(tazu_credentials_get_token(anonymous.get()).len, 0u);

    Credentials token(tazu_credentials_new_token(a, cursor("bearer"), 5));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(str(tazu_credentials_get_token(token.get())), "bearer");
    EXPECT_EQ(tazu_credentials_get_access_key_id(token.get()).len, 0u);
    EXPECT_FALSE(tazu_credentials_is_anonymous(token.get()));

    tazu_credentials_acquire(nullptr);
    tazu_credentials_release(nullptr);
    tazu_credentials_acquire(access.get());
    tazu_credentials_release(access.get());
    EXPECT_EQ(str(tazu_credentials_get_access_key_id(access.get())), "AKID");
}

TEST_F(CredentialsTest, InvalidArgumentsMakeNoCredentials) {
    tazu_allocator *a = tazu_default_allocator();
    EXPECT_EQ(tazu_credentials_new(a, cursor(""), cursor("S"), {}, 0), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_credentials_new(a, cursor("A"), cursor(""), {}, 0), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    tazu_reset_error();
    EXPECT_EQ(tazu_credentials_new_token(a, tazu_byte_cursor{0, (uint8_t *)"x"}, 0), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    sdkutilstest::CapturingLogger logger;
    EXPECT_EQ(tazu_credentials_new_ecc(a, cursor("A"), nullptr, {}, 0), nullptr);
    EXPECT_TRUE(logger.contains("Provided credentials do not have a valid access_key_id or ecc_key"));
}

struct Received {
    int calls = 0;
    int error = -1;
    Credentials credentials;
    static void on(tazu_credentials *credentials, int error_code, void *ud) {
        auto *self = static_cast<Received *>(ud);
        ++self->calls;
        self->error = error_code;
        tazu_credentials_acquire(credentials);
        self->credentials.reset(credentials);
    }
};

void onShutdown(void *ud) {
    ++*static_cast<int *>(ud);
}

TEST_F(CredentialsTest, SimpleProvidersDeliverOnceAndShutDownOnce) {
    tazu_allocator *a = tazu_default_allocator();
    int shutdowns = 0;
    tazu_credentials_provider_shutdown_options shutdown{onShutdown, &shutdowns};

    tazu_credentials_provider_static_options static_options{};
    static_options.shutdown_options = shutdown;
    static_options.access_key_id = cursor("AKID");
    static_options.secret_access_key = cursor("SECRET");
    static_options.session_token = cursor("TOKEN");
    Provider fixed(tazu_credentials_provider_new_static(a, &static_options));
    ASSERT_NE(fixed, nullptr);
    Received got;
    EXPECT_EQ(0, tazu_credentials_provider_get_credentials(fixed.get(), Received::on, &got));
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(str(tazu_credentials_get_session_token(got.credentials.get())), "TOKEN");
    EXPECT_EQ(tazu_credentials_get_expiration_timepoint_seconds(got.credentials.get()), UINT64_MAX);
    tazu_credentials_provider_acquire(fixed.get());
    tazu_credentials_provider_release(fixed.get());
    EXPECT_EQ(shutdowns, 0);
    fixed.reset();
    EXPECT_EQ(shutdowns, 1);

    Provider anonymous(tazu_credentials_provider_new_anonymous(a, &shutdown));
    Received anon;
    EXPECT_EQ(0, tazu_credentials_provider_get_credentials(anonymous.get(), Received::on, &anon));
    EXPECT_TRUE(tazu_credentials_is_anonymous(anon.credentials.get()));
    anonymous.reset();
    EXPECT_EQ(shutdowns, 2);
    Provider anonymous_without_options(tazu_credentials_provider_new_anonymous(a, nullptr));
    EXPECT_NE(anonymous_without_options, nullptr);

    static_options.secret_access_key = cursor("");
    EXPECT_EQ(tazu_credentials_provider_new_static(a, &static_options), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(shutdowns, 2);

    tazu_credentials_provider_acquire(nullptr);
    tazu_credentials_provider_release(nullptr);
    tazu_credentials_provider_invoke_shutdown_callback(nullptr);
}

TEST_F(CredentialsTest, EnvironmentProviderReadsTheVariablesOnEveryCall) {
    tazu_allocator *a = tazu_default_allocator();
    int shutdowns = 0;
    tazu_credentials_provider_environment_options options{{onShutdown, &shutdowns}};
    Provider provider(tazu_credentials_provider_new_environment(a, &options));
    ASSERT_NE(provider, nullptr);
    struct Case {
        const char *name;
        const char *akid, *secret, *token, *account;
        int error;
    };
    const Case cases[] = {
        {"all four", "AKID", "SECRET", "TOKEN", "ACCOUNT", 0},
        {"the key pair only", "AKID", "SECRET", nullptr, nullptr, 0},
        {"an empty secret", "AKID", "", nullptr, nullptr, TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT},
        {"nothing", nullptr, nullptr, nullptr, nullptr, TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto set = [](const char *name, const char *value) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        };
        set("TAZU_ACCESS_KEY_ID", c.akid);
        set("TAZU_SECRET_ACCESS_KEY", c.secret);
        set("TAZU_SESSION_TOKEN", c.token);
        set("TAZU_ACCOUNT_ID", c.account);
        Received got;
        EXPECT_EQ(0, tazu_credentials_provider_get_credentials(provider.get(), Received::on, &got));
        EXPECT_EQ(got.calls, 1);
        EXPECT_EQ(got.error, c.error);
        if (c.error == 0) {
            ASSERT_NE(got.credentials, nullptr);
            EXPECT_EQ(str(tazu_credentials_get_session_token(got.credentials.get())), c.token ? c.token : "");
            EXPECT_EQ(str(tazu_credentials_get_account_id(got.credentials.get())), c.account ? c.account : "");
            EXPECT_EQ(tazu_credentials_get_expiration_timepoint_seconds(got.credentials.get()), UINT64_MAX);
        } else {
            EXPECT_EQ(got.credentials, nullptr);
        }
    }
    for (const char *name : {"TAZU_ACCESS_KEY_ID", "TAZU_SECRET_ACCESS_KEY", "TAZU_SESSION_TOKEN", "TAZU_ACCOUNT_ID"})
        ::unsetenv(name);
    provider.reset();
    EXPECT_EQ(shutdowns, 1);
}

TEST_F(CredentialsTest, DelegateProviderForwardsItsResult) {
    int shutdowns = 0;
    struct Delegate {
        int result;
        static int get(void *ud, tazu_on_get_credentials_callback_fn callback, void *user_data) {
            auto *self = static_cast<Delegate *>(ud);
            if (self->result != 0)
                return tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE);
            Credentials credentials(tazu_credentials_new_anonymous(tazu_default_allocator()));
            callback(credentials.get(), 0, user_data);
            return 0;
        }
    } delegate{0};
    tazu_credentials_provider_delegate_options options{{onShutdown, &shutdowns}, Delegate::get, &delegate};
    Provider provider(tazu_credentials_provider_new_delegate(tazu_default_allocator(), &options));
    ASSERT_NE(provider, nullptr);
    Received got;
    EXPECT_EQ(0, tazu_credentials_provider_get_credentials(provider.get(), Received::on, &got));
    EXPECT_EQ(got.calls, 1);
    delegate.result = -1;
    EXPECT_EQ(-1, tazu_credentials_provider_get_credentials(provider.get(), Received::on, &got));
    EXPECT_EQ(got.calls, 1);

    tazu_credentials_query query{};
    tazu_credentials_query_init(&query, provider.get(), Received::on, &got);
    EXPECT_EQ(query.provider, provider.get());
    provider.reset();
    EXPECT_EQ(shutdowns, 0);
    tazu_credentials_query_clean_up(&query);
    EXPECT_EQ(shutdowns, 1);
}

} // namespace
