#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>
#include <tazu/auth/signing.h>

#include <tazu/cal/ecc.h>
#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

#include <stdatomic.h>

struct tazu_credentials_identity_access_key {
    struct tazu_string *access_key_id;
    struct tazu_string *secret_access_key;
    struct tazu_string *session_token;
    struct tazu_string *account_id;
};

struct tazu_credentials_identity_token {
    struct tazu_string *token;
};

struct tazu_credentials_identity_ecc {
    struct tazu_string *access_key_id;
    struct tazu_string *session_token;
    struct tazu_ecc_key_pair *ecc_key;
};

struct tazu_credentials {
    struct tazu_allocator *allocator;
    atomic_uint_fast64_t ref_count;
    uint64_t expiration_timepoint_seconds;
    enum tazu_credentials_identity_type identity_type;
    union {
        struct tazu_credentials_identity_access_key access_key;
        struct tazu_credentials_identity_token token;
        struct tazu_credentials_identity_ecc ecc;
    } identity;
};

static bool s_present(struct tazu_byte_cursor cursor) {
    return cursor.ptr != NULL && cursor.len > 0;
}

static struct tazu_string *s_copy_if_present(struct tazu_allocator *allocator, struct tazu_byte_cursor cursor) {
    return s_present(cursor) ? tazu_string_new_from_cursor(allocator, &cursor) : NULL;
}

static struct tazu_credentials *
s_new(struct tazu_allocator *allocator, enum tazu_credentials_identity_type type, uint64_t expiration) {
    struct tazu_credentials *credentials = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_credentials));
    credentials->allocator = allocator;
    atomic_init(&credentials->ref_count, 1);
    credentials->identity_type = type;
    credentials->expiration_timepoint_seconds = expiration;
    return credentials;
}

static void s_destroy(struct tazu_credentials *credentials) {
    switch (credentials->identity_type) {
        case TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY:
            tazu_string_destroy(credentials->identity.access_key.access_key_id);
            tazu_string_destroy_secure(credentials->identity.access_key.secret_access_key);
            tazu_string_destroy_secure(credentials->identity.access_key.session_token);
            tazu_string_destroy_secure(credentials->identity.access_key.account_id);
            break;
        case TAZU_CREDENTIALS_IDENTITY_TOKEN:
            tazu_string_destroy_secure(credentials->identity.token.token);
            break;
        case TAZU_CREDENTIALS_IDENTITY_ECC:
            tazu_string_destroy(credentials->identity.ecc.access_key_id);
            tazu_string_destroy_secure(credentials->identity.ecc.session_token);
            tazu_ecc_key_pair_release(credentials->identity.ecc.ecc_key);
            break;
        case TAZU_CREDENTIALS_IDENTITY_ANONYMOUS:
            break;
    }
    tazu_mem_release(credentials->allocator, credentials);
}

struct tazu_credentials *
tazu_credentials_new_with_options(struct tazu_allocator *allocator, const struct tazu_credentials_options *options) {
    if (!s_present(options->access_key_id) || !s_present(options->secret_access_key)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials *credentials =
        s_new(allocator, TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY, options->expiration_timepoint_seconds);
    struct tazu_credentials_identity_access_key *identity = &credentials->identity.access_key;
    identity->access_key_id = tazu_string_new_from_cursor(allocator, &options->access_key_id);
    identity->secret_access_key = tazu_string_new_from_cursor(allocator, &options->secret_access_key);
    identity->session_token = s_copy_if_present(allocator, options->session_token);
    identity->account_id = s_copy_if_present(allocator, options->account_id);
    return credentials;
}

struct tazu_credentials *tazu_credentials_new(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor access_key_id_cursor,
    struct tazu_byte_cursor secret_access_key_cursor,
    struct tazu_byte_cursor session_token_cursor,
    uint64_t expiration_timepoint_seconds) {
    struct tazu_credentials_options options = {
        .access_key_id = access_key_id_cursor,
        .secret_access_key = secret_access_key_cursor,
        .session_token = session_token_cursor,
        .expiration_timepoint_seconds = expiration_timepoint_seconds,
    };
    return tazu_credentials_new_with_options(allocator, &options);
}

struct tazu_credentials *tazu_credentials_new_from_string(
    struct tazu_allocator *allocator,
    const struct tazu_string *access_key_id,
    const struct tazu_string *secret_access_key,
    const struct tazu_string *session_token,
    uint64_t expiration_timepoint_seconds) {
    return tazu_credentials_new(
        allocator,
        tazu_byte_cursor_from_string(access_key_id),
        tazu_byte_cursor_from_string(secret_access_key),
        tazu_byte_cursor_from_string(session_token),
        expiration_timepoint_seconds);
}

struct tazu_credentials *tazu_credentials_new_anonymous(struct tazu_allocator *allocator) {
    return s_new(allocator, TAZU_CREDENTIALS_IDENTITY_ANONYMOUS, TAZU_CREDENTIALS_NEVER_EXPIRES);
}

struct tazu_credentials *tazu_credentials_new_token(
    struct tazu_allocator *allocator, struct tazu_byte_cursor token, uint64_t expiration_timepoint_seconds) {
    if (!s_present(token)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials *credentials =
        s_new(allocator, TAZU_CREDENTIALS_IDENTITY_TOKEN, expiration_timepoint_seconds);
    credentials->identity.token.token = tazu_string_new_from_cursor(allocator, &token);
    return credentials;
}

struct tazu_credentials *tazu_credentials_new_ecc(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor access_key_id,
    struct tazu_ecc_key_pair *ecc_key,
    struct tazu_byte_cursor session_token,
    uint64_t expiration_timepoint_in_seconds) {
    if (access_key_id.len == 0 || ecc_key == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_AUTH_GENERAL, "Provided credentials do not have a valid access_key_id or ecc_key");
        return NULL;
    }
    struct tazu_credentials *credentials =
        s_new(allocator, TAZU_CREDENTIALS_IDENTITY_ECC, expiration_timepoint_in_seconds);
    credentials->identity.ecc.access_key_id = tazu_string_new_from_cursor(allocator, &access_key_id);
    credentials->identity.ecc.session_token = s_copy_if_present(allocator, session_token);
    tazu_ecc_key_pair_acquire(ecc_key);
    credentials->identity.ecc.ecc_key = ecc_key;
    return credentials;
}

struct tazu_credentials *tazu_credentials_new_ecc_from_tazu_credentials(
    struct tazu_allocator *allocator, const struct tazu_credentials *credentials) {
    struct tazu_ecc_key_pair *key = tazu_ecc_key_pair_new_ecdsa_p256_key_from_tazu_credentials(allocator, credentials);
    if (key == NULL) {
        return NULL;
    }
    struct tazu_credentials *ecc = tazu_credentials_new_ecc(
        allocator,
        tazu_credentials_get_access_key_id(credentials),
        key,
        tazu_credentials_get_session_token(credentials),
        tazu_credentials_get_expiration_timepoint_seconds(credentials));
    tazu_ecc_key_pair_release(key);
    return ecc;
}

void tazu_credentials_acquire(const struct tazu_credentials *credentials) {
    if (credentials != NULL) {
        atomic_fetch_add(&((struct tazu_credentials *)credentials)->ref_count, 1);
    }
}

void tazu_credentials_release(const struct tazu_credentials *credentials) {
    if (credentials != NULL && atomic_fetch_sub(&((struct tazu_credentials *)credentials)->ref_count, 1) == 1) {
        s_destroy((struct tazu_credentials *)credentials);
    }
}

struct tazu_byte_cursor tazu_credentials_get_access_key_id(const struct tazu_credentials *credentials) {
    switch (credentials->identity_type) {
        case TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY:
            return tazu_byte_cursor_from_string(credentials->identity.access_key.access_key_id);
        case TAZU_CREDENTIALS_IDENTITY_ECC:
            return tazu_byte_cursor_from_string(credentials->identity.ecc.access_key_id);
        default:
            return (struct tazu_byte_cursor){0};
    }
}

struct tazu_byte_cursor tazu_credentials_get_secret_access_key(const struct tazu_credentials *credentials) {
    if (credentials->identity_type == TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY) {
        return tazu_byte_cursor_from_string(credentials->identity.access_key.secret_access_key);
    }
    return (struct tazu_byte_cursor){0};
}

struct tazu_byte_cursor tazu_credentials_get_session_token(const struct tazu_credentials *credentials) {
    switch (credentials->identity_type) {
        case TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY:
            return tazu_byte_cursor_from_string(credentials->identity.access_key.session_token);
        case TAZU_CREDENTIALS_IDENTITY_ECC:
            return tazu_byte_cursor_from_string(credentials->identity.ecc.session_token);
        default:
            return (struct tazu_byte_cursor){0};
    }
}

struct tazu_byte_cursor tazu_credentials_get_account_id(const struct tazu_credentials *credentials) {
    if (credentials->identity_type == TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY) {
        return tazu_byte_cursor_from_string(credentials->identity.access_key.account_id);
    }
    return (struct tazu_byte_cursor){0};
}

struct tazu_byte_cursor tazu_credentials_get_token(const struct tazu_credentials *credentials) {
    if (credentials->identity_type == TAZU_CREDENTIALS_IDENTITY_TOKEN) {
        return tazu_byte_cursor_from_string(credentials->identity.token.token);
    }
    return (struct tazu_byte_cursor){0};
}

uint64_t tazu_credentials_get_expiration_timepoint_seconds(const struct tazu_credentials *credentials) {
    return credentials->expiration_timepoint_seconds;
}

struct tazu_ecc_key_pair *tazu_credentials_get_ecc_key_pair(const struct tazu_credentials *credentials) {
    return credentials->identity_type == TAZU_CREDENTIALS_IDENTITY_ECC ? credentials->identity.ecc.ecc_key : NULL;
}

bool tazu_credentials_is_anonymous(const struct tazu_credentials *credentials) {
    return credentials->identity_type == TAZU_CREDENTIALS_IDENTITY_ANONYMOUS;
}

enum tazu_credentials_identity_type tazu_credentials_get_identity_type(const struct tazu_credentials *credentials) {
    return credentials->identity_type;
}
