#pragma once

// The credentials tests' pieces: loops and a bootstrap with TLS contexts that trust the loopback credentials
// service's test CA (its listeners stand in for every host a provider names), and native providers a test scripts.

#include "support/NetworkTestSupport.h"
#include "support/clean_environment.h"

#include "runtimekit/Credentials.h"
#include "runtimekit/CredentialsProvider.h"
#include "runtimekit/TLSContext.h"
#include "runtimekit/TLSContextOptions.h"

#include <platform/async/Continuation.h>

#include <tazu/auth/credentials_providers.h>
#include <tazu/common/string.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace runtimekit::testsupport {

// A client TLS context trusting the service's test CA, with the service's device certificate when asked.
inline std::shared_ptr<TLSContext> serviceTlsContext(bool withDeviceCertificate = false) {
    const authtest::ServicePki &pki = authtest::servicePki();
    std::shared_ptr<TLSContextOptions> options =
        withDeviceCertificate
            ? TLSContextOptions::makeMTLSFromCertificatePath(pki.path("client.pem"), pki.path("client.key"))
            : TLSContextOptions::makeDefault();
    options->overrideDefaultTrustStore(std::nullopt, pki.path("ca.pem"));
    return std::make_shared<TLSContext>(*options, TLSMode::client);
}

// The network fixture with the service fresh for each test.
class ServiceNetwork : public Network {
protected:
    void SetUp() override {
        Network::SetUp();
        ASSERT_TRUE(authtest::servicePki().ok) << "the test CA could not be made";
        ASSERT_NE(authtest::service().tls, 0u) << authtest::service().process.text();
        authtest::service().reset();
        tls = serviceTlsContext();
    }
    void TearDown() override {
        tls.reset();
        Network::TearDown();
    }

    // The hosts the providers asked for since the last call.
    static std::vector<std::string> askedHosts() {
        std::vector<std::string> hosts;
        for (const authtest::Redirect::Asked &asked : authtest::Redirect::take()) {
            hosts.push_back(asked.host + ":" + std::to_string(asked.port) + (asked.tls ? " tls" : ""));
        }
        return hosts;
    }

    std::shared_ptr<TLSContext> tls;
};

// A native provider that answers with what |answer| returns or throws, counting its calls.
class ScriptedProvider final : public CredentialsProviding {
public:
    explicit ScriptedProvider(std::function<std::shared_ptr<Credentials>()> answer) : answer_(std::move(answer)) {}

    platform::async::Task<std::shared_ptr<Credentials>> getCredentials() override {
        ++calls;
        co_return answer_();
    }

    std::atomic<int> calls{0};

private:
    std::function<std::shared_ptr<Credentials>()> answer_;
};

// A native provider whose one request waits until the test opens the gate.
class GatedProvider final : public CredentialsProviding {
public:
    platform::async::Task<std::shared_ptr<Credentials>> getCredentials() override {
        co_await platform::async::withContinuation<void>([this](platform::async::Continuation<void> continuation) {
            std::lock_guard lock(mutex_);
            parked_.emplace(std::move(continuation));
            arrived.set();
        });
        co_return std::make_shared<Credentials>("AKIDGATED", "SecretBehindTheGate");
    }

    void open() {
        std::lock_guard lock(mutex_);
        parked_->resume();
    }

    iotest::Signal arrived;

private:
    std::mutex mutex_;
    std::optional<platform::async::Continuation<void>> parked_;
};

// The single-sign-on token the login tool would have cached for |startUrl| under the home folder, valid until 2099.
inline void writeSsoToken(const std::string &startUrl, const std::string &accessToken) {
    tazu_string *key = tazu_string_new_from_c_str(tazu_default_allocator(), startUrl.c_str());
    tazu_string *path = tazu_construct_sso_token_path(tazu_default_allocator(), key);
    std::filesystem::path tokenPath(tazu_string_c_str(path));
    tazu_string_destroy(path);
    tazu_string_destroy(key);
    ASSERT_EQ(tokenPath.string().rfind(CleanEnvironment::home().string(), 0), 0u) << tokenPath;
    CleanEnvironment::writeHomeFile(
        std::filesystem::relative(tokenPath, CleanEnvironment::home()),
        "{\"accessToken\":\"" + accessToken + "\",\"expiresAt\":\"2099-01-01T00:00:00Z\",\"region\":\"us-east-1\"}");
}

// An executable script under the home folder that prints these credentials as a credential process does.
inline std::filesystem::path
writeCredentialProcess(const std::string &accessKey, const std::string &secret, const std::string &sessionToken) {
    std::filesystem::path script = CleanEnvironment::writeHomeFile(
        "bin/credentials.sh",
        "#!/bin/sh\necho '{\"Version\":1,\"AccessKeyId\":\"" + accessKey + "\",\"SecretAccessKey\":\"" + secret +
            "\",\"SessionToken\":\"" + sessionToken + "\",\"Expiration\":\"2030-01-01T00:00:00Z\"}'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// What a provider answered: the access key, or "failed <code>".
inline std::string answerOf(CredentialsProviding &provider) {
    try {
        std::shared_ptr<Credentials> credentials = await(provider.getCredentials());
        return credentials->getAccessKey().value_or("<none>");
    } catch (const CommonRunTimeError &error) {
        return "failed " + std::to_string(error.crtError().code);
    }
}

} // namespace runtimekit::testsupport
