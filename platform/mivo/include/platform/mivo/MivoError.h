#pragma once

#include "platform/core/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::mivo {

// A failure of the library with a domain, a code and a description, as its completions report them.
class MivoError final : public platform::core::Error {
public:
    static constexpr std::string_view kDomain = "MivoErrorDomain";

    enum Code : std::int64_t {
        invalidArgument = 1,
        transportUnavailable = 2, // no connector for the transport, QUIC through a proxy, or a proxy setting unfit
        connectFailed = 3,        // the connection or its TLS or websocket set-up failed
        refused = 4,              // the server refused the session; reason() says why
        timedOut = 5,             // no answer to the hello in time
        cancelled = 6,            // disconnect() before the connection completed
        notConnected = 7,
        protocolError = 8, // the server broke the wire's rules during the handshake
        busy = 9,          // a connection was already made or under way
        // Devices.
        notFound = 10,       // the server has no such document, file or folder
        alreadyExists = 11,  // the server has an item of that path already
        serverRefused = 12,  // the server refused the operation or its path
        stopped = 13,        // stopped or discarded before it was done
        failed = 14,         // the server failed it; the description says why
        unsafeName = 15,     // a name from the server that must not become a local file name
        localFileError = 16, // a local file could not be read or written
        unavailable = 17,    // the device is not offered in this session
    };

    MivoError(Code code, std::string description, std::uint32_t reason = 0)
        : code_(code), description_(std::move(description)), reason_(reason) {}

    [[nodiscard]] std::string_view domain() const noexcept { return kDomain; }
    [[nodiscard]] std::int64_t code() const noexcept { return code_; }
    [[nodiscard]] std::string description() const override { return description_; }
    // The disconnect reason the server gave for a refusal (0 otherwise).
    [[nodiscard]] std::uint32_t reason() const noexcept { return reason_; }

private:
    Code code_;
    std::string description_;
    std::uint32_t reason_;
};

} // namespace platform::mivo
