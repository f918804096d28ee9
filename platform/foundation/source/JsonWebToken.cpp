#include "platform/foundation/JsonWebToken.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/JsonCoding.h"

#include <cmath>

namespace platform::foundation {

namespace {

std::string base64UrlDecode(std::string_view text, const char *part) {
    std::optional<std::string> bytes = base64UrlDecoded(text);
    if (!bytes) {
        throw JsonWebTokenError(std::string("the ") + part + " is not base64url");
    }
    return std::move(*bytes);
}

Value decodeObject(std::string_view text, const char *part) {
    Value value;
    try {
        value = readJson(base64UrlDecode(text, part));
    } catch (const DecodingError &e) {
        throw JsonWebTokenError(std::string("the ") + part + " is not JSON (" + e.description() + ")");
    }
    if (value.ifObject() == nullptr) {
        throw JsonWebTokenError(std::string("the ") + part + " is not a JSON object");
    }
    return value;
}

} // namespace

JsonWebToken JsonWebToken::decode(std::string_view token) {
    std::size_t first = token.find('.');
    std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        throw JsonWebTokenError("expected three parts separated by \".\"");
    }
    Value header = decodeObject(token.substr(0, first), "header");
    Value claims = decodeObject(token.substr(first + 1, second - first - 1), "claims");
    (void)base64UrlDecode(token.substr(second + 1), "signature");
    return JsonWebToken(std::move(header), std::move(claims));
}

std::optional<std::string> JsonWebToken::stringClaim(std::string_view name) const {
    const Value *claim = claims_.find(name);
    if (claim == nullptr || claim->ifString() == nullptr) {
        return std::nullopt;
    }
    return *claim->ifString();
}

std::optional<std::chrono::system_clock::time_point> JsonWebToken::timeClaim(std::string_view name) const {
    const Value *claim = claims_.find(name);
    if (claim == nullptr) {
        return std::nullopt;
    }
    double seconds = 0;
    if (const std::int64_t *i = claim->ifInteger()) {
        seconds = static_cast<double>(*i);
    } else if (const double *d = claim->ifReal()) {
        seconds = *d;
    } else {
        return std::nullopt;
    }
    // Keep within what a time point can hold (about ±292 years around 1970 at nanoseconds).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9) {
        return std::nullopt;
    }
    auto millis = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(millis));
}

std::optional<std::chrono::system_clock::time_point> JsonWebToken::expiresAt() const {
    return timeClaim("exp");
}
std::optional<std::chrono::system_clock::time_point> JsonWebToken::issuedAt() const {
    return timeClaim("iat");
}

bool JsonWebToken::isExpired(std::chrono::system_clock::time_point now) const {
    auto expiry = expiresAt();
    return expiry && *expiry <= now;
}

} // namespace platform::foundation
