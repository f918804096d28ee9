#include "private/signing_impl.h"

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>
#include <tazu/auth/signable.h>

#include <tazu/cal/ecc.h>
#include <tazu/cal/hash.h>
#include <tazu/cal/hmac.h>
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/encoding.h>
#include <tazu/common/logging.h>
#include <tazu/common/zero.h>

#define S_LS TAZU_LS_AUTH_SIGNING
#define S_MAX_COUNTER 254

/* n - 2 for the order n of the P-256 group. */
static const uint8_t s_n_minus_2[32] = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x4f,
};

int tazu_be_bytes_compare_constant_time(
    const struct tazu_byte_buf *lhs_raw_be_bigint,
    const struct tazu_byte_buf *rhs_raw_be_bigint,
    int *comparison_result) {
    TAZU_FATAL_ASSERT(tazu_byte_buf_is_valid(lhs_raw_be_bigint));
    TAZU_FATAL_ASSERT(tazu_byte_buf_is_valid(rhs_raw_be_bigint));
    size_t length = lhs_raw_be_bigint->len;
    if (length != rhs_raw_be_bigint->len) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    volatile uint8_t greater = 0;
    volatile uint8_t equal = 1;
    for (size_t i = 0; i < length; ++i) {
        volatile int32_t lhs = lhs_raw_be_bigint->buffer[i];
        volatile int32_t rhs = rhs_raw_be_bigint->buffer[i];
        /* (rhs - lhs) >> 31 is all ones exactly when lhs > rhs; both are bytes, so no overflow. */
        int32_t lhs_is_larger = (int32_t)((uint32_t)(rhs - lhs) >> 31);
        uint32_t differs = (uint32_t)(lhs ^ rhs);
        int32_t byte_equal = (int32_t)(((differs | (0U - differs)) >> 31) ^ 1U);
        greater |= (uint8_t)(lhs_is_larger & equal);
        equal &= (uint8_t)byte_equal;
    }
    *comparison_result = (int)greater * 2 + (int)equal - 1;
    return 0;
}

void tazu_be_bytes_add_one_constant_time(struct tazu_byte_buf *raw_be_bigint) {
    TAZU_FATAL_ASSERT(tazu_byte_buf_is_valid(raw_be_bigint));
    uint32_t carry = 1;
    for (size_t i = raw_be_bigint->len; i > 0; --i) {
        uint32_t sum = (uint32_t)raw_be_bigint->buffer[i - 1] + carry;
        raw_be_bigint->buffer[i - 1] = (uint8_t)(sum & 0xff);
        carry = sum >> 8;
    }
}

struct tazu_ecc_key_pair *tazu_ecc_key_pair_new_ecdsa_p256_key_from_tazu_credentials(
    struct tazu_allocator *allocator, const struct tazu_credentials *credentials) {
    if (allocator == NULL || credentials == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_byte_cursor access_key_id = tazu_credentials_get_access_key_id(credentials);
    struct tazu_byte_cursor secret = tazu_credentials_get_secret_access_key(credentials);
    struct tazu_ecc_key_pair *key = NULL;

    struct tazu_byte_buf input_key;
    struct tazu_byte_buf fixed_input;
    uint8_t k0_storage[32];
    struct tazu_byte_buf k0 = tazu_byte_buf_from_empty_array(k0_storage, sizeof(k0_storage));
    struct tazu_byte_buf n_minus_2 = tazu_byte_buf_from_array(s_n_minus_2, sizeof(s_n_minus_2));
    tazu_byte_buf_init(&input_key, allocator, secret.len + 6);
    tazu_byte_buf_init(&fixed_input, allocator, 64 + access_key_id.len);
    struct tazu_byte_cursor prefix = tazu_byte_cursor_from_c_str("TAZU4A");
    struct tazu_byte_cursor label = tazu_byte_cursor_from_c_str("TAZU4-ECDSA-P256-SHA256");
    if (tazu_byte_buf_append_dynamic_secure(&input_key, &prefix) ||
        tazu_byte_buf_append_dynamic_secure(&input_key, &secret)) {
        goto done;
    }
    struct tazu_byte_cursor input_key_cursor = tazu_byte_cursor_from_buf(&input_key);
    for (uint32_t counter = 1; counter <= S_MAX_COUNTER; ++counter) {
        tazu_byte_buf_reset(&fixed_input, true);
        if (!tazu_byte_buf_write_be32(&fixed_input, 1) || tazu_byte_buf_append_dynamic(&fixed_input, &label) ||
            tazu_byte_buf_append_byte_dynamic(&fixed_input, 0) ||
            tazu_byte_buf_append_dynamic(&fixed_input, &access_key_id) ||
            tazu_byte_buf_append_byte_dynamic(&fixed_input, (uint8_t)counter) ||
            tazu_byte_buf_reserve_relative(&fixed_input, 4) || !tazu_byte_buf_write_be32(&fixed_input, 256)) {
            goto done;
        }
        tazu_byte_buf_reset(&k0, true);
        struct tazu_byte_cursor fixed_cursor = tazu_byte_cursor_from_buf(&fixed_input);
        if (tazu_sha256_hmac_compute(allocator, &input_key_cursor, &fixed_cursor, &k0, 0)) {
            goto done;
        }
        TAZU_FATAL_ASSERT(k0.len == tazu_ecc_key_coordinate_byte_size_from_curve_name(TAZU_CAL_ECDSA_P256));
        int comparison = 0;
        if (tazu_be_bytes_compare_constant_time(&k0, &n_minus_2, &comparison)) {
            goto done;
        }
        if (comparison > 0) {
            continue;
        }
        tazu_be_bytes_add_one_constant_time(&k0);
        struct tazu_byte_cursor private_key = tazu_byte_cursor_from_buf(&k0);
        key = tazu_ecc_key_pair_new_from_private_key(allocator, TAZU_CAL_ECDSA_P256, &private_key);
        if (key != NULL && tazu_ecc_key_pair_derive_public_key(key)) {
            tazu_ecc_key_pair_release(key);
            key = NULL;
        }
        goto done;
    }
    tazu_raise_error(TAZU_AUTH_SIGNING_INVALID_CREDENTIALS);
done:
    tazu_secure_zero(k0_storage, sizeof(k0_storage));
    tazu_byte_buf_clean_up_secure(&input_key);
    tazu_byte_buf_clean_up_secure(&fixed_input);
    return key;
}

int tazu_validate_v4a_authorization_value(
    struct tazu_allocator *allocator,
    struct tazu_ecc_key_pair *ecc_key,
    struct tazu_byte_cursor string_to_sign,
    struct tazu_byte_cursor signature_value) {
    TAZU_LOGF_DEBUG(
        S_LS,
        "(id=%p) Verifying v4a auth value using string-to-sign: \n" TAZU_PRI_BYTES "\n\n",
        (void *)ecc_key,
        TAZU_BYTE_CURSOR_PRI(string_to_sign));
    struct tazu_byte_cursor trimmed = tazu_trim_padded_sigv4a_signature(signature_value);
    size_t decoded_length = 0;
    if (tazu_hex_compute_decoded_len(trimmed.len, &decoded_length)) {
        return -1;
    }
    if (trimmed.len % 2 != 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_HEX_STR);
    }
    struct tazu_byte_buf der;
    tazu_byte_buf_init(&der, allocator, decoded_length);
    uint8_t digest[TAZU_SHA256_LEN];
    struct tazu_byte_buf digest_buf = tazu_byte_buf_from_empty_array(digest, sizeof(digest));
    int result = -1;
    if (tazu_hex_decode(&trimmed, &der) || tazu_sha256_compute(allocator, &string_to_sign, &digest_buf, 0)) {
        goto done;
    }
    struct tazu_byte_cursor digest_cursor = tazu_byte_cursor_from_buf(&digest_buf);
    struct tazu_byte_cursor der_cursor = tazu_byte_cursor_from_buf(&der);
    result = tazu_ecc_key_pair_verify_signature(ecc_key, &digest_cursor, &der_cursor);
done:
    tazu_byte_buf_clean_up(&der);
    return result;
}

static int s_verify_failed(const char *message, int error) {
    TAZU_LOGF_ERROR(S_LS, "%s", message);
    return error != 0 ? tazu_raise_error(error) : -1;
}

int tazu_verify_sigv4a_signing(
    struct tazu_allocator *allocator,
    const struct tazu_signable *signable,
    const struct tazu_signing_config_tazu *config,
    struct tazu_byte_cursor expected_canonical_request,
    struct tazu_byte_cursor signature,
    struct tazu_byte_cursor ecc_key_pub_x,
    struct tazu_byte_cursor ecc_key_pub_y) {
    if (config == NULL || config->config_type != TAZU_SIGNING_CONFIG_TAZU) {
        return s_verify_failed(
            "Signing config is not an TAZU signing config", TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION);
    }
    if (tazu_validate_tazu_signing_config_tazu(config)) {
        return s_verify_failed("Signing config failed validation", TAZU_AUTH_SIGNING_INVALID_CONFIGURATION);
    }
    if (config->algorithm != TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC) {
        return s_verify_failed("Signing algorithm is not V4_ASYMMETRIC", TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (config->credentials == NULL) {
        return s_verify_failed("TAZU credentials were not provided/null", TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_signing_state_tazu *state = tazu_signing_state_new(allocator, config, signable, NULL, NULL);
    if (state == NULL) {
        return s_verify_failed("Unable to create new signing state", 0);
    }
    TAZU_LOGF_DEBUG(
        S_LS,
        "(id=%p) Verifying v4a signature against expected canonical request: \n" TAZU_PRI_BYTES
        "\n\nusing ecc key:\n X:" TAZU_PRI_BYTES "\n Y:" TAZU_PRI_BYTES "\n\n",
        (const void *)signable,
        TAZU_BYTE_CURSOR_PRI(expected_canonical_request),
        TAZU_BYTE_CURSOR_PRI(ecc_key_pub_x),
        TAZU_BYTE_CURSOR_PRI(ecc_key_pub_y));
    int result = -1;
    struct tazu_ecc_key_pair *public_key =
        tazu_ecc_key_new_from_hex_coordinates(allocator, TAZU_CAL_ECDSA_P256, ecc_key_pub_x, ecc_key_pub_y);
    if (public_key == NULL) {
        s_verify_failed("Unable to create an ECC key from provided coordinates", 0);
        goto done;
    }
    if (tazu_credentials_get_ecc_key_pair(state->config.credentials) == NULL) {
        struct tazu_credentials *ecc =
            tazu_credentials_new_ecc_from_tazu_credentials(allocator, state->config.credentials);
        if (ecc == NULL) {
            s_verify_failed("Unable to create ECC from provided credentials", 0);
            goto done;
        }
        tazu_signing_state_set_credentials(state, ecc);
        tazu_credentials_release(ecc);
    }
    if (tazu_signing_build_canonical_request(state)) {
        s_verify_failed("Unable to canonicalize request for signing", 0);
        goto done;
    }
    struct tazu_byte_cursor canonical = tazu_byte_cursor_from_buf(&state->canonical_request);
    if (!tazu_byte_cursor_eq(&canonical, &expected_canonical_request)) {
        s_verify_failed(
            "Canonicalized request and expected canonical request do not match", TAZU_AUTH_CANONICAL_REQUEST_MISMATCH);
        goto done;
    }
    if (tazu_signing_build_string_to_sign(state)) {
        s_verify_failed("Unable to build string to sign from canonical request", 0);
        goto done;
    }
    if (tazu_validate_v4a_authorization_value(
            allocator, public_key, tazu_byte_cursor_from_buf(&state->string_to_sign), signature)) {
        s_verify_failed("Signature does not validate", TAZU_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE);
        goto done;
    }
    result = 0;
done:
    tazu_ecc_key_pair_release(public_key);
    tazu_signing_state_destroy(state);
    return result;
}
