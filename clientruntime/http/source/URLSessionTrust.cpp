/*
 * Checks a server's trust against given anchor certificates and loads a client identity from a
 * bundled PKCS #12 file. The first reports failure by throwing TrustEvaluationError, the second
 * gives nullopt for a resource it cannot read.
 */
#include "clientruntime/URLSessionTrust.h"

#include "platform/foundation/ResourceError.h"

namespace clientruntime {

std::string TrustEvaluationError::description() const {
    if (case_ == Case::evaluationIssue) {
        return detail_.value_or("");
    }
    return "The trust evaluation failed: " + detail_.value_or("no error given");
}

// Never returns false: it returns true or throws, so callers must handle the exception rather than
// test the result.
bool evaluate(
    const platform::net::UrlServerTrust &trust, const std::vector<platform::net::UrlCertificate> &anchorCertificates) {
    using Result = platform::net::UrlServerTrust::Evaluation::Result;
    const auto evaluation = trust.evaluate(anchorCertificates);
    switch (evaluation.result) {
        case Result::trusted:
            return true;
        case Result::anchorsRejected:
            throw TrustEvaluationError::evaluationIssue("Failed to set anchor certificates!");
        case Result::untrusted:
            break;
    }
    throw TrustEvaluationError::evaluationFailed(evaluation.detail);
}

std::optional<platform::net::UrlClientIdentity>
identityFromPKCS12(const platform::foundation::Bundle &bundle, const std::string &name, const std::string &password) {
    std::string bytes;
    // Only a ResourceError from the lookup becomes nullopt; the parsing below is outside the try,
    // so whatever it throws reaches the caller.
    try {
        bytes = bundle.contentsOfResource(name, "p12");
    } catch (const platform::foundation::ResourceError &) {
        return std::nullopt;
    }
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.data());
    return platform::net::UrlClientIdentity::fromPkcs12(std::span(begin, bytes.size()), password);
}

} // namespace clientruntime
