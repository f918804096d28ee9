#pragma once

#include "runtimekit/HTTPRequestBase.h"

#include <optional>
#include <string_view>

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
    // What convertedFrom() gives an HTTP/1.1 request of |method| and |path| without a body whose first "Host" header
    // has the value |host| (none: no ":authority"), made without that request: its pseudo-headers, which the
    // request's headers follow, in their order, through addHTTP1Header().
    [[nodiscard]] static std::unique_ptr<HTTP2Request>
    convertingHTTP1(std::string_view method, std::string_view path, std::optional<std::string_view> host);
    // One header of that HTTP/1.1 request as convertedFrom() carries it over: the name lower-cased; a
    // connection-specific header (Host among them) or one with an empty name is skipped.
    void addHTTP1Header(std::string_view name, std::string_view value);

private:
    explicit HTTP2Request(tazu_http_message *rawValue) : HTTPRequestBase(rawValue) {}
};

} // namespace runtimekit
