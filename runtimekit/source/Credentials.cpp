/*
 * Wraps a reference-counted C credentials record: it is either built from C++ texts or shared with
 * C, and each object releases one reference when destroyed. The getters read the record afresh and
 * hand out copies, with nullopt for what is missing.
 */
#include "runtimekit/Credentials.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <platform/foundation/Text.h>

#include <tazu/auth/credentials.h>
#include <tazu/common/error.h>

#include <cmath>

namespace runtimekit {

namespace {

// 2^64 s after 1970 and later never come.
std::uint64_t expirationInC(std::optional<Instant> expiration) {
    if (!expiration) {
        return TAZU_CREDENTIALS_NEVER_EXPIRES;
    }
    double seconds = secondsSince1970(*expiration);
    // The bound is exactly 2^64, which a double can hold; the largest 64-bit integer would round
    // up to it. NaN compares false here and goes on to the conversion below.
    if (seconds >= 18446744073709551616.0) {
        return TAZU_CREDENTIALS_NEVER_EXPIRES;
    }
    std::optional<std::uint64_t> whole = truncatedWholeNumber<std::uint64_t>(seconds);
    if (!whole) {
        throw CommonRunTimeError(
            CRTError(TAZU_ERROR_INVALID_ARGUMENT, "The expiration is not a number of seconds since 1970."));
    }
    return *whole;
}

// Bytes that are not UTF-8 give nullopt, as an empty field does, and are not repaired: a key with
// replaced characters would be a different key.
std::optional<std::string> textIfUtf8(tazu_byte_cursor cursor) {
    if (cursor.len == 0) {
        return std::nullopt;
    }
    std::string_view bytes(reinterpret_cast<const char *>(cursor.ptr), cursor.len);
    if (!platform::foundation::isValidUtf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

} // namespace

Credentials::Credentials(
    std::string_view accessKey,
    std::string_view secret,
    const std::optional<std::string> &sessionToken,
    const std::optional<std::string> &accountId,
    std::optional<Instant> expiration) {
    // The cursors only borrow the arguments' bytes, which outlive the C call below. A text with a
    // NUL byte or an unusable expiration throws before any record exists.
    tazu_credentials_options options{};
    options.access_key_id = cursorOverCText(accessKey);
    options.secret_access_key = cursorOverCText(secret);
    options.session_token = cursorOverCText(sessionToken);
    options.account_id = cursorOverCText(accountId);
    options.expiration_timepoint_seconds = expirationInC(expiration);
    rawValue_ = tazu_credentials_new_with_options(processAllocator(), &options);
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

std::shared_ptr<Credentials> Credentials::makeFromC(const tazu_credentials *rawValue) {
    // Takes the reference that the new object's destructor will release; the caller's own stays
    // untouched.
    tazu_credentials_acquire(rawValue);
    return std::make_shared<Credentials>(Passkey{}, rawValue);
}

Credentials::~Credentials() {
    tazu_credentials_release(rawValue_);
}

std::optional<std::string> Credentials::getAccessKey() const {
    return textIfUtf8(tazu_credentials_get_access_key_id(rawValue_));
}

std::optional<std::string> Credentials::getSecret() const {
    return textIfUtf8(tazu_credentials_get_secret_access_key(rawValue_));
}

std::optional<std::string> Credentials::getSessionToken() const {
    return textIfUtf8(tazu_credentials_get_session_token(rawValue_));
}

std::optional<std::string> Credentials::getAccountId() const {
    return textIfUtf8(tazu_credentials_get_account_id(rawValue_));
}

std::optional<Instant> Credentials::getExpiration() const {
    std::uint64_t seconds = tazu_credentials_get_expiration_timepoint_seconds(rawValue_);
    // The same marker that expirationInC writes for no expiration, so nullopt comes back as
    // nullopt.
    if (seconds == TAZU_CREDENTIALS_NEVER_EXPIRES) {
        return std::nullopt;
    }
    return instantAt(static_cast<double>(seconds));
}

} // namespace runtimekit
