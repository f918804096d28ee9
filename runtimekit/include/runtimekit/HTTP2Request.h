#pragma once

#include "runtimekit/HTTPRequestBase.h"

namespace runtimekit {

// An HTTP/2 request: method, path, scheme and authority are the pseudo-headers ":method", ":path", ":scheme" and
// ":authority" among |headers|, which the C header list keeps ahead of the ordinary ones.
class HTTP2Request final : public HTTPRequestBase {
public:
    // Throws CommonRunTimeError when the C message cannot be made.
    explicit HTTP2Request(const std::vector<HTTPHeader> &headers = {}, std::shared_ptr<IStreamable> body = nullptr);
};

} // namespace runtimekit
