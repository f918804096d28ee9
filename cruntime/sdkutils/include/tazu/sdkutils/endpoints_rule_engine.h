#ifndef TAZU_SDKUTILS_ENDPOINTS_RULE_ENGINE_H
#define TAZU_SDKUTILS_ENDPOINTS_RULE_ENGINE_H

/* Endpoint rule sets: parsed once from a service's JSON document, then evaluated per request against a
 * partitions configuration and the request's parameter values into a URL with properties and headers, or an error
 * text. Rule sets, engines, request contexts and resolved endpoints are reference counted and immutable once
 * built; one engine may resolve on several threads at once, each with its own request context. */

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_hash_table;
struct tazu_partitions_config;
struct tazu_endpoints_ruleset;
struct tazu_endpoints_parameter;
struct tazu_endpoints_request_context;
struct tazu_endpoints_rule_engine;
struct tazu_endpoints_resolved_endpoint;

enum tazu_endpoints_parameter_type {
    TAZU_ENDPOINTS_PARAMETER_STRING = 0,
    TAZU_ENDPOINTS_PARAMETER_BOOLEAN = 1,
    TAZU_ENDPOINTS_PARAMETER_STRING_ARRAY = 2,
};

enum tazu_endpoints_resolved_endpoint_type {
    TAZU_ENDPOINTS_RESOLVED_ENDPOINT = 0,
    TAZU_ENDPOINTS_RESOLVED_ERROR = 1,
};

/* "1.0"; documents of other versions are parsed all the same. */
struct tazu_byte_cursor tazu_endpoints_get_supported_ruleset_version(void);

/* ---- rule sets ---- */

/* NULL with TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED (or _UNSUPPORTED_RULESET for a missing or bad version or
 * service id). */
struct tazu_endpoints_ruleset *
tazu_endpoints_ruleset_new_from_string(struct tazu_allocator *allocator, struct tazu_byte_cursor ruleset_json);
/* NULL passes through; release returns NULL. */
struct tazu_endpoints_ruleset *tazu_endpoints_ruleset_acquire(struct tazu_endpoints_ruleset *ruleset);
struct tazu_endpoints_ruleset *tazu_endpoints_ruleset_release(struct tazu_endpoints_ruleset *ruleset);

/* Parameter name cursor to struct tazu_endpoints_parameter *. */
const struct tazu_hash_table *tazu_endpoints_ruleset_get_parameters(struct tazu_endpoints_ruleset *ruleset);
struct tazu_byte_cursor tazu_endpoints_ruleset_get_version(const struct tazu_endpoints_ruleset *ruleset);
/* Empty when the document has none. */
struct tazu_byte_cursor tazu_endpoints_ruleset_get_service_id(const struct tazu_endpoints_ruleset *ruleset);

enum tazu_endpoints_parameter_type tazu_endpoints_parameter_get_type(const struct tazu_endpoints_parameter *parameter);
struct tazu_byte_cursor tazu_endpoints_parameter_get_built_in(const struct tazu_endpoints_parameter *parameter);
struct tazu_byte_cursor tazu_endpoints_parameter_get_documentation(const struct tazu_endpoints_parameter *parameter);
bool tazu_endpoints_parameters_get_is_required(const struct tazu_endpoints_parameter *parameter);
bool tazu_endpoints_parameters_get_is_deprecated(const struct tazu_endpoints_parameter *parameter);
struct tazu_byte_cursor
tazu_endpoints_parameter_get_deprecated_message(const struct tazu_endpoints_parameter *parameter);
struct tazu_byte_cursor tazu_endpoints_parameter_get_deprecated_since(const struct tazu_endpoints_parameter *parameter);
/* The default of a string / boolean parameter; a parameter of another type: -1 with TAZU_ERROR_INVALID_ARGUMENT and
 * an empty cursor / NULL. */
int tazu_endpoints_parameter_get_default_string(
    const struct tazu_endpoints_parameter *parameter, struct tazu_byte_cursor *out_cursor);
int tazu_endpoints_parameter_get_default_boolean(
    const struct tazu_endpoints_parameter *parameter, const bool **out_bool);

/* ---- request contexts ---- */

struct tazu_endpoints_request_context *tazu_endpoints_request_context_new(struct tazu_allocator *allocator);
struct tazu_endpoints_request_context *
tazu_endpoints_request_context_acquire(struct tazu_endpoints_request_context *context);
struct tazu_endpoints_request_context *
tazu_endpoints_request_context_release(struct tazu_endpoints_request_context *context);

/* Store copies under |name|, replacing an earlier value; -1 with TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED. */
int tazu_endpoints_request_context_add_string(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_request_context *context,
    struct tazu_byte_cursor name,
    struct tazu_byte_cursor value);
int tazu_endpoints_request_context_add_boolean(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_request_context *context,
    struct tazu_byte_cursor name,
    bool value);
int tazu_endpoints_request_context_add_string_array(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_request_context *context,
    struct tazu_byte_cursor name,
    const struct tazu_byte_cursor *values,
    size_t count);

/* ---- engines and results ---- */

/* Takes one reference on each input. */
struct tazu_endpoints_rule_engine *tazu_endpoints_rule_engine_new(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_ruleset *ruleset,
    struct tazu_partitions_config *partitions_config);
struct tazu_endpoints_rule_engine *tazu_endpoints_rule_engine_acquire(struct tazu_endpoints_rule_engine *engine);
struct tazu_endpoints_rule_engine *tazu_endpoints_rule_engine_release(struct tazu_endpoints_rule_engine *engine);

/* 0 with a new result (one reference), or -1: TAZU_ERROR_SDKUTILS_ENDPOINTS_EMPTY_RULESET, _RESOLVE_INIT_FAILED,
 * _RESOLVE_FAILED or _RULESET_EXHAUSTED. An error rule that matches is a result, not a failure. */
int tazu_endpoints_rule_engine_resolve(
    struct tazu_endpoints_rule_engine *engine,
    const struct tazu_endpoints_request_context *context,
    struct tazu_endpoints_resolved_endpoint **out_resolved_endpoint);

struct tazu_endpoints_resolved_endpoint *
tazu_endpoints_resolved_endpoint_acquire(struct tazu_endpoints_resolved_endpoint *resolved_endpoint);
struct tazu_endpoints_resolved_endpoint *
tazu_endpoints_resolved_endpoint_release(struct tazu_endpoints_resolved_endpoint *resolved_endpoint);
enum tazu_endpoints_resolved_endpoint_type
tazu_endpoints_resolved_endpoint_get_type(const struct tazu_endpoints_resolved_endpoint *resolved_endpoint);
/* Getters of the other kind of result: -1 with TAZU_ERROR_INVALID_ARGUMENT. The cursors live with the result. */
int tazu_endpoints_resolved_endpoint_get_url(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, struct tazu_byte_cursor *out_url);
int tazu_endpoints_resolved_endpoint_get_properties(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, struct tazu_byte_cursor *out_properties);
/* Header name (struct tazu_string *) to an array list of struct tazu_string * values. */
int tazu_endpoints_resolved_endpoint_get_headers(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, const struct tazu_hash_table **out_headers);
int tazu_endpoints_resolved_endpoint_get_error(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, struct tazu_byte_cursor *out_error);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_ENDPOINTS_RULE_ENGINE_H */
