/*
 * Takes a signing request from its config to a finished result. The config is validated and copied
 * into a heap-allocated state, credentials are settled, and the state then passes through the
 * canonical request, the string to sign and the authorization value, each step leaving its output
 * in the state for the next. With credentials in the config, all this happens before the entry
 * call returns; otherwise the provider's callback resumes the work. Both routes end in
 * s_perform_signing, which reports through on_complete and frees the state. Failures found before
 * that point on the direct route come back as -1 instead.
 */
#include "private/signing_impl.h"

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>
#include <tazu/auth/signable.h>

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

#include <inttypes.h>
#include <stdio.h>

#define S_LS TAZU_LS_AUTH_SIGNING

/* A const object at file scope has external linkage in C, so each use defines a symbol that other
   source files can refer to. Adding static here would hide them all. */
#define S_BODY_VALUE(name, text) const struct tazu_byte_cursor name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(text)

S_BODY_VALUE(g_tazu_signed_body_value_empty_sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
S_BODY_VALUE(g_tazu_signed_body_value_unsigned_payload, "UNSIGNED-PAYLOAD");
S_BODY_VALUE(g_tazu_signed_body_value_streaming_unsigned_payload_trailer, "STREAMING-UNSIGNED-PAYLOAD-TRAILER");
S_BODY_VALUE(g_tazu_signed_body_value_streaming_tazu4_hmac_sha256_payload, "STREAMING-TAZU4-HMAC-SHA256-PAYLOAD");
S_BODY_VALUE(
    g_tazu_signed_body_value_streaming_tazu4_hmac_sha256_payload_trailer,
    "STREAMING-TAZU4-HMAC-SHA256-PAYLOAD-TRAILER");
S_BODY_VALUE(
    g_tazu_signed_body_value_streaming_tazu4_ecdsa_p256_sha256_payload, "STREAMING-TAZU4-ECDSA-P256-SHA256-PAYLOAD");
S_BODY_VALUE(
    g_tazu_signed_body_value_streaming_tazu4_ecdsa_p256_sha256_payload_trailer,
    "STREAMING-TAZU4-ECDSA-P256-SHA256-PAYLOAD-TRAILER");
S_BODY_VALUE(g_tazu_signed_body_value_streaming_tazu4_hmac_sha256_events, "STREAMING-TAZU4-HMAC-SHA256-EVENTS");

/* The strings are literals, so the caller must not free them. The switch has no default: a value
   outside the enumerators drops out of it and yields "Unknown", so the result can go straight into
   a log format. */
const char *tazu_signing_algorithm_to_string(enum tazu_signing_algorithm algorithm) {
    switch (algorithm) {
        case TAZU_SIGNING_ALGORITHM_V4:
            return "SigV4";
        case TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC:
            return "SigV4Asymmetric";
        case TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS:
            return "SigV4StowaExpress";
    }
    return "Unknown";
}

/* Lets a check log and fail in one return statement. The error is raised after the log call, so
   that the last error is the one chosen by the check, whatever logging does. */
static int s_invalid(const struct tazu_signing_config_tazu *config, int error, const char *message) {
    TAZU_LOGF_ERROR(S_LS, "(id=%p) %s", (const void *)config, message);
    return tazu_raise_error(error);
}

/* Returns 0 or raises an error, stopping at the first rule that fails: a config without region and
   service is reported only for its region. It reads the config and changes nothing, so it can be
   called apart from signing. */
int tazu_validate_tazu_signing_config_tazu(const struct tazu_signing_config_tazu *config) {
    if (config == NULL) {
        /* Logged here and not through s_invalid, because there is no config whose pointer could
           serve as the id. */
        TAZU_LOGF_ERROR(S_LS, "TAZU signing config is null");
        return tazu_raise_error(TAZU_AUTH_SIGNING_INVALID_CONFIGURATION);
    }
    const int invalid = TAZU_AUTH_SIGNING_INVALID_CONFIGURATION;
    if (config->signature_type == TAZU_ST_HTTP_REQUEST_EVENT && config->algorithm != TAZU_SIGNING_ALGORITHM_V4) {
        return s_invalid(config, invalid, "Event signing is only supported for Sigv4 yet");
    }
    /* A range test on the enumerators: it depends on the chunk, event and trailing-header types
       standing next to each other in the enum. A type inserted between the two ends falls under
       this rule too. A credentials provider is not accepted in place of credentials here. */
    if (config->signature_type >= TAZU_ST_HTTP_REQUEST_CHUNK &&
        config->signature_type <= TAZU_ST_HTTP_REQUEST_TRAILING_HEADERS && config->credentials == NULL) {
        return s_invalid(config, invalid, "Chunk/event signing config must contain explicit credentials");
    }
    if (config->region.len == 0) {
        return s_invalid(config, invalid, "Signing config is missing a region identifier");
    }
    if (config->service.len == 0) {
        return s_invalid(config, invalid, "Signing config is missing a service identifier");
    }
    const struct tazu_credentials *credentials = config->credentials;
    switch (config->algorithm) {
        case TAZU_SIGNING_ALGORITHM_V4_STOWA_EXPRESS:
            /* Credentials given directly are checked now, while those from a provider can't be
               known yet, so for a provider its presence is enough. This algorithm needs a session
               token as well as both keys, and refuses anonymous credentials. */
            if (credentials != NULL) {
                if (tazu_credentials_is_anonymous(credentials) ||
                    tazu_credentials_get_access_key_id(credentials).len == 0 ||
                    tazu_credentials_get_secret_access_key(credentials).len == 0 ||
                    tazu_credentials_get_session_token(credentials).len == 0) {
                    return s_invalid(
                        config,
                        TAZU_AUTH_SIGNING_INVALID_CREDENTIALS,
                        "Sigv4 Stowa Express signing configured with invalid credentials");
                }
            } else if (config->credentials_provider == NULL) {
                return s_invalid(
                    config,
                    invalid,
                    "Sigv4 Stowa Express signing config is missing a credentials provider or credentials");
            }
            return 0;
        case TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC:
            /* Only the presence of a source is checked. Deriving the ECC key happens later, in
               tazu_sign_request_tazu or s_on_credentials, and reports its own failure. */
            if (credentials == NULL && config->credentials_provider == NULL) {
                return s_invalid(
                    config,
                    invalid,
                    "Sigv4 asymmetric signing config is missing a credentials provider or credentials");
            }
            return 0;
        case TAZU_SIGNING_ALGORITHM_V4:
            if (credentials != NULL) {
                /* Anonymous credentials pass without keys, since s_perform_signing skips the
                   signing for them. Others need both keys, but a session token is optional, unlike
                   in the Stowa Express case. */
                if (!tazu_credentials_is_anonymous(credentials) &&
                    (tazu_credentials_get_access_key_id(credentials).len == 0 ||
                     tazu_credentials_get_secret_access_key(credentials).len == 0)) {
                    return s_invalid(
                        config,
                        TAZU_AUTH_SIGNING_INVALID_CREDENTIALS,
                        "Sigv4 signing configured with invalid credentials");
                }
            } else if (config->credentials_provider == NULL) {
                return s_invalid(
                    config, invalid, "Sigv4 signing config is missing a credentials provider or credentials");
            }
            return 0;
    }
    /* Reached when algorithm holds a value outside the enumerators, as each case above returns. */
    return tazu_raise_error(invalid);
}

/* ---- state ---- */

struct tazu_signing_state_tazu *tazu_signing_state_new(
    struct tazu_allocator *allocator,
    const struct tazu_signing_config_tazu *config,
    const struct tazu_signable *signable,
    tazu_signing_complete_fn *on_complete,
    void *userdata) {
    /* Validation has raised its error already, and nothing is allocated yet, so there is nothing
       to undo. */
    if (tazu_validate_tazu_signing_config_tazu(config)) {
        return NULL;
    }
    /* Zeroed memory matters for the early exit below, which may clean up a buffer that was not
       filled, and for error_code, where 0 means that no step has failed. */
    struct tazu_signing_state_tazu *state = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_signing_state_tazu));
    state->allocator = allocator;
    /* Only the pointer is kept, so the signable must stay alive until on_complete has run. */
    state->signable = signable;
    state->on_complete = on_complete;
    state->userdata = userdata;
    /* This copy is shallow: its cursors still point at the caller's text. The call below copies
       region, service and signed_body_value into one buffer and points the copied cursors there,
       so those three may go away once signing has begun. A cursor added to the config needs the
       same treatment if it must outlast the caller. */
    state->config = *config;
    if (tazu_byte_buf_init_cache_and_update_cursors(
            &state->config_string_buffer,
            allocator,
            &state->config.region,
            &state->config.service,
            &state->config.signed_body_value,
            NULL) ||
        tazu_signing_result_init(&state->result, allocator)) {
        /* The references to credentials and provider are not taken yet, so this path must not use
           tazu_signing_state_destroy, which would release references that the state does not own. */
        tazu_byte_buf_clean_up(&state->config_string_buffer);
        tazu_mem_release(allocator, state);
        return NULL;
    }
    /* The copied struct holds bare pointers until these two calls; from here on the state owns a
       reference to each and destroy gives them back. Validation lets either one be NULL, though
       not both. */
    tazu_credentials_acquire(state->config.credentials);
    tazu_credentials_provider_acquire(state->config.credentials_provider);
    /* The sizes are starting capacities. Every buffer set up here has its clean-up in
       tazu_signing_state_destroy, so a new one has to be added in both places. */
    tazu_byte_buf_init(&state->canonical_request, allocator, 1024);
    tazu_byte_buf_init(&state->string_to_sign, allocator, 256);
    tazu_byte_buf_init(&state->signed_headers, allocator, 256);
    tazu_byte_buf_init(&state->canonical_header_block, allocator, 1024);
    tazu_byte_buf_init(&state->payload_hash, allocator, 64);
    tazu_byte_buf_init(&state->credential_scope, allocator, 128);
    tazu_byte_buf_init(&state->access_credential_scope, allocator, 149);
    tazu_byte_buf_init(&state->date, allocator, 100);
    tazu_byte_buf_init(&state->signature, allocator, 64);
    tazu_byte_buf_init(&state->string_to_sign_payload, allocator, 64);
    tazu_byte_buf_init(&state->scratch_buf, allocator, 256);
    /* Keeps the lifetime as decimal text, for example 900 as "900". The largest 64-bit value has
       20 digits and needs 21 bytes with its terminator; snprintf cuts off whatever the array can't
       hold. */
    snprintf(state->expiration_array, sizeof(state->expiration_array), "%" PRIu64, config->expiration_in_seconds);
    return state;
}

/* Swaps the credentials and takes a reference of its own, so the caller keeps the one it had and
   must still release it. */
void tazu_signing_state_set_credentials(
    struct tazu_signing_state_tazu *state, const struct tazu_credentials *credentials) {
    /* Acquire comes before release so that passing the credentials already held is harmless: the
       other order could drop the last reference and then acquire a freed object. */
    tazu_credentials_acquire(credentials);
    tazu_credentials_release(state->config.credentials);
    state->config.credentials = credentials;
}

/* Frees the state together with its result, so pointers taken from that result end here too. It
   does not call on_complete; on the paths where the callback is due, s_perform_signing calls it
   first. */
void tazu_signing_state_destroy(struct tazu_signing_state_tazu *state) {
    if (state == NULL) {
        return;
    }
    tazu_signing_result_clean_up(&state->result);
    tazu_credentials_release(state->config.credentials);
    tazu_credentials_provider_release(state->config.credentials_provider);
    tazu_byte_buf_clean_up(&state->config_string_buffer);
    /* The canonical request and the header block may hold a session token; the scratch buffer the signature. */
    tazu_byte_buf_clean_up_secure(&state->canonical_request);
    tazu_byte_buf_clean_up(&state->string_to_sign);
    tazu_byte_buf_clean_up(&state->signed_headers);
    tazu_byte_buf_clean_up_secure(&state->canonical_header_block);
    tazu_byte_buf_clean_up(&state->payload_hash);
    tazu_byte_buf_clean_up(&state->credential_scope);
    tazu_byte_buf_clean_up(&state->access_credential_scope);
    tazu_byte_buf_clean_up(&state->date);
    tazu_byte_buf_clean_up_secure(&state->signature);
    tazu_byte_buf_clean_up(&state->string_to_sign_payload);
    tazu_byte_buf_clean_up_secure(&state->scratch_buf);
    tazu_mem_release(state->allocator, state);
}

/* ---- performing the signing ---- */

static void s_log_canonical_request(const struct tazu_signing_state_tazu *state) {
    /* Building the masked copy costs an allocation and a pass over the whole request, so it is
       skipped unless trace logging is on for this subject. */
    if (tazu_logger_get_conditional(S_LS, TAZU_LL_TRACE) == NULL) {
        return;
    }
    struct tazu_byte_buf masked;
    tazu_byte_buf_init(&masked, state->allocator, state->canonical_request.len + 16);
    /* A failure to mask drops the log entry and nothing else: the unmasked text is not logged in
       its place, and signing goes on. */
    if (tazu_signing_append_masked_canonical_request(tazu_byte_cursor_from_buf(&state->canonical_request), &masked) ==
        0) {
        TAZU_LOGF_TRACE(
            S_LS,
            "(id=%p) Signing successfully built canonical request for algorithm %s, with contents \n" TAZU_PRI_BYTES
            "\n",
            (const void *)state->signable,
            tazu_signing_algorithm_to_string(state->config.algorithm),
            TAZU_BYTE_BUF_PRI(masked));
    }
    tazu_byte_buf_clean_up_secure(&masked);
}

/* Takes over the state and frees it on every path, so callers must not touch it afterwards. It
   needs either error_code set or credentials present. All exits go through done, which makes
   on_complete run exactly once per call; result stays NULL until success is certain. */
static void s_perform_signing(struct tazu_signing_state_tazu *state) {
    struct tazu_signing_result *result = NULL;
    const char *algorithm = tazu_signing_algorithm_to_string(state->config.algorithm);
    /* s_on_credentials records its failure here and still calls this function, so that the error
       reaches on_complete by the common exit. */
    if (state->error_code != 0) {
        goto done;
    }
    if (tazu_credentials_is_anonymous(state->config.credentials)) {
        /* Anonymous requests succeed with the result as it was initialised, without properties.
           Applying it to a request finds neither list and leaves the request as it was. */
        result = &state->result;
        goto done;
    }
    if (tazu_signing_build_canonical_request(state)) {
        /* The last error is saved before logging, because later calls may overwrite it. */
        state->error_code = tazu_last_error();
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Signing failed to build canonical request via algorithm %s, error %d(%s)",
            (const void *)state->signable,
            algorithm,
            state->error_code,
            tazu_error_debug_str(state->error_code));
        goto done;
    }
    s_log_canonical_request(state);
    /* Has to follow the canonical request, which the string to sign is derived from, just as the
       authorization value below depends on the string to sign. */
    if (tazu_signing_build_string_to_sign(state)) {
        state->error_code = tazu_last_error();
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Signing failed to build string-to-sign via algorithm %s, error %d(%s)",
            (const void *)state->signable,
            algorithm,
            state->error_code,
            tazu_error_debug_str(state->error_code));
        goto done;
    }
    TAZU_LOGF_TRACE(
        S_LS,
        "(id=%p) Signing successfully built string-to-sign via algorithm %s, with contents \n" TAZU_PRI_BYTES "\n",
        (const void *)state->signable,
        algorithm,
        TAZU_BYTE_BUF_PRI(state->string_to_sign));
    if (tazu_signing_build_authorization_value(state)) {
        state->error_code = tazu_last_error();
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Signing failed to build final authorization value via algorithm %s",
            (const void *)state->signable,
            algorithm);
        goto done;
    }
    result = &state->result;
done:
    /* The result lives inside the state, which is destroyed right after this call, so the callback
       must use or copy what it needs before it returns. If a step failed without raising an error,
       error_code is 0 and TAZU_ERROR_UNKNOWN is passed, so a NULL result never comes with code 0. */
    state->on_complete(
        result,
        result != NULL ? 0 : (state->error_code != 0 ? state->error_code : TAZU_ERROR_UNKNOWN),
        state->userdata);
    tazu_signing_state_destroy(state);
}

/* Continues a signing whose credentials came from the provider; user_data is the state. Failure is
   judged by credentials being NULL, not by error_code, which is used just for the log. The caller
   of signing sees TAZU_AUTH_SIGNING_NO_CREDENTIALS whatever the provider reported. */
static void s_on_credentials(struct tazu_credentials *credentials, int error_code, void *user_data) {
    struct tazu_signing_state_tazu *state = user_data;
    if (credentials == NULL) {
        int reported = error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN;
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Credentials Provider failed to source credentials with error %d(%s)",
            (const void *)state->signable,
            reported,
            tazu_error_debug_str(reported));
        state->error_code = TAZU_AUTH_SIGNING_NO_CREDENTIALS;
    } else if (
        state->config.algorithm == TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC &&
        !tazu_credentials_is_anonymous(credentials)) {
        struct tazu_credentials *ecc = tazu_credentials_new_ecc_from_tazu_credentials(state->allocator, credentials);
        if (ecc == NULL) {
            state->error_code = TAZU_AUTH_SIGNING_NO_CREDENTIALS;
        } else {
            /* The state takes its own reference to the derived credentials, so the one from their
               creation is released next. Without that release they would outlive the state. */
            tazu_signing_state_set_credentials(state, ecc);
            tazu_credentials_release(ecc);
        }
    } else {
        tazu_signing_state_set_credentials(state, credentials);
    }
    /* Runs after a failure as well, since this is what calls on_complete and frees the state. */
    s_perform_signing(state);
}

/* Returns 0 once the outcome is left to on_complete, even if that outcome is an error, and -1 when
   signing could not be started. The callback may run before this function returns, so userdata has
   to be ready before the call. */
int tazu_sign_request_tazu(
    struct tazu_allocator *allocator,
    const struct tazu_signable *signable,
    const struct tazu_signing_config_tazu *config,
    tazu_signing_complete_fn *on_complete,
    void *userdata) {
    /* A NULL config is caught here and reported as mismatched, so the validator's own NULL check
       is not reached from this function. */
    if (config == NULL || config->config_type != TAZU_SIGNING_CONFIG_TAZU) {
        return tazu_raise_error(TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION);
    }
    struct tazu_signing_state_tazu *state = tazu_signing_state_new(allocator, config, signable, on_complete, userdata);
    if (state == NULL) {
        return -1;
    }
    const struct tazu_credentials *credentials = state->config.credentials;
    /* Asymmetric signing needs an ECC key pair. Credentials that already carry one are used as
       they are, and anonymous ones have no keys to derive it from. */
    if (config->algorithm == TAZU_SIGNING_ALGORITHM_V4_ASYMMETRIC && credentials != NULL &&
        !tazu_credentials_is_anonymous(credentials) && tazu_credentials_get_ecc_key_pair(credentials) == NULL) {
        struct tazu_credentials *ecc = tazu_credentials_new_ecc_from_tazu_credentials(allocator, credentials);
        if (ecc == NULL) {
            /* The state is freed without calling on_complete, because the failure is reported by
               the return value. */
            tazu_signing_state_destroy(state);
            return -1;
        }
        tazu_signing_state_set_credentials(state, ecc);
        tazu_credentials_release(ecc);
    }
    /* Read again from the state, since the derived credentials may have replaced the ones held in
       the local variable. */
    if (state->config.credentials != NULL) {
        s_perform_signing(state);
        return 0;
    }
    /* On success the state belongs to s_on_credentials, which may already have run and freed it,
       so it is not touched again. On failure it is still owned here, which relies on the provider
       not calling back when it returns an error. */
    if (tazu_credentials_provider_get_credentials(state->config.credentials_provider, s_on_credentials, state)) {
        tazu_signing_state_destroy(state);
        return -1;
    }
    return 0;
}

/* Strips '*' from both ends without copying: "**ab*" becomes "ab", and a '*' between other
   characters stays. The returned cursor points into the caller's text. The length is tested before
   each read, so an empty or all-'*' input ends as an empty cursor. */
struct tazu_byte_cursor tazu_trim_padded_sigv4a_signature(struct tazu_byte_cursor signature) {
    while (signature.len > 0 && signature.ptr[0] == '*') {
        ++signature.ptr;
        --signature.len;
    }
    while (signature.len > 0 && signature.ptr[signature.len - 1] == '*') {
        --signature.len;
    }
    return signature;
}
