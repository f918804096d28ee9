/*
 * Builds two credentials providers that trade one form of identity for temporary credentials by
 * posting a form over HTTP and reading an XML answer. The first signs its request with credentials
 * from a source provider and retries through a retry strategy; the second sends a token read from
 * a file, unsigned, and repeats the request on two error codes. In both, a heap-allocated query
 * carries one fetch through a chain of callbacks, and one finish function reports the outcome and
 * frees the query. Shutdown is asynchronous: each provider's memory is released from a callback,
 * after something it depends on has gone.
 */
#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>
#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>

#include "private/credentials_answers.h"
#include "private/credentials_http.h"
#include "private/credentials_settings.h"
#include "private/wiping_allocator.h"

#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/common/date_time.h>
#include <tazu/common/environment.h>
#include <tazu/common/file.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/common/uuid.h>
#include <tazu/common/xml_parser.h>
#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/retry_strategy.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

/* Both providers keep at most this much of an answer. */
#define S_MAX_RESPONSE 10000
/* Floor for the requested lifetime in the assume role provider; shorter requests are raised to it
   in the constructor. */
#define S_MIN_DURATION_SECONDS 900
/* Used twice: as the connect timeout of the connection manager and as the first-byte timeout of
   each query. */
#define S_ASSUME_ROLE_CONNECT_TIMEOUT_MS 3000
#define S_WEB_IDENTITY_CONNECT_TIMEOUT_MS 2000

/* ---- reading the XML answers ---- */

struct s_xml_want {
    /* Element names from the root down to the wanted leaf. Only the first depth entries are set,
       so code must compare a level with depth before it reads path at that level. */
    const char *path[5];
    size_t depth;
    struct tazu_byte_cursor *out;
};

/* State shared by the nested calls of s_xml_on_node during one parse. stack holds the names of the
   open ancestors and depth says how many there are. The stack entries are borrowed from the wants'
   paths, so the strings behind those paths must outlive the parse. */
struct s_xml_walk {
    struct s_xml_want *wants;
    size_t want_count;
    const char *stack[5];
    size_t depth;
};

/* Matches one element against the wanted paths and descends only where a path continues. For
   AssumeRoleResponse/AssumeRoleResult/Credentials/AccessKeyId the first three elements are
   prefixes and are traversed at depths 0, 1 and 2; AccessKeyId arrives at depth 3, equals want
   depth 4 minus 1, and its body goes to out. If a leaf occurs twice, the same out is passed again
   for the second one. */
static int s_xml_on_node(struct tazu_xml_node *node, void *user_data) {
    struct s_xml_walk *walk = user_data;
    struct tazu_byte_cursor name = tazu_xml_node_get_name(node);
    /* stack and path both have five slots, so depth 5 would index past their ends. Returning 0
       skips the element without failing the parse. */
    if (walk->depth >= 5) {
        return 0;
    }
    bool prefix = false;
    for (size_t i = 0; i < walk->want_count; ++i) {
        struct s_xml_want *want = &walk->wants[i];
        /* A path that ends at or above this level has no name to compare here, and reading path at
           this depth would give a null pointer. */
        if (want->depth <= walk->depth) {
            continue;
        }
        /* The element's own name is compared without regard to case. The ancestors can be compared
           exactly, because the stack stores the spelling from the wants and not the one in the
           document. */
        bool matches = tazu_byte_cursor_eq_c_str_ignore_case(&name, want->path[walk->depth]);
        for (size_t d = 0; matches && d < walk->depth; ++d) {
            matches = strcmp(walk->stack[d], want->path[d]) == 0;
        }
        if (!matches) {
            continue;
        }
        /* A leaf ends the search at once, so no two wants should share a full path: the second
           would not be filled. A path should also not be the prefix of another one. */
        if (want->depth == walk->depth + 1) {
            return tazu_xml_node_as_body(node, want->out);
        }
        /* The loop goes on after a prefix match, since several wants can share it. Each of them
           writes an equal name into the same stack slot. */
        prefix = true;
        walk->stack[walk->depth] = want->path[walk->depth];
    }
    /* Elements on no wanted path, such as a metadata block beside the result, are passed over with
       their children and are not an error. */
    if (!prefix) {
        return 0;
    }
    /* The depth is restored even when the traversal fails, so that siblings of this element are
       matched at the right level. */
    walk->depth++;
    int result = tazu_xml_node_traverse(node, s_xml_on_node, walk);
    walk->depth--;
    return result;
}

static int
s_xml_read(struct tazu_allocator *allocator, struct tazu_byte_cursor doc, struct s_xml_want *wants, size_t count) {
    /* The walk lives on this stack frame, which works because tazu_xml_parse runs the callbacks
       before it returns. Depth starts at 0 for the root element. */
    struct s_xml_walk walk = {.wants = wants, .want_count = count};
    struct tazu_xml_parser_options options = {.doc = doc, .on_root_encountered = s_xml_on_node, .user_data = &walk};
    return tazu_xml_parse(allocator, &options);
}

/* Fills out from an answer whose elements are named after the action. A missing element is no
   failure: the result is still 0 and its cursor stays empty, so callers must check the lengths
   they depend on. Nothing is copied here; out holds cursors, and both callers use them while the
   response buffer is still held. */
int tazu_tokra_read_credentials_answer(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor answer,
    const char *action,
    struct tazu_tokra_credentials_answer *out) {
    *out = (struct tazu_tokra_credentials_answer){0};
    /* The longest action used here, AssumeRoleWithWebIdentity, has 25 characters and gives a
       33-character response name. An action of more than 55 characters would be cut short by
       snprintf and match nothing. */
    char response[64];
    char result[64];
    snprintf(response, sizeof(response), "%sResponse", action);
    snprintf(result, sizeof(result), "%sResult", action);
    struct s_xml_want wants[] = {
        {{response, result, "Credentials", "AccessKeyId"}, 4, &out->access_key_id},
        {{response, result, "Credentials", "SecretAccessKey"}, 4, &out->secret_access_key},
        {{response, result, "Credentials", "SessionToken"}, 4, &out->session_token},
        {{response, result, "Credentials", "Expiration"}, 4, &out->expiration},
        {{response, result, "AssumedRoleUser", "Zerna"}, 4, &out->zerna},
    };
    return s_xml_read(allocator, answer, wants, sizeof(wants) / sizeof(wants[0]));
}

/* Finds the text of Code directly inside a root element Error. Any other well-formed document
   gives 0 with an empty code, so a caller must treat an empty code as unknown and not rely on the
   return value alone. */
int tazu_tokra_read_error_code(
    struct tazu_allocator *allocator, struct tazu_byte_cursor answer, struct tazu_byte_cursor *out_code) {
    *out_code = (struct tazu_byte_cursor){0};
    struct s_xml_want wants[] = {{{"Error", "Code"}, 2, out_code}};
    return s_xml_read(allocator, answer, wants, 1);
}

/* ---- assume role ---- */

struct s_tokra {
    /* Handed to each query as its exchange allocator; the provider's own strings come from the
       plain allocator. */
    struct tazu_allocator *wiping; /* requests and answers carry secrets */
    struct tazu_http_connection_manager *connection_manager;
    struct tazu_string *role_zerna;
    struct tazu_string *role_session_name;
    /* NULL when no external id was given; the form then leaves the field out. */
    struct tazu_string *external_id;
    struct tazu_string *endpoint;
    struct tazu_string *region;
    uint16_t duration_seconds;
    /* An owned reference. Signing draws its credentials from this provider, and its shutdown
       triggers the final release of this one. */
    struct tazu_credentials_provider *source;
    /* The shutdown options the source had before this provider put its own callback there. They
       are kept so that the original callback can still be run. */
    struct tazu_credentials_provider_shutdown_options source_shutdown_options;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_retry_strategy *retry_strategy;
    tazu_credentials_provider_clock_fn *system_clock_fn;
};

/* One fetch, from s_tokra_get_credentials to s_tokra_finish, across all its attempts. base comes
   first, as the shared query code allocates the whole block from the given size. The signing
   config is a member and not a local because signing completes in a callback, after s_tokra_send
   has returned. */
struct s_tokra_query {
    struct tazu_credentials_http_query base;
    struct tazu_signable *signable;
    struct tazu_signing_config_tazu signing_config;
    struct tazu_retry_token *retry_token;
    int error_code;
};

/* Drops what belongs to one attempt and keeps the retry token and the caller's callback. The
   signable was built on the exchange's request, so it goes before the exchange is reset. Clearing
   the pointer matters because s_tokra_finish runs this again after an attempt that was already
   cleaned up. */
static void s_tokra_attempt_clean_up(struct s_tokra_query *query) {
    tazu_signable_destroy(query->signable);
    query->signable = NULL;
    tazu_credentials_http_exchange_reset(&query->base.exchange);
}

/* The single exit for a query that has started: it reports the outcome once and frees everything,
   so callers must return without touching the query. It takes over the caller's reference to
   credentials and drops it after the callback, so a receiver that wants to keep them needs its own
   reference. */
static void s_tokra_finish(struct s_tokra_query *query, struct tazu_credentials *credentials, int error_code) {
    /* Some callers pass tazu_last_error(), which can be 0 if the failing call raised nothing.
       Without this the callback would get no credentials together with error 0, which reads as
       success. */
    if (credentials == NULL && error_code == 0) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_SOURCE_FAILURE;
    }
    query->base.callback(credentials, credentials != NULL ? 0 : error_code, query->base.user_data);
    tazu_credentials_release(credentials);
    s_tokra_attempt_clean_up(query);
    tazu_retry_token_release(query->retry_token);
    tazu_credentials_http_query_destroy(&query->base);
}

/* Declared early because the flow is a loop: send leads to signing, connection and
   s_tokra_on_done, which can schedule a retry that calls send again. */
static void s_tokra_send(struct s_tokra_query *query);

/* Runs when the retry delay is over. The token is the one the query already holds, so it is
   neither stored nor released here. */
static void s_tokra_on_retry_ready(struct tazu_retry_token *token, int error_code, void *user_data) {
    (void)token;
    struct s_tokra_query *query = user_data;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS, "(id=%p): retry task failed: %s", (void *)query->base.provider, tazu_error_str(error_code));
        s_tokra_finish(query, NULL, error_code);
        return;
    }
    s_tokra_send(query);
}

/* Judges a finished exchange: a failure is retried or reported, a 200 answer becomes credentials.
   When a retry is scheduled the function returns with the query still alive, owned by the pending
   retry; each other path ends in s_tokra_finish. */
static void s_tokra_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_tokra_query *query = exchange->user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_tokra *impl = provider->impl;
    /* Copied before the exchange is closed and reset, since the retry decision below still needs
       it. */
    int status = exchange->status;
    /* The transport reports no error for an answer such as 403 or 500, so a status other than 200
       is turned into one here. */
    if (error_code == 0 && status != 200) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    }
    TAZU_LOGF_DEBUG(S_LS, "(id=%p): AssumeRole call completed with http status %d", (void *)provider, status);
    if (error_code != 0) {
        tazu_credentials_http_exchange_close(exchange);
        enum tazu_retry_error_type type = tazu_credentials_provider_compute_retry_error_type(status, error_code);
        s_tokra_attempt_clean_up(query);
        /* A client error would come back the same on a repeat, so it is reported at once. For
           other types the strategy decides; if it refuses, the caller gets the error of the
           request and not that of the refused retry. */
        if (type != TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR) {
            if (tazu_retry_strategy_schedule_retry(query->retry_token, type, s_tokra_on_retry_ready, query) == 0) {
                return;
            }
            TAZU_LOGF_ERROR(
                S_LS, "(id=%p): failed to schedule retry: %s", (void *)provider, tazu_error_str(tazu_last_error()));
        }
        s_tokra_finish(query, NULL, error_code);
        return;
    }
    /* The token is told of the success before the body is read, so an unreadable answer below is
       reported and not retried. */
    if (tazu_retry_token_record_success(query->retry_token) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to register operation success: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_tokra_finish(query, NULL, tazu_last_error());
        return;
    }
    uint64_t now = 0;
    if (impl->system_clock_fn(&now) != 0) {
        s_tokra_finish(query, NULL, tazu_last_error());
        return;
    }
    /* The cursors in read belong to the response buffer. That buffer lasts until s_tokra_finish
       cleans up the exchange, so the credentials must be created before that call. */
    struct tazu_tokra_credentials_answer read;
    if (tazu_tokra_read_credentials_answer(
            query->base.allocator, tazu_byte_cursor_from_buf(&exchange->response), "AssumeRole", &read) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): credentials parsing failed with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_tokra_finish(query, NULL, TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_SOURCE_FAILURE);
        return;
    }
    /* The parser reports success even when elements are missing, so the three parts are checked
       here. Unlike the web identity provider, this one also insists on a session token. */
    if (read.access_key_id.len == 0 || read.secret_access_key.len == 0 || read.session_token.len == 0) {
        TAZU_LOGF_ERROR(S_LS, "(id=%p): credentials document was corrupted, treating as an error.", (void *)provider);
        s_tokra_finish(query, NULL, TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_SOURCE_FAILURE);
        return;
    }
    TAZU_LOGF_DEBUG(
        S_LS, "(id=%p): Read AccessKeyId " TAZU_PRI_BYTES, (void *)provider, TAZU_BYTE_CURSOR_PRI(read.access_key_id));
    /* The expiry is the local clock plus the requested duration; the Expiration read from the
       answer is not used here. With the clock at 1700000000500000000 ns and a duration of 900, the
       division gives 1700000000 and the expiry is 1700000900 seconds. */
    struct tazu_credentials_options options = {
        .access_key_id = read.access_key_id,
        .secret_access_key = read.secret_access_key,
        .session_token = read.session_token,
        .account_id = read.zerna.len > 0 ? tazu_parse_account_id_from_zerna(read.zerna) : (struct tazu_byte_cursor){0},
        .expiration_timepoint_seconds = now / 1000000000ULL + impl->duration_seconds,
    };
    struct tazu_credentials *credentials = tazu_credentials_new_with_options(query->base.allocator, &options);
    s_tokra_finish(query, credentials, credentials != NULL ? 0 : tazu_last_error());
}

/* Sends the signed request once a connection is there. After a successful send the exchange
   reports to s_tokra_on_done, so this function must not touch the query again. */
static void s_tokra_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_tokra_query *query = user_data;
    TAZU_LOGF_DEBUG(S_LS, "(id=%p): connection returned with error code %d", (void *)query->base.provider, error_code);
    if (connection == NULL) {
        s_tokra_finish(query, NULL, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN);
        return;
    }
    if (tazu_credentials_http_exchange_send(&query->base.exchange, connection) != 0) {
        /* Read before anything else can replace it, and swapped for a general error if the failed
           send left it at 0. */
        int error = tazu_last_error();
        s_tokra_finish(query, NULL, error != 0 ? error : TAZU_ERROR_UNKNOWN);
    }
}

/* Adds the signature to the same request that was signed, then asks for a connection. Signing
   comes first, so no pooled connection is held while the source provider fetches its own
   credentials. */
static void s_tokra_on_signed(struct tazu_signing_result *result, int error_code, void *user_data) {
    struct s_tokra_query *query = user_data;
    struct s_tokra *impl = query->base.provider->impl;
    TAZU_LOGF_DEBUG(S_LS, "(id=%p): signing completed with error code %d", (void *)query->base.provider, error_code);
    if (error_code != 0) {
        s_tokra_finish(query, NULL, error_code);
        return;
    }
    if (tazu_apply_signing_result_to_http_request(query->base.exchange.request, query->base.allocator, result) != 0) {
        s_tokra_finish(query, NULL, tazu_last_error());
        return;
    }
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_tokra_on_connection, query);
}

/* Appends one form field. The label is added as it stands and must bring its own & and =; only the
   value goes through tazu_credentials_append_form_value. The result is 0 on success and 1 on
   failure, which suits the || chains of the callers. */
static int s_append_form(struct tazu_byte_buf *body, const char *name, struct tazu_byte_cursor value) {
    struct tazu_byte_cursor label = tazu_byte_cursor_from_c_str(name);
    return tazu_byte_buf_append_dynamic_secure(body, &label) || tazu_credentials_append_form_value(body, value);
}

/* Builds, signs and starts one attempt. The first attempt and each retry run all of it again, so
   every one gets a new request, a new date and a new signature. */
static void s_tokra_send(struct s_tokra_query *query) {
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_tokra *impl = provider->impl;
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    struct tazu_byte_buf *body = &exchange->payload;
    /* The payload belongs to the query and outlives an attempt, so the form has to start from
       nothing here. Leftover bytes would put two forms into one body. */
    tazu_byte_buf_secure_zero(body);

    /* duration_seconds has 16 bits, so the text is at most 65535: five digits and the terminator. */
    char duration[16];
    snprintf(duration, sizeof(duration), "%u", (unsigned)impl->duration_seconds);
    struct tazu_byte_cursor head = tazu_byte_cursor_from_c_str("Version=2011-06-15&Action=AssumeRole&RoleZerna=");
    /* The || chain stops at the first failure and keeps the order of the fields. A role r, session
       s and no external id end the form with RoleZerna=r&RoleSessionName=s&DurationSeconds=900. */
    int failed = tazu_byte_buf_append_dynamic_secure(body, &head) ||
                 tazu_credentials_append_form_value(body, tazu_byte_cursor_from_string(impl->role_zerna)) ||
                 s_append_form(body, "&RoleSessionName=", tazu_byte_cursor_from_string(impl->role_session_name)) ||
                 (impl->external_id != NULL &&
                  s_append_form(body, "&ExternalId=", tazu_byte_cursor_from_string(impl->external_id))) ||
                 s_append_form(body, "&DurationSeconds=", tazu_byte_cursor_from_c_str(duration));
    /* The length is taken only now, when the body is complete. A 64-bit size has at most 20
       digits, so 24 bytes suffice. */
    char length[24];
    snprintf(length, sizeof(length), "%zu", body->len);
    failed =
        failed || tazu_credentials_http_exchange_begin(exchange, "POST", tazu_byte_cursor_from_c_str("/")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Host", tazu_byte_cursor_from_string(impl->endpoint)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "content-type", tazu_byte_cursor_from_c_str("application/x-www-form-urlencoded")) ||
        tazu_credentials_http_exchange_add_header(exchange, "content-length", tazu_byte_cursor_from_c_str(length)) ||
        tazu_credentials_http_exchange_set_body(exchange);
    /* The signable is made after the headers and body are set, so that the signature is computed
       over the finished request. */
    if (!failed) {
        query->signable = tazu_signable_new_http_request(query->base.allocator, exchange->request);
        failed = query->signable == NULL;
    }
    uint64_t now = 0;
    /* The clock is skipped after a failure, so that the last error reported below is still the one
       from the step that failed. */
    if (!failed) {
        failed = impl->system_clock_fn(&now) != 0;
    }
    if (failed) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): error occurred while creating an http request for signing: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_tokra_finish(query, NULL, tazu_last_error());
        return;
    }
    /* Stored in the query because s_tokra_on_signed may run long after this frame is gone. The
       source is named as a provider, not as ready credentials, so the signer fetches them for this
       attempt. */
    struct tazu_signing_config_tazu *config = &query->signing_config;
    *config = (struct tazu_signing_config_tazu){
        .config_type = TAZU_SIGNING_CONFIG_TAZU,
        .algorithm = TAZU_SIGNING_ALGORITHM_V4,
        .signature_type = TAZU_ST_HTTP_REQUEST_HEADERS,
        .region = tazu_byte_cursor_from_string(impl->region),
        .service = tazu_byte_cursor_from_c_str("tokra"),
        .credentials_provider = impl->source,
        .signed_body_header = TAZU_SBHT_NONE,
    };
    /* The clock counts nanoseconds and the date wants milliseconds, hence the division by one
       million. */
    tazu_date_time_init_epoch_millis(&config->date, now / 1000000ULL);
    config->flags.use_double_uri_encode = false;
    /* On success s_tokra_on_signed takes over the query; on failure it is finished here. Only one
       of the two may happen, because finishing frees the query. */
    if (tazu_sign_request_tazu(query->base.allocator, query->signable, config, s_tokra_on_signed, query) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): error occurred while creating an http request for signing: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_tokra_finish(query, NULL, tazu_last_error());
    }
}

/* Starts the first attempt once the strategy grants a token. The query owns that token from then
   on, and s_tokra_finish releases it. On the error path neither retry_token nor signable has been
   set, so the query depends on both starting as NULL. */
static void s_tokra_on_retry_token(
    struct tazu_retry_strategy *strategy, int error_code, struct tazu_retry_token *token, void *user_data) {
    (void)strategy;
    struct s_tokra_query *query = user_data;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to acquire retry token: %s",
            (void *)query->base.provider,
            tazu_error_str(error_code));
        s_tokra_finish(query, NULL, error_code);
        return;
    }
    query->retry_token = token;
    s_tokra_send(query);
}

/* Creates the query and asks for a retry token; the rest happens in callbacks. A return of 0 means
   the callback will report the outcome, errors included. */
static int s_tokra_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_tokra *impl = provider->impl;
    TAZU_LOGF_DEBUG(S_LS, "(id=%p): fetching credentials", (void *)provider);
    struct s_tokra_query *query = tazu_credentials_http_query_new(
        provider,
        callback,
        user_data,
        &(struct tazu_credentials_http_query_options){
            .size = sizeof(struct s_tokra_query),
            .exchange_allocator = impl->wiping,
            .function_table = impl->function_table,
            .manager = impl->connection_manager,
            .max_response = S_MAX_RESPONSE,
            .on_done = s_tokra_on_done,
            .log_name = "Tokra",
            .first_byte_timeout_ms = S_ASSUME_ROLE_CONNECT_TIMEOUT_MS,
        });
    if (tazu_retry_strategy_acquire_retry_token(impl->retry_strategy, NULL, s_tokra_on_retry_token, query, 100) != 0) {
        /* Refused at once: -1 alone tells the caller, so no callback runs. */
        int error = tazu_last_error();
        /* The error was saved first because logging and destroying the query may change the last
           error; it is raised again for the caller. */
        TAZU_LOGF_ERROR(S_LS, "(id=%p): failed to acquire retry token: %s", (void *)provider, tazu_error_str(error));
        tazu_credentials_http_query_destroy(&query->base);
        tazu_raise_error(error);
        return -1;
    }
    return 0;
}

/* Releases the strings and then the one block that holds both provider and impl, so impl has no
   release of its own and must not be used afterwards. Strings can still be NULL here when
   construction stopped early. */
static void s_tokra_free(struct tazu_credentials_provider *provider) {
    struct s_tokra *impl = provider->impl;
    tazu_string_destroy(impl->role_zerna);
    tazu_string_destroy(impl->role_session_name);
    tazu_string_destroy(impl->external_id);
    tazu_string_destroy(impl->endpoint);
    tazu_string_destroy(impl->region);
    tazu_mem_release(provider->allocator, provider);
}

/* Runs when the source has shut down: the last step of this provider's own shutdown. */
static void s_tokra_on_source_shutdown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    struct s_tokra *impl = provider->impl;
    /* The source's original callback runs first, then this provider's own, and only then is the
       memory freed. Both callbacks need data inside the block, so s_tokra_free has to stay last. */
    if (impl->source_shutdown_options.shutdown_callback != NULL) {
        impl->source_shutdown_options.shutdown_callback(impl->source_shutdown_options.shutdown_user_data);
    }
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    s_tokra_free(provider);
}

/* First half of the shutdown. It lets go of the connections and the retry strategy, then releases
   the source, and s_tokra_on_source_shutdown does the rest. It must also cope with a half-built
   provider, as the constructor reaches it on failure. */
static void s_tokra_destroy(struct tazu_credentials_provider *provider) {
    struct s_tokra *impl = provider->impl;
    TAZU_LOGF_TRACE(S_LS, "(id=%p): cleaning up credentials provider", (void *)provider);
    if (impl->connection_manager != NULL) {
        impl->function_table->tazu_http_connection_manager_release(impl->connection_manager);
        impl->connection_manager = NULL;
    }
    tazu_retry_strategy_release(impl->retry_strategy);
    impl->retry_strategy = NULL;
    /* Releasing the source may run the shutdown callback at once and free this provider, so
       nothing may follow it. While others hold the source, the provider's memory stays until they
       let go. Without a source no callback will come, so the shutdown is completed directly. */
    if (impl->source != NULL) {
        tazu_credentials_provider_release(impl->source);
    } else {
        tazu_credentials_provider_invoke_shutdown_callback(provider);
        s_tokra_free(provider);
    }
}

static struct tazu_credentials_provider_vtable s_tokra_vtable = {
    .get_credentials = s_tokra_get_credentials,
    .destroy = s_tokra_destroy,
};

/* Default when the options bring no clock. A replacement has to count nanoseconds since the epoch
   as well, because the users divide by 1000000000 and 1000000. */
static int s_default_system_clock(uint64_t *out) {
    return tazu_sys_clock_get_ticks(out);
}

/* Looks up one property and treats no profile, no property and an empty value alike, as NULL. The
   result is borrowed from the profile, so callers copy it before they release the collection. */
static const struct tazu_string *s_profile_value(const struct tazu_profile *profile, const char *name) {
    if (profile == NULL) {
        return NULL;
    }
    struct tazu_string *key = tazu_string_new_from_c_str(tazu_default_allocator(), name);
    const struct tazu_profile_property *property = tazu_profile_get_property(profile, key);
    tazu_string_destroy(key);
    const struct tazu_string *value = property != NULL ? tazu_profile_property_get_value(property) : NULL;
    return value != NULL && value->len > 0 ? value : NULL;
}

/* Checks the options, hooks into the source, then settles region and endpoint and creates the
   connection manager and retry strategy. Failures before the provider is allocated simply return
   NULL. Later ones go through the normal destroy path, so the caller's shutdown callback runs for
   them too. */
struct tazu_credentials_provider *tazu_credentials_provider_new_tokra(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_tokra_options *options) {
    const char *missing = options->bootstrap == NULL       ? "a client bootstrap is necessary for querying Tokra"
                          : options->tls_ctx == NULL       ? "a TLS context is necessary for querying Tokra"
                          : options->role_zerna.len == 0   ? "role_zerna is necessary for querying Tokra"
                          : options->session_name.len == 0 ? "role_session_name is necessary for querying Tokra"
                                                           : NULL;
    if (missing != NULL) {
        TAZU_LOGF_ERROR(S_LS, "%s", missing);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    TAZU_LOGF_DEBUG(S_LS, "static: creating Tokra credentials provider");
    struct tazu_credentials_provider *provider = NULL;
    struct s_tokra *impl = NULL;
    /* Both structures share one block, which s_tokra_free releases through the provider pointer.
       They are zeroed next so that the destroy path can tell which parts exist. */
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_tokra));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_tokra){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_tokra_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    impl->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    impl->system_clock_fn = options->system_clock_fn != NULL ? options->system_clock_fn : s_default_system_clock;
    impl->wiping = tazu_wiping_allocator_for(allocator);
    /* Checked only after the base is set up, so s_tokra_destroy can be used. It finds source NULL
       and completes the shutdown at once. */
    if (options->creds_provider == NULL) {
        TAZU_LOGF_ERROR(S_LS, "(id=%p): A credentials provider must be specified", (void *)provider);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        s_tokra_destroy(provider);
        return NULL;
    }
    impl->role_zerna = tazu_string_new_from_cursor(allocator, &options->role_zerna);
    impl->role_session_name = tazu_string_new_from_cursor(allocator, &options->session_name);
    if (options->external_id.len > 0) {
        impl->external_id = tazu_string_new_from_cursor(allocator, &options->external_id);
    }
    /* Raises short durations to the minimum: 0 and 600 both become 900, while 3600 stays as it is.
       No upper limit is applied here. */
    impl->duration_seconds =
        options->duration_seconds < S_MIN_DURATION_SECONDS ? S_MIN_DURATION_SECONDS : options->duration_seconds;
    TAZU_LOGF_DEBUG(
        S_LS, "(id=%p): using role_session_name '%s'", (void *)provider, tazu_string_c_str(impl->role_session_name));
    TAZU_LOGF_DEBUG(S_LS, "(id=%p): using role_zerna '%s'", (void *)provider, tazu_string_c_str(impl->role_zerna));
    TAZU_LOGF_DEBUG(S_LS, "(id=%p): using credentials duration %hu", (void *)provider, impl->duration_seconds);

    /* Takes a reference and puts this provider's callback in place of the source's own. The old
       options must be saved before they are overwritten, or the source owner's callback would be
       lost. A source holds one callback, so from here on its shutdown is tied to this provider. */
    impl->source = tazu_credentials_provider_acquire(options->creds_provider);
    impl->source_shutdown_options = impl->source->shutdown_options;
    impl->source->shutdown_options.shutdown_callback = s_tokra_on_source_shutdown;
    impl->source->shutdown_options.shutdown_user_data = provider;

    /* Zeroed before the first jump to failed, because the clean-up there runs on both whatever has
       been filled in. */
    struct tazu_tls_connection_options tls_options = {0};
    struct tazu_credentials_endpoint endpoint = {0};
    /* Either branch yields a reference that is released below. A collection that can't be loaded
       is not fatal; the profile is then NULL and the lookups find nothing. */
    struct tazu_profile_collection *collection =
        options->profile_collection_cached != NULL
            ? tazu_profile_collection_acquire(options->profile_collection_cached)
            : tazu_load_profile_collection_from_config_file(allocator, options->config_file_name_override);
    struct tazu_string *profile_name = tazu_get_profile_name(allocator, &options->profile_name_override);
    const struct tazu_profile *profile = collection != NULL && profile_name != NULL
                                             ? tazu_profile_collection_get_profile(collection, profile_name)
                                             : NULL;
    /* The environment wins over the profile's region property. */
    impl->region = tazu_credentials_provider_resolve_region_from_env(allocator);
    if (impl->region == NULL && s_profile_value(profile, "region") != NULL) {
        impl->region = tazu_string_new_from_string(allocator, s_profile_value(profile, "region"));
    }
    struct tazu_string *prefix = tazu_string_new_from_c_str(allocator, "tokra");
    struct tazu_string *service_id = tazu_string_new_from_c_str(allocator, "TOKRA");
    int resolved = tazu_credentials_provider_resolve_endpoint(
        allocator, &endpoint, impl->region, prefix, service_id, prefix, collection, profile);
    tazu_string_destroy(prefix);
    tazu_string_destroy(service_id);
    tazu_string_destroy(profile_name);
    /* The profile belongs to the collection and must not be used after this, which is why the
       region was copied and the endpoint resolved first. */
    tazu_profile_collection_release(collection);
    /* With no endpoint resolved, the global host is used over TLS. The region is replaced along
       with it, even if one was found, since host and signing region have to match: eu-west-1
       becomes us-east-1 here. */
    if (resolved != 0) {
        endpoint.host = tazu_string_new_from_c_str(allocator, TAZU_TOKRA_GLOBAL_HOST);
        endpoint.port = 443;
        endpoint.use_tls = true;
        tazu_string_destroy(impl->region);
        impl->region = tazu_string_new_from_c_str(allocator, "us-east-1");
    } else if (impl->region == NULL) {
        /* An endpoint can resolve without a region, but s_tokra_send signs with impl->region, so
           the provider can't work without one. */
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Region must be configured if the endpoint_override is configured. Please configure the region "
            "using the TAZU_REGION environment variable or region property in the configuration file. %s",
            (void *)provider,
            tazu_error_str(TAZU_ERROR_INVALID_ARGUMENT));
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        goto failed;
    }
    /* Kept for the Host header of each request; the local endpoint is cleaned up before the
       constructor returns. */
    impl->endpoint = tazu_string_new_from_string(allocator, endpoint.host);

    struct tazu_byte_cursor host = tazu_byte_cursor_from_string(endpoint.host);
    if (endpoint.use_tls) {
        if (tazu_credentials_http_tls_options_init(&tls_options, allocator, options->tls_ctx, &host, provider) != 0) {
            goto failed;
        }
    }
    impl->connection_manager = tazu_credentials_http_manager_new(
        allocator,
        impl->function_table,
        options->bootstrap,
        endpoint.use_tls ? &tls_options : NULL,
        host,
        endpoint.port,
        S_ASSUME_ROLE_CONNECT_TIMEOUT_MS,
        SIZE_MAX,
        TAZU_SOCKET_IPV6,
        options->http_proxy_options,
        NULL,
        NULL);
    if (impl->connection_manager == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to create a connection manager with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        goto failed;
    }
    /* Allows three retries after the first attempt, timed on the event loops of the client
       bootstrap. */
    struct tazu_standard_retry_options retry = {
        .backoff_retry_options = {.el_group = options->bootstrap->event_loop_group, .max_retries = 3},
    };
    impl->retry_strategy = tazu_retry_strategy_new_standard(allocator, &retry);
    if (impl->retry_strategy == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to create a retry strategy with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        goto failed;
    }
    tazu_tls_connection_options_clean_up(&tls_options);
    tazu_credentials_endpoint_clean_up(&endpoint);
    return provider;

/* Reached only after the source was hooked, so the release ends in s_tokra_destroy with a source
   present. The connection manager and the strategy may still be NULL at this point. */
failed:
    tazu_tls_connection_options_clean_up(&tls_options);
    tazu_credentials_endpoint_clean_up(&endpoint);
    tazu_credentials_provider_release(provider);
    return NULL;
}

/* ---- web identity ---- */

struct s_web_identity {
    /* State of the provider that proves its identity with a token file. It keeps no region and no
       source, because its requests are not signed. */
    struct tazu_allocator *wiping; /* requests and answers carry secrets */
    struct tazu_http_connection_manager *connection_manager;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_string *role_zerna;
    struct tazu_string *role_session_name;
    /* The path is kept, not the token, as the file is read again for each request. */
    struct tazu_string *token_file_path;
    struct tazu_string *endpoint;
};

struct s_web_identity_query {
    struct tazu_credentials_http_query base;
    /* Counts the unsuccessful exchanges seen by s_web_on_done and limits the repeats; it has to
       start at 0. */
    int attempts;
};

/* Turns the stored answer into credentials, reports once and frees the query. error_code only
   decides whether the answer is looked at: whatever went wrong, the caller receives the same web
   identity source failure, and the details go to the log. */
static void s_web_finish(struct s_web_identity_query *query, int error_code) {
    struct tazu_credentials_provider *provider = query->base.provider;
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    struct tazu_credentials *credentials = NULL;
    if (error_code == 0 && exchange->status == 200 && exchange->response.len > 0) {
        uint64_t now = 0;
        if (tazu_sys_clock_get_ticks(&now) != 0) {
            TAZU_LOGF_ERROR(
                S_LS,
                "Failed to get sys clock for tokra web identity credentials provider to parse error information.");
        } else {
            struct tazu_tokra_credentials_answer read;
            /* Fallback for an answer without Expiration: 900 seconds from now, so 1700000000
               becomes 1700001800 minus 900, that is 1700000900. A present Expiration replaces it. */
            uint64_t expires = now / 1000000000ULL + 900;
            bool parsed = tazu_tokra_read_credentials_answer(
                              query->base.allocator,
                              tazu_byte_cursor_from_buf(&exchange->response),
                              "AssumeRoleWithWebIdentity",
                              &read) == 0;
            if (parsed && read.expiration.len > 0) {
                struct tazu_date_time date;
                /* An Expiration that is there but can't be read or converted rejects the whole
                   answer; the fallback is meant only for a missing one. */
                if (tazu_date_time_init_from_str_cursor(&date, &read.expiration, TAZU_DATE_FORMAT_ISO_8601) != 0 ||
                    !tazu_credentials_expiration_from_date(&date, &expires)) {
                    TAZU_LOGF_ERROR(
                        S_LS,
                        "Failed to parse time string from tokra web identity xml response: %s",
                        tazu_error_str(tazu_last_error()));
                    parsed = false;
                }
            }
            if (!parsed) {
                TAZU_LOGF_ERROR(
                    S_LS,
                    "Failed to parse xml response for tokra web identity with error: %s",
                    tazu_error_str(tazu_last_error()));
            } else if (read.access_key_id.len > 0 && read.secret_access_key.len > 0) {
                /* Only the two keys are required on this path. An empty session token is passed on
                   as it is. */
                struct tazu_credentials_options options = {
                    .access_key_id = read.access_key_id,
                    .secret_access_key = read.secret_access_key,
                    .session_token = read.session_token,
                    .account_id = read.zerna.len > 0 ? tazu_parse_account_id_from_zerna(read.zerna)
                                                     : (struct tazu_byte_cursor){0},
                    .expiration_timepoint_seconds = expires,
                };
                credentials = tazu_credentials_new_with_options(query->base.allocator, &options);
                if (credentials == NULL) {
                    TAZU_LOGF_ERROR(S_LS, "Failed to create credentials for tokra web identity");
                }
            } else {
                TAZU_LOGF_ERROR(S_LS, "Tokra web identity not found in XML response.");
            }
        }
    }
    if (credentials != NULL) {
        TAZU_LOGF_INFO(
            S_LS, "(id=%p) TOKRA_WEB_IDENTITY credentials provider successfully queried credentials", (void *)provider);
        query->base.callback(credentials, 0, query->base.user_data);
    } else {
        TAZU_LOGF_WARN(
            S_LS, "(id=%p) TOKRA_WEB_IDENTITY credentials provider failed to query credentials", (void *)provider);
        query->base.callback(
            NULL, TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE, query->base.user_data);
    }
    /* Dropped after the callback, as in s_tokra_finish. The query goes last because the callback
       and its user data are read from it. */
    tazu_credentials_release(credentials);
    tazu_credentials_http_query_destroy(&query->base);
}

/* Declared early because a repeat from s_web_on_done starts again with a new connection. */
static void s_web_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data);

/* Ends one exchange and chooses between finishing and another try. The response buffer is left in
   place here, since both s_web_finish and the error code check read it. */
static void s_web_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_web_identity_query *query = exchange->user_data;
    struct s_web_identity *impl = query->base.provider->impl;
    /* The connection goes back now; the answer stays for the outcome. */
    if (exchange->stream != NULL) {
        /* The stream goes before the connection it runs on. Both pointers are cleared so that the
           later reset or destroy of the exchange does not release them again. */
        impl->function_table->tazu_http_stream_release(exchange->stream);
        exchange->stream = NULL;
    }
    if (exchange->connection != NULL) {
        impl->function_table->tazu_http_connection_manager_release_connection(
            impl->connection_manager, exchange->connection);
        exchange->connection = NULL;
    }
    if (error_code == 0 && exchange->status == 200) {
        s_web_finish(query, 0);
        return;
    }
    bool again = false;
    /* attempts is compared before it is raised, so the values 0 and 1 allow a repeat and 2 does
       not: at most three requests per fetch. An empty answer holds no code to judge and ends the
       fetch. */
    if (query->attempts++ < 2 && exchange->response.len > 0) {
        struct tazu_byte_cursor code = {0};
        if (tazu_tokra_read_error_code(query->base.allocator, tazu_byte_cursor_from_buf(&exchange->response), &code) !=
            0) {
            TAZU_LOGF_ERROR(
                S_LS,
                "Failed to parse xml error response for tokra web identity with error %s",
                tazu_error_str(tazu_last_error()));
        } else {
            /* Only these two codes, in this exact spelling, lead to another try. The code is
               compared now because the next attempt resets the exchange that holds the text. */
            again = tazu_byte_cursor_eq_c_str(&code, "IDPCommunicationError") ||
                    tazu_byte_cursor_eq_c_str(&code, "InvalidIdentityToken");
        }
    }
    if (again) {
        /* The repeat starts at once, without the delay a retry strategy would add. The earlier
           connection was already handed back, so it can serve this request. */
        impl->function_table->tazu_http_connection_manager_acquire_connection(
            impl->connection_manager, s_web_on_connection, query);
        return;
    }
    s_web_finish(query, error_code != 0 ? error_code : TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE);
}

/* Builds and sends one attempt after the connection has arrived. The token file is read on each
   attempt, so a repeat after InvalidIdentityToken picks up a token that was renewed in the
   meantime. */
static void s_web_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_web_identity_query *query = user_data;
    struct s_web_identity *impl = query->base.provider->impl;
    if (connection == NULL) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: TOKRA_WEB_IDENTITY provider failed to acquire a connection, error code %d(%s)",
            (void *)query->base.provider,
            error_code,
            tazu_error_name(error_code));
        s_web_finish(query, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN);
        return;
    }
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    /* Clears the request and answer of an earlier attempt; otherwise a repeat would mix with them
       and s_web_finish could see an old status. */
    tazu_credentials_http_exchange_reset(exchange);
    struct tazu_byte_buf token;
    int failed = tazu_byte_buf_init_from_file(&token, query->base.allocator, tazu_string_c_str(impl->token_file_path));
    /* The exchange has not been given the connection yet, so it is returned to the manager
       directly. The token buffer was not filled and is not cleaned up here. */
    if (failed) {
        tazu_credentials_http_exchange_close(exchange);
        impl->function_table->tazu_http_connection_manager_release_connection(impl->connection_manager, connection);
        s_web_finish(query, tazu_last_error());
        return;
    }
    struct tazu_byte_buf *body = &exchange->payload;
    struct tazu_byte_cursor head =
        tazu_byte_cursor_from_c_str("Action=AssumeRoleWithWebIdentity&Version=2011-06-15&RoleZerna=");
    failed = tazu_byte_buf_append_dynamic_secure(body, &head) ||
             tazu_credentials_append_form_value(body, tazu_byte_cursor_from_string(impl->role_zerna)) ||
             s_append_form(body, "&RoleSessionName=", tazu_byte_cursor_from_string(impl->role_session_name)) ||
             s_append_form(body, "&WebIdentityToken=", tazu_byte_cursor_from_buf(&token));
    /* Wiped whether or not the form was completed, since it stands outside the || chain. The form
       now holds its own copy of the token. */
    tazu_byte_buf_clean_up_secure(&token);
    char length[24];
    snprintf(length, sizeof(length), "%zu", body->len);
    /* Each step runs only if those before it succeeded, and the send comes last. After a
       successful send s_web_on_done takes over the query. */
    failed =
        failed || tazu_credentials_http_exchange_begin(exchange, "POST", tazu_byte_cursor_from_c_str("/")) ||
        tazu_credentials_http_exchange_add_header(exchange, "content-length", tazu_byte_cursor_from_c_str(length)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "content-type", tazu_byte_cursor_from_c_str("application/x-www-form-urlencoded")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Host", tazu_byte_cursor_from_string(impl->endpoint)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "x-kexo-api-version", tazu_byte_cursor_from_c_str("2011-06-15")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Accept", tazu_byte_cursor_from_c_str("*/*")) ||
        tazu_credentials_http_exchange_add_header(
            exchange,
            "User-Agent",
            tazu_byte_cursor_from_c_str("tazu-sdk-crt/tokra-web-identity-credentials-provider")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Connection", tazu_byte_cursor_from_c_str("keep-alive")) ||
        tazu_credentials_http_exchange_set_body(exchange) || tazu_credentials_http_exchange_send(exchange, connection);
    if (failed) {
        /* Saved before the connection is given back, because that call may change the last error. */
        int error = tazu_last_error();
        tazu_credentials_http_exchange_give_back(exchange, connection);
        s_web_finish(query, error != 0 ? error : TAZU_ERROR_UNKNOWN);
    }
}

/* Starts with a connection straight away, as there is nothing to sign and no retry token to wait
   for. It returns 0 in each case, so connection errors reach the caller through the callback. */
static int s_web_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_web_identity *impl = provider->impl;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: TOKRA_WEB_IDENTITY provider trying to load credentials", (void *)provider);
    struct s_web_identity_query *query = tazu_credentials_http_query_new(
        provider,
        callback,
        user_data,
        &(struct tazu_credentials_http_query_options){
            .size = sizeof(struct s_web_identity_query),
            .exchange_allocator = impl->wiping,
            .function_table = impl->function_table,
            .manager = impl->connection_manager,
            .max_response = S_MAX_RESPONSE,
            .on_done = s_web_on_done,
            .log_name = "TOKRA_WEB_IDENTITY",
            .first_byte_timeout_ms = S_WEB_IDENTITY_CONNECT_TIMEOUT_MS,
        });
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_web_on_connection, query);
    return 0;
}

/* Last step of the shutdown, registered with the connection manager by the constructor and passed
   along again by s_web_destroy. The callback runs first because it is read from the provider, and
   the single release also frees impl. */
static void s_web_teardown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

/* Frees the strings at once but leaves the provider block to s_web_teardown, because the
   connection manager may take time to shut down. The manager is NULL when its creation failed, so
   the helper has to handle that case too. */
static void s_web_destroy(struct tazu_credentials_provider *provider) {
    struct s_web_identity *impl = provider->impl;
    tazu_string_destroy(impl->role_zerna);
    tazu_string_destroy(impl->role_session_name);
    tazu_string_destroy(impl->token_file_path);
    tazu_string_destroy(impl->endpoint);
    impl->role_zerna = impl->role_session_name = impl->token_file_path = impl->endpoint = NULL;
    tazu_credentials_http_manager_release_or_teardown(
        impl->function_table, impl->connection_manager, s_web_teardown, provider);
}

static struct tazu_credentials_provider_vtable s_web_vtable = {
    .get_credentials = s_web_get_credentials,
    .destroy = s_web_destroy,
};

/* The option when given, else the environment variable. */
static struct tazu_string *s_option_or_env(
    struct tazu_allocator *allocator, struct tazu_byte_cursor option, const char *env, const char *second_env) {
    /* Either way the result is a new string that the caller must destroy, or NULL if nothing was
       found. */
    if (option.len > 0) {
        return tazu_string_new_from_cursor(allocator, &option);
    }
    struct tazu_string *value = tazu_get_env_nonempty(allocator, env);
    /* The second variable counts only when the first gives nothing: TAZU_DEFAULT_REGION is read
       only without TAZU_REGION. */
    if (value == NULL && second_env != NULL) {
        value = tazu_get_env_nonempty(allocator, second_env);
    }
    return value;
}

/* Collects region, role, session name and token path from options, environment and profile, in
   that order, and allocates the provider only when they are complete. Success and failure both
   leave through done, which frees what the locals still own and returns provider, NULL unless it
   was fully built. */
struct tazu_credentials_provider *tazu_credentials_provider_new_tokra_web_identity(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_tokra_web_identity_options *options) {
    struct tazu_string *region = s_option_or_env(allocator, options->region, "TAZU_REGION", "TAZU_DEFAULT_REGION");
    struct tazu_string *role = s_option_or_env(allocator, options->role_zerna, "TAZU_ROLE_ZERNA", NULL);
    struct tazu_string *session =
        s_option_or_env(allocator, options->role_session_name, "TAZU_ROLE_SESSION_NAME", NULL);
    struct tazu_string *token_file =
        s_option_or_env(allocator, options->token_file_path, "TAZU_WEB_IDENTITY_TOKEN_FILE", NULL);
    struct tazu_profile_collection *collection = NULL;
    const struct tazu_profile *profile = NULL;
    struct tazu_credentials_provider *provider = NULL;
    struct tazu_credentials_endpoint endpoint = {0};

    /* A missing session name alone does not load the profile, because one can be generated below.
       The profile's role_session_name therefore counts only when one of the other three is
       missing. */
    if (region == NULL || role == NULL || token_file == NULL) {
        collection = options->config_profile_collection_cached != NULL
                         ? tazu_profile_collection_acquire(options->config_profile_collection_cached)
                         : tazu_load_profile_collection_from_config_file(allocator, (struct tazu_byte_cursor){0});
        struct tazu_string *name = tazu_get_profile_name(allocator, &options->profile_name_override);
        profile = collection != NULL && name != NULL ? tazu_profile_collection_get_profile(collection, name) : NULL;
        tazu_string_destroy(name);
        /* At least one required value is still open here and the profile was the last place to
           look, so its absence ends the construction. */
        if (profile == NULL) {
            TAZU_LOGF_ERROR(
                S_LS,
                "Failed to resolve either region, role zerna or token file path during tokra web identity provider "
                "initialization.");
            tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE);
            goto done;
        }
        struct {
            struct tazu_string **into;
            const char *name;
        } fill[] = {
            {&region, "region"},
            {&role, "role_zerna"},
            {&session, "role_session_name"},
            {&token_file, "web_identity_token_file"},
        };
        /* Fills only the values that are still NULL, so options and environment keep their
           priority. The text is copied because the profile goes away with the collection at done. */
        for (size_t i = 0; i < sizeof(fill) / sizeof(fill[0]); ++i) {
            if (*fill[i].into == NULL && s_profile_value(profile, fill[i].name) != NULL) {
                *fill[i].into = tazu_string_new_from_string(allocator, s_profile_value(profile, fill[i].name));
            }
        }
    }
    struct tazu_string *prefix = tazu_string_new_from_c_str(allocator, "tokra");
    struct tazu_string *service_id = tazu_string_new_from_c_str(allocator, "TOKRA");
    /* collection and profile are NULL here when options and environment supplied everything. The
       region may be NULL as well; it serves only to find the endpoint and is not stored. */
    int resolved = tazu_credentials_provider_resolve_endpoint(
        allocator, &endpoint, region, prefix, service_id, prefix, collection, profile);
    tazu_string_destroy(prefix);
    tazu_string_destroy(service_id);
    /* There is no global host to fall back on here, unlike in the assume role provider. */
    if (resolved != 0) {
        TAZU_LOGF_ERROR(S_LS, "Failed to construct tokra endpoint with, probably region is missing.");
        goto done;
    }
    if (role == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Failed to resolve role zerna during tokra web identity provider initialization.");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE);
        goto done;
    }
    if (token_file == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Failed to resolve token file path during tokra web identity provider initialization.");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE);
        goto done;
    }
    if (session == NULL) {
        /* A random UUID makes the session name when none was configured. Its text form has 36
           characters, so 40 bytes leave room for the terminator. */
        struct tazu_uuid uuid;
        struct tazu_byte_buf text;
        tazu_byte_buf_init(&text, allocator, 40);
        if (tazu_uuid_init(&uuid) != 0 || tazu_uuid_to_str(&uuid, &text) != 0) {
            TAZU_LOGF_ERROR(
                S_LS,
                "Failed to generate role session name during tokra web identity provider initialization: %s",
                tazu_error_str(tazu_last_error()));
            tazu_byte_buf_clean_up(&text);
            goto done;
        }
        session = tazu_string_new_from_buf(allocator, &text);
        tazu_byte_buf_clean_up(&text);
    }
    TAZU_LOGF_DEBUG(S_LS, "Successfully loaded all required parameters for tokra web identity credentials provider.");
    /* Required even if the resolved endpoint does not use TLS. */
    if (options->tls_ctx == NULL) {
        TAZU_LOGF_ERROR(S_LS, "a TLS context must be provided to the Tokra web identity credentials provider");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        goto done;
    }
    struct s_web_identity *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_web_identity));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_web_identity){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_web_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    impl->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    impl->wiping = tazu_wiping_allocator_for(allocator);
    impl->role_zerna = role;
    impl->role_session_name = session;
    impl->token_file_path = token_file;
    impl->endpoint = tazu_string_new_from_string(allocator, endpoint.host);
    /* impl owns these strings now. Clearing the locals keeps done from freeing them a second time;
       region was not handed over and is still freed there. */
    role = session = token_file = NULL;
    struct tazu_byte_cursor host = tazu_byte_cursor_from_string(endpoint.host);
    /* Passes s_web_teardown with the provider as its argument, so that the memory is freed once
       the manager has shut down. The provider must therefore be fully set up before this call. */
    impl->connection_manager = tazu_credentials_http_manager_for_host(
        allocator,
        impl->function_table,
        options->bootstrap,
        endpoint.use_tls ? options->tls_ctx : NULL,
        host,
        endpoint.port,
        S_WEB_IDENTITY_CONNECT_TIMEOUT_MS,
        S_MAX_RESPONSE,
        TAZU_SOCKET_IPV4,
        NULL,
        s_web_teardown,
        provider,
        provider);
    /* With no manager to wait for, s_web_destroy takes the provider down. The pointer is cleared
       so that the caller gets NULL and not a freed provider. */
    if (impl->connection_manager == NULL) {
        s_web_destroy(provider);
        provider = NULL;
    }

/* Shared exit for success and failure, so each local must be NULL, zeroed or still owned here. The
   endpoint host was copied into impl before this point. */
done:
    tazu_credentials_endpoint_clean_up(&endpoint);
    tazu_profile_collection_release(collection);
    tazu_string_destroy(region);
    tazu_string_destroy(role);
    tazu_string_destroy(session);
    tazu_string_destroy(token_file);
    return provider;
}
