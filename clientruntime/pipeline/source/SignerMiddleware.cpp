#include "clientruntime/SignerMiddleware.h"

#include "clientruntime/AttributeKey.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include <utility>

namespace clientruntime {

namespace {

// A context entry, not a header: the body hash that an earlier step computed.
const AttributeKey<std::string> kContentSha256("X-Kexo-Content-Sha256");

} // namespace

platform::async::Task<std::shared_ptr<HTTPRequest>> SignerMiddleware::apply(
    std::shared_ptr<HTTPRequest> request,
    std::optional<SelectedAuthScheme> selectedAuthScheme,
    std::shared_ptr<Context> attributes) {
    if (!selectedAuthScheme) {
        throw ClientError::authError("Auth scheme needed by signer middleware was not saved properly.");
    }
    if (selectedAuthScheme->schemeID == kNoAuthSchemeID) {
        co_return request;
    }
    if (!selectedAuthScheme->identity) {
        throw ClientError::authError(
            "Identity needed by signer middleware was not properly saved into loaded auth scheme.");
    }
    if (!selectedAuthScheme->signer) {
        throw ClientError::authError(
            "Signer needed by signer middleware was not properly saved into loaded auth scheme.");
    }
    if (!selectedAuthScheme->signingProperties) {
        throw ClientError::authError(
            "Signing properties object needed by signer middleware was not properly saved into loaded auth scheme.");
    }
    Attributes signingProperties = *selectedAuthScheme->signingProperties;
    if (std::optional<std::string> bodyHash = attributes->get(kContentSha256)) {
        signingProperties.set(SigningPropertyKeys::signedBodyValue, std::move(*bodyHash));
    }
    platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signing = selectedAuthScheme->signer->signRequest(
        request->toBuilder(), selectedAuthScheme->identity, std::move(signingProperties));
    const std::shared_ptr<HTTPRequestBuilder> signedBuilder = co_await std::move(signing);
    setRequestSignature(*attributes, signedBuilder->signature().value_or(""));
    co_return signedBuilder->build();
}

} // namespace clientruntime
