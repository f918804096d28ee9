/*
 * Backs elliptic-curve key pairs with libcrypto: builds them from raw parts, DER data or fresh
 * randomness, signs and verifies digests, and computes a missing public half. A pair keeps its key
 * twice, as bytes in one buffer laid out 0x04 | X | Y | D and as EVP keys for libcrypto to work
 * with. The constructors fill the buffer through s_new_pair and attach the EVP keys, and the
 * operations are then reached through the vtable. A pair made from a private part alone can sign
 * at once, but must go through s_derive_pub_key before it can verify.
 */
#include <tazu/cal/ecc.h>

#include "private/ecc_impl.h"
#include "private/libcrypto.h"

#include <tazu/cal/der.h>
#include <tazu/common/assert.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <string.h>

#define MAX_COORDINATE_SIZE 48
/* Upper bound of a DER-encoded ECDSA signature: two integers of coordinate size plus 8 bytes of
   framing, which is 2 for the sequence header and, for each integer, 2 of header and 1 possible
   leading zero. For P-384 that is 2 * 48 + 8 = 104. */
#define MAX_SIGNATURE_SIZE (2 * MAX_COORDINATE_SIZE + 8)

/* The generic pair and its libcrypto keys share one allocation. pair.impl points back to this
   struct, so releasing impl releases the pair as well. */
struct libcrypto_ecc {
    struct tazu_ecc_key_pair pair;
    /* Either key may be NULL when that half is absent. When both are set they are the same
       EVP_PKEY, and each field holds its own reference. */
    EVP_PKEY *priv_key;
    EVP_PKEY *pub_key;
};

/* Any value other than P-256 maps to P-384, so an unsupported curve has to be turned away earlier. */
static const char *s_group_name(enum tazu_ecc_curve_name curve_name) {
    return curve_name == TAZU_CAL_ECDSA_P256 ? "prime256v1" : "secp384r1";
}

/* An EVP key from whichever parts are present (|point| is 0x04 | X | Y). */
static EVP_PKEY *
s_import(enum tazu_ecc_curve_name curve_name, struct tazu_byte_cursor point, struct tazu_byte_cursor private_d) {
    EVP_PKEY *pkey = NULL;
    EVP_PKEY_CTX *ctx = NULL;
    BIGNUM *d = NULL;
    unsigned char d_native[MAX_COORDINATE_SIZE];
    /* Room for the group name, the public point, the private scalar and the end marker. The
       entries point at the caller's bytes and at d_native, which must stay in place until
       EVP_PKEY_fromdata has run. */
    OSSL_PARAM params[4];
    size_t count = 0;

    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, (char *)s_group_name(curve_name), 0);
    if (point.len > 0) {
        params[count++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, (void *)point.ptr, point.len);
    }
    if (private_d.len > 0) {
        TAZU_FATAL_ASSERT(private_d.len <= sizeof(d_native));
        d = BN_secure_new();
        /* OSSL_PARAM integers use the machine's byte order while private_d is big-endian, so the
           scalar goes through a BIGNUM. On a little-endian machine 01 02 becomes 02 01. Padding
           keeps the full length when the scalar has leading zeros. */
        if (d == NULL || BN_bin2bn(private_d.ptr, (int)private_d.len, d) == NULL ||
            BN_bn2nativepad(d, d_native, (int)private_d.len) < 0) {
            goto done;
        }
        params[count++] = OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, d_native, private_d.len);
    }
    params[count] = OSSL_PARAM_construct_end();

    ctx = EVP_PKEY_CTX_new_from_name(NULL, "EC", NULL);
    if (ctx == NULL || EVP_PKEY_fromdata_init(ctx) != 1) {
        goto done;
    }
    int selection = private_d.len > 0 ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
    if (EVP_PKEY_fromdata(ctx, &pkey, selection, params) != 1) {
        pkey = NULL;
    }

done:
    /* Success and failure both end here, because d_native may hold the private scalar. ctx and d
       can still be NULL, which the free functions accept. No error is raised; callers turn a NULL
       result into one. */
    OPENSSL_cleanse(d_native, sizeof(d_native));
    BN_clear_free(d);
    EVP_PKEY_CTX_free(ctx);
    return pkey;
}

/* Drops one reference for each key field, so a key shared by both lives until the second call.
   impl goes last because pair lies inside it. */
static void s_destroy(struct tazu_ecc_key_pair *pair) {
    struct libcrypto_ecc *impl = pair->impl;
    EVP_PKEY_free(impl->priv_key);
    EVP_PKEY_free(impl->pub_key);
    tazu_byte_buf_clean_up_secure(&pair->key_buf);
    tazu_mem_release(pair->allocator, impl);
}

/* Sets pub_x, pub_y and priv_d to their slices of key_buf, or to empty. With 32-byte coordinates X
   starts at offset 1, Y at 33 and D at 65. A zero length is how the other functions tell that a
   part is missing. */
static void s_set_views(struct tazu_ecc_key_pair *pair, bool has_public, bool has_private) {
    size_t size = tazu_ecc_key_coordinate_byte_size_from_curve_name(pair->curve_name);
    uint8_t *base = pair->key_buf.buffer;
    pair->pub_x = has_public ? tazu_byte_buf_from_array(base + 1, size) : tazu_byte_buf_from_array(NULL, 0);
    pair->pub_y = has_public ? tazu_byte_buf_from_array(base + 1 + size, size) : tazu_byte_buf_from_array(NULL, 0);
    pair->priv_d =
        has_private ? tazu_byte_buf_from_array(base + 1 + 2 * size, size) : tazu_byte_buf_from_array(NULL, 0);
}

/* The prefix byte plus X and Y: 65 bytes for P-256, 97 for P-384. Only meaningful once both
   coordinates are written, since until then their slots hold zeros. */
static struct tazu_byte_cursor s_point(const struct tazu_ecc_key_pair *pair) {
    size_t size = tazu_ecc_key_coordinate_byte_size_from_curve_name(pair->curve_name);
    return tazu_byte_cursor_from_array(pair->key_buf.buffer, 1 + 2 * size);
}

/* Multiplies the curve's generator by D to get X and Y, then swaps the private-only EVP key for
   one with both halves. Succeeds at once if the public part is already there. */
static int s_derive_pub_key(struct tazu_ecc_key_pair *pair) {
    struct libcrypto_ecc *impl = pair->impl;
    if (pair->pub_x.len > 0) {
        return TAZU_OP_SUCCESS;
    }
    if (pair->priv_d.len == 0 || impl->priv_key == NULL) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
    }
    int result = TAZU_OP_ERR;
    size_t size = tazu_ecc_key_coordinate_byte_size_from_curve_name(pair->curve_name);
    int nid = pair->curve_name == TAZU_CAL_ECDSA_P256 ? NID_X9_62_prime256v1 : NID_secp384r1;
    EC_GROUP *group = EC_GROUP_new_by_curve_name_ex(NULL, NULL, nid);
    EC_POINT *point = group != NULL ? EC_POINT_new(group) : NULL;
    BIGNUM *d = BN_secure_new();
    EVP_PKEY *full = NULL;
    /* EC_POINT_point2oct writes 0x04 | X | Y straight into the front of key_buf and ends just
       before D, at offset 1 + 2 * size. The views report no public part until this whole chain has
       succeeded. */
    if (point == NULL || d == NULL || BN_bin2bn(pair->priv_d.buffer, (int)size, d) == NULL ||
        EC_POINT_mul(group, point, d, NULL, NULL, NULL) != 1 ||
        EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, pair->key_buf.buffer, 1 + 2 * size, NULL) !=
            1 + 2 * size) {
        tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        goto done;
    }
    s_set_views(pair, true, true);
    full = s_import(pair->curve_name, s_point(pair), tazu_byte_cursor_from_buf(&pair->priv_d));
    if (full == NULL) {
        /* Go back to the private-only state. The old signing key is still in place, and a later
           call tries again instead of taking the early success return above. */
        memset(pair->key_buf.buffer + 1, 0, 2 * size);
        s_set_views(pair, false, true);
        tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        goto done;
    }
    /* The old key is dropped only now that its replacement exists. pub_key was NULL, as there was
       no public part, so no reference is lost by setting it; the added reference is for this
       second field. */
    EVP_PKEY_free(impl->priv_key);
    impl->priv_key = full;
    EVP_PKEY_up_ref(full);
    impl->pub_key = full;
    result = TAZU_OP_SUCCESS;

done:
    BN_clear_free(d);
    EC_POINT_free(point);
    EC_GROUP_free(group);
    return result;
}

/* Signs the given bytes as they are: no hashing takes place here, so message must already be a
   digest. The DER signature is appended to signature_output. */
static int s_sign_message(
    const struct tazu_ecc_key_pair *pair,
    const struct tazu_byte_cursor *message,
    struct tazu_byte_buf *signature_output) {
    const struct libcrypto_ecc *impl = pair->impl;
    if (impl->priv_key == NULL) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
    }
    /* The signature lands in a local buffer first, so the output needs room for the actual length,
       which varies between signatures, and not for the maximum. signature_len goes in as capacity
       and comes out as bytes written. */
    unsigned char signature[MAX_SIGNATURE_SIZE + 16];
    size_t signature_len = sizeof(signature);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(NULL, impl->priv_key, NULL);
    if (ctx == NULL || EVP_PKEY_sign_init(ctx) != 1 ||
        EVP_PKEY_sign(ctx, signature, &signature_len, message->ptr, message->len) != 1) {
        EVP_PKEY_CTX_free(ctx);
        return tazu_libcrypto_raise(TAZU_ERROR_SYS_CALL_FAILURE);
    }
    EVP_PKEY_CTX_free(ctx);
    if (tazu_byte_buf_append(signature_output, &(struct tazu_byte_cursor){.len = signature_len, .ptr = signature})) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    return TAZU_OP_SUCCESS;
}

static int s_verify_signature(
    const struct tazu_ecc_key_pair *pair,
    const struct tazu_byte_cursor *message,
    const struct tazu_byte_cursor *signature) {
    const struct libcrypto_ecc *impl = pair->impl;
    if (impl->pub_key == NULL) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
    }
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(NULL, impl->pub_key, NULL);
    if (ctx == NULL || EVP_PKEY_verify_init(ctx) != 1) {
        EVP_PKEY_CTX_free(ctx);
        return tazu_libcrypto_raise(TAZU_ERROR_SYS_CALL_FAILURE);
    }
    /* Zero means the signature does not match, and a negative value that the check could not be
       completed, as with malformed DER. Both are reported as a failed validation. */
    int verified = EVP_PKEY_verify(ctx, signature->ptr, signature->len, message->ptr, message->len);
    EVP_PKEY_CTX_free(ctx);
    if (verified != 1) {
        return tazu_libcrypto_raise(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED);
    }
    return TAZU_OP_SUCCESS;
}

/* A maximum for sizing buffers, not the length of a particular signature: 72 bytes for P-256, 104
   for P-384. */
static size_t s_signature_length(const struct tazu_ecc_key_pair *pair) {
    return 2 * tazu_ecc_key_coordinate_byte_size_from_curve_name(pair->curve_name) + 8;
}

static struct tazu_ecc_key_pair_vtable s_vtable = {
    .destroy = s_destroy,
    .derive_pub_key = s_derive_pub_key,
    .sign_message = s_sign_message,
    .verify_signature = s_verify_signature,
    .signature_length = s_signature_length,
};

/* A pair with its key buffer filled from the parts given (each empty or of coordinate size). */
static struct libcrypto_ecc *s_new_pair(
    struct tazu_allocator *allocator,
    enum tazu_ecc_curve_name curve_name,
    struct tazu_byte_cursor x,
    struct tazu_byte_cursor y,
    struct tazu_byte_cursor d) {
    size_t size = tazu_ecc_key_coordinate_byte_size_from_curve_name(curve_name);
    struct libcrypto_ecc *impl = tazu_mem_calloc(allocator, 1, sizeof(struct libcrypto_ecc));
    struct tazu_ecc_key_pair *pair = &impl->pair;
    pair->allocator = allocator;
    atomic_init(&pair->ref_count, 1);
    pair->curve_name = curve_name;
    pair->vtable = &s_vtable;
    pair->impl = impl;
    /* One prefix byte and three parts: 97 bytes for P-256, 145 for P-384. */
    tazu_byte_buf_init(&pair->key_buf, allocator, 3 * size + 1);
    memset(pair->key_buf.buffer, 0, pair->key_buf.capacity);
    pair->key_buf.buffer[0] = 0x04;
    /* len counts the X and Y slots even while they are zero, and is extended over D only when a
       private part is given. */
    pair->key_buf.len = 1 + 2 * size;
    /* x decides for both coordinates, so y must be present whenever x is. Exactly size bytes are
       read from each part, whatever its cursor says. */
    if (x.len > 0) {
        memcpy(pair->key_buf.buffer + 1, x.ptr, size);
        memcpy(pair->key_buf.buffer + 1 + size, y.ptr, size);
    }
    if (d.len > 0) {
        memcpy(pair->key_buf.buffer + 1 + 2 * size, d.ptr, size);
        pair->key_buf.len += size;
    }
    s_set_views(pair, x.len > 0, d.len > 0);
    return impl;
}

/* Imports the pair's parts into libcrypto; a private part makes a signing key, a public part a verifying one. */
static int s_import_pair(struct libcrypto_ecc *impl) {
    struct tazu_ecc_key_pair *pair = &impl->pair;
    struct tazu_byte_cursor point = pair->pub_x.len > 0 ? s_point(pair) : (struct tazu_byte_cursor){0};
    EVP_PKEY *pkey = s_import(pair->curve_name, point, tazu_byte_cursor_from_buf(&pair->priv_d));
    if (pkey == NULL) {
        return TAZU_OP_ERR;
    }
    if (pair->priv_d.len > 0) {
        impl->priv_key = pkey;
    }
    if (point.len > 0) {
        /* The new key comes with one reference. If priv_key took it, pub_key needs another; with a
           public part alone, pub_key takes the original. */
        if (impl->priv_key != NULL) {
            EVP_PKEY_up_ref(pkey);
        }
        impl->pub_key = pkey;
    }
    return TAZU_OP_SUCCESS;
}

/* A coordinate size of 0 is taken to mean an unsupported curve. */
static int s_check_curve(enum tazu_ecc_curve_name curve_name) {
    if (tazu_ecc_key_coordinate_byte_size_from_curve_name(curve_name) == 0) {
        return tazu_raise_error(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM);
    }
    return TAZU_OP_SUCCESS;
}

/* The scalar must have the full coordinate size, so a shorter number needs leading zeros. The
   public part stays empty, and verifying raises an error until it is derived. */
struct tazu_ecc_key_pair *tazu_ecc_key_pair_new_from_private_key(
    struct tazu_allocator *allocator, enum tazu_ecc_curve_name curve_name, const struct tazu_byte_cursor *priv_key) {
    if (s_check_curve(curve_name)) {
        return NULL;
    }
    if (priv_key->len != tazu_ecc_key_coordinate_byte_size_from_curve_name(curve_name)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_byte_cursor none = {0};
    struct libcrypto_ecc *impl = s_new_pair(allocator, curve_name, none, none, *priv_key);
    if (s_import_pair(impl)) {
        /* The pair was never handed out, so it is destroyed directly and not through its reference
           count. */
        s_destroy(&impl->pair);
        tazu_libcrypto_raise(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return &impl->pair;
}

/* The resulting pair can verify but not sign. A point that is not on the curve fails in the
   import, where libcrypto checks it while decoding. */
struct tazu_ecc_key_pair *tazu_ecc_key_pair_new_from_public_key(
    struct tazu_allocator *allocator,
    enum tazu_ecc_curve_name curve_name,
    const struct tazu_byte_cursor *public_key_x,
    const struct tazu_byte_cursor *public_key_y) {
    if (s_check_curve(curve_name)) {
        return NULL;
    }
    size_t size = tazu_ecc_key_coordinate_byte_size_from_curve_name(curve_name);
    if (public_key_x->len != size || public_key_y->len != size) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct libcrypto_ecc *impl =
        s_new_pair(allocator, curve_name, *public_key_x, *public_key_y, (struct tazu_byte_cursor){0});
    if (s_import_pair(impl)) {
        s_destroy(&impl->pair);
        tazu_libcrypto_raise(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return &impl->pair;
}

/* Generates the key in libcrypto and copies its parts into key_buf. No import follows, since the
   generated EVP key already holds both halves. */
struct tazu_ecc_key_pair *
tazu_ecc_key_pair_new_generate_random(struct tazu_allocator *allocator, enum tazu_ecc_curve_name curve_name) {
    size_t size = tazu_ecc_key_coordinate_byte_size_from_curve_name(curve_name);
    if (size == 0) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    EVP_PKEY *pkey = EVP_PKEY_Q_keygen(NULL, NULL, "EC", s_group_name(curve_name));
    BIGNUM *d = NULL;
    unsigned char point[1 + 2 * MAX_COORDINATE_SIZE];
    unsigned char d_bytes[MAX_COORDINATE_SIZE];
    size_t point_len = 0;
    struct tazu_ecc_key_pair *result = NULL;
    /* BN_bn2binpad keeps D at full width: on P-256 a scalar that fits in 31 bytes gets one leading
       zero. Only an uncompressed point is accepted, because X and Y are cut from it at fixed
       offsets. */
    if (pkey == NULL || EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1 ||
        BN_bn2binpad(d, d_bytes, (int)size) != (int)size ||
        EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &point_len) != 1 ||
        point_len != 1 + 2 * size || point[0] != 0x04) {
        tazu_libcrypto_raise(TAZU_ERROR_SYS_CALL_FAILURE);
        goto done;
    }
    struct libcrypto_ecc *impl = s_new_pair(
        allocator,
        curve_name,
        tazu_byte_cursor_from_array(point + 1, size),
        tazu_byte_cursor_from_array(point + 1 + size, size),
        tazu_byte_cursor_from_array(d_bytes, size));
    /* priv_key takes over the reference from key generation and pub_key gets a second one.
       Clearing pkey stops the free below from dropping a reference the pair now owns. */
    impl->priv_key = pkey;
    EVP_PKEY_up_ref(pkey);
    impl->pub_key = pkey;
    pkey = NULL;
    result = &impl->pair;

done:
    OPENSSL_cleanse(d_bytes, sizeof(d_bytes));
    BN_clear_free(d);
    EVP_PKEY_free(pkey);
    return result;
}

struct tazu_ecc_key_pair *
tazu_ecc_key_pair_new_from_asn1(struct tazu_allocator *allocator, const struct tazu_byte_cursor *encoded_keys) {
    struct tazu_der_decoder *decoder = tazu_der_decoder_new(allocator, *encoded_keys);
    if (decoder == NULL) {
        return NULL;
    }
    struct tazu_ecc_key_pair *result = NULL;
    struct tazu_byte_cursor x = {0};
    struct tazu_byte_cursor y = {0};
    struct tazu_byte_cursor d = {0};
    enum tazu_ecc_curve_name curve_name = TAZU_CAL_ECDSA_P256;
    if (tazu_der_decoder_load_ecc_key_pair(decoder, &x, &y, &d, &curve_name)) {
        goto done;
    }
    /* The parts are copied into key_buf here, so the pair does not depend on the decoder that is
       destroyed below. */
    struct libcrypto_ecc *impl = s_new_pair(allocator, curve_name, x, y, d);
    if (s_import_pair(impl)) {
        s_destroy(&impl->pair);
        tazu_libcrypto_raise(TAZU_ERROR_SYS_CALL_FAILURE);
        goto done;
    }
    result = &impl->pair;

done:
    tazu_der_decoder_destroy(decoder);
    return result;
}
