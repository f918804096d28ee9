// Providers that read the shared files or run the configured command, on files in a temporary folder.

#include <tazu/auth/credentials_providers.h>

#include <tazu/sdkutils/tazu_profile.h>

#include "provider_test_support.h"

#include <filesystem>
#include <fstream>
#include <thread>

using namespace authtest;

namespace {

class FileProviders : public AuthTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        AuthTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        AuthTest::TearDown();
    }
    std::string write(const std::string &name, const std::string &content, bool executable = false) {
        std::ofstream(dir / name, std::ios::binary) << content;
        if (executable)
            std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
        return (dir / name).string();
    }
    tazu_profile_collection *config(const std::string &text) {
        tazu_byte_buf buffer = tazu_byte_buf_from_array(text.data(), text.size());
        return tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buffer, TAZU_PROFILE_SOURCE_CONFIG);
    }
};

TEST_F(FileProviders, ProcessRunsTheCommandOffTheCallersThread) {
    write(
        "doc.sh",
        "#!/bin/sh\necho 'leaked to stderr' >&2\n"
        "echo '{\"Version\":1,\"AccessKeyId\":\"AKPROC\",\"SecretAccessKey\":\"SKPROC\",\"SessionToken\":\"STPROC\","
        "\"Expiration\":\"2030-01-01T00:00:00Z\",\"AccountId\":\"123\"}'\n",
        true);
    write("bare.sh", "#!/bin/sh\necho '{\"AccessKeyId\":\"AKB\",\"SecretAccessKey\":\"SKB\"}'\n", true);
    write("exit1.sh", "#!/bin/sh\necho '{\"AccessKeyId\":\"AKX\",\"SecretAccessKey\":\"SKX\"}'\nexit 1\n", true);
    write("garbage.sh", "#!/bin/sh\necho 'not json at all'\n", true);
    struct Case {
        const char *script;
        int error;
        const char *key;
        uint64_t expiration;
    };
    const Case cases[] = {
        {"doc.sh", 0, "AKPROC", 1893456000},
        {"bare.sh", 0, "AKB", TAZU_CREDENTIALS_NEVER_EXPIRES},
        {"exit1.sh", TAZU_AUTH_CREDENTIALS_PROVIDER_PROCESS_SOURCE_FAILURE, "", 0},
        {"garbage.sh", TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        tazu_profile_collection *collection =
            config("[profile p]\ncredential_process = " + (dir / c.script).string() + " --token SECRETARG\n");
        sdkutilstest::CapturingLogger log;
        tazu_credentials_provider_process_options options{};
        options.profile_to_use = cursor("p");
        options.config_profile_collection_cached = collection;
        iotest::Signal gone;
        options.shutdown_options = {[](void *ud) { static_cast<iotest::Signal *>(ud)->set(); }, &gone};
        Provider provider(tazu_credentials_provider_new_process(tazu_default_allocator(), &options));
        tazu_profile_collection_release(collection);
        ASSERT_NE(provider, nullptr);

        struct Seen {
            Answer answer;
            std::thread::id thread;
        } seen;
        ASSERT_EQ(
            tazu_credentials_provider_get_credentials(
                provider.get(),
                [](tazu_credentials *cr, int e, void *ud) {
                    static_cast<Seen *>(ud)->thread = std::this_thread::get_id();
                    Answer::callback(cr, e, &static_cast<Seen *>(ud)->answer);
                },
                &seen),
            0);
        ASSERT_TRUE(seen.answer.wait());
        EXPECT_NE(seen.thread, std::this_thread::get_id());
        EXPECT_EQ(seen.answer.count, 1);
        EXPECT_EQ(seen.answer.error, c.error);
        EXPECT_EQ(seen.answer.accessKeyId, c.key);
        if (c.error == 0) {
            EXPECT_EQ(seen.answer.expiration, c.expiration);
        }
        // The job holds the provider until it has answered: shutdown comes once, after the release.
        provider.reset();
        ASSERT_TRUE(gone.wait(std::chrono::milliseconds(10000)));
        EXPECT_FALSE(log.contains("SECRETARG"));
        EXPECT_FALSE(log.contains("STPROC"));
        EXPECT_FALSE(log.contains("SKPROC"));
    }

    // No "credential_process": no provider.
    tazu_profile_collection *collection = config("[profile p]\nregion = x\n");
    tazu_credentials_provider_process_options options{};
    options.profile_to_use = cursor("p");
    options.config_profile_collection_cached = collection;
    EXPECT_EQ(tazu_credentials_provider_new_process(tazu_default_allocator(), &options), nullptr);
    tazu_profile_collection_release(collection);
}

} // namespace
