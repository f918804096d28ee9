/*
 * Registers a global GoogleTest environment during static initialization, so no test has to call
 * it. Its set-up points both logging systems at outputs it can read back before the first test
 * runs. Its tear-down joins the two outputs into one text and searches that for each listed
 * secret.
 */
#include "support/SecretsAtTrace.h"

#include "runtimekit/Logger.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/testing/TempFolder.h"

#include <tazu/common/logging.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace clientruntime::authtestsupport {

std::shared_ptr<testsupport::RecordingHandler> traceRecorder() {
    // Built on the first call and then shared, so the bootstrap and the final search see the same
    // lines.
    static const auto handler = std::make_shared<testsupport::RecordingHandler>(platform::logging::Level::trace);
    return handler;
}

const std::vector<std::string> &secretsUsedByTheTests() {
    // The search is for exact substrings, so a secret missing from this list can be logged
    // unnoticed.
    static const std::vector<std::string> secrets = {
        "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
        "SessionTokenForThePresignedURL",
        "SessionTokenInTheHeaders",
        "ProfileSecret",
        "ProfileToken",
        "EnvironmentSecret",
        "ContainerSecret",
        "ContainerSessionToken",
        "TokenFromTheFile",
        "TokenFromTheVariable",
        "file-token",
        "static-secret",
        "static-token",
        "custom-secret",
        "custom-token",
        "SSOAccessTokenDefault",
        "SSOAccessTokenOther",
        "SSOAccessTokenCredentials",
        "BearerValue",
        "the-access-token",
        "cached-secret",
    };
    return secrets;
}

namespace {

class SecretsAtTrace final : public ::testing::Environment {
public:
    void SetUp() override {
        runtimekit::Logger::initialize(
            runtimekit::LogTarget::filePath((folder_.path() / "trace.log").string()), runtimekit::LogLevel::trace);
        platform::logging::LoggingSystem::bootstrap([](const std::string &) { return traceRecorder(); });
    }

    void TearDown() override {
        // The C logger writes from a thread of its own: a last line shows that everything before it is in.
        TAZU_LOGF_INFO(TAZU_LS_COMMON_GENERAL, "the auth tests are done");
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Each pass rereads the whole file. After ten seconds without the marker the loop gives
        // up, the check below fails, and the search still covers what was read.
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(folder_.path() / "trace.log");
            std::stringstream contents;
            contents << in.rdbuf();
            text = contents.str();
            if (text.find("the auth tests are done") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(text.find("the auth tests are done"), std::string::npos) << "the C log was not written";
        for (const std::string &line : traceRecorder()->lines()) {
            // The newline stops a match across two entries, such as "static-" ending one and
            // "secret" starting the next.
            text += line + "\n";
        }
        for (const std::string &secret : secretsUsedByTheTests()) {
            EXPECT_EQ(text.find(secret), std::string::npos) << "logged at trace: " << secret;
        }
    }

private:
    testsupport::TempFolder folder_;
};

// GoogleTest takes ownership of the environment and deletes it, hence the bare new.
const bool kSecretsAtTraceInstalled = [] {
    ::testing::AddGlobalTestEnvironment(new SecretsAtTrace);
    return true;
}();

} // namespace

} // namespace clientruntime::authtestsupport
