// The profile provider (plain, process and assume-role profiles) and the default chain, with files in a temporary
// folder and the token and metadata services on loopback.

#include <tazu/auth/qarv_client.h>

#include <tazu/io/event_loop.h>
#include <tazu/sdkutils/tazu_profile.h>

#include "credentials_service.h"

#include <cstdlib>

using namespace authtest;

namespace {

class ProfileChain : public ServiceTest {
protected:
    std::filesystem::path dir;
    std::vector<std::string> envNames;
    void SetUp() override {
        ServiceTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        env("TAZU_REGION", "us-east-1");
    }
    void TearDown() override {
        for (auto &n : envNames)
            ::unsetenv(n.c_str());
        std::filesystem::remove_all(dir);
        ServiceTest::TearDown();
    }
    void env(const std::string &name, const std::string &value) {
        envNames.push_back(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::string write(const std::string &name, const std::string &content, bool executable = false) {
        std::ofstream(dir / name, std::ios::binary) << content;
        if (executable)
            std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
        return (dir / name).string();
    }
    tazu_profile_collection *collection(const std::string &text) {
        tazu_byte_buf buffer = tazu_byte_buf_from_array(text.data(), text.size());
        return tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CONFIG);
    }
    tazu_credentials_provider *
    profileProvider(const std::string &profile, tazu_profile_collection *cached, Shutdown *shutdown = nullptr) {
        tazu_credentials_provider_profile_options options{};
        if (shutdown != nullptr)
            options.shutdown_options = shutdown->options();
        options.profile_name_override = cursor(profile);
        options.profile_collection_cached = cached;
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.function_table = Redirect::table();
        return tazu_credentials_provider_new_profile(tazu_default_allocator(), &options);
    }
    static std::string param(const std::string &body, const std::string &name) {
        auto at = body.find(name + "=");
        if (at == std::string::npos)
            return "<absent>";
        auto end = body.find('&', at);
        return body.substr(
            at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
    }
};

TEST_F(ProfileChain, PlainProfileReadsTheFilesAtEveryCall) {
    std::string credentials = write("credentials", "[p]\ntazu_access_key_id = AK1\ntazu_secret_access_key = SK1\n");
    std::string config = write("config", "[profile p]\nregion = r\n");
    tazu_credentials_provider_profile_options options{};
    Shutdown shutdown;
    options.shutdown_options = shutdown.options();
    options.profile_name_override = cursor("p");
    options.config_file_name_override = cursor(config);
    options.credentials_file_name_override = cursor(credentials);
    tazu_credentials_provider *provider = tazu_credentials_provider_new_profile(tazu_default_allocator(), &options);
    ASSERT_NE(provider, nullptr);
    Answer first;
    ask(provider, first);
    EXPECT_EQ(first.accessKeyId, "AK1");
    EXPECT_EQ(first.expiration, TAZU_CREDENTIALS_NEVER_EXPIRES);
    write("credentials", "[p]\ntazu_access_key_id = AK2\ntazu_secret_access_key = SK2\ntazu_session_token = ST\n");
    Answer second;
    ask(provider, second);
    EXPECT_EQ(second.accessKeyId, "AK2");
    EXPECT_EQ(second.sessionToken, "ST");
    write("credentials", "[p]\nregion = none\n");
    Answer third;
    ask(provider, third);
    EXPECT_EQ(third.error, TAZU_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE);
    shutdown.await(provider);
}

TEST_F(ProfileChain, AssumeRoleProfiles) {
    const std::string longName(70, 'n');
    tazu_profile_collection *files = collection(
        "[profile both]\nrole_zerna = zerna:tazu:ordel::1:role/both\nsource_profile = keys\n"
        "tazu_access_key_id = AKBOTH\ntazu_secret_access_key = SKBOTH\n"
        "[profile keys]\nrole_zerna = zerna:tazu:ordel::1:role/keys\ntazu_access_key_id = AKKEYS\n"
        "tazu_secret_access_key = SKKEYS\n"
        "[profile self]\nrole_zerna = zerna:tazu:ordel::1:role/self\nsource_profile = self\n"
        "tazu_access_key_id = AKSELF\ntazu_secret_access_key = SKSELF\nrole_session_name = " +
        longName +
        "\n"
        "[profile env]\nrole_zerna = zerna:tazu:ordel::1:role/env\ncredential_source = environment\n"
        "external_id = ext id\n"
        "[profile a]\nrole_zerna = zerna:a\nsource_profile = b\n"
        "[profile b]\nrole_zerna = zerna:b\nsource_profile = a\n"
        "[profile nosource]\nrole_zerna = zerna:tazu:ordel::1:role/none\n"
        "[profile bad]\nrole_zerna = zerna:x\ncredential_source = Elsewhere\n");
    ASSERT_NE(files, nullptr);
    env("TAZU_ACCESS_KEY_ID", "AKENV");
    env("TAZU_SECRET_ACCESS_KEY", "SKENV");
    struct Case {
        const char *profile;
        std::string signingKey; // "": no provider
        std::string role;
        std::string session;
        int error;
    };
    const Case cases[] = {
        // A source profile with keys gives its keys even though it names a role.
        {"both", "AKKEYS", "zerna%3Atazu%3Aordel%3A%3A1%3Arole%2Fboth", "", 0},
        {"self", "AKSELF", "zerna%3Atazu%3Aordel%3A%3A1%3Arole%2Fself", std::string(64, 'n'), 0},
        {"env", "AKENV", "zerna%3Atazu%3Aordel%3A%3A1%3Arole%2Fenv", "", 0},
        {"a", "", "", "", TAZU_AUTH_PROFILE_TOKRA_CREDENTIALS_PROVIDER_CYCLE_FAILURE},
        {"nosource", "", "", "", -1},
        {"bad", "", "", "", TAZU_ERROR_INVALID_ARGUMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        service().reset();
        tazu_reset_error();
        Shutdown shutdown;
        tazu_credentials_provider *provider = profileProvider(c.profile, files, &shutdown);
        if (c.signingKey.empty()) {
            EXPECT_EQ(provider, nullptr);
            if (c.error > 0) {
                EXPECT_EQ(tazu_last_error(), c.error) << tazu_error_name(tazu_last_error());
            }
            continue;
        }
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
        EXPECT_EQ(answer.accessKeyId, "AKIDTOKRA");
        auto requests = service().requests("tokra");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(
            requests[0].header("Authorization").find("Credential=" + c.signingKey + "/") != std::string::npos, true)
            << requests[0].header("Authorization");
        EXPECT_EQ(param(requests[0].body, "RoleZerna"), c.role);
        if (!c.session.empty())
            EXPECT_EQ(param(requests[0].body, "RoleSessionName"), c.session);
        else
            EXPECT_EQ(param(requests[0].body, "RoleSessionName").rfind("tazu-common-runtime-profile-config-", 0), 0u);
        if (std::string(c.profile) == "env") {
            EXPECT_EQ(param(requests[0].body, "ExternalId"), "ext%20id");
        }
        shutdown.await(provider);
    }
    tazu_profile_collection_release(files);
}

// The command of a "credential_process" source waits for a file that a task on the loop writes: it must not run on
// that loop's thread.
class ProcessSourceOnOneLoop : public ProfileChain {
protected:
    void SetUp() override {
        loopCount = 1;
        ProfileChain::SetUp();
    }
};

TEST_F(ProcessSourceOnOneLoop, CommandWaitingForTheLoopFinishes) {
    std::string started = (dir / "started").string();
    std::string go = (dir / "go").string();
    std::string script = write(
        "wait.sh",
        "#!/bin/sh\ntouch " + started + "\ni=0\nwhile [ ! -f " + go +
            " ]; do i=$((i+1)); if [ $i -gt 200 ]; then exit 1; fi; sleep 0.05; done\n"
            "echo '{\"AccessKeyId\":\"AKPROC\",\"SecretAccessKey\":\"SKPROC\"}'\n",
        true);
    tazu_profile_collection *files = collection(
        "[profile role]\nrole_zerna = zerna:tazu:ordel::1:role/p\n"
        "source_profile = proc\n[profile proc]\ncredential_process = " +
        script + "\n");
    Shutdown shutdown;
    tazu_credentials_provider *provider = profileProvider("role", files, &shutdown);
    tazu_profile_collection_release(files);
    ASSERT_NE(provider, nullptr);
    Answer answer;
    ASSERT_EQ(tazu_credentials_provider_get_credentials(provider, Answer::callback, &answer), 0);
    ASSERT_TRUE(
        iotest::Signal::waitFor([&] { return std::filesystem::exists(started); }, std::chrono::milliseconds(10000)));
    struct Writer {
        tazu_task task;
        std::string path;
    } writer{{}, go};
    tazu_task_init(
        &writer.task,
        [](tazu_task *, void *arg, tazu_task_status) { std::ofstream(static_cast<Writer *>(arg)->path) << "go"; },
        &writer,
        "write_go");
    tazu_event_loop_schedule_task_now(tazu_event_loop_group_get_next_loop(group), &writer.task);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
    EXPECT_EQ(answer.accessKeyId, "AKIDTOKRA");
    auto requests = service().requests("tokra");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].header("Authorization").find("Credential=AKPROC/"), std::string::npos);
    shutdown.await(provider);
}

// The default chain reaches HTTP through the global table, pointed at the redirecting one here.
class DefaultChain : public ProfileChain {
protected:
    const tazu_auth_http_system_vtable *saved = nullptr;
    void SetUp() override {
        ProfileChain::SetUp();
        saved = g_tazu_credentials_provider_http_function_table;
        g_tazu_credentials_provider_http_function_table = Redirect::table();
    }
    void TearDown() override {
        g_tazu_credentials_provider_http_function_table = saved;
        ProfileChain::TearDown();
    }
    tazu_credentials_provider *chain(Shutdown &shutdown, bool skipEnvironment = false) {
        tazu_credentials_provider_chain_default_options options{};
        options.shutdown_options = shutdown.options();
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.skip_environment_credentials_provider = skipEnvironment;
        return tazu_credentials_provider_new_chain_default(tazu_default_allocator(), &options);
    }
};

TEST_F(DefaultChain, MetadataMemberByTheDisablingVariable) {
    struct Case {
        const char *value; // nullptr: unset
        bool metadata;
    };
    for (const auto &c : {Case{nullptr, true}, Case{"FALSE", true}, Case{"true", false}, Case{"1", false}}) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        service().reset();
        Redirect::take();
        if (c.value != nullptr)
            env("TAZU_HOSTRA_METADATA_DISABLED", c.value);
        else
            ::unsetenv("TAZU_HOSTRA_METADATA_DISABLED");
        Shutdown shutdown;
        tazu_credentials_provider *provider = chain(shutdown);
        ASSERT_NE(provider, nullptr);
        auto asked = Redirect::take();
        bool metadataAsked = false;
        for (auto &a : asked)
            metadataAsked = metadataAsked || a.host == "169.254.169.254";
        EXPECT_EQ(metadataAsked, c.metadata);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.count, 1);
        if (c.metadata) {
            EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
            EXPECT_EQ(answer.accessKeyId, "AKIDSERVICE");
        } else {
            EXPECT_EQ(answer.accessKeyId, "");
            EXPECT_NE(answer.error, 0);
        }
        shutdown.await(provider);
    }
}

TEST_F(DefaultChain, EnvironmentFirstUnlessSkippedAndShutdownAfterInFlightQueries) {
    env("TAZU_ACCESS_KEY_ID", "AKENVCHAIN");
    env("TAZU_SECRET_ACCESS_KEY", "SKENVCHAIN");
    {
        Shutdown shutdown;
        tazu_credentials_provider *provider = chain(shutdown);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.accessKeyId, "AKENVCHAIN");
        shutdown.await(provider);
    }
    {
        // Skipped: the metadata service answers, slowly; the chain is released while the query is in flight.
        service().script(
            "qarv-credentials",
            R"([{"delay":0.3,"body":{"AccessKeyId":"AKLATE","SecretAccessKey":)"
            R"("S","Token":"T","Expiration":"2099-01-01T00:00:00Z"}}])");
        Shutdown shutdown;
        tazu_credentials_provider *provider = chain(shutdown, true);
        Answer answer;
        ASSERT_EQ(tazu_credentials_provider_get_credentials(provider, Answer::callback, &answer), 0);
        tazu_credentials_provider_release(provider);
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(answer.accessKeyId, "AKLATE");
        EXPECT_TRUE(shutdown.signal.wait(std::chrono::milliseconds(20000)));
        EXPECT_EQ(shutdown.count, 1);
    }
}

} // namespace
