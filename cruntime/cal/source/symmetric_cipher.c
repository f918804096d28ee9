/*
 * Guards symmetric ciphers with a small state machine and passes the work to the vtable. Encrypt,
 * decrypt and both finalize calls need the READY state; finalizing leaves it, and a successful
 * reset restores it. Alongside this are accessors for the stored key, vector and tag, and helpers
 * that generate random keys and vectors or make room in a buffer.
 */
#include <tazu/cal/symmetric_cipher.h>

#include <tazu/common/assert.h>

#include <tazu/common/device_random.h>

#include <limits.h>

static int s_check_input_size(const struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor input) {
    /* Leaves space for one more block, so that input plus padding still fits in an int. With
       16-byte blocks the largest input is 2147483631 bytes. */
    if (input.len > (size_t)INT_MAX - cipher->block_size) {
        return tazu_raise_error(TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_symmetric_cipher_encrypt(
    struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor to_encrypt, struct tazu_byte_buf *out) {
    /* The size is tested before the state, so oversized input gives the size error even on a
       finalized cipher. */
    if (s_check_input_size(cipher, to_encrypt)) {
        return TAZU_OP_ERR;
    }
    if (cipher->state != TAZU_SYMMETRIC_CIPHER_READY) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    return cipher->vtable->encrypt(cipher, to_encrypt, out);
}

int tazu_symmetric_cipher_decrypt(
    struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor to_decrypt, struct tazu_byte_buf *out) {
    if (s_check_input_size(cipher, to_decrypt)) {
        return TAZU_OP_ERR;
    }
    if (cipher->state != TAZU_SYMMETRIC_CIPHER_READY) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    return cipher->vtable->decrypt(cipher, to_decrypt, out);
}

int tazu_symmetric_cipher_finalize_encryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    if (cipher->state != TAZU_SYMMETRIC_CIPHER_READY) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    int result = cipher->vtable->finalize_encryption(cipher, out);
    /* An ERROR state set by the implementation is preserved. Otherwise the cipher becomes
       FINALIZED even if result is a failure, so a second finalize needs a reset first. */
    if (cipher->state != TAZU_SYMMETRIC_CIPHER_ERROR) {
        cipher->state = TAZU_SYMMETRIC_CIPHER_FINALIZED;
    }
    return result;
}

int tazu_symmetric_cipher_finalize_decryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out) {
    if (cipher->state != TAZU_SYMMETRIC_CIPHER_READY) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    int result = cipher->vtable->finalize_decryption(cipher, out);
    if (cipher->state != TAZU_SYMMETRIC_CIPHER_ERROR) {
        cipher->state = TAZU_SYMMETRIC_CIPHER_FINALIZED;
    }
    return result;
}

int tazu_symmetric_cipher_reset(struct tazu_symmetric_cipher *cipher) {
    /* Callable from any state, which makes it the way back from FINALIZED or ERROR. If it fails,
       this function leaves the state alone. */
    int result = cipher->vtable->reset(cipher);
    if (result == TAZU_OP_SUCCESS) {
        cipher->state = TAZU_SYMMETRIC_CIPHER_READY;
    }
    return result;
}

void tazu_symmetric_cipher_destroy(struct tazu_symmetric_cipher *cipher) {
    if (cipher != NULL) {
        cipher->vtable->destroy(cipher);
    }
}

struct tazu_byte_cursor tazu_symmetric_cipher_get_initialization_vector(const struct tazu_symmetric_cipher *cipher) {
    return tazu_byte_cursor_from_buf(&cipher->iv);
}

struct tazu_byte_cursor tazu_symmetric_cipher_get_key(const struct tazu_symmetric_cipher *cipher) {
    return tazu_byte_cursor_from_buf(&cipher->key);
}

struct tazu_byte_cursor tazu_symmetric_cipher_get_tag(const struct tazu_symmetric_cipher *cipher) {
    /* A view into the cipher's own buffer: set_tag and destroy invalidate it. */
    return tazu_byte_cursor_from_buf(&cipher->tag);
}

void tazu_symmetric_cipher_set_tag(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor tag) {
    /* The old tag is wiped and freed first, since the copy below initialises the buffer afresh and
       would otherwise leak it. */
    tazu_byte_buf_clean_up_secure(&cipher->tag);
    tazu_byte_buf_init_copy_from_cursor(&cipher->tag, cipher->allocator, tag);
}

bool tazu_symmetric_cipher_is_good(const struct tazu_symmetric_cipher *cipher) {
    return cipher->state == TAZU_SYMMETRIC_CIPHER_READY;
}

int tazu_symmetric_cipher_get_state(const struct tazu_symmetric_cipher *cipher) {
    return cipher->state;
}

static void s_random_bytes(size_t len, struct tazu_byte_buf *out) {
    int drawn = tazu_device_random_buffer_append(out, len);
    /* There is no fallback when randomness is unavailable: the process stops rather than continue
       with a predictable key or vector. */
    TAZU_FATAL_ASSERT(drawn == TAZU_OP_SUCCESS && "random bytes must be available");
}

void tazu_symmetric_cipher_generate_initialization_vector(
    size_t len_bytes, bool is_counter_mode, struct tazu_byte_buf *out) {
    if (!is_counter_mode) {
        s_random_bytes(len_bytes, out);
        return;
    }
    /* The last 4 bytes hold the block counter, so anything shorter would wrap the subtraction
       below. */
    TAZU_FATAL_ASSERT(len_bytes >= 4);
    s_random_bytes(len_bytes - 4, out);
    /* The counter starts at 1 in big-endian order. A 16-byte vector is 12 random bytes followed by
       00 00 00 01. */
    bool written = tazu_byte_buf_write_be32(out, 1);
    TAZU_FATAL_ASSERT(written);
}

void tazu_symmetric_cipher_generate_key(size_t len_bytes, struct tazu_byte_buf *out) {
    s_random_bytes(len_bytes, out);
}

int tazu_symmetric_cipher_try_ensure_sufficient_buffer_space(struct tazu_byte_buf *buf, size_t size) {
    if (buf->capacity - buf->len >= size) {
        return TAZU_OP_SUCCESS;
    }
    /* A buffer without an allocator cannot grow. With 64 bytes of capacity and 50 in use, a
       request for 16 exceeds the 14 left, so the buffer is enlarged or the call fails with a
       short-buffer error. */
    if (buf->allocator == NULL || tazu_byte_buf_reserve_relative(buf, size)) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    return TAZU_OP_SUCCESS;
}
