#pragma once

#include "runtimekit/HTTPHeader.h"
#include "runtimekit/SigningConfig.h"

#include <tazu/auth/signable.h>

#include <platform/async/Task.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runtimekit {

class HTTPRequestBase;
class IStreamable;

// A header lent to one signing, held as the C signer reads it (a list of these is lent to it as it is): cursors over
// texts that stay the caller's.
class LentHeader {
public:
    LentHeader(std::string_view name, std::string_view value)
        : pair_{
              tazu_byte_cursor_from_array(name.data(), name.size()),
              tazu_byte_cursor_from_array(value.data(), value.size())} {}

    [[nodiscard]] std::string_view name() const { return viewOf(pair_.name); }
    [[nodiscard]] std::string_view value() const { return viewOf(pair_.value); }

private:
    static std::string_view viewOf(tazu_byte_cursor cursor) {
        return cursor.len == 0 ? std::string_view()
                               : std::string_view(reinterpret_cast<const char *>(cursor.ptr), cursor.len);
    }

    tazu_signable_property_list_pair pair_;
};

// The C signer's version-4 request signing: requests in place, and the signatures of body chunks, events and
// trailing headers, each chained to the previous signature. Every operation completes when the C signer has (at
// once with the configuration's credentials, later on the provider's thread without) and throws
// CommonRunTimeError with the signer's or the provider's error. Chunks, events and trailers are signed with the
// configuration's credentials, or with those its provider gives first.
class Signer {
public:
    Signer() = delete;

    // |request| itself, its C message now carrying the signature (headers or query, as the signature type says).
    // The request and the configuration's filter live until the signer is done, and |headers| until the task is first
    // awaited.
    [[nodiscard]] static platform::async::Task<std::shared_ptr<HTTPRequestBase>>
    signRequest(std::shared_ptr<HTTPRequestBase> request, SigningConfig config);
    // A request given by its parts, read in place rather than copied into a C message: |headers| as such a message
    // would hold them (in its order, values trimmed, no empty name), |path| with its query, |body| the payload (none:
    // the empty one). For a configuration of signature type requestHeaders; answers the headers the signature adds,
    // as signRequest would append them to the message (values trimmed). The method, |headers| (which the C signer
    // reads as they are), their texts and the configuration's filter live until the signer is done.
    [[nodiscard]] static platform::async::Task<std::vector<HTTPHeader>> signRequestHeaders(
        std::string_view method,
        std::string path,
        std::span<const LentHeader> headers,
        std::shared_ptr<IStreamable> body,
        SigningConfig config);
    [[nodiscard]] static platform::async::Task<std::string>
    signChunk(std::vector<std::uint8_t> chunk, std::string previousSignature, SigningConfig config);
    // TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION at once unless the signature type is requestEvent.
    [[nodiscard]] static platform::async::Task<std::string>
    signEvent(std::vector<std::uint8_t> event, std::string previousSignature, SigningConfig config);
    // TAZU_ERROR_HTTP_INVALID_HEADER_NAME at once for a header with an empty name.
    [[nodiscard]] static platform::async::Task<std::string>
    signTrailerHeaders(std::vector<HTTPHeader> headers, std::string previousSignature, SigningConfig config);
};

} // namespace runtimekit
