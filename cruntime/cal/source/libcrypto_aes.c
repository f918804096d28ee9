/*
 * Implements AES-256 in CBC, CTR, GCM and key wrap mode on OpenSSL's EVP interface, behind the
 * symmetric cipher vtable. The public constructors check the given material and pass it to s_new,
 * which copies or generates the key and IV and creates one context for each direction. CBC, CTR
 * and GCM stream data through s_encrypt or s_decrypt and finish in s_final, with GCM also handling
 * its tag. Key wrap gathers the message in working_buffer and does its work at finalize. An
 * OpenSSL failure after construction puts the cipher in the error state through s_fail.
 */
#include <tazu/cal/symmetric_cipher.h>

#include "private/libcrypto.h"

#include <tazu/common/assert.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <limits.h>

#define KEYWRAP_BLOCK_SIZE 8
/* Just a starting size, as s_keywrap_collect appends dynamically. A wrapped 32 byte key, 32 + 8
   bytes, fits without growing. */
#define KEYWRAP_WORKING_BUFFER_SIZE 40

enum aes_mode {
    AES_MODE_CBC,
    AES_MODE_CTR,
    AES_MODE_GCM,
    AES_MODE_KEYWRAP,
};

/* The generic cipher is embedded and its impl points back at this struct, so both are one
   allocation and are freed together. Each direction has its own context and so keeps its own
   position in the stream. */
struct libcrypto_aes {
    struct tazu_symmetric_cipher cipher;
    enum aes_mode mode;
    const EVP_CIPHER *evp_cipher;
    EVP_CIPHER_CTX *encryptor;
    EVP_CIPHER_CTX *decryptor;
    /* Key wrap collects the whole message before it wraps or unwraps it. */
    struct tazu_byte_buf working_buffer;
};

static int s_fail(struct tazu_symmetric_cipher *cipher, int error) {
    cipher->state = TAZU_SYMMETRIC_CIPHER_ERROR;
    return tazu_libcrypto_raise(error);
}

/* Starts ctx over with the stored key, IV and AAD. It raises no error of its own: s_new raises one
   directly, the other callers through s_fail. */
static int s_init_context(struct libcrypto_aes *aes, EVP_CIPHER_CTX *ctx, int enc) {
    struct tazu_symmetric_cipher *cipher = &aes->cipher;
    const unsigned char *iv = aes->mode == AES_MODE_KEYWRAP ? NULL : cipher->iv.buffer;
    if (aes->mode == AES_MODE_KEYWRAP) {
        /* OpenSSL refuses wrap ciphers unless this flag is set before init. The NULL IV selects
           the default initial value. */
        EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    }
    if (EVP_CipherInit_ex(ctx, aes->evp_cipher, NULL, cipher->key.buffer, iv, enc) != 1) {
        return TAZU_OP_ERR;
    }
    /* A NULL output tells OpenSSL that the bytes are additional data, which has to go in before
       any message data. The length must fit the int parameter. */
    if (aes->mode == AES_MODE_GCM && cipher->aad.len > 0) {
        int ignored = 0;
        if (cipher->aad.len > INT_MAX ||
            EVP_CipherUpdate(ctx, NULL, &ignored, cipher->aad.buffer, (int)cipher->aad.len) != 1) {
            return TAZU_OP_ERR;
        }
    }
    return TAZU_OP_SUCCESS;
}

/* Also used by s_new for a partly built cipher: calloc left unset context pointers NULL, and
   EVP_CIPHER_CTX_free accepts NULL. The allocator is read from the cipher before the release frees
   both structs. */
static void s_destroy(struct tazu_symmetric_cipher *cipher) {
    struct libcrypto_aes *aes = cipher->impl;
    EVP_CIPHER_CTX_free(aes->encryptor);
    EVP_CIPHER_CTX_free(aes->decryptor);
    tazu_byte_buf_clean_up_secure(&aes->working_buffer);
    tazu_byte_buf_clean_up_secure(&cipher->key);
    tazu_byte_buf_clean_up_secure(&cipher->iv);
    tazu_byte_buf_clean_up_secure(&cipher->aad);
    tazu_byte_buf_clean_up_secure(&cipher->tag);
    tazu_mem_release(cipher->allocator, aes);
}

static int s_reset(struct tazu_symmetric_cipher *cipher) {
    struct libcrypto_aes *aes = cipher->impl;
    tazu_byte_buf_secure_zero(&aes->working_buffer);
    /* Key wrap contexts are initialised at each finalize, so there is no context to rewind. The
       other modes start over with the same key and IV. */
    if (aes->mode == AES_MODE_KEYWRAP) {
        return TAZU_OP_SUCCESS;
    }
    if (s_init_context(aes, aes->encryptor, 1) || s_init_context(aes, aes->decryptor, 0)) {
        return s_fail(cipher, TAZU_ERROR_INVALID_ARGUMENT);
    }
    return TAZU_OP_SUCCESS;
}

static int s_stream(
    struct tazu_symmetric_cipher *cipher,
    EVP_CIPHER_CTX *ctx,
    struct tazu_byte_cursor input,
    struct tazu_byte_buf *out) {
    /* CBC encryption can hold back up to 15 bytes from earlier calls and release them now: 15 held
       plus 17 new gives 32 bytes, which is 17 + 16 - 1. A failure here returns before OpenSSL sees
       the input and leaves the cipher state as it was. */
    if (tazu_symmetric_cipher_try_ensure_sufficient_buffer_space(out, input.len + cipher->block_size - 1)) {
        return TAZU_OP_ERR;
    }
    int written = 0;
    if (EVP_CipherUpdate(ctx, out->buffer + out->len, &written, input.ptr, (int)input.len) != 1) {
        return s_fail(cipher, TAZU_ERROR_INVALID_ARGUMENT);
    }
    out->len += (size_t)written;
    return TAZU_OP_SUCCESS;
}

static int s_encrypt(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor input, struct tazu_byte_buf *out) {
    struct libcrypto_aes *aes = cipher->impl;
    return s_stream(cipher, aes->encryptor, input, out);
}

static int s_decrypt(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor input, struct tazu_byte_buf *out) {
    struct libcrypto_aes *aes = cipher->impl;
    return s_stream(cipher, aes->decryptor, input, out);
}

/* Shared end of the streaming modes. CBC encryption writes its padded last block of 16 bytes here,
   while CTR and GCM add no bytes. The caller picks the error code for a failed final call. */
static int s_final(struct tazu_symmetric_cipher *cipher, EVP_CIPHER_CTX *ctx, struct tazu_byte_buf *out, int error) {
    if (tazu_symmetric_cipher_try_ensure_sufficient_buffer_space(out, cipher->block_size)) {
        return TAZU_OP_ERR;
    }
    int written = 0;
    if (EVP_CipherFinal_ex(ctx, out->buffer + out->len, &written) != 1) {
        return s_fail(cipher, error);
    }
    out->len += (size_t)written;
    return TAZU_OP_SUCCESS;
}

static int s_finalize_encryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    struct libcrypto_aes *aes = cipher->impl;
    return s_final(cipher, aes->encryptor, out, TAZU_ERROR_INVALID_ARGUMENT);
}

static int s_finalize_decryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    struct libcrypto_aes *aes = cipher->impl;
    return s_final(cipher, aes->decryptor, out, TAZU_ERROR_INVALID_ARGUMENT);
}

static int s_gcm_finalize_encryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    struct libcrypto_aes *aes = cipher->impl;
    if (s_final(cipher, aes->encryptor, out, TAZU_ERROR_INVALID_ARGUMENT)) {
        return TAZU_OP_ERR;
    }
    /* The tag exists only after the final call, so it is read here and stored on the cipher. */
    unsigned char tag[TAZU_AES_GCM_TAG_LEN];
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, sizeof(tag)),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_CIPHER_CTX_get_params(aes->encryptor, params) != 1) {
        return s_fail(cipher, TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    tazu_symmetric_cipher_set_tag(cipher, tazu_byte_cursor_from_array(tag, sizeof(tag)));
    return TAZU_OP_SUCCESS;
}

static int s_gcm_finalize_decryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    struct libcrypto_aes *aes = cipher->impl;
    /* The expected tag must have been set on the cipher before finalizing. */
    if (cipher->tag.len != TAZU_AES_GCM_TAG_LEN) {
        return s_fail(cipher, TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM);
    }
    /* OpenSSL compares the tag during the final call, so it has to be handed over first. Until
       that call succeeds, the plaintext already produced by s_decrypt is unauthenticated. */
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, cipher->tag.buffer, cipher->tag.len),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_CIPHER_CTX_set_params(aes->decryptor, params) != 1) {
        return s_fail(cipher, TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    /* A tag mismatch surfaces as a failed final call, hence the signature error. */
    return s_final(cipher, aes->decryptor, out, TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED);
}

/* Appends to the working buffer and leaves out untouched, because key wrap needs the complete
   message. The same function serves both directions, which part ways at finalize. */
static int
s_keywrap_collect(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor input, struct tazu_byte_buf *out) {
    (void)out;
    struct libcrypto_aes *aes = cipher->impl;
    return tazu_byte_buf_append_dynamic_secure(&aes->working_buffer, &input);
}

static int s_keywrap_finalize(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out, int enc) {
    struct libcrypto_aes *aes = cipher->impl;
    struct tazu_byte_buf *input = &aes->working_buffer;
    /* Staying 8 below INT_MAX keeps both the cast to int and the length of the wrapped output in
       range. */
    if (input->len == 0 || input->len > INT_MAX - KEYWRAP_BLOCK_SIZE) {
        return s_fail(cipher, TAZU_ERROR_INVALID_STATE);
    }
    /* Wrapping adds one 8 byte block, so 32 bytes become 40. Unwrapping shortens the message but
       reserves the same amount. */
    if (tazu_symmetric_cipher_try_ensure_sufficient_buffer_space(out, input->len + KEYWRAP_BLOCK_SIZE)) {
        return TAZU_OP_ERR;
    }
    EVP_CIPHER_CTX *ctx = enc ? aes->encryptor : aes->decryptor;
    int written = 0;
    int tail = 0;
    /* The order matters: the context is initialised for this message first, and the final call
       writes behind the bytes counted in written. */
    if (s_init_context(aes, ctx, enc) ||
        EVP_CipherUpdate(ctx, out->buffer + out->len, &written, input->buffer, (int)input->len) != 1 || written < 0 ||
        EVP_CipherFinal_ex(ctx, out->buffer + out->len + written, &tail) != 1) {
        /* A failed unwrap may already have written bytes past out->len, so the rest of the buffer
           is wiped and the length is not moved. */
        OPENSSL_cleanse(out->buffer + out->len, out->capacity - out->len);
        return s_fail(cipher, TAZU_ERROR_INVALID_STATE);
    }
    out->len += (size_t)written + (size_t)tail;
    return TAZU_OP_SUCCESS;
}

static int s_keywrap_finalize_encryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    return s_keywrap_finalize(cipher, out, 1);
}

static int s_keywrap_finalize_decryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    return s_keywrap_finalize(cipher, out, 0);
}

static struct tazu_symmetric_cipher_vtable s_cbc_vtable = {
    .alg_name = "AES-CBC 256",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .reset = s_reset,
    .encrypt = s_encrypt,
    .decrypt = s_decrypt,
    .finalize_encryption = s_finalize_encryption,
    .finalize_decryption = s_finalize_decryption,
};

static struct tazu_symmetric_cipher_vtable s_ctr_vtable = {
    .alg_name = "AES-CTR 256",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .reset = s_reset,
    .encrypt = s_encrypt,
    .decrypt = s_decrypt,
    .finalize_encryption = s_finalize_encryption,
    .finalize_decryption = s_finalize_decryption,
};

/* GCM streams like CBC and CTR; just its finalizers differ, because of the tag. */
static struct tazu_symmetric_cipher_vtable s_gcm_vtable = {
    .alg_name = "AES-GCM 256",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .reset = s_reset,
    .encrypt = s_encrypt,
    .decrypt = s_decrypt,
    .finalize_encryption = s_gcm_finalize_encryption,
    .finalize_decryption = s_gcm_finalize_decryption,
};

static struct tazu_symmetric_cipher_vtable s_keywrap_vtable = {
    .alg_name = "AES-KEYWRAP 256",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .reset = s_reset,
    .encrypt = s_keywrap_collect,
    .decrypt = s_keywrap_collect,
    .finalize_encryption = s_keywrap_finalize_encryption,
    .finalize_decryption = s_keywrap_finalize_decryption,
};

/* A NULL cursor is accepted, as it means the argument was not given; a length without a pointer is
   not. */
static bool s_cursor_is_unusable(const struct tazu_byte_cursor *cursor) {
    return cursor != NULL && cursor->len > 0 && cursor->ptr == NULL;
}

/* A NULL key or IV passes, since s_copy_or_generate makes one where the mode needs it.
   tazu_aes_keywrap_256_new relies on this by passing a NULL IV with length 0. */
static int s_check_material(const struct tazu_byte_cursor *key, const struct tazu_byte_cursor *iv, size_t iv_len) {
    if (s_cursor_is_unusable(key) || s_cursor_is_unusable(iv)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (key != NULL && key->len != TAZU_AES_256_KEY_BYTE_LEN) {
        return tazu_raise_error(TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM);
    }
    if (iv != NULL && iv->len != iv_len) {
        return tazu_raise_error(TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM);
    }
    return TAZU_OP_SUCCESS;
}

static void s_copy_or_generate(
    struct tazu_allocator *allocator,
    struct tazu_byte_buf *dest,
    const struct tazu_byte_cursor *given,
    size_t len,
    bool is_counter_mode,
    bool is_key) {
    /* Given lengths were checked by s_check_material, so the copy has the size the mode needs; len
       is used for generated material. */
    if (given != NULL) {
        tazu_byte_buf_init_copy_from_cursor(dest, allocator, *given);
        return;
    }
    tazu_byte_buf_init(dest, allocator, len);
    if (is_key) {
        tazu_symmetric_cipher_generate_key(len, dest);
    } else {
        tazu_symmetric_cipher_generate_initialization_vector(len, is_counter_mode, dest);
    }
}

static struct tazu_symmetric_cipher *s_new(
    struct tazu_allocator *allocator,
    enum aes_mode mode,
    const struct tazu_byte_cursor *key,
    const struct tazu_byte_cursor *iv,
    const struct tazu_byte_cursor *aad) {
    struct libcrypto_aes *aes = tazu_mem_calloc(allocator, 1, sizeof(struct libcrypto_aes));
    struct tazu_symmetric_cipher *cipher = &aes->cipher;
    cipher->allocator = allocator;
    cipher->impl = aes;
    cipher->key_length_bits = TAZU_AES_256_KEY_BIT_LEN;
    cipher->block_size = TAZU_AES_256_CIPHER_BLOCK_SIZE;
    cipher->state = TAZU_SYMMETRIC_CIPHER_READY;
    aes->mode = mode;

    switch (mode) {
        case AES_MODE_CBC:
            cipher->vtable = &s_cbc_vtable;
            aes->evp_cipher = EVP_aes_256_cbc();
            break;
        case AES_MODE_CTR:
            cipher->vtable = &s_ctr_vtable;
            aes->evp_cipher = EVP_aes_256_ctr();
            break;
        case AES_MODE_GCM:
            cipher->vtable = &s_gcm_vtable;
            aes->evp_cipher = EVP_aes_256_gcm();
            break;
        case AES_MODE_KEYWRAP:
            cipher->vtable = &s_keywrap_vtable;
            aes->evp_cipher = EVP_aes_256_wrap();
            /* Replaces the AES block size set above, as key wrap works in 8 byte units. */
            cipher->block_size = KEYWRAP_BLOCK_SIZE;
            break;
    }

    s_copy_or_generate(allocator, &cipher->key, key, TAZU_AES_256_KEY_BYTE_LEN, false, true);
    if (mode == AES_MODE_GCM) {
        s_copy_or_generate(allocator, &cipher->iv, iv, TAZU_AES_GCM_IV_LEN, false, false);
        if (aad != NULL) {
            tazu_byte_buf_init_copy_from_cursor(&cipher->aad, allocator, *aad);
        }
    } else if (mode != AES_MODE_KEYWRAP) {
        s_copy_or_generate(allocator, &cipher->iv, iv, TAZU_AES_256_CIPHER_BLOCK_SIZE, mode == AES_MODE_CTR, false);
    }
    if (mode == AES_MODE_KEYWRAP) {
        tazu_byte_buf_init(&aes->working_buffer, allocator, KEYWRAP_WORKING_BUFFER_SIZE);
    }

    aes->encryptor = EVP_CIPHER_CTX_new();
    aes->decryptor = EVP_CIPHER_CTX_new();
    if (aes->encryptor == NULL || aes->decryptor == NULL) {
        tazu_libcrypto_raise(TAZU_ERROR_INVALID_ARGUMENT);
        goto on_error;
    }
    /* Key wrap is left out because s_keywrap_finalize initialises the context it needs. */
    if (mode != AES_MODE_KEYWRAP &&
        (s_init_context(aes, aes->encryptor, 1) || s_init_context(aes, aes->decryptor, 0))) {
        tazu_libcrypto_raise(TAZU_ERROR_INVALID_ARGUMENT);
        goto on_error;
    }
    return cipher;

on_error:
    s_destroy(cipher);
    return NULL;
}

struct tazu_symmetric_cipher *tazu_aes_cbc_256_new(
    struct tazu_allocator *allocator, const struct tazu_byte_cursor *key, const struct tazu_byte_cursor *iv) {
    if (s_check_material(key, iv, TAZU_AES_256_CIPHER_BLOCK_SIZE)) {
        return NULL;
    }
    return s_new(allocator, AES_MODE_CBC, key, iv, NULL);
}

struct tazu_symmetric_cipher *tazu_aes_ctr_256_new(
    struct tazu_allocator *allocator, const struct tazu_byte_cursor *key, const struct tazu_byte_cursor *iv) {
    if (s_check_material(key, iv, TAZU_AES_256_CIPHER_BLOCK_SIZE)) {
        return NULL;
    }
    return s_new(allocator, AES_MODE_CTR, key, iv, NULL);
}

struct tazu_symmetric_cipher *tazu_aes_gcm_256_new(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *key,
    const struct tazu_byte_cursor *iv,
    const struct tazu_byte_cursor *aad) {
    if (s_check_material(key, iv, TAZU_AES_GCM_IV_LEN)) {
        return NULL;
    }
    if (s_cursor_is_unusable(aad)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* OpenSSL takes the AAD length as an int. Checking here gives a specific error before anything
       is allocated. */
    if (aad != NULL && aad->len > INT_MAX) {
        tazu_raise_error(TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM);
        return NULL;
    }
    return s_new(allocator, AES_MODE_GCM, key, iv, aad);
}

struct tazu_symmetric_cipher *
tazu_aes_keywrap_256_new(struct tazu_allocator *allocator, const struct tazu_byte_cursor *key) {
    if (s_check_material(key, NULL, 0)) {
        return NULL;
    }
    return s_new(allocator, AES_MODE_KEYWRAP, key, NULL, NULL);
}
