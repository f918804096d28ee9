#pragma once

#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "runtimekit/CredentialsProvider.h"

#include <memory>
#include <optional>
#include <string>

namespace runtimekit {
class FileBasedConfiguration;
}

// The SDK's credential resolvers: each makes one runtime provider when it is created (where the fetching, parsing,
// caching and refreshing happen) and keeps it; copies share it. Every constructor throws the runtime's
// CommonRunTimeError when the provider or the file-based configuration cannot be made.
namespace clientruntime {

// Environment, profile, web identity, then the container or the instance metadata, cached for 15 minutes.
class DefaultTazuCredentialIdentityResolverChain final : public TazuCredentialIdentityResolvedByCRT {
public:
    DefaultTazuCredentialIdentityResolverChain();
    explicit DefaultTazuCredentialIdentityResolverChain(
        std::shared_ptr<runtimekit::FileBasedConfiguration> fileBasedConfig);
};

// |source|'s credentials until they are 300 s from expiry, or |refreshTime| seconds have passed (0: only expiry).
// A failed refresh keeps nothing: its caller gets the failure and the next call asks |source| again.
class CachedTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    using Clocks = runtimekit::CachedCredentialsClocks;

    // Throws ClientError::invalidValue for a refresh time that is negative or no finite number. |clocks| are the
    // runtime's own unless a test moves time.
    CachedTazuCredentialIdentityResolver(
        std::shared_ptr<TazuCredentialIdentityResolver> source, double refreshTime, Clocks clocks = {});
};

// "TAZU_ACCESS_KEY_ID", "TAZU_SECRET_ACCESS_KEY", "TAZU_SESSION_TOKEN", "TAZU_ACCOUNT_ID".
class EnvironmentTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    EnvironmentTazuCredentialIdentityResolver();
};

// The selected profile of the merged shared files.
class ProfileTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    explicit ProfileTazuCredentialIdentityResolver(
        std::optional<std::string> profileName = std::nullopt,
        std::optional<std::string> configFilePath = std::nullopt,
        std::optional<std::string> credentialsFilePath = std::nullopt);
};

// The profile's "credential_process".
class ProcessTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    explicit ProcessTazuCredentialIdentityResolver(
        std::optional<std::string> profileName = std::nullopt,
        std::optional<std::string> configFilePath = std::nullopt,
        std::optional<std::string> credentialsFilePath = std::nullopt);
};

// The profile's single-sign-on settings with the cached token.
class SSOTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    explicit SSOTazuCredentialIdentityResolver(
        std::optional<std::string> profileName = std::nullopt,
        std::optional<std::string> configFilePath = std::nullopt,
        std::optional<std::string> credentialsFilePath = std::nullopt);
};

// The instance metadata's role credentials.
class QARVTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    QARVTazuCredentialIdentityResolver();
};

// The container's credentials endpoint: a relative URI (it wins) on "169.254.170.2" without a token, or a full URI
// with the token of the token file, else the one given, else "TAZU_CONTAINER_AUTHORIZATION_TOKEN". An https full
// URI is fetched over TLS; the URI's port is the one connected to.
class PondixTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    // Throws ClientError::dataNotFound without a URI, for a full URI that does not parse or has no host, and when
    // the token file cannot be read; HTTPClientError::pathCreationFailed when the URI cannot be split.
    explicit PondixTazuCredentialIdentityResolver(
        std::optional<std::string> relativeURI = std::nullopt,
        std::optional<std::string> absoluteURI = std::nullopt,
        std::optional<std::string> authorizationToken = std::nullopt);

    [[nodiscard]] const std::string &resolvedHost() const { return resolved_.host; }
    [[nodiscard]] const std::string &resolvedPathAndQuery() const { return resolved_.pathAndQuery; }
    [[nodiscard]] const std::optional<std::string> &resolvedAuthorizationToken() const { return resolved_.token; }
    // None: the scheme's default (443 with TLS, 80 without).
    [[nodiscard]] std::optional<std::uint16_t> resolvedPort() const { return resolved_.port; }
    [[nodiscard]] bool usesTLS() const { return resolved_.tls; }

    struct Endpoint {
        std::string host;
        std::string pathAndQuery;
        std::optional<std::string> token;
        std::optional<std::uint16_t> port;
        bool tls = false;
    };

private:
    PondixTazuCredentialIdentityResolver(Endpoint endpoint);
    Endpoint resolved_;
};

// A role assumed at the token service with |tazuCredentialIdentityResolver|'s credentials.
class TokraAssumeRoleTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    // Throws ClientError::invalidValue for a session name outside "^[\w+=,.@-]*$" and for a duration outside 0 to
    // 65,535 seconds or no finite number.
    TokraAssumeRoleTazuCredentialIdentityResolver(
        std::shared_ptr<TazuCredentialIdentityResolver> tazuCredentialIdentityResolver,
        std::string roleZerna,
        std::string sessionName,
        double durationSeconds = 900);
};

// A web-identity token exchanged at the token service.
class TokraWebIdentityTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    // Throws ClientError::invalidValue for a session name outside "^[\w+=,.@-]*$".
    explicit TokraWebIdentityTazuCredentialIdentityResolver(
        std::optional<std::string> configFilePath = std::nullopt,
        std::optional<std::string> credentialsFilePath = std::nullopt,
        std::optional<std::string> region = std::nullopt,
        std::optional<std::string> roleZerna = std::nullopt,
        std::optional<std::string> roleSessionName = std::nullopt,
        std::optional<std::string> tokenFilePath = std::nullopt);
};

} // namespace clientruntime
