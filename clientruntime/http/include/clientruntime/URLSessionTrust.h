#pragma once

#include "platform/core/Error.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/UrlTrust.h"

#include <optional>
#include <string>
#include <vector>

namespace clientruntime {

// Why a server's trust was not granted: the evaluation failed (with what the verification said), or the anchors
// could not be set.
class TrustEvaluationError : public platform::core::Error {
public:
    enum class Case { evaluationFailed, evaluationIssue };

    [[nodiscard]] static TrustEvaluationError evaluationFailed(std::optional<std::string> platformError) {
        return TrustEvaluationError(Case::evaluationFailed, std::move(platformError));
    }
    [[nodiscard]] static TrustEvaluationError evaluationIssue(std::string message) {
        return TrustEvaluationError(Case::evaluationIssue, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    // The platform's error of evaluationFailed, the message of evaluationIssue.
    [[nodiscard]] const std::optional<std::string> &detail() const { return detail_; }
    // "The trust evaluation failed: <platform error>", or the issue's message.
    [[nodiscard]] std::string description() const override;

private:
    TrustEvaluationError(Case errorCase, std::optional<std::string> detail)
        : case_(errorCase), detail_(std::move(detail)) {}
    Case case_;
    std::optional<std::string> detail_;
};

// Evaluates the server's chain with |anchorCertificates| besides the system's anchors, the host name checked: true,
// or TrustEvaluationError (evaluationIssue "Failed to set anchor certificates!" when the anchors cannot be set).
bool evaluate(
    const platform::net::UrlServerTrust &trust, const std::vector<platform::net::UrlCertificate> &anchorCertificates);

// The identity of the bundle's resource "<name>.p12" opened with |password|: its first key and certificate. None
// when the resource is missing or unreadable, the password is wrong or it holds no identity.
[[nodiscard]] std::optional<platform::net::UrlClientIdentity>
identityFromPKCS12(const platform::foundation::Bundle &bundle, const std::string &name, const std::string &password);

} // namespace clientruntime
