#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace platform::net {

// A URL load that ended without a complete answer. description() is the text a user may see; detail() adds
// what the transport said.
class UrlError : public platform::foundation::Error {
public:
    enum class Code {
        cancelled,
        timedOut,
        badUrl,
        unsupportedUrl,
        cannotFindHost,
        cannotConnectToHost,
        networkConnectionLost,
        badServerResponse,
        serverCertificateUntrusted,
        secureConnectionFailed,
        clientCertificateRejected,
        httpTooManyRedirects,
        secureConnectionRequired,
        dataLengthExceedsMaximum,
        unknown,
    };

    explicit UrlError(Code code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}

    [[nodiscard]] Code code() const { return code_; }
    [[nodiscard]] const std::string &detail() const { return detail_; }
    [[nodiscard]] std::string description() const override;

private:
    Code code_;
    std::string detail_;
};

} // namespace platform::net
