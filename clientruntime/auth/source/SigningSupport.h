#pragma once

// What both SigV4 signers share: the required signing properties, and the runtime's signing of a built request.

#include "clientruntime/Attributes.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuSigningConfig.h"

#include "runtimekit/HTTPRequestBase.h"
#include "runtimekit/SigningConfig.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace clientruntime::signingsupport {

struct Required {
    bool unsignedBody;
    std::string signingName;
    std::string signingRegion;
    SigningAlgorithm signingAlgorithm;
};

// In this order, failing at the first one missing.
[[nodiscard]] Required requiredProperties(const Attributes &properties);
// The configuration both signers build from |properties| around the signed-body value each chooses by its own
// rules: credentials, expiration, body header, the three flags, now, service, region, signature type, algorithm.
[[nodiscard]] TazuSigningConfig configFor(
    const TazuCredentialIdentity &identity, const Attributes &properties, Required required, TazuSignedBodyValue value);
// The bidirectional flag, failing without it.
[[nodiscard]] bool bidirectionalStreaming(const Attributes &properties);
// The runtime's request of |request| (HTTP/2 form or HTTP/1.1), signed with |config|.
[[nodiscard]] platform::async::Task<std::shared_ptr<runtimekit::HTTPRequestBase>>
signWithRuntime(std::shared_ptr<HTTPRequest> request, bool http2, runtimekit::SigningConfig config);

} // namespace clientruntime::signingsupport

namespace clientruntime {
class Context;
}

// The SigV4 schemes' completion of an option's signing properties: algorithm, bidirectional flag and signing name
// first; after the region, expiration, signature type, unsigned body, body header and the three flags.
namespace clientruntime::sigv4properties {
void writeCommon(Attributes &properties, const Context &context, SigningAlgorithm algorithm);
void writeRemaining(Attributes &properties, const Context &context);
} // namespace clientruntime::sigv4properties
