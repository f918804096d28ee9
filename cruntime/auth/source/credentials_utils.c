#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"
#include "private/credentials_settings.h"
#include "private/wiping_allocator.h"

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/clock.h>
#include <tazu/common/date_time.h>
#include <tazu/common/environment.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/common/uri.h>
#include <tazu/http/connection.h>
#include <tazu/http/connection_manager.h>
#include <tazu/http/http.h>
#include <tazu/http/request_response.h>
#include <tazu/io/io.h>
#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/partitions_document.h>
#include <tazu/sdkutils/sdkutils.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <math.h>
#include <stdio.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

const struct tazu_parse_credentials_from_json_doc_options g_tazu_pondix_credentials_answer = {
    .access_key_id_name = "AccessKeyId",
    .secret_access_key_name = "SecretAccessKey",
    .token_name = "Token",
    .expiration_name = "Expiration",
    .account_id_name = "AccountId",
    .expiration_format = TAZU_PCEF_STRING_ISO_8601_DATE,
    .token_required = true,
    .expiration_required = true,
};

const struct tazu_parse_credentials_from_json_doc_options g_tazu_qarv_credentials_answer = {
    .access_key_id_name = "AccessKeyId",
    .secret_access_key_name = "SecretAccessKey",
    .token_name = "Token",
    .expiration_name = "Expiration",
    .expiration_format = TAZU_PCEF_STRING_ISO_8601_DATE,
    .token_required = true,
    .expiration_required = true,
};

const struct tazu_parse_credentials_from_json_doc_options g_tazu_ostrel_credentials_answer = {
    .access_key_id_name = "AccessKeyId",
    .secret_access_key_name = "SecretKey",
    .token_name = "SessionToken",
    .expiration_name = "Expiration",
    .top_level_object_name = "Credentials",
    .expiration_format = TAZU_PCEF_NUMBER_UNIX_EPOCH,
    .token_required = true,
    .expiration_required = true,
};

const struct tazu_parse_credentials_from_json_doc_options g_tazu_sso_credentials_answer = {
    .access_key_id_name = "accessKeyId",
    .secret_access_key_name = "secretAccessKey",
    .token_name = "sessionToken",
    .expiration_name = "expiration",
    .top_level_object_name = "roleCredentials",
    .expiration_format = TAZU_PCEF_NUMBER_UNIX_EPOCH_MS,
    .token_required = true,
    .expiration_required = true,
};

const struct tazu_parse_credentials_from_json_doc_options g_tazu_x509_credentials_answer = {
    .access_key_id_name = "accessKeyId",
    .secret_access_key_name = "secretAccessKey",
    .token_name = "sessionToken",
    .expiration_name = "expiration",
    .top_level_object_name = "credentials",
    .expiration_format = TAZU_PCEF_STRING_ISO_8601_DATE,
    .token_required = true,
};

const struct tazu_parse_credentials_from_json_doc_options g_tazu_process_credentials_output = {
    .access_key_id_name = "AccessKeyId",
    .secret_access_key_name = "SecretAccessKey",
    .token_name = "SessionToken",
    .expiration_name = "Expiration",
    .account_id_name = "AccountId",
    .expiration_format = TAZU_PCEF_STRING_ISO_8601_DATE,
};

static const struct tazu_auth_http_system_vtable s_default_function_table = {
    .tazu_http_connection_manager_new = tazu_http_connection_manager_new,
    .tazu_http_connection_manager_release = tazu_http_connection_manager_release,
    .tazu_http_connection_manager_acquire_connection = tazu_http_connection_manager_acquire_connection,
    .tazu_http_connection_manager_release_connection = tazu_http_connection_manager_release_connection,
    .tazu_http_connection_make_request = tazu_http_connection_make_request,
    .tazu_http_stream_activate = tazu_http_stream_activate,
    .tazu_http_stream_get_connection = tazu_http_stream_get_connection,
    .tazu_http_stream_get_incoming_response_status = tazu_http_stream_get_incoming_response_status,
    .tazu_http_stream_release = tazu_http_stream_release,
    .tazu_http_connection_close = tazu_http_connection_close,
    .tazu_high_res_clock_get_ticks = tazu_high_res_clock_get_ticks,
    .tazu_http_connection_get_channel = tazu_http_connection_get_channel,
};

const struct tazu_auth_http_system_vtable *g_tazu_credentials_provider_http_function_table = &s_default_function_table;

/* ---- JSON credentials ---- */

/* A JSON number of seconds (or milliseconds) as whole seconds; false for anything that does not fit 64 bits. */
static bool s_epoch_number_to_seconds(double value, bool milliseconds, uint64_t *out_seconds) {
    if (!isfinite(value) || value < 0.0 || value >= 18446744073709551616.0) {
        return false;
    }
    uint64_t whole = (uint64_t)value;
    *out_seconds = milliseconds ? whole / 1000 : whole;
    return true;
}

bool tazu_credentials_expiration_from_date(const struct tazu_date_time *date, uint64_t *out_seconds) {
    return s_epoch_number_to_seconds(tazu_date_time_as_epoch_secs(date), false, out_seconds);
}

struct tazu_credentials *tazu_parse_credentials_from_tazu_json_object(
    struct tazu_allocator *allocator,
    const struct tazu_json_value *document_root,
    const struct tazu_parse_credentials_from_json_doc_options *options) {
    TAZU_FATAL_ASSERT(allocator != NULL && document_root != NULL && options != NULL);
    TAZU_FATAL_ASSERT(options->access_key_id_name != NULL && options->secret_access_key_name != NULL);
    TAZU_FATAL_ASSERT(!options->token_required || options->token_name != NULL);
    TAZU_FATAL_ASSERT(!options->expiration_required || options->expiration_name != NULL);

    struct tazu_byte_cursor access_key_id = {0};
    struct tazu_byte_cursor secret_access_key = {0};
    struct tazu_byte_cursor token = {0};
    struct tazu_byte_cursor account_id = {0};
    uint64_t expiration = TAZU_CREDENTIALS_NEVER_EXPIRES;

    const struct tazu_json_value *value =
        tazu_json_value_get_from_object_c_str(document_root, options->access_key_id_name);
    if (value == NULL || tazu_json_value_get_string(value, &access_key_id) != 0) {
        TAZU_LOGF_ERROR(S_LS, "Failed to parse AccessKeyId from Json document.");
        goto failed;
    }
    value = tazu_json_value_get_from_object_c_str(document_root, options->secret_access_key_name);
    if (value == NULL || tazu_json_value_get_string(value, &secret_access_key) != 0) {
        TAZU_LOGF_ERROR(S_LS, "Failed to parse SecretAccessKey from Json document.");
        goto failed;
    }
    if (options->token_name != NULL) {
        value = tazu_json_value_get_from_object_c_str(document_root, options->token_name);
        if (value == NULL || tazu_json_value_get_string(value, &token) != 0 || token.len == 0) {
            token = (struct tazu_byte_cursor){0};
            if (options->token_required) {
                TAZU_LOGF_ERROR(S_LS, "Failed to parse Token from Json document.");
                goto failed;
            }
        }
    }
    if (options->account_id_name != NULL) {
        value = tazu_json_value_get_from_object_c_str(document_root, options->account_id_name);
        if (value == NULL || tazu_json_value_get_string(value, &account_id) != 0) {
            account_id = (struct tazu_byte_cursor){0};
            TAZU_LOGF_DEBUG(S_LS, "Failed to parse account_id from Json document.");
        }
    }
    if (options->expiration_name != NULL) {
        bool parsed = false;
        value = tazu_json_value_get_from_object_c_str(document_root, options->expiration_name);
        if (value == NULL) {
            TAZU_LOGF_INFO(S_LS, "No credentials Expiration field in Json document.");
        } else if (options->expiration_format == TAZU_PCEF_STRING_ISO_8601_DATE) {
            struct tazu_byte_cursor text = {0};
            if (tazu_json_value_get_string(value, &text) != 0) {
                TAZU_LOGF_INFO(S_LS, "Unable to extract credentials Expiration field from Json document.");
            } else if (text.len == 0) {
                TAZU_LOGF_INFO(S_LS, "Parsed a credentials json document with empty expiration.");
            } else {
                struct tazu_date_time date;
                if (tazu_date_time_init_from_str_cursor(&date, &text, TAZU_DATE_FORMAT_ISO_8601) != 0 ||
                    !tazu_credentials_expiration_from_date(&date, &expiration)) {
                    TAZU_LOGF_INFO(
                        S_LS, "credentials Expiration in Json document is not a valid ISO_8601 date string.");
                } else {
                    parsed = true;
                }
            }
        } else {
            double number = 0.0;
            if (tazu_json_value_get_number(value, &number) != 0 ||
                !s_epoch_number_to_seconds(
                    number, options->expiration_format == TAZU_PCEF_NUMBER_UNIX_EPOCH_MS, &expiration)) {
                TAZU_LOGF_INFO(S_LS, "Unable to extract credentials Expiration field from Json document.");
            } else {
                parsed = true;
            }
        }
        if (!parsed) {
            if (options->expiration_required) {
                TAZU_LOGF_ERROR(S_LS, "Failed to parse Expiration from Json document.");
                goto failed;
            }
            expiration = TAZU_CREDENTIALS_NEVER_EXPIRES;
        }
    }
    if (access_key_id.len == 0 || secret_access_key.len == 0) {
        TAZU_LOGF_ERROR(
            S_LS, "Parsed an unexpected credentials json document, either access key, secret key is empty.");
        goto failed;
    }
    struct tazu_credentials_options credentials_options = {
        .access_key_id = access_key_id,
        .secret_access_key = secret_access_key,
        .session_token = token,
        .account_id = account_id,
        .expiration_timepoint_seconds = expiration,
    };
    struct tazu_credentials *credentials = tazu_credentials_new_with_options(allocator, &credentials_options);
    if (credentials == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Failed to allocate memory for credentials.");
        goto failed;
    }
    return credentials;

failed:
    tazu_raise_error(TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
    return NULL;
}

struct tazu_credentials *tazu_parse_credentials_from_json_document(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor document,
    const struct tazu_parse_credentials_from_json_doc_options *options) {
    /* The parser's copy of the text holds the secrets: it is wiped when released. */
    struct tazu_json_value *root = tazu_json_value_new_from_string(tazu_wiping_allocator_for(allocator), document);
    if (root == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Failed to parse document as Json document.");
        tazu_raise_error(TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
        return NULL;
    }
    struct tazu_credentials *credentials = NULL;
    const struct tazu_json_value *object = root;
    if (options->top_level_object_name != NULL) {
        object = tazu_json_value_get_from_object_c_str(root, options->top_level_object_name);
        if (object == NULL) {
            TAZU_LOGF_ERROR(S_LS, "failed to parse top level object in json document.");
            tazu_raise_error(TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
        }
    }
    if (object != NULL) {
        credentials = tazu_parse_credentials_from_tazu_json_object(allocator, object, options);
    }
    tazu_json_value_destroy(root);
    return credentials;
}

/* ---- retry classification ---- */

enum tazu_retry_error_type tazu_credentials_provider_compute_retry_error_type(int response_code, int error_code) {
    enum tazu_retry_error_type type = TAZU_RETRY_ERROR_TYPE_SERVER_ERROR;
    if (response_code == 429) {
        type = TAZU_RETRY_ERROR_TYPE_THROTTLING;
    } else if (response_code >= 400 && response_code <= 499) {
        type = TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR;
    }
    switch (error_code) {
        case TAZU_IO_SOCKET_CONNECTION_REFUSED:
        case TAZU_IO_SOCKET_TIMEOUT:
        case TAZU_IO_SOCKET_NETWORK_DOWN:
        case TAZU_IO_SOCKET_CLOSED:
        case TAZU_IO_SOCKET_CONNECT_ABORTED:
        case TAZU_IO_DNS_QUERY_FAILED:
        case TAZU_IO_DNS_NO_ADDRESS_FOR_HOST:
        case TAZU_IO_TLS_NEGOTIATION_TIMEOUT:
        case TAZU_ERROR_HTTP_CONNECTION_CLOSED:
        case TAZU_ERROR_HTTP_SERVER_CLOSED:
            type = response_code == 429 ? TAZU_RETRY_ERROR_TYPE_THROTTLING : TAZU_RETRY_ERROR_TYPE_TRANSIENT;
            break;
        default:
            break;
    }
    return type;
}

/* ---- endpoints ---- */

static const struct tazu_string *s_property_value(const struct tazu_profile *profile, const char *name) {
    struct tazu_string *key = tazu_string_new_from_c_str(tazu_default_allocator(), name);
    const struct tazu_profile_property *property = tazu_profile_get_property(profile, key);
    tazu_string_destroy(key);
    return property != NULL ? tazu_profile_property_get_value(property) : NULL;
}

/* The configured override, or NULL. */
static struct tazu_string *s_endpoint_override(
    struct tazu_allocator *allocator,
    const struct tazu_string *service_id,
    const struct tazu_string *service_name,
    const struct tazu_profile_collection *collection,
    const struct tazu_profile *profile) {
    if (service_id != NULL) {
        char name[128];
        int written = snprintf(name, sizeof(name), "TAZU_ENDPOINT_URL_%s", tazu_string_c_str(service_id));
        if (written > 0 && (size_t)written < sizeof(name)) {
            struct tazu_string *value = tazu_get_env_nonempty(allocator, name);
            if (value != NULL) {
                return value;
            }
        }
    }
    struct tazu_string *value = tazu_get_env_nonempty(allocator, "TAZU_ENDPOINT_URL");
    if (value != NULL) {
        return value;
    }
    if (collection == NULL || profile == NULL) {
        return NULL;
    }
    const struct tazu_string *services = s_property_value(profile, "services");
    if (services != NULL) {
        const struct tazu_profile *section =
            tazu_profile_collection_get_section(collection, TAZU_PROFILE_SECTION_TYPE_SERVICES, services);
        if (section == NULL || service_name == NULL) {
            return NULL;
        }
        const struct tazu_profile_property *service = tazu_profile_get_property(section, service_name);
        if (service == NULL) {
            return NULL;
        }
        struct tazu_string *key = tazu_string_new_from_c_str(allocator, "endpoint_url");
        const struct tazu_string *url = tazu_profile_property_get_sub_property(service, key);
        tazu_string_destroy(key);
        return url != NULL && url->len > 0 ? tazu_string_new_from_string(allocator, url) : NULL;
    }
    const struct tazu_string *url = s_property_value(profile, "endpoint_url");
    return url != NULL && url->len > 0 ? tazu_string_new_from_string(allocator, url) : NULL;
}

/* One literal, longer than the C99 minimum that -Wpedantic holds literals to; every compiler we build with takes it. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverlength-strings"
static const char s_partitions_document[] = TAZU_PARTITIONS_DOCUMENT;
#pragma GCC diagnostic pop

/* Appends the DNS suffix of the partition |region| belongs to, as the built-in partitions document gives it. */
static int
s_append_dns_suffix(struct tazu_allocator *allocator, struct tazu_byte_buf *host, const struct tazu_string *region) {
    struct tazu_partitions_config *partitions = tazu_partitions_config_new_from_string(
        allocator, tazu_byte_cursor_from_array(s_partitions_document, sizeof(s_partitions_document) - 1));
    if (partitions == NULL) {
        return -1;
    }
    int result = -1;
    struct tazu_json_value *outputs = NULL;
    struct tazu_byte_cursor text = {0};
    if (tazu_partitions_config_get_outputs(partitions, tazu_byte_cursor_from_string(region), &text)) {
        goto done;
    }
    outputs = tazu_json_value_new_from_string(allocator, text);
    const struct tazu_json_value *value =
        outputs != NULL ? tazu_json_value_get_from_object_c_str(outputs, "dnsSuffix") : NULL;
    struct tazu_byte_cursor suffix = {0};
    if (value == NULL || tazu_json_value_get_string(value, &suffix) || suffix.len == 0) {
        TAZU_LOGF_ERROR(S_LS, "the partitions document gives region \"%s\" no DNS suffix", tazu_string_c_str(region));
        tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
        goto done;
    }
    result = tazu_byte_buf_append_dynamic(host, &suffix);
done:
    tazu_json_value_destroy(outputs);
    tazu_partitions_config_release(partitions);
    return result;
}

void tazu_credentials_endpoint_clean_up(struct tazu_credentials_endpoint *endpoint) {
    if (endpoint != NULL) {
        tazu_string_destroy(endpoint->host);
        *endpoint = (struct tazu_credentials_endpoint){0};
    }
}

int tazu_credentials_provider_resolve_endpoint(
    struct tazu_allocator *allocator,
    struct tazu_credentials_endpoint *out_endpoint,
    const struct tazu_string *region,
    const struct tazu_string *service_prefix,
    const struct tazu_string *service_id,
    const struct tazu_string *service_name,
    const struct tazu_profile_collection *profile_collection,
    const struct tazu_profile *profile) {
    *out_endpoint = (struct tazu_credentials_endpoint){0};
    struct tazu_string *override =
        s_endpoint_override(allocator, service_id, service_name, profile_collection, profile);
    if (override != NULL) {
        /* An override is a URL; one without a scheme is taken as an https URL of that authority. */
        struct tazu_byte_cursor text = tazu_byte_cursor_from_string(override);
        struct tazu_uri uri;
        int result = tazu_uri_init_parse(&uri, allocator, &text);
        if (result == 0 && uri.host_name.len == 0) {
            tazu_uri_clean_up(&uri);
            result = -1;
        }
        if (result != 0) {
            TAZU_LOGF_ERROR(S_LS, "static: endpoint override is not a valid URL");
            tazu_string_destroy(override);
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        bool use_tls = uri.scheme.len == 0 || !tazu_byte_cursor_eq_c_str_ignore_case(&uri.scheme, "http");
        if (uri.scheme.len > 0 && use_tls && !tazu_byte_cursor_eq_c_str_ignore_case(&uri.scheme, "https")) {
            TAZU_LOGF_ERROR(S_LS, "static: endpoint override has an unsupported scheme");
            tazu_uri_clean_up(&uri);
            tazu_string_destroy(override);
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        out_endpoint->host = tazu_string_new_from_cursor(allocator, &uri.host_name);
        out_endpoint->use_tls = use_tls;
        out_endpoint->port = uri.port != 0 ? uri.port : (use_tls ? 443 : 80);
        tazu_uri_clean_up(&uri);
        tazu_string_destroy(override);
        return 0;
    }
    if (region == NULL || region->len == 0 || service_prefix == NULL || service_prefix->len == 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_byte_buf host;
    tazu_byte_buf_init(&host, allocator, 64);
    struct tazu_byte_cursor pieces[] = {
        tazu_byte_cursor_from_string(service_prefix),
        tazu_byte_cursor_from_c_str("."),
        tazu_byte_cursor_from_string(region),
        tazu_byte_cursor_from_c_str("."),
    };
    for (size_t i = 0; i < sizeof(pieces) / sizeof(pieces[0]); ++i) {
        if (tazu_byte_buf_append_dynamic(&host, &pieces[i]) != 0) {
            tazu_byte_buf_clean_up(&host);
            return -1;
        }
    }
    if (s_append_dns_suffix(allocator, &host, region) != 0) {
        tazu_byte_buf_clean_up(&host);
        return -1;
    }
    out_endpoint->host = tazu_string_new_from_buf(allocator, &host);
    out_endpoint->port = 443;
    out_endpoint->use_tls = true;
    tazu_byte_buf_clean_up(&host);
    return 0;
}

int tazu_credentials_provider_construct_endpoint(
    struct tazu_allocator *allocator,
    struct tazu_string **out_endpoint,
    const struct tazu_string *region,
    const struct tazu_string *service_prefix,
    const struct tazu_string *service_id,
    const struct tazu_string *service_name,
    const struct tazu_profile_collection *profile_collection,
    const struct tazu_profile *profile) {
    *out_endpoint = NULL;
    struct tazu_credentials_endpoint endpoint;
    if (tazu_credentials_provider_resolve_endpoint(
            allocator, &endpoint, region, service_prefix, service_id, service_name, profile_collection, profile) != 0) {
        return -1;
    }
    *out_endpoint = endpoint.host;
    return 0;
}

struct tazu_string *tazu_credentials_provider_resolve_region_from_env(struct tazu_allocator *allocator) {
    struct tazu_string *region = tazu_get_env_nonempty(allocator, "TAZU_REGION");
    if (region == NULL) {
        region = tazu_get_env_nonempty(allocator, "TAZU_DEFAULT_REGION");
    }
    return region;
}

struct tazu_byte_cursor tazu_parse_account_id_from_zerna(struct tazu_byte_cursor zerna) {
    struct tazu_byte_cursor piece = {0};
    for (size_t index = 0; tazu_byte_cursor_next_split(&zerna, ':', &piece); ++index) {
        if (index == 4) {
            return piece;
        }
    }
    TAZU_LOGF_ERROR(
        S_LS, "Failed to parse account_id string from Tokra xml response: %s", tazu_error_str(tazu_last_error()));
    return (struct tazu_byte_cursor){0};
}

struct tazu_profile_collection *tazu_load_profile_collection_from_config_file(
    struct tazu_allocator *allocator, struct tazu_byte_cursor config_file_name_override) {
    struct tazu_string *path = tazu_get_config_file_path(allocator, &config_file_name_override);
    if (path == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Failed to resolve config file path: %s", tazu_error_str(tazu_last_error()));
        return NULL;
    }
    struct tazu_profile_collection *collection =
        tazu_profile_collection_new_from_file(allocator, path, TAZU_PROFILE_SOURCE_CONFIG);
    if (collection != NULL) {
        TAZU_LOGF_DEBUG(
            S_LS, "Successfully built config profile collection from file at (%s)", tazu_string_c_str(path));
    } else {
        TAZU_LOGF_ERROR(
            S_LS,
            "Failed to build config profile collection from file at (%s) : %s",
            tazu_string_c_str(path),
            tazu_error_str(tazu_last_error()));
    }
    tazu_string_destroy(path);
    return collection;
}
