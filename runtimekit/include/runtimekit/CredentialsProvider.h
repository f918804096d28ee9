#pragma once

#include "runtimekit/CredentialsProviding.h"
#include "runtimekit/HTTPProxyOptions.h"
#include "runtimekit/TLSConnectionOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct tazu_credentials_provider;

namespace runtimekit {

class ClientBootstrap;
class FileBasedConfiguration;
class TLSContext;

// The clocks of a cached source, each writing nanoseconds and answering 0 (-1: it cannot be read); an absent one is
// the runtime's own (monotonic, and the system's since 1970). Tests move time through them.
struct CachedCredentialsClocks {
    int (*monotonic)(std::uint64_t *nanoseconds) = nullptr;
    int (*system)(std::uint64_t *nanoseconds) = nullptr;
};

// One C credentials provider: made from a Source (a recipe for one of the C runtime's providers) or around any
// CredentialsProviding, which C then asks through a delegate. The C provider may outlive this object while queries
// are in flight or other C providers hold it; its shutdown callback runs once, when it is finally gone. Any thread,
// concurrently.
class CredentialsProvider final : public CredentialsProviding {
    struct Passkey {};

public:
    // Makes a new, independent C provider at every use; keeps what its factory was given (bootstraps, TLS
    // contexts, configurations, source providers) while it lives. Texts are copied by C; an absent one is empty,
    // and one holding a NUL byte fails the provider's construction with TAZU_ERROR_INVALID_ARGUMENT before C is
    // called. Every factory's shutdown callback runs once per provider made, never for one that could not be made.
    struct Source {
        // A new C provider with one reference for the caller; throws CommonRunTimeError.
        std::function<tazu_credentials_provider *()> makeProvider;

        // Never expires; TAZU_ERROR_INVALID_ARGUMENT for an empty access key or secret.
        [[nodiscard]] static Source staticSource(
            std::string accessKey,
            std::string secret,
            std::optional<std::string> sessionToken = std::nullopt,
            std::optional<std::string> accountId = std::nullopt,
            std::function<void()> shutdownCallback = {});
        // $TAZU_ACCESS_KEY_ID, $TAZU_SECRET_ACCESS_KEY, $TAZU_SESSION_TOKEN and $TAZU_ACCOUNT_ID at each request.
        [[nodiscard]] static Source environment(std::function<void()> shutdownCallback = {});
        // The named profile of |fileBasedConfiguration| (absent: $TAZU_PROFILE, else "default"), which may name a
        // token-service role, a command or a metadata source.
        [[nodiscard]] static Source profile(
            std::shared_ptr<ClientBootstrap> bootstrap,
            std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
            std::optional<std::string> profileFileNameOverride = std::nullopt,
            std::function<void()> shutdownCallback = {});
        // The command of the profile's "credential_process", run at each request.
        [[nodiscard]] static Source process(
            std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
            std::optional<std::string> profileFileNameOverride = std::nullopt,
            std::function<void()> shutdownCallback = {});
        // The instance metadata's role credentials, always with a session token.
        [[nodiscard]] static Source
        qarv(std::shared_ptr<ClientBootstrap> bootstrap, std::function<void()> shutdownCallback = {});
        // |source|'s credentials until they expire or |refreshTime| seconds have passed (0 ms: only expiry refreshes);
        // TAZU_ERROR_INVALID_ARGUMENT for a time that is not 0 to 2^64 - 1 whole milliseconds.
        [[nodiscard]] static Source cached(
            std::shared_ptr<CredentialsProvider> source,
            double refreshTime,
            std::function<void()> shutdownCallback = {},
            CachedCredentialsClocks clocks = {});
        // Environment, profile, token-service web identity, then the container or the instance-metadata source (unless
        // $TAZU_HOSTRA_METADATA_DISABLED says otherwise), cached for 15 minutes.
        [[nodiscard]] static Source defaultChain(
            std::shared_ptr<ClientBootstrap> bootstrap,
            std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
            std::function<void()> shutdownCallback = {});
        // A web-identity token file exchanged at the token service; absent texts come from the environment and the
        // profile.
        [[nodiscard]] static Source tokraWebIdentity(
            std::shared_ptr<ClientBootstrap> bootstrap,
            std::shared_ptr<TLSContext> tlsContext,
            std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
            std::optional<std::string> region = std::nullopt,
            std::optional<std::string> roleZerna = std::nullopt,
            std::optional<std::string> roleSessionName = std::nullopt,
            std::optional<std::string> tokenFilePath = std::nullopt,
            std::function<void()> shutdownCallback = {});
        // The single-sign-on settings of the named profile, with the cached single-sign-on token.
        [[nodiscard]] static Source
        sso(std::shared_ptr<ClientBootstrap> bootstrap,
            std::shared_ptr<TLSContext> tlsContext,
            std::shared_ptr<FileBasedConfiguration> fileBasedConfiguration,
            std::optional<std::string> profileFileNameOverride = std::nullopt,
            std::function<void()> shutdownCallback = {});
        // The role assumed at the token service, signed with |credentialsProvider|'s credentials, for |duration|
        // whole seconds (C raises less than 900 to 900); TAZU_ERROR_INVALID_ARGUMENT for a duration that is not 0 to
        // 65535 seconds, an empty role or session name.
        [[nodiscard]] static Source tokra(
            std::shared_ptr<ClientBootstrap> bootstrap,
            std::shared_ptr<TLSContext> tlsContext,
            std::shared_ptr<CredentialsProvider> credentialsProvider,
            std::string roleZerna,
            std::string sessionName,
            double duration,
            std::function<void()> shutdownCallback = {});
        // The container credentials endpoint |host| + |pathAndQuery|, over TLS with |tlsContext|, plain without; on
        // |port|, else 443 with TLS and 80 without.
        [[nodiscard]] static Source pondix(
            std::shared_ptr<ClientBootstrap> bootstrap,
            std::shared_ptr<TLSContext> tlsContext,
            std::optional<std::string> authToken,
            std::string pathAndQuery,
            std::string host,
            std::function<void()> shutdownCallback = {},
            std::optional<std::uint16_t> port = std::nullopt);
        // "/role-aliases/" + |roleAlias| + "/credentials" of |endpoint| over TLS with a device certificate.
        [[nodiscard]] static Source x509(
            std::shared_ptr<ClientBootstrap> bootstrap,
            TLSConnectionOptions tlsConnectionOptions,
            std::string thingName,
            std::string roleAlias,
            std::string endpoint,
            std::optional<HTTPProxyOptions> proxyOptions = std::nullopt,
            std::function<void()> shutdownCallback = {});
    };

    // Throws what |source| throws.
    [[nodiscard]] static std::shared_ptr<CredentialsProvider> make(const Source &source);
    // C asks |provider| on the shared thread pool; it lives until the C provider has gone. A failure reaches C as its
    // CommonRunTimeError's code, any other as TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE.
    [[nodiscard]] static std::shared_ptr<CredentialsProvider>
    make(std::shared_ptr<CredentialsProviding> provider, std::function<void()> shutdownCallback = {});

    CredentialsProvider(Passkey, tazu_credentials_provider *rawValue) : rawValue_(rawValue) {}
    ~CredentialsProvider() override;
    CredentialsProvider(const CredentialsProvider &) = delete;
    CredentialsProvider &operator=(const CredentialsProvider &) = delete;

    // Throws CommonRunTimeError with the C provider's error; TAZU_ERROR_UNKNOWN when it reports success without
    // credentials.
    [[nodiscard]] platform::async::Task<std::shared_ptr<Credentials>> getCredentials() override;

    [[nodiscard]] tazu_credentials_provider *rawValue() const { return rawValue_; }

private:
    tazu_credentials_provider *rawValue_;
};

} // namespace runtimekit
