#pragma once

#include "runtimekit/HTTPRequestBase.h"

namespace runtimekit {

// An HTTP/2 request: method, path, scheme and authority are the pseudo-headers ":method", ":path", ":scheme" and
// ":authority" among |headers|, which the C header list keeps ahead of the ordinary ones.
class HTTP2Request final : public HTTPRequestBase {
public:
    // Throws CommonRunTimeError when the C message cannot be made.
    explicit HTTP2Request(const std::vector<HTTPHeader> &headers = {}, std::shared_ptr<IStreamable> body = nullptr);

    // The HTTP/2 form C gives an HTTP/1.1 |request| when a stream is made from it (the pseudo-headers, ":authority"
    // from Host, then the other headers' names lower-cased, without Host and the connection-specific ones, and the
    // same body), made ahead so that the connection's thread need not; null when C cannot make it.
    [[nodiscard]] static std::unique_ptr<HTTP2Request> convertedFrom(const HTTPRequestBase &request);

private:
    explicit HTTP2Request(tazu_http_message *rawValue) : HTTPRequestBase(rawValue) {}
};

} // namespace runtimekit
