#pragma once

#include "clientruntime/ApplySigner.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// The signer step: the request as it is for the no-auth scheme; otherwise signed by the scheme's signer with its
// identity and signing properties (the context's "X-Kexo-Content-Sha256" entry, when there is one, as the
// "SignedBodyValue" to sign), the signature stored in the context. A scheme missing, or missing its identity,
// signer or signing properties fails with ClientError::authError; the signer's failure passes through. A failure
// leaves the context's signature as it was.
class SignerMiddleware final : public ApplySigner<HTTPRequest> {
public:
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPRequest>> apply(
        std::shared_ptr<HTTPRequest> request,
        std::optional<SelectedAuthScheme> selectedAuthScheme,
        std::shared_ptr<Context> attributes) override;

    const std::string id = "SignerMiddleware";
};

} // namespace clientruntime
