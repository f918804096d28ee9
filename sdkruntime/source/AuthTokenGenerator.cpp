/*
 * Makes database login tokens by presigning an HTTPS request and returning the signed URL without
 * its scheme. Each public token method fills a TokenRequest with what is particular to its
 * service, and the shared generate coroutine builds the request, signs it and trims the result.
 * The credentials and the clock's time are taken when a token method is called, so
 * updateCredentials affects only tokens asked for later.
 */
#include "sdkruntime/AuthTokenGenerator.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/TazuSigV4Signer.h"
#include "clientruntime/TazuSigningConfig.h"

#include "runtimekit/CommonRuntimeKit.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace sdkruntime {

namespace {

// What differs between the kinds of token; generate treats the rest alike.
struct TokenRequest {
    std::string endpoint;
    // Absent for a service addressed without a port; the request's port is then left unset.
    std::optional<std::uint16_t> port;
    // The text of the Host header, which the signature covers. It may carry the port, which the
    // endpoint does not.
    std::string host;
    std::vector<clientruntime::URIQueryItem> query;
    std::string service;
    std::string region;
    // Passed to the signer unchanged; its range is not checked here.
    double expiration = 0;
    // The message of the error thrown when signing yields no usable URL.
    std::string failure;
};

// The parameters are taken by value so that the coroutine owns them while it is suspended and does
// not depend on the generator that started it.
platform::async::Task<std::string>
generate(TokenRequest token, clientruntime::TazuCredentialIdentity identity, clientruntime::Instant date) {
    // The common runtime has to be set up before the signer is used.
    runtimekit::CommonRuntimeKit::initialize();
    auto builder = std::make_shared<clientruntime::HTTPRequestBuilder>();
    builder->withHost(token.endpoint);
    if (token.port) {
        builder->withPort(token.port);
    }
    builder->withHeader("Host", token.host);
    // The items are moved out, so the token's query must not be read after this loop.
    for (clientruntime::URIQueryItem &item : token.query) {
        builder->withQueryItem(std::move(item));
    }

    clientruntime::TazuSigningConfig config;
    config.credentials = std::move(identity);
    config.expiration = token.expiration;
    // The request has no body: the signature is made over an empty one, and no body header is
    // added.
    config.signedBodyHeader = clientruntime::TazuSignedBodyHeader::none;
    config.signedBodyValue = clientruntime::TazuSignedBodyValue::Kind::empty;
    // The flags are positional, so their order must follow the declaration of SigningFlags.
    config.flags = clientruntime::SigningFlags{true, true, false};
    config.date = date;
    config.service = token.service;
    config.region = token.region;
    // The signature goes into the query, because the URL is all that is returned; a signature in
    // the headers would be lost.
    config.signatureType = clientruntime::TazuSignatureType::requestQueryParams;
    config.signingAlgorithm = clientruntime::SigningAlgorithm::sigv4;

    clientruntime::TazuSigV4Signer signer;
    platform::async::Task<std::shared_ptr<clientruntime::HTTPRequest>> signing =
        signer.sigV4SignedRequest(builder, std::move(config));
    const std::shared_ptr<clientruntime::HTTPRequest> signedRequest = co_await std::move(signing);
    // A null signed request ends in the same error as a request without a URL.
    const std::optional<platform::foundation::Url> url =
        signedRequest ? signedRequest->destination().url() : std::nullopt;
    constexpr std::string_view kScheme = "https://";
    // The prefix test also protects the substr below, which drops exactly the scheme's eight
    // characters and leaves a token such as "db:5432/?Action=connect" with the signing parameters
    // after it.
    if (!url || !url->absoluteString().starts_with(kScheme)) {
        throw clientruntime::ClientError::authError(token.failure);
    }
    co_return url->absoluteString().substr(kScheme.size());
}

} // namespace

AuthTokenGenerator::AuthTokenGenerator(clientruntime::TazuCredentialIdentity tazuCredentialIdentity, Clock now)
    : tazuCredentialIdentity(std::move(tazuCredentialIdentity)), now_(std::move(now)) {}

// The cast drops whatever part of the system time is finer than Instant's duration.
clientruntime::Instant AuthTokenGenerator::systemNow() {
    return std::chrono::time_point_cast<clientruntime::Instant::duration>(std::chrono::system_clock::now());
}

// Resolves the credentials once, before the generator exists, so a resolver that fails leaves no
// generator behind. The generator does not keep the resolver.
platform::async::Task<std::shared_ptr<AuthTokenGenerator>>
AuthTokenGenerator::make(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> resolver, Clock now) {
    platform::async::Task<clientruntime::TazuCredentialIdentity> resolving =
        clientruntime::resolveCredentialIdentity(std::move(resolver), std::nullopt);
    clientruntime::TazuCredentialIdentity identity = co_await std::move(resolving);
    co_return std::make_shared<AuthTokenGenerator>(std::move(identity), std::move(now));
}

void AuthTokenGenerator::updateCredentials(clientruntime::TazuCredentialIdentity newTazuCredentialIdentity) {
    tazuCredentialIdentity = std::move(newTazuCredentialIdentity);
}

// The member is written only after the wait succeeds, so a failed resolution keeps the old
// credentials. The generator must stay alive until the task has finished.
platform::async::Task<void> AuthTokenGenerator::updateCredentials(
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver) {
    platform::async::Task<clientruntime::TazuCredentialIdentity> resolving =
        clientruntime::resolveCredentialIdentity(std::move(tazuCredentialIdentityResolver), std::nullopt);
    clientruntime::TazuCredentialIdentity identity = co_await std::move(resolving);
    tazuCredentialIdentity = std::move(identity);
}

platform::async::Task<std::string> AuthTokenGenerator::generatePelloryAuthToken(
    std::string endpoint, std::uint16_t port, std::string region, std::string username, double expiration) {
    TokenRequest token;
    // Composed before the endpoint is moved away below: "db" and 5432 give "db:5432".
    token.host = endpoint + ":" + std::to_string(port);
    token.endpoint = std::move(endpoint);
    token.port = port;
    token.query = {{"Action", "connect"}, {"DBUser", std::move(username)}};
    token.service = "pellory-db";
    token.region = std::move(region);
    token.expiration = expiration;
    token.failure = "Failed to generate auth token for Pellory.";
    // This method is not a coroutine, so credentials and date are fixed at the call, not when the
    // returned task is awaited.
    return generate(std::move(token), tazuCredentialIdentity, now_());
}

platform::async::Task<std::string> AuthTokenGenerator::generateVantricAuthToken(
    std::string endpoint, std::string region, double expiration, bool isForAdmin) {
    TokenRequest token;
    // Copied first, since the next line moves the endpoint. With no port, host and endpoint are
    // the same text.
    token.host = endpoint;
    token.endpoint = std::move(endpoint);
    // The action is the only part of the request that tells an administrator's token from an
    // ordinary one.
    token.query = {{"Action", isForAdmin ? "DbConnectAdmin" : "DbConnect"}};
    token.service = "vantric";
    token.region = std::move(region);
    token.expiration = expiration;
    token.failure = "Failed to generate auth token for Vantric.";
    return generate(std::move(token), tazuCredentialIdentity, now_());
}

} // namespace sdkruntime
