/*
 * Turns one signable and its configuration into a signature, in three stages that share a single
 * state object. The first stage fills the date, payload hash, credential scope and the payload
 * part of the string to sign; the second joins them under the algorithm name; the third signs that
 * text and stores the outcome in the state's result. Each stage reads buffers that an earlier one
 * appended to, so they run in that order, once, on a state whose buffers start empty. The name
 * tables have to be initialised before a request is signed, because header and query checks use
 * them. A separate helper copies a canonical request with session tokens masked for log lines.
 */
#include "private/signing_impl.h"

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>
#include <tazu/auth/signable.h>

#include <tazu/cal/ecc.h>
#include <tazu/cal/hash.h>
#include <tazu/cal/hmac.h>
#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/encoding.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/common/uri.h>
#include <tazu/common/zero.h>
#include <tazu/io/stream.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define S_LS TAZU_LS_AUTH_SIGNING
/* Size of the stack buffer that s_hash_payload reuses for each read, so a long body is hashed
   without being held in memory as a whole. */
#define S_PAYLOAD_READ_SIZE 4096
/* A P-256 signature in DER takes at most 72 bytes, which is 144 hex characters. DER drops or adds
   bytes depending on the numbers inside, so shorter signatures are filled up to this length where
   a fixed size is wanted. */
#define S_SIGV4A_PADDED_SIGNATURE_LENGTH 144

/* The first |byte| in |text|, or NULL; an empty cursor may have no pointer at all. */
static const uint8_t *s_find_byte(struct tazu_byte_cursor text, uint8_t byte) {
    /* The length is tested first because memchr must not be given a null pointer, not even with a
       count of zero. */
    return text.len == 0 ? NULL : memchr(text.ptr, byte, text.len);
}

/* The capitals matter for query names, which go into the canonical query with their case kept.
   Header names are lowercased for signing, so there the spelling only shows in the result. */
TAZU_STATIC_STRING_FROM_LITERAL(s_content_header_name, "x-kexo-content-sha256");
TAZU_STATIC_STRING_FROM_LITERAL(s_authorization_header_name, "Authorization");
TAZU_STATIC_STRING_FROM_LITERAL(s_authorization_query_param_name, "X-Kexo-Signature");
TAZU_STATIC_STRING_FROM_LITERAL(s_algorithm_query_param_name, "X-Kexo-Algorithm");
TAZU_STATIC_STRING_FROM_LITERAL(s_credential_query_param_name, "X-Kexo-Credential");
TAZU_STATIC_STRING_FROM_LITERAL(s_date_name, "X-Kexo-Date");
TAZU_STATIC_STRING_FROM_LITERAL(s_signed_headers_query_param_name, "X-Kexo-SignedHeaders");
TAZU_STATIC_STRING_FROM_LITERAL(s_security_token_name, "X-Kexo-Security-Token");
TAZU_STATIC_STRING_FROM_LITERAL(s_stowasession_token_name, "X-Kexo-Stowasession-Token");
TAZU_STATIC_STRING_FROM_LITERAL(s_expires_query_param_name, "X-Kexo-Expires");
TAZU_STATIC_STRING_FROM_LITERAL(s_region_set_name, "X-Kexo-Region-Set");

/* The public names are pointers to the static strings above. They are constant addresses, so they
   can be used before the library is initialised. */
const struct tazu_string *g_tazu_signing_content_header_name = (const struct tazu_string *)&s_content_header_name_s;
const struct tazu_string *g_tazu_signing_authorization_header_name =
    (const struct tazu_string *)&s_authorization_header_name_s;
const struct tazu_string *g_tazu_signing_authorization_query_param_name =
    (const struct tazu_string *)&s_authorization_query_param_name_s;
const struct tazu_string *g_tazu_signing_algorithm_query_param_name =
    (const struct tazu_string *)&s_algorithm_query_param_name_s;
const struct tazu_string *g_tazu_signing_credential_query_param_name =
    (const struct tazu_string *)&s_credential_query_param_name_s;
const struct tazu_string *g_tazu_signing_date_name = (const struct tazu_string *)&s_date_name_s;
const struct tazu_string *g_tazu_signing_signed_headers_query_param_name =
    (const struct tazu_string *)&s_signed_headers_query_param_name_s;
const struct tazu_string *g_tazu_signing_security_token_name = (const struct tazu_string *)&s_security_token_name_s;
const struct tazu_string *g_tazu_signing_stowasession_token_name =
    (const struct tazu_string *)&s_stowasession_token_name_s;
const struct tazu_string *g_tazu_signing_expires_query_param_name =
    (const struct tazu_string *)&s_expires_query_param_name_s;
const struct tazu_string *g_tazu_signing_region_set_name = (const struct tazu_string *)&s_region_set_name_s;

#define S_CURSOR(literal) TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(literal)

/* A header found here is passed over without an error. It is still sent but is not covered by the
   signature, so it may change on the way without making the signature invalid. */
static struct tazu_byte_cursor s_skipped_headers[] = {
    S_CURSOR("x-kexon-trace-id"),
    S_CURSOR("User-Agent"),
    S_CURSOR("connection"),
    S_CURSOR("expect"),
    S_CURSOR("sec-websocket-key"),
    S_CURSOR("sec-websocket-protocol"),
    S_CURSOR("sec-websocket-version"),
    S_CURSOR("upgrade"),
    S_CURSOR("transfer-encoding"),
};

/* Signing itself puts these headers into the result. Applying the result keeps existing headers of
   the same name, so a request that already had one would end up with two; it is refused instead.
   The stowasession token is missing here because it is forbidden under one algorithm only, which
   s_build_canonical_headers tests separately. */
static struct tazu_byte_cursor s_forbidden_headers[] = {
    S_CURSOR("x-kexo-content-sha256"),
    S_CURSOR("X-Kexo-Date"),
    S_CURSOR("Authorization"),
    S_CURSOR("X-Kexo-Region-Set"),
    S_CURSOR("X-Kexo-Security-Token"),
};

/* Names that query signing adds to the request. They are compared with the decoded key of each
   request parameter, ignoring case. */
static struct tazu_byte_cursor s_forbidden_params[] = {
    S_CURSOR("X-Kexo-Signature"),
    S_CURSOR("X-Kexo-Date"),
    S_CURSOR("X-Kexo-Credential"),
    S_CURSOR("X-Kexo-Algorithm"),
    S_CURSOR("X-Kexo-SignedHeaders"),
    S_CURSOR("X-Kexo-Security-Token"),
    S_CURSOR("X-Kexo-Expires"),
    S_CURSOR("X-Kexo-Region-Set"),
};

/* The three tables are filled by tazu_signing_init_signing_tables and only looked up while
   signing. Cleaning them up therefore has to wait until no signing operation is running. */
static struct tazu_hash_table s_skipped_header_table;
static struct tazu_hash_table s_forbidden_header_table;
static struct tazu_hash_table s_forbidden_params_table;

/* Adapts the typed comparison to the void pointers the hash table passes. It has to ignore case
   just as the table's hash function does, or two spellings of one name would hash alike and still
   not match. */
static bool s_cursor_eq_ignore_case(const void *a, const void *b) {
    return tazu_byte_cursor_eq_ignore_case(a, b);
}

/* The keys are addresses of entries in |names|, not copies, and no destroy callbacks are set, so
   the array has to outlive the table. The static arrays above do. When a put fails, the table is
   left initialised for the caller to clean up. */
static int s_init_table(
    struct tazu_hash_table *table, struct tazu_allocator *allocator, struct tazu_byte_cursor *names, size_t count) {
    if (tazu_hash_table_init(
            table, allocator, count, tazu_hash_byte_cursor_ptr_ignore_case, s_cursor_eq_ignore_case, NULL, NULL)) {
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (tazu_hash_table_put(table, &names[i], NULL, NULL)) {
            return -1;
        }
    }
    return 0;
}

/* The chain stops at the first table that fails, and the clean-up then runs over all three. It
   relies on clean-up accepting a table that is still zeroed, which static storage provides for
   those not reached. */
int tazu_signing_init_signing_tables(struct tazu_allocator *allocator) {
    if (s_init_table(&s_skipped_header_table, allocator, s_skipped_headers, TAZU_ARRAY_SIZE(s_skipped_headers)) ||
        s_init_table(&s_forbidden_header_table, allocator, s_forbidden_headers, TAZU_ARRAY_SIZE(s_forbidden_headers)) ||
        s_init_table(&s_forbidden_params_table, allocator, s_forbidden_params, TAZU_ARRAY_SIZE(s_forbidden_params))) {
        tazu_signing_clean_up_signing_tables();
        return -1;
    }
    return 0;
}

void tazu_signing_clean_up_signing_tables(void) {
    tazu_hash_table_clean_up(&s_skipped_header_table);
    tazu_hash_table_clean_up(&s_forbidden_header_table);
    tazu_hash_table_clean_up(&s_forbidden_params_table);
}

/* The answer is read from |element| alone. It starts as NULL, so a name that is not in the table
   gives false. */
static bool s_in_table(const struct tazu_hash_table *table, const struct tazu_byte_cursor *name) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(table, name, &element);
    return element != NULL;
}

/* ---- small helpers ---- */

/* Growth wipes the old storage: these buffers may hold a session token. */
static int s_append(struct tazu_byte_buf *buf, struct tazu_byte_cursor cursor) {
    return tazu_byte_buf_append_dynamic_secure(buf, &cursor);
}

static int s_append_c_str(struct tazu_byte_buf *buf, const char *text) {
    return s_append(buf, tazu_byte_cursor_from_c_str(text));
}

/* Appends 64 hex characters whatever the length of |input|, since SHA-256 yields 32 bytes. The
   digest is finished on the stack before |out| is touched, so a hashing failure leaves |out| as it
   was. */
static int
s_append_sha256_hex(struct tazu_allocator *allocator, struct tazu_byte_cursor input, struct tazu_byte_buf *out) {
    uint8_t digest[TAZU_SHA256_LEN];
    struct tazu_byte_buf digest_buf = tazu_byte_buf_from_empty_array(digest, sizeof(digest));
    if (tazu_sha256_compute(allocator, &input, &digest_buf, 0)) {
        return -1;
    }
    struct tazu_byte_cursor digest_cursor = tazu_byte_cursor_from_buf(&digest_buf);
    return tazu_hex_encode_append_dynamic(&digest_cursor, out);
}

/* True for one algorithm only. The other two share the HMAC algorithm names, the HMAC key chain
   and a credential scope that contains the region. */
static bool s_is_sigv4a(const struct tazu_signing_state_tazu *state) {
    return state->config.algorithm == TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC;
}

/* This name is the first line of the string to sign. Header signing also starts the Authorization
   value with it, and query signing sends it as X-Kexo-Algorithm. The canonical-request types fall
   under the default label and so get the same names as ordinary HTTP requests. */
static const char *s_algorithm_name(const struct tazu_signing_state_tazu *state) {
    bool asymmetric = s_is_sigv4a(state);
    switch (state->config.signature_type) {
        case TAZU_ST_HTTP_REQUEST_CHUNK:
        case TAZU_ST_HTTP_REQUEST_EVENT:
            return asymmetric ? "TAZU4-ECDSA-P256-SHA256-PAYLOAD" : "TAZU4-HMAC-SHA256-PAYLOAD";
        case TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS:
            return asymmetric ? "TAZU4-ECDSA-P256-SHA256-TRAILER" : "TAZU4-HMAC-SHA256-TRAILER";
        default:
            return asymmetric ? "TAZU4-ECDSA-P256-SHA256" : "TAZU4-HMAC-SHA256";
    }
}

/* The basic ISO 8601 form starts with eight digits for the day: 20150830T123600Z gives 20150830.
   The result points into state->date, so that buffer has to be filled before and left alone while
   the cursor is in use. */
static struct tazu_byte_cursor s_short_date(const struct tazu_signing_state_tazu *state) {
    struct tazu_byte_cursor date = tazu_byte_cursor_from_buf(&state->date);
    date.len = date.len < 8 ? date.len : 8;
    return date;
}

static struct tazu_byte_cursor s_session_token(const struct tazu_signing_state_tazu *state) {
    return tazu_credentials_get_session_token(state->config.credentials);
}

/* Header and query signing both take the token's name from here. A new name also has to be added
   to s_is_token_name, or that token would appear in log lines. */
static const struct tazu_string *s_session_token_name(const struct tazu_signing_state_tazu *state) {
    return state->config.algorithm == TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS ? g_tazu_signing_stowasession_token_name
                                                                              : g_tazu_signing_security_token_name;
}

/* ---- payload hash ---- */

static int s_hash_payload(struct tazu_signing_state_tazu *state) {
    /* Reads the body to its end piece by piece and appends the hex SHA-256 to state->payload_hash.
       A signable without a stream skips the reading, so the result is the hash of empty input. */
    struct tazu_input_stream *stream = NULL;
    if (tazu_signable_get_payload_stream(state->signable, &stream)) {
        return -1;
    }
    struct tazu_hash *hash = tazu_sha256_new(state->allocator);
    if (hash == NULL) {
        return -1;
    }
    int result = -1;
    if (stream != NULL) {
        /* Hashing has to cover the whole body, wherever an earlier reader left the position. A
           stream that cannot seek fails here. */
        if (tazu_input_stream_seek(stream, 0, TAZU_SSB_BEGIN)) {
            goto done;
        }
        uint8_t chunk[S_PAYLOAD_READ_SIZE];
        while (true) {
            struct tazu_stream_status status;
            if (tazu_input_stream_get_status(stream, &status)) {
                goto done;
            }
            /* The end is tested before each read, so an empty body is hashed without a read. */
            if (status.is_end_of_stream) {
                break;
            }
            struct tazu_byte_buf piece = tazu_byte_buf_from_empty_array(chunk, sizeof(chunk));
            if (tazu_input_stream_read(stream, &piece)) {
                goto done;
            }
            struct tazu_byte_cursor read = tazu_byte_cursor_from_buf(&piece);
            if (tazu_hash_update(hash, &read)) {
                goto done;
            }
        }
        /* Puts the stream back to the start for whoever sends the body; otherwise it would go out
           already consumed. This is reached only on success, so after a failed read the position
           stays where the reading stopped. */
        if (tazu_input_stream_seek(stream, 0, TAZU_SSB_BEGIN)) {
            goto done;
        }
    }
    uint8_t digest[TAZU_SHA256_LEN];
    struct tazu_byte_buf digest_buf = tazu_byte_buf_from_empty_array(digest, sizeof(digest));
    if (tazu_hash_finalize(hash, &digest_buf, 0)) {
        goto done;
    }
    struct tazu_byte_cursor digest_cursor = tazu_byte_cursor_from_buf(&digest_buf);
    result = tazu_hex_encode_append_dynamic(&digest_cursor, &state->payload_hash);
done:
    tazu_hash_destroy(hash);
    return result;
}

/* ---- canonical headers ---- */

struct s_header {
    /* Both cursors borrow their bytes: from the signable, the static names, the credentials, the
       configuration or buffers in the state. None of that memory may move until the sorted list
       has been written out. */
    struct tazu_byte_cursor name;
    struct tazu_byte_cursor value;
    size_t position;
};

/* Case is ignored so that X-B and x-b become neighbours after sorting. The loop that merges
   repeated headers depends on that, because it only looks at adjacent entries. */
static int s_header_compare(const void *lhs, const void *rhs) {
    const struct s_header *a = lhs;
    const struct s_header *b = rhs;
    int order = tazu_byte_cursor_compare_lookup(&a->name, &b->name, tazu_lookup_table_to_lower_get());
    if (order != 0) {
        return order;
    }
    /* A sort need not keep equal items in order. Comparing positions makes the order definite, so
       values of a repeated header are joined in the order in which the request lists them. */
    return a->position < b->position ? -1 : (a->position > b->position ? 1 : 0);
}

static bool s_is_space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/* Trimmed, every inner run of whitespace as one space. */
static int s_append_header_value(struct tazu_byte_buf *out, struct tazu_byte_cursor value) {
    /* Once the ends are trimmed, a pending space is written only when another visible byte
       follows, so none is left at the end. For example, a value of two spaces, a, space, tab, b
       and a space is cut to the part from a to b and written as "a b". */
    value = tazu_byte_cursor_trim_pred(&value, s_is_space);
    bool in_space = false;
    for (size_t i = 0; i < value.len; ++i) {
        if (s_is_space(value.ptr[i])) {
            in_space = true;
            continue;
        }
        if (in_space && tazu_byte_buf_append_byte_dynamic_secure(out, ' ')) {
            return -1;
        }
        in_space = false;
        if (tazu_byte_buf_append_byte_dynamic_secure(out, value.ptr[i])) {
            return -1;
        }
    }
    return 0;
}

static int s_append_lower(struct tazu_byte_buf *out, struct tazu_byte_cursor name) {
    const uint8_t *lower = tazu_lookup_table_to_lower_get();
    for (size_t i = 0; i < name.len; ++i) {
        if (tazu_byte_buf_append_byte_dynamic_secure(out, lower[name.ptr[i]])) {
            return -1;
        }
    }
    return 0;
}

/* Records a header in two places: the result, which the caller applies to the request, and, when
   |sign_it| is true, the local list that is signed. With |sign_it| false the header is sent, but
   its name does not appear among the signed headers. The result stores a copy, while |headers|
   keeps |value| as a cursor, so the memory behind it has to last until the list is written. */
static int s_add_signing_header(
    struct tazu_signing_state_tazu *state,
    struct tazu_array_list *headers,
    const struct tazu_string *name,
    struct tazu_byte_cursor value,
    bool sign_it) {
    struct tazu_byte_cursor name_cursor = tazu_byte_cursor_from_string(name);
    if (tazu_signing_result_append_property_list(
            &state->result, g_tazu_http_headers_property_list_name, &name_cursor, &value)) {
        return -1;
    }
    if (!sign_it) {
        return 0;
    }
    struct s_header header = {.name = name_cursor, .value = value, .position = tazu_array_list_length(headers)};
    return tazu_array_list_push_back(headers, &header);
}

/* Fills canonical_header_block and signed_headers from the signable's "headers" list. |add_signing_headers| is
 * false for trailing headers. */
static int s_build_canonical_headers(struct tazu_signing_state_tazu *state, bool add_signing_headers) {
    /* Names and values are written in one pass over a sorted list, so the name list and the header
       block cannot disagree. Example: X-B with 1, a with 2 and x-b with 3 give the names "a;x-b"
       and the lines "a:2" and "x-b:1,3", each line ending in a newline. */
    struct tazu_array_list *source = NULL;
    if (tazu_signable_get_property_list(state->signable, g_tazu_http_headers_property_list_name, &source)) {
        return -1;
    }
    const struct tazu_signing_config_tazu *config = &state->config;
    struct tazu_array_list headers;
    /* Room for every source header plus the signing headers, of which there are at most four:
       token, date, region set and content hash. The push in the loop below relies on this room, as
       its return value is not looked at. */
    if (tazu_array_list_init_dynamic(
            &headers, state->allocator, tazu_array_list_length(source) + 5, sizeof(struct s_header))) {
        return -1;
    }
    int result = -1;
    const struct tazu_byte_cursor stowa_token = tazu_byte_cursor_from_string(g_tazu_signing_stowasession_token_name);
    for (size_t i = 0; i < tazu_array_list_length(source); ++i) {
        struct tazu_signable_property_list_pair *pair = NULL;
        tazu_array_list_get_at_ptr(source, (void **)&pair, i);
        /* This test comes before the skip table and the caller's should_sign_header, so neither of
           them can let a forbidden name through. */
        if (s_in_table(&s_forbidden_header_table, &pair->name)) {
            TAZU_LOGF_ERROR(
                S_LS,
                "TAZU authorization header \"" TAZU_PRI_BYTES "\" found in request while signing",
                TAZU_BYTE_CURSOR_PRI(pair->name));
            tazu_raise_error(TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER);
            goto done;
        }
        /* Signing adds the stowasession token only under this algorithm. Under the others a header
           of that name is treated like an ordinary request header. */
        if (config->algorithm == TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS &&
            tazu_byte_cursor_eq_ignore_case(&pair->name, &stowa_token)) {
            TAZU_LOGF_ERROR(
                S_LS,
                "TAZU authorization header \"" TAZU_PRI_BYTES "\" for StowaExpress found in request while signing",
                TAZU_BYTE_CURSOR_PRI(pair->name));
            tazu_raise_error(TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER);
            goto done;
        }
        /* The callback is asked only about headers that the skip table lets pass, so it cannot
           bring a skipped header back. Without a callback the remaining headers are all signed. */
        if (s_in_table(&s_skipped_header_table, &pair->name) ||
            (config->should_sign_header != NULL &&
             !config->should_sign_header(&pair->name, config->should_sign_header_ud))) {
            continue;
        }
        struct s_header header = {.name = pair->name, .value = pair->value, .position = i};
        tazu_array_list_push_back(&headers, &header);
    }

    if (add_signing_headers) {
        /* For this service, query signing adds a content header that states an unsigned payload.
           tazu_signing_build_canonical_request puts the same value in the payload hash under the
           same condition; change the two tests together, or the header and the last line of the
           canonical request will differ. */
        const struct tazu_byte_cursor quellor = tazu_byte_cursor_from_c_str("vpc-quellor-svcs");
        if (config->signature_type == TAZU_ST_HTTP_REQUEST_QUERY_PARAMS &&
            tazu_byte_cursor_eq(&config->service, &quellor)) {
            if (s_add_signing_header(
                    state,
                    &headers,
                    g_tazu_signing_content_header_name,
                    g_tazu_signed_body_value_unsigned_payload,
                    true)) {
                goto done;
            }
        }
        /* Query signing carries the token, date and region set as parameters, which
           s_append_canonical_query adds, so they are not added as headers for that type. */
        if (config->signature_type == TAZU_ST_HTTP_REQUEST_HEADERS) {
            struct tazu_byte_cursor token = s_session_token(state);
            if (token.len > 0 &&
                s_add_signing_header(
                    state, &headers, s_session_token_name(state), token, !config->flags.omit_session_token)) {
                goto done;
            }
            if (s_add_signing_header(
                    state, &headers, g_tazu_signing_date_name, tazu_byte_cursor_from_buf(&state->date), true)) {
                goto done;
            }
            /* The SigV4a credential scope names no region, so the region travels in this signed
               header. */
            if (s_is_sigv4a(state) &&
                s_add_signing_header(state, &headers, g_tazu_signing_region_set_name, config->region, true)) {
                goto done;
            }
            /* Takes the text already in payload_hash, whether computed or given by the caller. The
               same text ends the canonical request, so the header and that line agree. */
            if (config->signed_body_header == TAZU_SBHT_X_KEXO_CONTENT_SHA256 &&
                s_add_signing_header(
                    state,
                    &headers,
                    g_tazu_signing_content_header_name,
                    tazu_byte_cursor_from_buf(&state->payload_hash),
                    true)) {
                goto done;
            }
        }
    }

    tazu_array_list_sort(&headers, s_header_compare);
    const uint8_t *lower = tazu_lookup_table_to_lower_get();
    /* Each turn handles one run of equal names, from i up to but not including j, and then
       continues at j. With the sorted names a, x-b, x-b the runs are 0 to 1 and 1 to 3. That is
       why the loop header has no increment. */
    for (size_t i = 0; i < tazu_array_list_length(&headers);) {
        struct s_header *first = NULL;
        tazu_array_list_get_at_ptr(&headers, (void **)&first, i);
        /* A length above zero means that a name was written before, which holds because
           signed_headers is empty when this function starts. */
        if (state->signed_headers.len > 0 && tazu_byte_buf_append_byte_dynamic_secure(&state->signed_headers, ';')) {
            goto done;
        }
        if (s_append_lower(&state->signed_headers, first->name) ||
            s_append_lower(&state->canonical_header_block, first->name) ||
            tazu_byte_buf_append_byte_dynamic_secure(&state->canonical_header_block, ':')) {
            goto done;
        }
        size_t j = i;
        for (; j < tazu_array_list_length(&headers); ++j) {
            struct s_header *next = NULL;
            tazu_array_list_get_at_ptr(&headers, (void **)&next, j);
            if (tazu_byte_cursor_compare_lookup(&first->name, &next->name, lower) != 0) {
                break;
            }
            if ((j > i && tazu_byte_buf_append_byte_dynamic_secure(&state->canonical_header_block, ',')) ||
                s_append_header_value(&state->canonical_header_block, next->value)) {
                goto done;
            }
        }
        if (tazu_byte_buf_append_byte_dynamic_secure(&state->canonical_header_block, '\n')) {
            goto done;
        }
        i = j;
    }
    result = 0;
done:
    tazu_array_list_clean_up(&headers);
    return result;
}

/* ---- canonical path ---- */

static int
s_append_normalized_path(struct tazu_allocator *allocator, struct tazu_byte_cursor path, struct tazu_byte_buf *out) {
    /* Keeps the wanted segments on a stack: empty ones and "." are dropped, and ".." removes the
       last one kept. For /a/./b//../c/ the stack goes from a to a, b, back to a and then to a, c,
       and the output is /a/c/. */
    struct tazu_array_list segments;
    if (tazu_array_list_init_dynamic(&segments, allocator, 8, sizeof(struct tazu_byte_cursor))) {
        return -1;
    }
    int result = -1;
    struct tazu_byte_cursor segment = {0};
    while (tazu_byte_cursor_next_split(&path, '/', &segment)) {
        if (segment.len == 0 || tazu_byte_cursor_eq_c_str(&segment, ".")) {
            continue;
        }
        if (tazu_byte_cursor_eq_c_str(&segment, "..")) {
            /* A ".." with nothing left to remove is ignored, not refused, so /../a gives /a. */
            if (tazu_array_list_length(&segments) > 0) {
                tazu_array_list_pop_back(&segments);
            }
            continue;
        }
        if (tazu_array_list_push_back(&segments, &segment)) {
            goto done;
        }
    }
    size_t count = tazu_array_list_length(&segments);
    /* Written unconditionally, so an empty path, or one whose segments cancel out such as /a/..,
       becomes a single slash. */
    if (tazu_byte_buf_append_byte_dynamic_secure(out, '/')) {
        goto done;
    }
    for (size_t i = 0; i < count; ++i) {
        struct tazu_byte_cursor piece;
        tazu_array_list_get_at(&segments, &piece, i);
        if ((i > 0 && tazu_byte_buf_append_byte_dynamic_secure(out, '/')) || s_append(out, piece)) {
            goto done;
        }
    }
    /* The empty segment after a final slash was dropped above, so the slash is restored here. With
       no segments left the leading slash already stands, and adding another would give two. */
    if (count > 0 && path.len > 0 && path.ptr[path.len - 1] == '/' &&
        tazu_byte_buf_append_byte_dynamic_secure(out, '/')) {
        goto done;
    }
    result = 0;
done:
    tazu_array_list_clean_up(&segments);
    return result;
}

static int s_append_canonical_path(struct tazu_signing_state_tazu *state, struct tazu_byte_cursor path) {
    struct tazu_byte_buf *out = &state->canonical_request;
    /* With neither flag set the path is signed byte for byte as the request has it. */
    if (!state->config.flags.should_normalize_uri_path && !state->config.flags.use_double_uri_encode) {
        return s_append(out, path);
    }
    struct tazu_byte_buf normalized;
    /* Normalizing can make the path at most one byte longer, by the leading slash, so this
       capacity is enough for both branches. */
    tazu_byte_buf_init(&normalized, state->allocator, path.len + 2);
    int result = -1;
    if (state->config.flags.should_normalize_uri_path) {
        if (s_append_normalized_path(state->allocator, path, &normalized)) {
            goto done;
        }
    } else if (s_append(&normalized, path)) {
        goto done;
    }
    struct tazu_byte_cursor to_write = tazu_byte_cursor_from_buf(&normalized);
    /* Encoding follows normalizing, so that slashes and dots are judged as the request spells
       them. A path that is already escaped is escaped a second time: %20 becomes %2520. */
    if (state->config.flags.use_double_uri_encode) {
        result = tazu_byte_buf_append_encoding_uri_path(out, &to_write);
    } else {
        result = s_append(out, to_write);
    }
done:
    tazu_byte_buf_clean_up(&normalized);
    return result;
}

/* ---- canonical query ---- */

struct s_param {
    /* Both buffers hold encoded text and are owned by the item. Pushing the struct onto a list
       hands them over to that list, and s_params_clean_up releases them. */
    struct tazu_byte_buf key;
    struct tazu_byte_buf value;
};

/* Compares encoded bytes, so case counts and B sorts before a. Equal keys are ordered by value,
   which makes the canonical form independent of the request's order: a=2&a=1 is signed as a=1&a=2. */
static int s_param_compare(const void *lhs, const void *rhs) {
    const struct s_param *a = lhs;
    const struct s_param *b = rhs;
    struct tazu_byte_cursor ak = tazu_byte_cursor_from_buf(&a->key);
    struct tazu_byte_cursor bk = tazu_byte_cursor_from_buf(&b->key);
    int order = tazu_byte_cursor_compare_lexical(&ak, &bk);
    if (order != 0) {
        return order;
    }
    struct tazu_byte_cursor av = tazu_byte_cursor_from_buf(&a->value);
    struct tazu_byte_cursor bv = tazu_byte_cursor_from_buf(&b->value);
    return tazu_byte_cursor_compare_lexical(&av, &bv);
}

/* The array list owns only the structs, so the buffers inside have to be released first. They are
   wiped because a value may be a session token. */
static void s_params_clean_up(struct tazu_array_list *params) {
    for (size_t i = 0; i < tazu_array_list_length(params); ++i) {
        struct s_param *param = NULL;
        tazu_array_list_get_at_ptr(params, (void **)&param, i);
        tazu_byte_buf_clean_up_secure(&param->key);
        tazu_byte_buf_clean_up_secure(&param->value);
    }
    tazu_array_list_clean_up(params);
}

/* Stores the encoded pair in |params| and, when |to_result|, in the result's "params" list. */
static int s_add_signing_param(
    struct tazu_signing_state_tazu *state,
    struct tazu_array_list *params,
    const struct tazu_string *name,
    struct tazu_byte_cursor value,
    bool sign_it) {
    /* Room for every byte escaped, so that encoding never grows (and leaves behind) a copy of a token. */
    struct s_param param;
    tazu_byte_buf_init(&param.key, state->allocator, 3 * name->len);
    tazu_byte_buf_init(&param.value, state->allocator, 3 * value.len);
    struct tazu_byte_cursor name_cursor = tazu_byte_cursor_from_string(name);
    if (tazu_byte_buf_append_encoding_uri_param(&param.key, &name_cursor) ||
        tazu_byte_buf_append_encoding_uri_param(&param.value, &value)) {
        goto on_error;
    }
    struct tazu_byte_cursor encoded_key = tazu_byte_cursor_from_buf(&param.key);
    struct tazu_byte_cursor encoded_value = tazu_byte_cursor_from_buf(&param.value);
    /* The result and the signed list get the same encoded text, so the parameter that is sent
       matches the one that was signed. */
    if (tazu_signing_result_append_property_list(
            &state->result, g_tazu_http_query_params_property_list_name, &encoded_key, &encoded_value)) {
        goto on_error;
    }
    /* An unsigned parameter is in the result by now, but no list has taken over the two local
       buffers, so they are released here. */
    if (!sign_it) {
        tazu_byte_buf_clean_up_secure(&param.key);
        tazu_byte_buf_clean_up_secure(&param.value);
        return 0;
    }
    if (tazu_array_list_push_back(params, &param)) {
        goto on_error;
    }
    return 0;
/* Nothing owns the buffers on the paths that lead here. A pair already copied into the result
   stays there; the callers give up on the whole operation when this fails. */
on_error:
    tazu_byte_buf_clean_up_secure(&param.key);
    tazu_byte_buf_clean_up_secure(&param.value);
    return -1;
}

/* Decodes, then re-encodes one pair of the request's own query. */
static int s_add_request_param(
    struct tazu_allocator *allocator, struct tazu_array_list *params, const struct tazu_uri_param *raw) {
    /* Going back to plain bytes makes the signed form independent of how the request spelled them:
       %41 and A yield the same key. Decoding never lengthens the text, so the raw lengths are
       enough room. */
    struct tazu_byte_buf decoded_key;
    struct tazu_byte_buf decoded_value;
    tazu_byte_buf_init(&decoded_key, allocator, raw->key.len);
    tazu_byte_buf_init(&decoded_value, allocator, raw->value.len);
    struct s_param param;
    tazu_byte_buf_init(&param.key, allocator, 3 * raw->key.len);
    tazu_byte_buf_init(&param.value, allocator, 3 * raw->value.len);
    int result = -1;
    if (tazu_byte_buf_append_decoding_uri(&decoded_key, &raw->key) ||
        tazu_byte_buf_append_decoding_uri(&decoded_value, &raw->value)) {
        goto done;
    }
    struct tazu_byte_cursor key = tazu_byte_cursor_from_buf(&decoded_key);
    struct tazu_byte_cursor value = tazu_byte_cursor_from_buf(&decoded_value);
    /* The test uses the decoded key, so X%2DKexo-Date is refused just like X-Kexo-Date. */
    if (s_in_table(&s_forbidden_params_table, &key)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "TAZU authorization query param \"" TAZU_PRI_BYTES "\" found in request while signing",
            TAZU_BYTE_CURSOR_PRI(key));
        tazu_raise_error(TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM);
        goto done;
    }
    if (tazu_byte_buf_append_encoding_uri_param(&param.key, &key) ||
        tazu_byte_buf_append_encoding_uri_param(&param.value, &value) || tazu_array_list_push_back(params, &param)) {
        goto done;
    }
    result = 0;
done:
    /* The push is the last step that can fail, so a result of 0 means that the list owns the
       encoded buffers. Releasing them then would leave the list with dangling pointers. The
       decoded copies are released either way. */
    if (result != 0) {
        tazu_byte_buf_clean_up_secure(&param.key);
        tazu_byte_buf_clean_up_secure(&param.value);
    }
    tazu_byte_buf_clean_up_secure(&decoded_key);
    tazu_byte_buf_clean_up_secure(&decoded_value);
    return result;
}

static int s_append_canonical_query(struct tazu_signing_state_tazu *state, const struct tazu_uri *uri) {
    /* Writes key=value pairs joined by &, in the order of s_param_compare. A pair with an empty
       value still gets its equals sign. */
    const struct tazu_signing_config_tazu *config = &state->config;
    struct tazu_allocator *allocator = state->allocator;
    struct tazu_array_list raw;
    struct tazu_array_list params;
    tazu_array_list_init_dynamic(&raw, allocator, 8, sizeof(struct tazu_uri_param));
    int result = -1;
    /* |params| is not set up yet at this point, so this exit releases |raw| itself and must not
       jump to the common clean-up. */
    if (tazu_uri_query_string_params(uri, &raw)) {
        tazu_array_list_clean_up(&raw);
        return -1;
    }
    const bool is_query_signing = config->signature_type == TAZU_ST_HTTP_REQUEST_QUERY_PARAMS;
    /* Query signing adds up to 6 + 1 = 7 parameters: algorithm, credential, date, signed headers,
       expiry, token and region set. */
    tazu_array_list_init_dynamic(
        &params, allocator, tazu_array_list_length(&raw) + (is_query_signing ? 6 : 0) + 1, sizeof(struct s_param));
    for (size_t i = 0; i < tazu_array_list_length(&raw); ++i) {
        struct tazu_uri_param *pair = NULL;
        tazu_array_list_get_at_ptr(&raw, (void **)&pair, i);
        if (s_add_request_param(allocator, &params, pair)) {
            goto done;
        }
    }
    if (is_query_signing) {
        struct tazu_byte_cursor token = s_session_token(state);
        /* The signed header names have to be complete by now, since they become a parameter value.
           The signature parameter is not added here: it is computed from this very text, and
           tazu_signing_build_authorization_value appends it to the result afterwards. */
        if (s_add_signing_param(
                state,
                &params,
                g_tazu_signing_algorithm_query_param_name,
                tazu_byte_cursor_from_c_str(s_algorithm_name(state)),
                true) ||
            s_add_signing_param(
                state,
                &params,
                g_tazu_signing_credential_query_param_name,
                tazu_byte_cursor_from_buf(&state->access_credential_scope),
                true) ||
            s_add_signing_param(
                state, &params, g_tazu_signing_date_name, tazu_byte_cursor_from_buf(&state->date), true) ||
            s_add_signing_param(
                state,
                &params,
                g_tazu_signing_signed_headers_query_param_name,
                tazu_byte_cursor_from_buf(&state->signed_headers),
                true)) {
            goto done;
        }
        if (config->expiration_in_seconds > 0 && s_add_signing_param(
                                                     state,
                                                     &params,
                                                     g_tazu_signing_expires_query_param_name,
                                                     tazu_byte_cursor_from_c_str(state->expiration_array),
                                                     true)) {
            goto done;
        }
        if (token.len > 0 &&
            s_add_signing_param(
                state, &params, s_session_token_name(state), token, !config->flags.omit_session_token)) {
            goto done;
        }
        /* As with header signing, the region has to be sent on its own because the SigV4a scope
           leaves it out. */
        if (s_is_sigv4a(state) &&
            s_add_signing_param(state, &params, g_tazu_signing_region_set_name, config->region, true)) {
            goto done;
        }
    }
    /* Sorting waits until the signing parameters are in, because they and the request's own
       parameters form one ordered list. */
    tazu_array_list_sort(&params, s_param_compare);
    for (size_t i = 0; i < tazu_array_list_length(&params); ++i) {
        struct s_param *param = NULL;
        tazu_array_list_get_at_ptr(&params, (void **)&param, i);
        if ((i > 0 && tazu_byte_buf_append_byte_dynamic_secure(&state->canonical_request, '&')) ||
            s_append(&state->canonical_request, tazu_byte_cursor_from_buf(&param->key)) ||
            tazu_byte_buf_append_byte_dynamic_secure(&state->canonical_request, '=') ||
            s_append(&state->canonical_request, tazu_byte_cursor_from_buf(&param->value))) {
            goto done;
        }
    }
    result = 0;
done:
    s_params_clean_up(&params);
    tazu_array_list_clean_up(&raw);
    return result;
}

/* ---- the request kinds ---- */

static int s_build_http_canonical_request(struct tazu_signing_state_tazu *state) {
    struct tazu_byte_cursor uri_cursor = {0};
    struct tazu_byte_cursor method = {0};
    if (tazu_signable_get_property(state->signable, g_tazu_http_uri_property_name, &uri_cursor) ||
        tazu_signable_get_property(state->signable, g_tazu_http_method_property_name, &method)) {
        return -1;
    }
    struct tazu_uri uri;
    if (tazu_uri_init_parse(&uri, state->allocator, &uri_cursor)) {
        return -1;
    }
    int result = -1;
    struct tazu_byte_buf *out = &state->canonical_request;
    /* The operands run from left to right, and the headers have to come first because the query
       may contain the list of signed header names. The text is method, path, query, header block,
       signed names and payload hash. The header block already ends in a newline, so the one added
       after it produces an empty line. */
    if (s_build_canonical_headers(state, true) || s_append(out, method) ||
        tazu_byte_buf_append_byte_dynamic_secure(out, '\n') || s_append_canonical_path(state, *tazu_uri_path(&uri)) ||
        tazu_byte_buf_append_byte_dynamic_secure(out, '\n') || s_append_canonical_query(state, &uri) ||
        tazu_byte_buf_append_byte_dynamic_secure(out, '\n') ||
        s_append(out, tazu_byte_cursor_from_buf(&state->canonical_header_block)) ||
        tazu_byte_buf_append_byte_dynamic_secure(out, '\n') ||
        s_append(out, tazu_byte_cursor_from_buf(&state->signed_headers)) ||
        tazu_byte_buf_append_byte_dynamic_secure(out, '\n') ||
        s_append(out, tazu_byte_cursor_from_buf(&state->payload_hash))) {
        goto done;
    }
    /* Only the 64-character hash of the canonical request goes into the string to sign; the text
       itself stays in the state. */
    result = s_append_sha256_hex(state->allocator, tazu_byte_cursor_from_buf(out), &state->string_to_sign_payload);
done:
    tazu_uri_clean_up(&uri);
    return result;
}

/* A missing property and an empty one are the same error, and |kind| only labels the log line. The
   trim is needed because SigV4a signatures of chunks and trailers are handed out padded with "*",
   while the next signature is computed over the bare hex. */
static int s_previous_signature(struct tazu_signing_state_tazu *state, const char *kind, struct tazu_byte_cursor *out) {
    if (tazu_signable_get_property(state->signable, g_tazu_previous_signature_property_name, out) || out->len == 0) {
        TAZU_LOGF_ERROR(S_LS, "(id=%p) %s signable missing previous signature property", (void *)state->signable, kind);
        return tazu_raise_error(TAZU_AUTH_SIGNING_MISSING_PREVIOUS_SIGNATURE);
    }
    *out = tazu_trim_padded_sigv4a_signature(*out);
    return 0;
}

/* The three lines are the previous signature, a constant and the hash of this chunk. As each
   signature covers the one before it, a chunk that is dropped or moved breaks the chain from there
   on. */
static int s_build_chunk_payload(struct tazu_signing_state_tazu *state) {
    struct tazu_byte_cursor previous = {0};
    struct tazu_byte_buf *out = &state->string_to_sign_payload;
    if (s_previous_signature(state, "Chunk", &previous) || s_append(out, previous) || s_append_c_str(out, "\n") ||
        s_append(out, g_tazu_signed_body_value_empty_sha256) || s_append_c_str(out, "\n") ||
        s_append(out, tazu_byte_cursor_from_buf(&state->payload_hash))) {
        return -1;
    }
    return 0;
}

/* Follows the layout of a chunk, but the middle line is the hash of a small encoded date header.
   Its bytes are the name length 5, the name ":date", a byte 8 and the time in milliseconds as
   eight big-endian bytes: 1 + 5 + 1 + 8 = 15, the size of the array. A different name would change
   both the length byte and the array size. */
static int s_build_event_payload(struct tazu_signing_state_tazu *state) {
    struct tazu_byte_cursor previous = {0};
    struct tazu_byte_buf *out = &state->string_to_sign_payload;
    uint8_t date_header[15];
    struct tazu_byte_buf header = tazu_byte_buf_from_empty_array(date_header, sizeof(date_header));
    tazu_byte_buf_write_u8(&header, 5);
    tazu_byte_buf_write(&header, (const uint8_t *)":date", 5);
    tazu_byte_buf_write_u8(&header, 8);
    tazu_byte_buf_write_be64(&header, tazu_date_time_as_millis(&state->config.date));
    if (s_previous_signature(state, "Event", &previous) || s_append(out, previous) || s_append_c_str(out, "\n") ||
        s_append_sha256_hex(state->allocator, tazu_byte_cursor_from_buf(&header), out) || s_append_c_str(out, "\n") ||
        s_append(out, tazu_byte_cursor_from_buf(&state->payload_hash))) {
        return -1;
    }
    return 0;
}

/* The trailing headers take the place of a body. They go through the same canonical form as
   request headers, with nothing added by signing, and the hash of that block follows the previous
   signature. The list of signed names is filled as well but is not part of this string to sign. */
static int s_build_trailer_payload(struct tazu_signing_state_tazu *state) {
    struct tazu_byte_cursor previous = {0};
    struct tazu_byte_buf *out = &state->string_to_sign_payload;
    if (s_previous_signature(state, "trailing_headers", &previous) || s_build_canonical_headers(state, false) ||
        s_append(out, previous) || s_append_c_str(out, "\n") ||
        s_append_sha256_hex(state->allocator, tazu_byte_cursor_from_buf(&state->canonical_header_block), out)) {
        return -1;
    }
    return 0;
}

/* Takes the caller's text as it stands: no header or parameter is checked or added. Just the list
   of signed names is recovered from it, because the Authorization value has to repeat that list. */
static int s_build_from_canonical_request(struct tazu_signing_state_tazu *state) {
    struct tazu_byte_cursor canonical = {0};
    if (tazu_signable_get_property(state->signable, g_tazu_canonical_request_property_name, &canonical) ||
        s_append(&state->canonical_request, canonical)) {
        return -1;
    }
    /* The signed-header list is the second-to-last line. */
    struct tazu_byte_cursor lines[2] = {{0}, {0}};
    struct tazu_byte_cursor line = {0};
    /* Keeps the last two lines seen by moving the newer one down a slot each time. At the end the
       signed names are in slot 0 and the payload hash is in slot 1. If the text has a single line,
       slot 0 stays empty. */
    while (tazu_byte_cursor_next_split(&canonical, '\n', &line)) {
        lines[0] = lines[1];
        lines[1] = line;
    }
    if (s_append(&state->signed_headers, lines[0])) {
        return -1;
    }
    return s_append_sha256_hex(state->allocator, canonical, &state->string_to_sign_payload);
}

/* The order of the steps matters. The date comes first because the credential scope takes its day
   from it; the payload hash and both scopes come before the request kinds, whose headers and
   parameters may contain them. */
int tazu_signing_build_canonical_request(struct tazu_signing_state_tazu *state) {
    const struct tazu_signing_config_tazu *config = &state->config;
    if (tazu_date_time_to_utc_time_str(&config->date, TAZU_DATE_FORMAT_ISO_8601_BASIC, &state->date)) {
        return -1;
    }
    const struct tazu_byte_cursor quellor = tazu_byte_cursor_from_c_str("vpc-quellor-svcs");
    /* For this combination the body is not read, and a signed_body_value in the configuration is
       not used. */
    if (config->signature_type == TAZU_ST_HTTP_REQUEST_QUERY_PARAMS &&
        tazu_byte_cursor_eq(&config->service, &quellor)) {
        if (s_append(&state->payload_hash, g_tazu_signed_body_value_unsigned_payload)) {
            return -1;
        }
    } else if (config->signed_body_value.len == 0) {
        /* The body is read only if the caller gave no value. A given value is written unchanged,
           so it may also be a marker instead of a hash. */
        if (s_hash_payload(state)) {
            return -1;
        }
    } else if (s_append(&state->payload_hash, config->signed_body_value)) {
        return -1;
    }

    /* The cast turns a negative value into a large one, so a single comparison rejects values on
       both sides of the enum. */
    if ((unsigned)config->algorithm > TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS) {
        return tazu_raise_error(TAZU_AUTH_SIGNING_UNSUPPORTED_ALGORITHM);
    }
    /* With the day 20150830, region r1 and service svc the scope is 20150830/r1/svc/tazu4_request.
       SigV4a leaves the region out and gives 20150830/svc/tazu4_request. */
    struct tazu_byte_buf *scope = &state->credential_scope;
    if (s_append(scope, s_short_date(state)) || s_append_c_str(scope, "/") ||
        (!s_is_sigv4a(state) && (s_append(scope, config->region) || s_append_c_str(scope, "/"))) ||
        s_append(scope, config->service) || s_append_c_str(scope, "/tazu4_request")) {
        return -1;
    }
    /* The scope with the access key id in front, as used for the Credential part of the
       Authorization value and for the credential parameter. */
    struct tazu_byte_buf *access = &state->access_credential_scope;
    if (s_append(access, tazu_credentials_get_access_key_id(config->credentials)) || s_append_c_str(access, "/") ||
        s_append(access, tazu_byte_cursor_from_buf(scope))) {
        return -1;
    }

    /* There is no default label, so a value outside the enum leaves the switch and reaches the
       error below it. */
    switch (config->signature_type) {
        case TAZU_ST_HTTP_REQUEST_HEADERS:
        case TAZU_ST_HTTP_REQUEST_QUERY_PARAMS:
            return s_build_http_canonical_request(state);
        case TAZU_ST_HTTP_REQUEST_CHUNK:
            return s_build_chunk_payload(state);
        case TAZU_ST_HTTP_REQUEST_EVENT:
            return s_build_event_payload(state);
        case TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS:
            return s_build_trailer_payload(state);
        case TAZU_ST_CANONICAL_REQUEST_HEADERS:
        case TAZU_ST_CANONICAL_REQUEST_QUERY_PARAMS:
            return s_build_from_canonical_request(state);
    }
    return tazu_raise_error(TAZU_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE);
}

/* Joins the algorithm name, the full date, the credential scope and the payload part, one per
   line; for chunks, events and trailers the payload part itself spans several lines. The type is
   checked first because s_algorithm_name would give an unknown type the default name without
   complaint. */
int tazu_signing_build_string_to_sign(struct tazu_signing_state_tazu *state) {
    if ((unsigned)state->config.signature_type > TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS) {
        return tazu_raise_error(TAZU_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE);
    }
    struct tazu_byte_buf *out = &state->string_to_sign;
    if (s_append_c_str(out, s_algorithm_name(state)) || s_append_c_str(out, "\n") ||
        s_append(out, tazu_byte_cursor_from_buf(&state->date)) || s_append_c_str(out, "\n") ||
        s_append(out, tazu_byte_cursor_from_buf(&state->credential_scope)) || s_append_c_str(out, "\n") ||
        s_append(out, tazu_byte_cursor_from_buf(&state->string_to_sign_payload))) {
        return -1;
    }
    return 0;
}

/* ---- signature ---- */

/* out := HMAC-SHA-256(key, data); |out| is a 32-byte buffer that is overwritten. */
static int s_hmac(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor key,
    struct tazu_byte_cursor data,
    struct tazu_byte_buf *out) {
    /* |out| is zeroed before |key| and |data| are read, so neither may point into it.
       s_compute_hmac_signature alternates between two buffers for this reason. */
    tazu_byte_buf_reset(out, true);
    return tazu_sha256_hmac_compute(allocator, &key, &data, out, 0);
}

/* Each HMAC result is the key for the next: the prefixed secret signs the day, then come region,
   service and the closing word, and the last key signs the string to sign. The results land in a,
   b, a, b, a, so the signature ends up in a. The derived key is thus bound to one day, region and
   service. */
static int s_compute_hmac_signature(struct tazu_signing_state_tazu *state) {
    struct tazu_allocator *allocator = state->allocator;
    const struct tazu_signing_config_tazu *config = &state->config;
    uint8_t key_a[TAZU_SHA256_HMAC_LEN];
    uint8_t key_b[TAZU_SHA256_HMAC_LEN];
    struct tazu_byte_buf a = tazu_byte_buf_from_empty_array(key_a, sizeof(key_a));
    struct tazu_byte_buf b = tazu_byte_buf_from_empty_array(key_b, sizeof(key_b));
    struct tazu_byte_buf secret;
    struct tazu_byte_cursor secret_key = tazu_credentials_get_secret_access_key(config->credentials);
    /* Five extra bytes for the prefix "TAZU4", so the buffer does not have to grow while it holds
       the secret. */
    tazu_byte_buf_init(&secret, allocator, secret_key.len + 5);
    int result = -1;
    if (s_append_c_str(&secret, "TAZU4") || s_append(&secret, secret_key) ||
        s_hmac(allocator, tazu_byte_cursor_from_buf(&secret), s_short_date(state), &a) ||
        s_hmac(allocator, tazu_byte_cursor_from_buf(&a), config->region, &b) ||
        s_hmac(allocator, tazu_byte_cursor_from_buf(&b), config->service, &a) ||
        s_hmac(allocator, tazu_byte_cursor_from_buf(&a), tazu_byte_cursor_from_c_str("tazu4_request"), &b) ||
        s_hmac(allocator, tazu_byte_cursor_from_buf(&b), tazu_byte_cursor_from_buf(&state->string_to_sign), &a)) {
        goto done;
    }
    struct tazu_byte_cursor signature = tazu_byte_cursor_from_buf(&a);
    result = tazu_hex_encode_append_dynamic(&signature, &state->signature);
/* Reached on success and on failure. The stack arrays are wiped as well as the secret, because a
   derived key is enough to sign other requests for the same day, region and service. */
done:
    tazu_secure_zero(key_a, sizeof(key_a));
    tazu_secure_zero(key_b, sizeof(key_b));
    tazu_byte_buf_clean_up_secure(&secret);
    return result;
}

/* Signs the SHA-256 digest of the string to sign, not the text itself. Credentials without a key
   pair are an error, since this function derives none from the secret. */
static int s_compute_ecdsa_signature(struct tazu_signing_state_tazu *state) {
    struct tazu_ecc_key_pair *key = tazu_credentials_get_ecc_key_pair(state->config.credentials);
    if (key == NULL) {
        return tazu_raise_error(TAZU_AUTH_SIGNING_INVALID_CREDENTIALS);
    }
    uint8_t digest[TAZU_SHA256_LEN];
    struct tazu_byte_buf digest_buf = tazu_byte_buf_from_empty_array(digest, sizeof(digest));
    struct tazu_byte_cursor string_to_sign = tazu_byte_cursor_from_buf(&state->string_to_sign);
    if (tazu_sha256_compute(state->allocator, &string_to_sign, &digest_buf, 0)) {
        return -1;
    }
    struct tazu_byte_buf der;
    /* The buffer is sized by the key's signature length, but DER output can be shorter. The hex
       text covers just the bytes that were written, so its length varies between signatures. */
    tazu_byte_buf_init(&der, state->allocator, tazu_ecc_key_pair_signature_length(key));
    struct tazu_byte_cursor digest_cursor = tazu_byte_cursor_from_buf(&digest_buf);
    int result = -1;
    if (tazu_ecc_key_pair_sign_message(key, &digest_cursor, &der) == 0) {
        struct tazu_byte_cursor der_cursor = tazu_byte_cursor_from_buf(&der);
        result = tazu_hex_encode_append_dynamic(&der_cursor, &state->signature);
    }
    tazu_byte_buf_clean_up(&der);
    return result;
}

/* The signature is computed first and then placed by type: in an Authorization header, in a query
   parameter, or, for chunks, events and trailers, in the "signature" property alone. That property
   is set for the header and query types too. */
int tazu_signing_build_authorization_value(struct tazu_signing_state_tazu *state) {
    const struct tazu_signing_config_tazu *config = &state->config;
    int computed = -1;
    switch (config->algorithm) {
        case TAZU_SIGNING_ALGORITHM_V4:
        case TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS:
            computed = s_compute_hmac_signature(state);
            break;
        case TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC:
            computed = s_compute_ecdsa_signature(state);
            break;
        default:
            return tazu_raise_error(TAZU_AUTH_SIGNING_UNSUPPORTED_ALGORITHM);
    }
    if (computed) {
        return -1;
    }
    const enum tazu_signature_type type = config->signature_type;
    struct tazu_byte_buf *value = &state->scratch_buf;
    /* The scratch buffer may hold text from an earlier use. It is emptied but keeps its memory. */
    tazu_byte_buf_reset(value, false);
    /* Builds text such as "TAZU4-HMAC-SHA256 Credential=AKID/20150830/r1/svc/tazu4_request,
       SignedHeaders=host;x-kexo-date, Signature=", to which the hex is added below. For the other
       types the buffer stays empty here, so the finished value is the bare signature. */
    if (type == TAZU_ST_HTTP_REQUEST_HEADERS || type == TAZU_ST_CANONICAL_REQUEST_HEADERS) {
        if (s_append_c_str(value, s_algorithm_name(state)) || s_append_c_str(value, " Credential=") ||
            s_append(value, tazu_byte_cursor_from_buf(&state->access_credential_scope)) ||
            s_append_c_str(value, ", SignedHeaders=") ||
            s_append(value, tazu_byte_cursor_from_buf(&state->signed_headers)) ||
            s_append_c_str(value, ", Signature=")) {
            return -1;
        }
    }
    /* Logged before the signature is added: with it, the line would be a working credential. */
    TAZU_LOGF_TRACE(
        S_LS,
        "(id=%p) Http request successfully built final authorization value via algorithm %s, with "
        "contents \n" TAZU_PRI_BYTES "<signature not logged>\n",
        (void *)state->signable,
        tazu_signing_algorithm_to_string(config->algorithm),
        TAZU_BYTE_BUF_PRI(*value));
    if (s_append(value, tazu_byte_cursor_from_buf(&state->signature))) {
        return -1;
    }
    struct tazu_byte_cursor value_cursor = tazu_byte_cursor_from_buf(value);
    if (type == TAZU_ST_HTTP_REQUEST_HEADERS || type == TAZU_ST_CANONICAL_REQUEST_HEADERS) {
        struct tazu_byte_cursor name = tazu_byte_cursor_from_string(g_tazu_signing_authorization_header_name);
        if (tazu_signing_result_append_property_list(
                &state->result, g_tazu_http_headers_property_list_name, &name, &value_cursor)) {
            return -1;
        }
    } else if (type == TAZU_ST_HTTP_REQUEST_QUERY_PARAMS || type == TAZU_ST_CANONICAL_REQUEST_QUERY_PARAMS) {
        /* Entries in the "params" list have to be encoded already. Hex digits need no escaping, so
           the value can be stored as it is. */
        struct tazu_byte_cursor name = tazu_byte_cursor_from_string(g_tazu_signing_authorization_query_param_name);
        if (tazu_signing_result_append_property_list(
                &state->result, g_tazu_http_query_params_property_list_name, &name, &value_cursor)) {
            return -1;
        }
    }
    /* Padding comes after the steps above have used the bare signature. A DER signature of 70
       bytes gives 140 characters and gets four "*"; one of 72 bytes gets none. Event signatures
       are left unpadded. */
    if (s_is_sigv4a(state) && (type == TAZU_ST_HTTP_REQUEST_CHUNK || type == TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS)) {
        while (state->signature.len < S_SIGV4A_PADDED_SIGNATURE_LENGTH) {
            if (tazu_byte_buf_append_byte_dynamic_secure(&state->signature, '*')) {
                return -1;
            }
        }
    }
    struct tazu_byte_cursor signature = tazu_byte_cursor_from_buf(&state->signature);
    return tazu_signing_result_set_property(&state->result, g_tazu_signature_property_name, &signature);
}

/* ---- masking for log lines ---- */

static bool s_is_token_name(struct tazu_byte_cursor name) {
    /* Case is ignored because the header block has these names in lower case while the query keeps
       their capitals. */
    return tazu_byte_cursor_eq_c_str_ignore_case(&name, "x-kexo-security-token") ||
           tazu_byte_cursor_eq_c_str_ignore_case(&name, "x-kexo-stowasession-token");
}

int tazu_signing_append_masked_canonical_request(
    struct tazu_byte_cursor canonical_request, struct tazu_byte_buf *out_masked) {
    static const char s_mask[] = "<masked>";
    struct tazu_byte_cursor line = {0};
    size_t index = 0;
    while (tazu_byte_cursor_next_split(&canonical_request, '\n', &line)) {
        if (index > 0 && tazu_byte_buf_append_byte_dynamic_secure(out_masked, '\n')) {
            return -1;
        }
        if (index == 2) {
            /* The query line: pairs of encoded keys and values. */
            struct tazu_byte_cursor pair = {0};
            bool first = true;
            while (tazu_byte_cursor_next_split(&line, '&', &pair)) {
                if (!first && tazu_byte_buf_append_byte_dynamic_secure(out_masked, '&')) {
                    return -1;
                }
                first = false;
                /* The first equals sign ends the key. A pair without one has no value to hide and
                   is copied whole. */
                const uint8_t *equals = s_find_byte(pair, '=');
                struct tazu_byte_cursor key = pair;
                if (equals != NULL) {
                    key.len = (size_t)(equals - pair.ptr);
                }
                /* The key is kept and just the value replaced, so a log reader can still see that
                   a token was part of the signed text. */
                if (equals != NULL && s_is_token_name(key)) {
                    if (s_append(out_masked, key) || s_append_c_str(out_masked, "=") ||
                        s_append_c_str(out_masked, s_mask)) {
                        return -1;
                    }
                } else if (s_append(out_masked, pair)) {
                    return -1;
                }
            }
        } else {
            /* Method and path are not searched, since a path may contain a colon of its own. The
               line of signed names has no colon, so a token's name passes through there unchanged. */
            const uint8_t *colon = index > 2 ? s_find_byte(line, ':') : NULL;
            struct tazu_byte_cursor name = line;
            if (colon != NULL) {
                name.len = (size_t)(colon - line.ptr);
            }
            if (colon != NULL && s_is_token_name(name)) {
                if (s_append(out_masked, name) || s_append_c_str(out_masked, ":") ||
                    s_append_c_str(out_masked, s_mask)) {
                    return -1;
                }
            } else if (s_append(out_masked, line)) {
                return -1;
            }
        }
        ++index;
    }
    return 0;
}
