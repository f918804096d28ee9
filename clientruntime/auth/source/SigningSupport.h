#pragma once

// What both SigV4 signers share: the required signing properties, and the runtime's signing of a built request.

#include "clientruntime/Attributes.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/Header.h"
#include "clientruntime/Headers.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuSigningConfig.h"

#include "runtimekit/HTTPHeader.h"
#include "runtimekit/HTTPRequestBase.h"
#include "runtimekit/Signer.h"
#include "runtimekit/SigningConfig.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>
#include <vector>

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
// The runtime's request of a built request, signed.
using SignedRequest = std::shared_ptr<runtimekit::HTTPRequestBase>;

// The request of a builder to sign, built without a copy of the builder's header list: the list moves into the
// request (which shares the builder's lock, as a built copy does) and moves back when this ends unless apply() or
// applyAdded() has carried the signed request back first. The request's headers are read as its list shares them
// (entries()): they are lent to the signer, or the runtime's message is made from them, and the signed list shares
// those the signing left as they were, so no header of the request is copied, moved or made again.
class RequestToSign {
public:
    explicit RequestToSign(HTTPRequestBuilder &builder);
    RequestToSign(const RequestToSign &) = delete;
    RequestToSign &operator=(const RequestToSign &) = delete;
    ~RequestToSign();

    [[nodiscard]] const std::shared_ptr<HTTPRequest> &request() const { return request_; }
    // The request's entries as its list shares them, read at the first call.
    [[nodiscard]] const std::vector<Headers::SharedHeader> &entries();
    // What clientruntime::update does with |signedRequest|, its entries moved from the request's own where the signer
    // left their bytes as they were: the signed headers replace the builder's (names that match ignoring
    // letter case merged as Headers::add merges them), method and host come from the request, and the signed path
    // (when it parses) gives the builder's path and query items.
    void apply(const SignedRequest &signedRequest);

    // Whether the request can be lent to a signing with |config| (signWithLentHeaders): a signature by headers,
    // whose result is headers alone, of a request without pseudo-header names, which a C message would reorder.
    [[nodiscard]] bool canLend(const runtimekit::SigningConfig &config);
    // The request's headers as the runtime's message of it would hold them (see runtimeRequest), lent: views into
    // the request's entries or, for a value list, into its joined text kept here. Made at the first call.
    [[nodiscard]] const std::vector<runtimekit::LentHeader> &lentHeaders(bool http2);
    // apply() of the message that the signing would have left: the lent headers, those left as their entries hold
    // them shared rather than made again, then |added|. Those entries move into the builder's list: entries() is not
    // read after this.
    void applyAdded(std::vector<runtimekit::HTTPHeader> added);

private:
    // The signed entries, merged as Headers::add merges names, as the builder's list.
    void mergeIntoBuilder(std::vector<Headers::SharedHeader> signedEntries);
    // The signed entries given to the builder (merged as Headers::add merges names), then method, host and, when
    // |signedPath| parses, path and query items from it.
    void finish(std::vector<Headers::SharedHeader> signedEntries, std::string_view signedPath);

    HTTPRequestBuilder &builder_;
    std::shared_ptr<HTTPRequest> request_;
    std::vector<Headers::SharedHeader> entries_;
    // For each lent header, the entry it comes from; empty while none is left out (the i-th comes from the i-th).
    std::vector<std::size_t> lentFrom_;
    std::vector<runtimekit::LentHeader> lent_;
    std::vector<std::string> joined_;
    bool lentMade_ = false;
    bool shared_ = false;
    bool applied_ = false;
};

// The runtime's request of |toSign|'s request (HTTP/2 form or HTTP/1.1, as toHttp2Request and toHttpRequest make it),
// signed with |config|: the runtime's request is made at the call, from toSign's entries, and signed when the task
// is awaited. Without a header predicate of the caller's (|callerFiltersHeaders| false) the one
// toCRTType installs is left out: it refuses only "Transfer-Encoding", which the C signer skips itself, and asking it
// costs a string and a call per header.
[[nodiscard]] platform::async::Task<SignedRequest>
signWithRuntime(RequestToSign &toSign, bool http2, runtimekit::SigningConfig config, bool callerFiltersHeaders);
// The same signing with the request lent (canLend true): its header texts read where they lie, no C message made;
// answers the headers the signature adds, for applyAdded. |toSign| lives until the task is done.
[[nodiscard]] platform::async::Task<std::vector<runtimekit::HTTPHeader>>
signWithLentHeaders(RequestToSign &toSign, bool http2, runtimekit::SigningConfig config, bool callerFiltersHeaders);
// Signs |toSign| with |config| and carries the result back to its builder: lent to the signer when it can be,
// else through the runtime's message (a chunked body, which needs the signed request itself, is the caller's).
[[nodiscard]] platform::async::Task<void>
signInPlace(RequestToSign &toSign, bool http2, runtimekit::SigningConfig config, bool callerFiltersHeaders);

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
