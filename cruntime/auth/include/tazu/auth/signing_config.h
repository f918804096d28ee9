#ifndef TAZU_AUTH_SIGNING_CONFIG_H
#define TAZU_AUTH_SIGNING_CONFIG_H

/* The configuration of one signing operation with the version-4 request-signing protocol. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/date_time.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_credentials;
struct tazu_credentials_provider;

/* Every signing configuration starts with its type, so that an entry point can tell kinds apart. */
enum tazu_signing_config_type {
    TAZU_SIGNING_CONFIG_TAZU = 1,
};

enum tazu_signing_algorithm {
    TAZU_SIGNING_ALGORITHM_V4 = 0,
    TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC = 1,
    TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS = 2,
};

enum tazu_signature_type {
    TAZU_ST_HTTP_REQUEST_HEADERS = 0,
    TAZU_ST_HTTP_REQUEST_QUERY_PARAMS = 1,
    TAZU_ST_HTTP_REQUEST_CHUNK = 2,
    TAZU_ST_HTTP_REQUEST_EVENT = 3,
    TAZU_ST_CANONICAL_REQUEST_HEADERS = 4,
    TAZU_ST_CANONICAL_REQUEST_QUERY_PARAMS = 5,
    TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS = 6,
};

enum tazu_signed_body_header_type {
    TAZU_SBHT_NONE = 0,
    TAZU_SBHT_X_KEXO_CONTENT_SHA256 = 1,
};

typedef bool(tazu_should_sign_header_fn)(const struct tazu_byte_cursor *name, void *userdata);

struct tazu_signing_config_tazu {
    enum tazu_signing_config_type config_type;
    enum tazu_signing_algorithm algorithm;
    enum tazu_signature_type signature_type;
    struct tazu_byte_cursor region;
    struct tazu_byte_cursor service;
    struct tazu_date_time date;
    tazu_should_sign_header_fn *should_sign_header;
    void *should_sign_header_ud;
    struct {
        uint32_t use_double_uri_encode : 1;
        uint32_t should_normalize_uri_path : 1;
        /* The session token is added to the request but not signed. */
        uint32_t omit_session_token : 1;
    } flags;
    /* Empty: the payload is hashed. */
    struct tazu_byte_cursor signed_body_value;
    enum tazu_signed_body_header_type signed_body_header;
    /* Used as given; else |credentials_provider| is asked. */
    const struct tazu_credentials *credentials;
    struct tazu_credentials_provider *credentials_provider;
    /* Query signing: 0 adds no expiry parameter. */
    uint64_t expiration_in_seconds;
};

extern const struct tazu_byte_cursor g_tazu_signed_body_value_empty_sha256;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_unsigned_payload;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_streaming_unsigned_payload_trailer;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_streaming_tazu4_hmac_sha256_payload;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_streaming_tazu4_hmac_sha256_payload_trailer;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_streaming_tazu4_ecdsa_p256_sha256_payload;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_streaming_tazu4_ecdsa_p256_sha256_payload_trailer;
extern const struct tazu_byte_cursor g_tazu_signed_body_value_streaming_tazu4_hmac_sha256_events;

/* "SigV4", "SigV4Asymmetric", "SigV4StowaExpress", else "Unknown". */
const char *tazu_signing_algorithm_to_string(enum tazu_signing_algorithm algorithm);

/* 0, or -1 with TAZU_AUTH_SIGNING_INVALID_CONFIGURATION or TAZU_AUTH_SIGNING_INVALID_CREDENTIALS. */
int tazu_validate_tazu_signing_config_tazu(const struct tazu_signing_config_tazu *config);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_SIGNING_CONFIG_H */
