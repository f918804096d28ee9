#pragma once

#include "clientruntime/Instant.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "runtimekit/SigningConfig.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// What a SigV4-family signer hands the runtime's signer. A value.
struct TazuSigningConfig {
    std::optional<TazuCredentialIdentity> credentials;
    // The runtime's credentials provider when no credentials are given.
    std::shared_ptr<TazuCredentialIdentityResolver> tazuCredentialIdentityResolver;
    // Seconds a presigned request stays valid; 0 for ordinary signing.
    double expiration = 0;
    TazuSignedBodyHeader signedBodyHeader = TazuSignedBodyHeader::none;
    TazuSignedBodyValue signedBodyValue;
    SigningFlags flags;
    Instant date;
    std::string service;
    std::string region;
    std::function<bool(const std::string &name)> shouldSignHeader;
    TazuSignatureType signatureType = TazuSignatureType::requestHeaders;
    SigningAlgorithm signingAlgorithm = SigningAlgorithm::sigv4;

    // The runtime's configuration. "Transfer-Encoding" (any letter case) is never signed, whatever the predicate
    // says. Throws ClientError::invalidValue "Invalid expiration" for an expiration that is negative or no finite
    // number, and the runtime's failures to make the credentials or the provider.
    [[nodiscard]] runtimekit::SigningConfig toCRTType() const;
};

// Whether the runtime's configuration asks for a "tazu-chunked" body: the streaming payload values, signed or not,
// with or without trailer; not events, not a precomputed hash.
[[nodiscard]] bool useTazuChunkedEncoding(const runtimekit::SigningConfig &config);

} // namespace clientruntime
