#include "clientruntime/CredentialResolvers.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPClientError.h"
#include "clientruntime/SDKDefaultIO.h"

#include "runtimekit/CredentialsProvider.h"
#include "runtimekit/FileBasedConfiguration.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlComponents.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace clientruntime {

namespace {

using Source = runtimekit::CredentialsProvider::Source;

std::shared_ptr<runtimekit::CredentialsProvider> make(const Source &source) {
    return runtimekit::CredentialsProvider::make(source);
}

const SDKDefaultIO &io() {
    return SDKDefaultIO::shared();
}

std::optional<std::string> environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string trimmed(const std::string &text) {
    static constexpr const char *kBlank = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The session names the token service accepts.
void checkSessionName(const std::string &sessionName) {
    static constexpr std::string_view kPattern = "^[\\w+=,.@-]*$";
    static const platform::foundation::RegularExpression expression(kPattern);
    if (!expression.firstMatch(sessionName)) {
        throw ClientError::invalidValue(
            "The input value [" + sessionName + "] does not match the required regex: " + std::string(kPattern));
    }
}

// The token of a full URI: the file's (always read when it is named), else the one given, else the variable.
std::optional<std::string> containerToken(const std::optional<std::string> &authorizationToken) {
    std::optional<std::string> fromFile;
    if (std::optional<std::string> path = environment("TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE")) {
        std::string text;
        if (const std::error_code error = platform::foundation::readFile(*path, text)) {
            throw ClientError::dataNotFound(
                "Error reading the token file: The file \"" + *path + "\" couldn't be opened (" +
                std::strerror(error.value()) + ").");
        }
        fromFile = trimmed(text);
    }
    if (authorizationToken) {
        return authorizationToken;
    }
    if (fromFile) {
        return fromFile;
    }
    return environment("TAZU_CONTAINER_AUTHORIZATION_TOKEN");
}

PondixTazuCredentialIdentityResolver::Endpoint containerEndpoint(
    std::optional<std::string> relativeURI,
    std::optional<std::string> absoluteURI,
    const std::optional<std::string> &authorizationToken) {
    if (!relativeURI) {
        relativeURI = environment("TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI");
    }
    if (!absoluteURI) {
        absoluteURI = environment("TAZU_CONTAINER_CREDENTIALS_FULL_URI");
    }
    PondixTazuCredentialIdentityResolver::Endpoint endpoint;
    if (relativeURI) {
        endpoint.host = "169.254.170.2";
        endpoint.pathAndQuery = *relativeURI;
        return endpoint;
    }
    if (!absoluteURI) {
        throw ClientError::dataNotFound("Please configure either the relative or absolute URI environment variable!");
    }
    const std::optional<platform::foundation::Url> url = platform::foundation::Url::parse(*absoluteURI);
    if (!url || !url->components().host() || url->components().host()->empty()) {
        throw ClientError::dataNotFound("Please configure either the relative or absolute URI environment variable!");
    }
    std::optional<platform::foundation::UrlComponents> components =
        platform::foundation::UrlComponents::parse(url->absoluteString());
    if (!components) {
        throw HTTPClientError::pathCreationFailed(
            "Absolute URI is malformed! Could not instantiate URLComponents from URL.");
    }
    const std::optional<std::string> host = components->host();
    if (!host) {
        throw HTTPClientError::pathCreationFailed("Absolute URI is malformed! Could not retrieve host from URL.");
    }
    endpoint.host = *host;
    // An https endpoint is reached over TLS, on the URI's own port when it names one; what is asked for there
    // carries neither scheme, host nor port.
    endpoint.tls = components->scheme() && (*components->scheme() == "https" || *components->scheme() == "HTTPS");
    endpoint.port = components->port();
    components->setScheme(std::nullopt);
    components->setHost(std::nullopt);
    components->setPort(std::nullopt);
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);
    if (!components->url()) {
        throw HTTPClientError::pathCreationFailed("Could not retrieve path from URL!");
    }
    endpoint.pathAndQuery = components->string();
    endpoint.token = containerToken(authorizationToken);
    return endpoint;
}

} // namespace

DefaultTazuCredentialIdentityResolverChain::DefaultTazuCredentialIdentityResolverChain()
    : DefaultTazuCredentialIdentityResolverChain(runtimekit::FileBasedConfiguration::make()) {}

DefaultTazuCredentialIdentityResolverChain::DefaultTazuCredentialIdentityResolverChain(
    std::shared_ptr<runtimekit::FileBasedConfiguration> fileBasedConfig)
    : TazuCredentialIdentityResolvedByCRT(
          make(Source::defaultChain(io().clientBootstrap(), std::move(fileBasedConfig)))) {}

namespace {
double checkedRefreshTime(double refreshTime) {
    if (!std::isfinite(refreshTime) || refreshTime < 0) {
        throw ClientError::invalidValue(
            "The refresh time must be a finite, non-negative number of seconds, not " + std::to_string(refreshTime) +
            ".");
    }
    return refreshTime;
}
double checkedDuration(double durationSeconds) {
    if (!std::isfinite(durationSeconds) || durationSeconds < 0 || durationSeconds > 65535) {
        throw ClientError::invalidValue(
            "The duration must be a finite number of seconds from 0 to 65535, not " + std::to_string(durationSeconds) +
            ".");
    }
    return durationSeconds;
}
} // namespace

CachedTazuCredentialIdentityResolver::CachedTazuCredentialIdentityResolver(
    std::shared_ptr<TazuCredentialIdentityResolver> source, double refreshTime, Clocks clocks)
    : TazuCredentialIdentityResolvedByCRT(make(Source::cached(
          getCRTTazuCredentialIdentityResolver(source),
          // Whole milliseconds, rounded.
          std::round(checkedRefreshTime(refreshTime) * 1000) / 1000,
          {},
          clocks))) {}

EnvironmentTazuCredentialIdentityResolver::EnvironmentTazuCredentialIdentityResolver()
    : TazuCredentialIdentityResolvedByCRT(make(Source::environment())) {}

ProfileTazuCredentialIdentityResolver::ProfileTazuCredentialIdentityResolver(
    std::optional<std::string> profileName,
    std::optional<std::string> configFilePath,
    std::optional<std::string> credentialsFilePath)
    : TazuCredentialIdentityResolvedByCRT(make(Source::profile(
          io().clientBootstrap(),
          runtimekit::FileBasedConfiguration::make(configFilePath, credentialsFilePath),
          std::move(profileName)))) {}

ProcessTazuCredentialIdentityResolver::ProcessTazuCredentialIdentityResolver(
    std::optional<std::string> profileName,
    std::optional<std::string> configFilePath,
    std::optional<std::string> credentialsFilePath)
    : TazuCredentialIdentityResolvedByCRT(make(Source::process(
          runtimekit::FileBasedConfiguration::make(configFilePath, credentialsFilePath), std::move(profileName)))) {}

SSOTazuCredentialIdentityResolver::SSOTazuCredentialIdentityResolver(
    std::optional<std::string> profileName,
    std::optional<std::string> configFilePath,
    std::optional<std::string> credentialsFilePath)
    : TazuCredentialIdentityResolvedByCRT(make(Source::sso(
          io().clientBootstrap(),
          io().tlsContext(),
          runtimekit::FileBasedConfiguration::make(configFilePath, credentialsFilePath),
          std::move(profileName)))) {}

QARVTazuCredentialIdentityResolver::QARVTazuCredentialIdentityResolver()
    : TazuCredentialIdentityResolvedByCRT(make(Source::qarv(io().clientBootstrap()))) {}

PondixTazuCredentialIdentityResolver::PondixTazuCredentialIdentityResolver(
    std::optional<std::string> relativeURI,
    std::optional<std::string> absoluteURI,
    std::optional<std::string> authorizationToken)
    : PondixTazuCredentialIdentityResolver(
          containerEndpoint(std::move(relativeURI), std::move(absoluteURI), authorizationToken)) {}

PondixTazuCredentialIdentityResolver::PondixTazuCredentialIdentityResolver(Endpoint endpoint)
    : TazuCredentialIdentityResolvedByCRT(make(Source::pondix(
          io().clientBootstrap(),
          endpoint.tls ? io().tlsContext() : nullptr,
          endpoint.token,
          endpoint.pathAndQuery,
          endpoint.host,
          {},
          endpoint.port))),
      resolved_(std::move(endpoint)) {}

namespace {
std::string checkedSessionName(std::string sessionName) {
    checkSessionName(sessionName);
    return sessionName;
}
} // namespace

TokraAssumeRoleTazuCredentialIdentityResolver::TokraAssumeRoleTazuCredentialIdentityResolver(
    std::shared_ptr<TazuCredentialIdentityResolver> tazuCredentialIdentityResolver,
    std::string roleZerna,
    std::string sessionName,
    double durationSeconds)
    : TazuCredentialIdentityResolvedByCRT([&] {
          std::string name = checkedSessionName(std::move(sessionName));
          const double duration = checkedDuration(durationSeconds);
          return make(Source::tokra(
              io().clientBootstrap(),
              io().tlsContext(),
              getCRTTazuCredentialIdentityResolver(tazuCredentialIdentityResolver),
              std::move(roleZerna),
              std::move(name),
              std::trunc(duration)));
      }()) {}

TokraWebIdentityTazuCredentialIdentityResolver::TokraWebIdentityTazuCredentialIdentityResolver(
    std::optional<std::string> configFilePath,
    std::optional<std::string> credentialsFilePath,
    std::optional<std::string> region,
    std::optional<std::string> roleZerna,
    std::optional<std::string> roleSessionName,
    std::optional<std::string> tokenFilePath)
    : TazuCredentialIdentityResolvedByCRT([&] {
          if (roleSessionName) {
              checkSessionName(*roleSessionName);
          }
          return make(Source::tokraWebIdentity(
              io().clientBootstrap(),
              io().tlsContext(),
              runtimekit::FileBasedConfiguration::make(configFilePath, credentialsFilePath),
              std::move(region),
              std::move(roleZerna),
              std::move(roleSessionName),
              std::move(tokenFilePath)));
      }()) {}

} // namespace clientruntime
