#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

class JsonWebTokenError : public Error {
public:
    explicit JsonWebTokenError(std::string detail) : detail_(std::move(detail)) {}
    [[nodiscard]] std::string description() const override { return "Malformed JSON Web Token: " + detail_; }

private:
    std::string detail_;
};

// The header and claims of a compact JSON Web Token (three base64url parts joined by "."). The
// signature is NOT checked: use it only to read claims of a token that came over a trusted channel,
// such as its expiry, never to decide whom to trust.
class JsonWebToken {
public:
    // Throws JsonWebTokenError when the token does not have three parts, a part is not base64url, or
    // the header or the claims are not JSON objects.
    [[nodiscard]] static JsonWebToken decode(std::string_view token);

    [[nodiscard]] const Value &header() const { return header_; }
    [[nodiscard]] const Value &claims() const { return claims_; }

    // A text claim, or none when it is absent or not text.
    [[nodiscard]] std::optional<std::string> stringClaim(std::string_view name) const;
    // The "exp" claim (seconds since 1970, possibly fractional), or none.
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> expiresAt() const;
    // The "iat" claim, or none.
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> issuedAt() const;
    // True when the token has an expiry at or before |now|.
    [[nodiscard]] bool isExpired(std::chrono::system_clock::time_point now) const;

private:
    JsonWebToken(Value header, Value claims) : header_(std::move(header)), claims_(std::move(claims)) {}
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> timeClaim(std::string_view name) const;

    Value header_;
    Value claims_;
};

} // namespace platform::foundation
