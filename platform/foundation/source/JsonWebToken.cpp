#include "platform/foundation/JsonWebToken.h"

#include "platform/foundation/JsonCoding.h"

#include <cmath>

namespace platform::foundation {

namespace {

int base64UrlDigit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-') {
        return 62;
    }
    if (c == '_') {
        return 63;
    }
    return -1;
}

std::string base64UrlDecode(std::string_view text, const char *part) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    if (text.size() % 4 == 1) {
        throw JsonWebTokenError(std::string("the ") + part + " has a truncated base64url length");
    }
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int digit = base64UrlDigit(c);
        if (digit < 0) {
            throw JsonWebTokenError(std::string("the ") + part + " is not base64url");
        }
        buffer = (buffer << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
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
