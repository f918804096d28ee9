#pragma once

#include "runtimekit/Instant.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct tazu_credentials;

namespace runtimekit {

// One immutable set of access credentials in a C credentials record: an access key, a secret, an optional session
// token, an optional account id and an optional expiration (whole seconds). Several objects may share one record,
// each holding a reference of its own; the record's secrets are wiped when its last reference goes. Any thread.
class Credentials {
    struct Passkey {};

public:
    // An empty session token or account id is absent; an expiration at or past 2^64 s after 1970 is none, a later
    // fraction of a second is dropped. Throws CommonRunTimeError: TAZU_ERROR_INVALID_ARGUMENT for an empty access
    // key or secret, a text holding a NUL byte, or an expiration that is not a number or lies a second or more
    // before 1970.
    Credentials(
        std::string_view accessKey,
        std::string_view secret,
        const std::optional<std::string> &sessionToken = std::nullopt,
        const std::optional<std::string> &accountId = std::nullopt,
        std::optional<Instant> expiration = std::nullopt);
    // Takes a reference of its own on |rawValue|, which C lent.
    [[nodiscard]] static std::shared_ptr<Credentials> makeFromC(const tazu_credentials *rawValue);
    Credentials(Passkey, const tazu_credentials *rawValue) : rawValue_(rawValue) {}
    ~Credentials();
    Credentials(const Credentials &) = delete;
    Credentials &operator=(const Credentials &) = delete;

    // Copies; absent when the record holds none, or when its bytes are not UTF-8.
    [[nodiscard]] std::optional<std::string> getAccessKey() const;
    [[nodiscard]] std::optional<std::string> getSecret() const;
    [[nodiscard]] std::optional<std::string> getSessionToken() const;
    [[nodiscard]] std::optional<std::string> getAccountId() const;
    // Absent when they never expire.
    [[nodiscard]] std::optional<Instant> getExpiration() const;

    [[nodiscard]] const tazu_credentials *rawValue() const { return rawValue_; }

private:
    const tazu_credentials *rawValue_;
};

} // namespace runtimekit
