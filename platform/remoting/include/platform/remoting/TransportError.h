#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::remoting {

// A transport that could not be had: one this client does not offer (QUIC), or a connection that failed.
class TransportError final : public platform::core::Error {
public:
    enum class Code { unavailable, connectFailed };

    TransportError(Code code, std::string text) : code_(code), text_(std::move(text)) {}

    [[nodiscard]] Code code() const noexcept { return code_; }
    [[nodiscard]] std::string description() const override { return text_; }

private:
    Code code_;
    std::string text_;
};

} // namespace platform::remoting
