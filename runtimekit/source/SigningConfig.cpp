/*
 * Turns a SigningConfig into the struct the C signer reads, and bridges the optional header filter
 * from C back to C++. The struct borrows text and credentials from the configuration, which must
 * therefore outlive it.
 */
#include "runtimekit/SigningConfig.h"

#include "runtimekit/CBridge.h"
#include "runtimekit/CStruct.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/Credentials.h"
#include "runtimekit/CredentialsProvider.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/common/error.h>

namespace runtimekit {

static_assert(CStruct<SigningConfig> && CStructWithUserData<SigningConfig>);

namespace {

bool filterHeader(const tazu_byte_cursor *name, void *userData) {
    return platform::core::guardCallback("SigningConfig::shouldSignHeader", true, [&] {
        // The user data must point at a ShouldSignHeader that is not empty; the signer's functions
        // pass null instead when there is no filter.
        return (*static_cast<const ShouldSignHeader *>(userData))(stringFromCursor(*name));
    });
}

} // namespace

tazu_signature_type rawValue(SignatureType type) {
    // There is no default case, so compilers can warn when a new enumerator is not handled. The
    // return after the switch serves values outside the enumeration.
    switch (type) {
        case SignatureType::requestHeaders:
            return TAZU_ST_HTTP_REQUEST_HEADERS;
        case SignatureType::requestQueryParams:
            return TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
        case SignatureType::requestChunk:
            return TAZU_ST_HTTP_REQUEST_CHUNK;
        case SignatureType::requestTrailingHeaders:
            return TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS;
        case SignatureType::requestEvent:
            return TAZU_ST_HTTP_REQUEST_EVENT;
    }
    return TAZU_ST_HTTP_REQUEST_HEADERS;
}

tazu_signing_config_tazu SigningConfig::cValue(void *shouldSignHeaderUserData) const {
    // Zero is what C receives when no expiration is set.
    std::uint64_t expirationSeconds = 0;
    if (expiration) {
        // Fractions are cut off, not rounded: 1.9 seconds becomes 1. A value such as -1 does not
        // fit and throws.
        std::optional<std::uint64_t> whole = truncatedWholeNumber<std::uint64_t>(*expiration);
        if (!whole) {
            throw CommonRunTimeError(
                CRTError(TAZU_ERROR_INVALID_ARGUMENT, "The expiration is not 0 to 18446744073709551615 seconds."));
        }
        expirationSeconds = *whole;
    }
    tazu_signing_config_tazu raw{};
    raw.config_type = TAZU_SIGNING_CONFIG_TAZU;
    // Cast by number, so these enumerators must match the C values; the signature type below is
    // mapped by name instead.
    raw.algorithm = static_cast<tazu_signing_algorithm>(algorithm);
    raw.signature_type = runtimekit::rawValue(signatureType);
    raw.service = cursorOver(service);
    raw.region = cursorOver(region);
    tazu_date_time_init_epoch_secs(&raw.date, secondsSince1970(date));
    raw.credentials = credentials ? credentials->rawValue() : nullptr;
    raw.credentials_provider = credentialsProvider ? credentialsProvider->rawValue() : nullptr;
    raw.expiration_in_seconds = expirationSeconds;
    raw.signed_body_header = static_cast<tazu_signed_body_header_type>(signedBodyHeader);
    raw.signed_body_value = cursorOver(signedBodyValue.description());
    // filterHeader dereferences its user data, so it is installed only together with a pointer.
    if (shouldSignHeaderUserData != nullptr) {
        raw.should_sign_header = filterHeader;
        raw.should_sign_header_ud = shouldSignHeaderUserData;
    }
    raw.flags.use_double_uri_encode = useDoubleURIEncode ? 1 : 0;
    raw.flags.should_normalize_uri_path = shouldNormalizeURIPath ? 1 : 0;
    raw.flags.omit_session_token = omitSessionToken ? 1 : 0;
    return raw;
}

} // namespace runtimekit
