/*
 * Resolves a request's parameters against a ruleset to either an endpoint (URL, properties,
 * headers) or an error text. The caller fills a request context with named values;
 * tazu_endpoints_rule_engine_resolve copies them into a fresh scope and walks the rules, where
 * s_evaluate_conditions tests a rule and may bind new names. A matching endpoint or error rule
 * ends the walk and builds the result, while a matching tree swaps in its own rules. Expressions
 * go through tazu_endpoints_resolve_expr, which reads names from the scope and fills in string
 * templates. Contexts, engines and results are reference counted, but a scope lives for one
 * resolve call.
 */
#include "private/endpoints_types_impl.h"

#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/zero.h>

#include <math.h>
#include <string.h>

#define S_LS TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE
/* Template expansion and template lookups log under this subject; the rest of the resolution logs
   under S_LS. */
#define S_LS_TEMPLATE TAZU_LS_SDKUTILS_ENDPOINTS_GENERAL

/* The first |byte| in |text|, or NULL; an empty cursor may have no pointer at all. */
static const uint8_t *s_find_byte(struct tazu_byte_cursor text, uint8_t byte) {
    return text.len == 0 ? NULL : memchr(text.ptr, byte, text.len);
}

/* Holds a reference to both inputs for its whole life. Scopes point straight into the ruleset's
   rules and default values, so the ruleset must outlive any resolve call made on the engine. */
struct tazu_endpoints_rule_engine {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_endpoints_ruleset *ruleset;
    struct tazu_partitions_config *partitions_config;
};

/* The result of one resolution. It owns its strings and borrows nothing from the scope or the
   ruleset, so it stays usable after the engine is released. */
struct tazu_endpoints_resolved_endpoint {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    enum tazu_endpoints_resolved_endpoint_type type;
    struct tazu_byte_buf url; /* the error text of an error result */
    struct tazu_byte_buf properties;
    struct tazu_hash_table headers; /* struct tazu_string * to an array list of struct tazu_string * */
};

/* Every caller raises the same error code, so the message in the log is what tells the failures
   apart. The return value is passed on directly by some callers and dropped by those that still
   have to clean up. */
static int s_resolve_failed(enum tazu_log_level level, const char *message) {
    TAZU_LOGF(level, S_LS, "%s", message);
    return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
}

/* Keys are hashed by the text they point at, not by their address. That lets a lookup pass a
   temporary cursor, such as a name cut out of a template, and still find the entry. */
static uint64_t s_hash_cursor_ptr(const void *item) {
    return tazu_hash_byte_cursor_ptr(item);
}

/* Must agree with s_hash_cursor_ptr: cursors that compare equal here have to hash alike, or
   lookups would miss entries. */
static bool s_cursor_ptr_eq(const void *a, const void *b) {
    return tazu_byte_cursor_eq(a, b);
}

/* The tables of contexts and scopes use the name inside each scope value as the key, so they set
   no key destructor and this one call ends the life of both key and value. */
static void s_scope_value_destroy(void *value) {
    tazu_endpoints_scope_value_destroy(value);
}

/* ---- request contexts ---- */

static void s_request_context_destroy(void *object) {
    struct tazu_endpoints_request_context *context = object;
    tazu_hash_table_clean_up(&context->values);
    tazu_mem_release(context->allocator, context);
}

struct tazu_endpoints_request_context *tazu_endpoints_request_context_new(struct tazu_allocator *allocator) {
    struct tazu_endpoints_request_context *context =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_request_context));
    context->allocator = allocator;
    tazu_ref_count_init(&context->ref_count, context, s_request_context_destroy);
    /* If this fails there is no table to clean up, so the memory is released directly instead of
       through the reference count and its destroy callback. */
    if (tazu_hash_table_init(
            &context->values, allocator, 0, s_hash_cursor_ptr, s_cursor_ptr_eq, NULL, s_scope_value_destroy)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to init request context values.");
        tazu_mem_release(allocator, context);
        return NULL;
    }
    return context;
}

struct tazu_endpoints_request_context *
tazu_endpoints_request_context_acquire(struct tazu_endpoints_request_context *context) {
    if (context != NULL) {
        tazu_ref_count_acquire(&context->ref_count);
    }
    return context;
}

/* Returns NULL whatever happens, so a caller can write context = release(context) and keep no
   stale pointer. */
struct tazu_endpoints_request_context *
tazu_endpoints_request_context_release(struct tazu_endpoints_request_context *context) {
    if (context != NULL) {
        tazu_ref_count_release(&context->ref_count);
    }
    return NULL;
}

/* Takes ownership of the value in both outcomes: the table holds it on success and it is destroyed
   on failure. Callers must not touch it afterwards. Adding a name twice keeps the later value. */
static int s_context_put(struct tazu_endpoints_request_context *context, struct tazu_endpoints_scope_value *value) {
    /* The key is the scope value's own name: drop an older entry whole before adding. */
    tazu_hash_table_remove(&context->values, &value->name.cur, NULL, NULL);
    if (tazu_hash_table_put(&context->values, &value->name.cur, value, NULL)) {
        tazu_endpoints_scope_value_destroy(value);
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
    }
    return 0;
}

int tazu_endpoints_request_context_add_string(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_request_context *context,
    struct tazu_byte_cursor name,
    struct tazu_byte_cursor value) {
    struct tazu_endpoints_scope_value *scope_value = tazu_endpoints_scope_value_new(allocator, name);
    scope_value->value.type = TAZU_ENDPOINTS_VALUE_STRING;
    scope_value->value.v.owning_cursor_string = tazu_endpoints_owning_cursor_from_cursor(allocator, value);
    return s_context_put(context, scope_value);
}

int tazu_endpoints_request_context_add_boolean(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_request_context *context,
    struct tazu_byte_cursor name,
    bool value) {
    struct tazu_endpoints_scope_value *scope_value = tazu_endpoints_scope_value_new(allocator, name);
    scope_value->value.type = TAZU_ENDPOINTS_VALUE_BOOLEAN;
    scope_value->value.v.boolean = value;
    return s_context_put(context, scope_value);
}

/* Builds an array value whose elements are all strings. A template reaches one of them by index,
   as in {name#[0]}, through tazu_endpoints_path_through_array. */
int tazu_endpoints_request_context_add_string_array(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_request_context *context,
    struct tazu_byte_cursor name,
    const struct tazu_byte_cursor *values,
    size_t count) {
    struct tazu_endpoints_scope_value *scope_value = tazu_endpoints_scope_value_new(allocator, name);
    scope_value->value.type = TAZU_ENDPOINTS_VALUE_ARRAY;
    if (tazu_array_list_init_dynamic(
            &scope_value->value.v.array, allocator, count, sizeof(struct tazu_endpoints_value))) {
        tazu_endpoints_scope_value_destroy(scope_value);
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
    }
    for (size_t i = 0; i < count; ++i) {
        struct tazu_endpoints_value element = {
            .type = TAZU_ENDPOINTS_VALUE_STRING,
            .v.owning_cursor_string = tazu_endpoints_owning_cursor_from_cursor(allocator, values[i]),
        };
        /* The element is moved into the list byte by byte, so the list now owns its string and the
           local copy must not be cleaned up. */
        tazu_array_list_push_back(&scope_value->value.v.array, &element);
    }
    return s_context_put(context, scope_value);
}

/* ---- engines ---- */

static void s_rule_engine_destroy(void *object) {
    struct tazu_endpoints_rule_engine *engine = object;
    tazu_endpoints_ruleset_release(engine->ruleset);
    tazu_partitions_config_release(engine->partitions_config);
    tazu_mem_release(engine->allocator, engine);
}

/* Takes its own references, so the caller keeps its references to both arguments and still has to
   release them. */
struct tazu_endpoints_rule_engine *tazu_endpoints_rule_engine_new(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_ruleset *ruleset,
    struct tazu_partitions_config *partitions_config) {
    struct tazu_endpoints_rule_engine *engine =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_rule_engine));
    engine->allocator = allocator;
    tazu_ref_count_init(&engine->ref_count, engine, s_rule_engine_destroy);
    engine->ruleset = tazu_endpoints_ruleset_acquire(ruleset);
    engine->partitions_config = tazu_partitions_config_acquire(partitions_config);
    return engine;
}

struct tazu_endpoints_rule_engine *tazu_endpoints_rule_engine_acquire(struct tazu_endpoints_rule_engine *engine) {
    if (engine != NULL) {
        tazu_ref_count_acquire(&engine->ref_count);
    }
    return engine;
}

struct tazu_endpoints_rule_engine *tazu_endpoints_rule_engine_release(struct tazu_endpoints_rule_engine *engine) {
    if (engine != NULL) {
        tazu_ref_count_release(&engine->ref_count);
    }
    return NULL;
}

/* ---- resolved endpoints ---- */

static void s_header_values_destroy(void *list) {
    struct tazu_array_list *values = list;
    /* Read before the list is cleaned up, because the struct is released with the same allocator
       after its fields are no longer to be relied on. */
    struct tazu_allocator *allocator = values->alloc;
    for (size_t i = 0; i < tazu_array_list_length(values); ++i) {
        struct tazu_string *value = NULL;
        tazu_array_list_get_at(values, &value, i);
        tazu_string_destroy(value);
    }
    tazu_array_list_clean_up(values);
    tazu_mem_release(allocator, values);
}

/* Also runs for results that were only partly built, when s_resolve_endpoint gives up halfway. */
static void s_resolved_endpoint_destroy(void *object) {
    struct tazu_endpoints_resolved_endpoint *resolved = object;
    tazu_byte_buf_clean_up(&resolved->url);
    tazu_byte_buf_clean_up(&resolved->properties);
    tazu_hash_table_clean_up(&resolved->headers);
    tazu_mem_release(resolved->allocator, resolved);
}

static struct tazu_endpoints_resolved_endpoint *
s_resolved_endpoint_new(struct tazu_allocator *allocator, enum tazu_endpoints_resolved_endpoint_type type) {
    /* The zeroed allocation matters. An error result never sets up its properties or headers, and
       a failed endpoint may stop before reaching them, yet s_resolved_endpoint_destroy cleans up
       all of them. */
    struct tazu_endpoints_resolved_endpoint *resolved =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_resolved_endpoint));
    resolved->allocator = allocator;
    resolved->type = type;
    tazu_ref_count_init(&resolved->ref_count, resolved, s_resolved_endpoint_destroy);
    return resolved;
}

struct tazu_endpoints_resolved_endpoint *
tazu_endpoints_resolved_endpoint_acquire(struct tazu_endpoints_resolved_endpoint *resolved_endpoint) {
    if (resolved_endpoint != NULL) {
        tazu_ref_count_acquire(&resolved_endpoint->ref_count);
    }
    return resolved_endpoint;
}

struct tazu_endpoints_resolved_endpoint *
tazu_endpoints_resolved_endpoint_release(struct tazu_endpoints_resolved_endpoint *resolved_endpoint) {
    if (resolved_endpoint != NULL) {
        tazu_ref_count_release(&resolved_endpoint->ref_count);
    }
    return NULL;
}

/* Callers need this before the getters below: a successful resolve can still yield an error
   result, and each getter accepts just one of the two types. */
enum tazu_endpoints_resolved_endpoint_type
tazu_endpoints_resolved_endpoint_get_type(const struct tazu_endpoints_resolved_endpoint *resolved_endpoint) {
    return resolved_endpoint->type;
}

/* The cursor points into the result's own buffer, so it is valid only while the caller holds a
   reference. On a type mismatch the output is left untouched. */
int tazu_endpoints_resolved_endpoint_get_url(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, struct tazu_byte_cursor *out_url) {
    if (resolved_endpoint->type != TAZU_ENDPOINTS_RESOLVED_ENDPOINT) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *out_url = tazu_byte_cursor_from_buf(&resolved_endpoint->url);
    return 0;
}

/* The text is JSON with its templates already filled in. It is empty when the rule has no
   properties, because the buffer then keeps its zeroed state. */
int tazu_endpoints_resolved_endpoint_get_properties(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, struct tazu_byte_cursor *out_properties) {
    if (resolved_endpoint->type != TAZU_ENDPOINTS_RESOLVED_ENDPOINT) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *out_properties = tazu_byte_cursor_from_buf(&resolved_endpoint->properties);
    return 0;
}

/* Hands out the table itself, not a copy. It belongs to the result and must not be cleaned up or
   kept past the caller's reference. */
int tazu_endpoints_resolved_endpoint_get_headers(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, const struct tazu_hash_table **out_headers) {
    if (resolved_endpoint->type != TAZU_ENDPOINTS_RESOLVED_ENDPOINT) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *out_headers = &resolved_endpoint->headers;
    return 0;
}

/* The counterpart of the getters above: it succeeds only for an error result and borrows from it
   in the same way. */
int tazu_endpoints_resolved_endpoint_get_error(
    const struct tazu_endpoints_resolved_endpoint *resolved_endpoint, struct tazu_byte_cursor *out_error) {
    if (resolved_endpoint->type != TAZU_ENDPOINTS_RESOLVED_ERROR) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *out_error = tazu_byte_cursor_from_buf(&resolved_endpoint->url);
    return 0;
}

/* ---- templates ---- */

/* Copies literal template text, turning "}}" into "}" while inside a string; flips the quote parity in JSON mode. */
static int s_append_literal(struct tazu_byte_buf *buf, struct tazu_byte_cursor text, bool is_json, bool *in_string) {
    for (size_t i = 0; i < text.len; ++i) {
        uint8_t c = text.ptr[i];
        /* An escaped quote belongs to the string's content and does not end it, so it leaves the
           parity alone: the text "a\"b" flips twice, at its outer quotes. */
        if (is_json && c == '"' && (i == 0 || text.ptr[i - 1] != '\\')) {
            *in_string = !*in_string;
        }
        /* Outside a JSON string a closing curly is plain structure and is copied as it stands.
           Inside a string it has to be doubled: a}}b becomes a}b, while a}b fails, because a lone
           closing curly there has no template to close. */
        if (c == '}' && *in_string) {
            if (i + 1 < text.len && text.ptr[i + 1] == '}') {
                ++i;
            } else {
                TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Unmatched or unescaped closing curly.");
                return -1;
            }
        }
        if (tazu_byte_buf_append_byte_dynamic(buf, c)) {
            TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Failed to append to buffer while evaluating templated sting.");
            return -1;
        }
    }
    return 0;
}

/* Expands {name} templates through the callback and unescapes {{ and }}. The output buffer is
   initialized here, so the caller passes an unused one; on failure it has already been cleaned up
   and an error raised. In JSON mode templates and escapes count only inside string literals, so
   the braces of objects pass through unchanged. */
int tazu_byte_buf_init_from_resolved_templated_string(
    struct tazu_allocator *allocator,
    struct tazu_byte_buf *out_buf,
    struct tazu_byte_cursor string,
    tazu_endpoints_template_resolve_fn *resolve_callback,
    void *user_data,
    bool is_json) {
    /* The input length is only a starting capacity. Resolved values can be longer than their
       templates, which is why every append is a growing one. */
    tazu_byte_buf_init(out_buf, allocator, string.len);
    /* Plain text is treated as if it were all inside one string, and s_append_literal never flips
       the flag in that mode. JSON starts outside a string and follows the quotes. */
    bool in_string = !is_json;
    struct tazu_byte_cursor rest = string;
    while (rest.len > 0) {
        const uint8_t *open = s_find_byte(rest, '{');
        if (open == NULL) {
            /* The tail after the last template follows the same escapes as the text before it. */
            if (s_append_literal(out_buf, rest, is_json, &in_string)) {
                goto on_error;
            }
            break;
        }
        /* The text before the brace has to be copied first, because its quotes decide whether this
           brace is structure or the start of a template. In {"a":"{b}"} the first brace comes
           before any quote and is copied; three quotes precede the second, so it opens the
           template b. */
        struct tazu_byte_cursor before = tazu_byte_cursor_advance(&rest, (size_t)(open - rest.ptr));
        if (s_append_literal(out_buf, before, is_json, &in_string)) {
            goto on_error;
        }
        tazu_byte_cursor_advance(&rest, 1);
        if (!in_string) {
            if (tazu_byte_buf_append_byte_dynamic(out_buf, '{')) {
                goto on_error;
            }
            continue;
        }
        /* A doubled opening curly stands for one literal curly. With {{x}} this step writes { and
           the remaining x}} goes through s_append_literal as x}, giving {x}. */
        if (rest.len > 0 && rest.ptr[0] == '{') {
            tazu_byte_cursor_advance(&rest, 1);
            if (tazu_byte_buf_append_byte_dynamic(out_buf, '{')) {
                goto on_error;
            }
            continue;
        }
        /* The name runs to the first closing curly, so templates do not nest. */
        const uint8_t *close = s_find_byte(rest, '}');
        if (close == NULL) {
            TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Unmatched closing curly.");
            goto on_error;
        }
        struct tazu_byte_cursor name = tazu_byte_cursor_advance(&rest, (size_t)(close - rest.ptr));
        tazu_byte_cursor_advance(&rest, 1);
        struct tazu_owning_cursor resolved = {0};
        if (resolve_callback(name, user_data, &resolved)) {
            TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Failed to resolve template.");
            goto on_error;
        }
        /* The resolved text becomes part of the JSON output, so its unescaped quotes count towards
           the parity as well. Without this the flag would no longer match the output when the
           following text is read. */
        if (is_json) {
            for (size_t i = 0; i < resolved.cur.len; ++i) {
                if (resolved.cur.ptr[i] == '"' && (i == 0 || resolved.cur.ptr[i - 1] != '\\')) {
                    in_string = !in_string;
                }
            }
        }
        int appended = tazu_byte_buf_append_dynamic(out_buf, &resolved.cur);
        /* The callback may return a borrowed cursor or one that owns its text, and this call
           serves both. It comes before the check of the append result so that an owned value is
           released on failure too. */
        tazu_owning_cursor_clean_up(&resolved);
        if (appended) {
            TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Failed to append resolved value.");
            goto on_error;
        }
    }
    return 0;

on_error:
    tazu_byte_buf_clean_up(out_buf);
    return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
}

/* ---- paths ---- */

static int s_parse_index(struct tazu_byte_cursor text, size_t *out_index) {
    uint64_t index = 0;
    if (text.len < 3 || text.ptr[0] != '[' || text.ptr[text.len - 1] != ']') {
        return -1;
    }
    struct tazu_byte_cursor digits = tazu_byte_cursor_from_array(text.ptr + 1, text.len - 2);
    /* The number is parsed as 64 bits, so on a platform with a narrower size_t a large index is
       rejected instead of being cut down to a different, valid one. */
    if (tazu_byte_cursor_utf8_parse_u64(digits, &index) || index > SIZE_MAX) {
        return -1;
    }
    *out_index = (size_t)index;
    return 0;
}

/* The whole path must be a single index such as [2]. A malformed index is an error, but an index
   past the end succeeds with a NONE value, which s_is_truthy treats as false, so a condition can
   probe for an element. */
int tazu_endpoints_path_through_array(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_value *value,
    struct tazu_byte_cursor path,
    struct tazu_endpoints_value *out_value) {
    (void)allocator;
    TAZU_ZERO_STRUCT(*out_value);
    size_t index = 0;
    if (s_parse_index(path, &index)) {
        return s_resolve_failed(TAZU_LL_ERROR, "Could not parse index from template string.");
    }
    if (index >= tazu_array_list_length(&value->v.array)) {
        out_value->type = TAZU_ENDPOINTS_VALUE_NONE;
        return 0;
    }
    struct tazu_endpoints_value *element = NULL;
    tazu_array_list_get_at_ptr(&value->v.array, (void **)&element, index);
    *out_value = *element;
    out_value->is_ref = true;
    return 0;
}

/* Walks a dotted path in which each segment is a key, an index or a key followed by one index, as
   in a.b[1]. A missing key is an error, while an index past the end succeeds with a NULL node and
   skips the remaining segments. The node returned belongs to root and dies with it. */
int tazu_path_through_json(
    struct tazu_allocator *allocator,
    const struct tazu_json_value *root,
    struct tazu_byte_cursor path,
    const struct tazu_json_value **out_node) {
    (void)allocator;
    const struct tazu_json_value *node = root;
    struct tazu_byte_cursor segment = {0};
    while (tazu_byte_cursor_next_split(&path, '.', &segment)) {
        struct tazu_byte_cursor name = segment;
        struct tazu_byte_cursor index_text = {0};
        const uint8_t *bracket = s_find_byte(segment, '[');
        if (bracket != NULL) {
            /* Splits a segment such as b[1] into the name b and the index text [1]. For a bare [1]
               the name is empty and the index applies to the current node, which is how a root
               array is reached. */
            name.len = (size_t)(bracket - segment.ptr);
            index_text = tazu_byte_cursor_from_array(bracket, segment.len - name.len);
        }
        /* A segment with neither name nor index leaves the node where it is, so an empty path
           yields root itself. */
        if (name.len > 0) {
            node = tazu_json_value_is_object(node) ? tazu_json_value_get_from_object(node, name) : NULL;
            if (node == NULL) {
                TAZU_LOGF_ERROR(S_LS, "Invalid path. " TAZU_PRI_BYTES ".", TAZU_BYTE_CURSOR_PRI(name));
                return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
            }
        }
        if (index_text.len > 0) {
            size_t index = 0;
            if (s_parse_index(index_text, &index) || !tazu_json_value_is_array(node)) {
                TAZU_LOGF_ERROR(S_LS, "Failed to parse index: " TAZU_PRI_BYTES, TAZU_BYTE_CURSOR_PRI(index_text));
                return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
            }
            if (index >= tazu_json_get_array_size(node)) {
                *out_node = NULL;
                return 0;
            }
            node = tazu_json_get_array_element(node, index);
        }
    }
    *out_node = node;
    return 0;
}

/* Object values are kept as JSON text, so each call parses the text anew, walks the path and turns
   the node it reaches into a value. That value owns its data and is not a reference, unlike one
   from tazu_endpoints_path_through_array, so the caller must clean it up or pass it on. */
int tazu_endpoints_path_through_object(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_value *value,
    struct tazu_byte_cursor path,
    struct tazu_endpoints_value *out_value) {
    TAZU_ZERO_STRUCT(*out_value);
    struct tazu_json_value *root = tazu_json_value_new_from_string(allocator, value->v.owning_cursor_object.cur);
    const struct tazu_json_value *node = NULL;
    int result = -1;
    if (root == NULL || tazu_path_through_json(allocator, root, path, &node)) {
        s_resolve_failed(TAZU_LL_ERROR, "Failed to path through json.");
        goto done;
    }
    if (node == NULL) {
        out_value->type = TAZU_ENDPOINTS_VALUE_NONE;
    } else if (tazu_json_value_is_string(node)) {
        struct tazu_byte_cursor text;
        tazu_json_value_get_string(node, &text);
        out_value->type = TAZU_ENDPOINTS_VALUE_STRING;
        /* The node's text goes away with the parsed tree at the end of this function, so the value
           needs an owning cursor here. */
        out_value->v.owning_cursor_string = tazu_endpoints_owning_cursor_from_cursor(allocator, text);
    } else if (tazu_json_value_is_array(node) || tazu_json_value_is_object(node)) {
        /* Arrays and objects are both written back to JSON text and typed as OBJECT. For
           {"a":[1,2]} the path a gives an OBJECT holding [1,2], and a later path [0] into it still
           works, since the JSON walk accepts a bare index. */
        struct tazu_string *text = tazu_string_new_from_json(allocator, node);
        if (text == NULL) {
            s_resolve_failed(TAZU_LL_ERROR, "Failed to extract properties.");
            goto done;
        }
        out_value->type = TAZU_ENDPOINTS_VALUE_OBJECT;
        out_value->v.owning_cursor_object = tazu_endpoints_owning_cursor_from_string(text);
    } else if (tazu_json_value_is_boolean(node)) {
        out_value->type = TAZU_ENDPOINTS_VALUE_BOOLEAN;
        tazu_json_value_get_boolean(node, &out_value->v.boolean);
    } else if (tazu_json_value_is_number(node)) {
        out_value->type = TAZU_ENDPOINTS_VALUE_NUMBER;
        tazu_json_value_get_number(node, &out_value->v.number);
    } else {
        /* What remains is JSON null. It is distinct from NONE, which means that nothing was found,
           though s_is_truthy rejects both. */
        out_value->type = TAZU_ENDPOINTS_VALUE_ANY;
    }
    result = 0;
done:
    tazu_json_value_destroy(root);
    return result;
}

/* ---- expressions ---- */

struct s_template_context {
    struct tazu_allocator *allocator;
    struct tazu_endpoints_resolution_scope *scope;
};

/* A NULL message means that the caller has already logged a more detailed line of its own. */
static int s_template_failed(const char *message) {
    if (message != NULL) {
        TAZU_LOGF_ERROR(S_LS_TEMPLATE, "%s", message);
    }
    TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Failed to resolve template value.");
    return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
}

/* Looks up the text between the curlies. A plain name must be bound to a string; name#path goes
   into an array or an object and must end at a string. An unbound name is an error here, whereas a
   reference expression to one gives NONE. */
static int
s_resolve_template(struct tazu_byte_cursor template_name, void *user_data, struct tazu_owning_cursor *out_resolved) {
    struct s_template_context *context = user_data;
    struct tazu_byte_cursor name = template_name;
    struct tazu_byte_cursor path = {0};
    bool has_path = false;
    const uint8_t *hash = s_find_byte(template_name, '#');
    if (hash != NULL) {
        has_path = true;
        name.len = (size_t)(hash - template_name.ptr);
        /* For url#host, 8 bytes long with the hash at offset 3, the path is the last 8 - 3 - 1 = 4
           bytes. */
        path = tazu_byte_cursor_from_array(hash + 1, template_name.len - name.len - 1);
        const uint8_t *second = s_find_byte(path, '#');
        if (second != NULL) {
            /* Anything from a second hash on is ignored: a#b#c is read as name a with path b. */
            path.len = (size_t)(second - path.ptr);
        }
    }
    if (name.len == 0) {
        return s_template_failed("Invalid value in template string.");
    }
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&context->scope->values, &name, &element);
    if (element == NULL) {
        TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Templated value does not exist: " TAZU_PRI_BYTES, TAZU_BYTE_CURSOR_PRI(name));
        return s_template_failed(NULL);
    }
    const struct tazu_endpoints_value *value = &((struct tazu_endpoints_scope_value *)element->value)->value;
    /* Tested by flag and not by path length, so that a name with a trailing hash is still treated
       as pathing. */
    if (!has_path) {
        if (value->type != TAZU_ENDPOINTS_VALUE_STRING) {
            return s_template_failed("Unexpected type: must be string if pathing is not provided");
        }
        *out_resolved = tazu_endpoints_non_owning_cursor_create(value->v.owning_cursor_string.cur);
        return 0;
    }
    struct tazu_endpoints_value reached;
    if (value->type == TAZU_ENDPOINTS_VALUE_ARRAY) {
        if (tazu_endpoints_path_through_array(context->allocator, value, path, &reached)) {
            return s_template_failed("Failed to path through array.");
        }
    } else if (value->type == TAZU_ENDPOINTS_VALUE_OBJECT) {
        if (tazu_endpoints_path_through_object(context->allocator, value, path, &reached)) {
            return s_template_failed("Failed to path through object.");
        }
    } else {
        TAZU_LOGF_ERROR(S_LS_TEMPLATE, "Invalid value type for pathing through. type %d", (int)value->type);
        return s_template_failed(NULL);
    }
    if (reached.type != TAZU_ENDPOINTS_VALUE_STRING) {
        tazu_endpoints_value_clean_up(&reached);
        return s_template_failed("Templated string didn't resolve to string");
    }
    /* An array element still belongs to the scope, so it is lent out. A string taken from an
       object was made for this call, so its ownership moves to the output, which the template code
       cleans up; for that reason the reached value is not cleaned up here. */
    if (reached.is_ref) {
        *out_resolved = tazu_endpoints_non_owning_cursor_create(reached.v.owning_cursor_string.cur);
    } else {
        *out_resolved = reached.v.owning_cursor_string;
    }
    return 0;
}

/* Evaluates one expression, recursing for array elements. The result either owns its data or is
   marked is_ref, and callers pass it to tazu_endpoints_value_clean_up in both cases unless they
   move it elsewhere. Zeroing the output first gives callers a defined value to clean up even when
   evaluation fails early. */
int tazu_endpoints_resolve_expr(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_expr *expr,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out_value) {
    TAZU_ZERO_STRUCT(*out_value);
    switch (expr->type) {
        case TAZU_ENDPOINTS_EXPR_STRING: {
            struct tazu_byte_buf buf;
            struct s_template_context context = {.allocator = allocator, .scope = scope};
            if (tazu_byte_buf_init_from_resolved_templated_string(
                    allocator, &buf, expr->e.string, s_resolve_template, &context, false)) {
                /* The buffer needs no clean up on this path, because the template code has already
                   done it. */
                return s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve templated string.");
            }
            out_value->type = TAZU_ENDPOINTS_VALUE_STRING;
            out_value->v.owning_cursor_string =
                tazu_endpoints_owning_cursor_from_string(tazu_string_new_from_buf(allocator, &buf));
            tazu_byte_buf_clean_up(&buf);
            return 0;
        }
        case TAZU_ENDPOINTS_EXPR_NUMBER:
            out_value->type = TAZU_ENDPOINTS_VALUE_NUMBER;
            out_value->v.number = expr->e.number;
            return 0;
        case TAZU_ENDPOINTS_EXPR_BOOLEAN:
            out_value->type = TAZU_ENDPOINTS_VALUE_BOOLEAN;
            out_value->v.boolean = expr->e.boolean;
            return 0;
        case TAZU_ENDPOINTS_EXPR_ARRAY: {
            size_t count = tazu_array_list_length(&expr->e.array);
            out_value->type = TAZU_ENDPOINTS_VALUE_ARRAY;
            tazu_array_list_init_dynamic(&out_value->v.array, allocator, count, sizeof(struct tazu_endpoints_value));
            for (size_t i = 0; i < count; ++i) {
                struct tazu_endpoints_expr *element = NULL;
                tazu_array_list_get_at_ptr(&expr->e.array, (void **)&element, i);
                struct tazu_endpoints_value resolved;
                if (tazu_endpoints_resolve_expr(allocator, element, scope, &resolved)) {
                    /* The elements resolved so far were moved into the output array, so cleaning
                       that up covers them as well. */
                    tazu_endpoints_value_clean_up(out_value);
                    return s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve array element.");
                }
                tazu_array_list_push_back(&out_value->v.array, &resolved);
            }
            return 0;
        }
        case TAZU_ENDPOINTS_EXPR_REFERENCE: {
            struct tazu_hash_element *element = NULL;
            if (tazu_hash_table_find(&scope->values, &expr->e.reference, &element)) {
                return s_resolve_failed(TAZU_LL_ERROR, "Failed to deref.");
            }
            /* An unbound name is no error: it evaluates to NONE, which lets a condition test
               whether a value is present. */
            if (element == NULL) {
                out_value->type = TAZU_ENDPOINTS_VALUE_NONE;
            } else {
                *out_value = ((struct tazu_endpoints_scope_value *)element->value)->value;
                out_value->is_ref = true;
            }
            return 0;
        }
        case TAZU_ENDPOINTS_EXPR_FUNCTION:
            /* The arguments are passed on unevaluated, together with the scope they are to be
               resolved in. */
            return tazu_endpoints_dispatch_standard_lib_fn_resolve(
                expr->e.function.fn, allocator, &expr->e.function.argv, scope, out_value);
    }
    return s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve expr.");
}

/* ---- resolution ---- */

static bool s_is_truthy(const struct tazu_endpoints_value *value) {
    switch (value->type) {
        case TAZU_ENDPOINTS_VALUE_STRING:
        case TAZU_ENDPOINTS_VALUE_OBJECT:
        case TAZU_ENDPOINTS_VALUE_ARRAY:
            return true;
        case TAZU_ENDPOINTS_VALUE_BOOLEAN:
            return value->v.boolean;
        case TAZU_ENDPOINTS_VALUE_NUMBER:
            return value->v.number != 0.0;
        default:
            return false;
    }
}

/* Undoes the bindings made by the rule being tested. Values copied from the context, defaults and
   the bindings of enclosing trees are not in added_keys, so they survive. */
static void s_scope_revert(struct tazu_endpoints_resolution_scope *scope) {
    for (size_t i = 0; i < tazu_array_list_length(&scope->added_keys); ++i) {
        struct tazu_byte_cursor *key = NULL;
        tazu_array_list_get_at(&scope->added_keys, &key, i);
        tazu_hash_table_remove(&scope->values, key, NULL, NULL);
    }
    /* The keys point into the scope values just destroyed by the removal, so the list must not
       keep them. */
    tazu_array_list_clear(&scope->added_keys);
}

/* Builds the starting scope from the context's values and then from parameter defaults. It can
   fail with the scope half filled; the caller runs s_scope_clean_up in that case too, which relies
   on the struct being zeroed first. */
static int s_scope_init(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_resolution_scope *scope,
    const struct tazu_endpoints_ruleset *ruleset,
    const struct tazu_endpoints_request_context *context,
    const struct tazu_partitions_config *partitions) {
    TAZU_ZERO_STRUCT(*scope);
    scope->rules = &ruleset->rules;
    scope->partitions = partitions;
    if (tazu_hash_table_init(
            &scope->values, allocator, 0, s_hash_cursor_ptr, s_cursor_ptr_eq, NULL, s_scope_value_destroy)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to init request context values.");
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
    }
    /* Holds pointers to the names inside the scope values, not copies of them. An entry is usable
       only as long as its scope value is in the table. */
    tazu_array_list_init_dynamic(&scope->added_keys, allocator, 10, sizeof(struct tazu_byte_cursor *));

    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&context->values); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        const struct tazu_endpoints_scope_value *source = iter.element.value;
        struct tazu_endpoints_scope_value *copy = tazu_endpoints_scope_value_new(allocator, source->name.cur);
        /* The scope gets its own copies, so resolving does not tie up or change the caller's
           context, which can be used again for another call. */
        if (tazu_endpoints_deep_copy_parameter_value(allocator, &source->value, &copy->value)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to deep copy value.");
            tazu_endpoints_scope_value_destroy(copy);
            return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
        }
        if (tazu_hash_table_put(&scope->values, &copy->name.cur, copy, NULL)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to add deep copy to scope.");
            tazu_endpoints_scope_value_destroy(copy);
            return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
        }
    }

    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&ruleset->parameters); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        const struct tazu_endpoints_parameter *parameter = iter.element.value;
        struct tazu_hash_element *existing = NULL;
        tazu_hash_table_find(&scope->values, &parameter->name, &existing);
        /* Defaults are applied to required parameters alone. An optional one that the context
           leaves out stays unbound, so references to it evaluate to NONE. */
        if (!parameter->is_required || existing != NULL) {
            continue;
        }
        if (!parameter->has_default_value) {
            TAZU_LOGF_ERROR(S_LS, "No value or default for required parameter.");
            return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
        }
        struct tazu_endpoints_scope_value *value = tazu_endpoints_scope_value_new(allocator, parameter->name);
        /* The default is shared with the ruleset instead of being copied. The reference mark stops
           the scope's clean up from destroying it, which would break the next resolve call. */
        value->value = parameter->default_value;
        value->value.is_ref = true;
        if (tazu_hash_table_put(&scope->values, &value->name.cur, value, NULL)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to add value to top level scope.");
            tazu_endpoints_scope_value_destroy(value);
            return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED);
        }
    }
    return 0;
}

static void s_scope_clean_up(struct tazu_endpoints_resolution_scope *scope) {
    tazu_hash_table_clean_up(&scope->values);
    tazu_array_list_clean_up(&scope->added_keys);
}

/* 0 and |*out_matches| when every condition held; -1 on an evaluation error. */
static int s_evaluate_conditions(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_rule *rule,
    struct tazu_endpoints_resolution_scope *scope,
    bool *out_matches) {
    *out_matches = true;
    for (size_t i = 0; i < tazu_array_list_length(&rule->conditions); ++i) {
        struct tazu_endpoints_condition *condition = NULL;
        tazu_array_list_get_at_ptr(&rule->conditions, (void **)&condition, i);
        struct tazu_endpoints_value result;
        if (tazu_endpoints_resolve_expr(allocator, &condition->expr, scope, &result)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to resolve expr.");
            TAZU_LOGF_ERROR(S_LS, "Failed to resolve condition.");
            return s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve conditions.");
        }
        if (!s_is_truthy(&result)) {
            tazu_endpoints_value_clean_up(&result);
            s_scope_revert(scope);
            *out_matches = false;
            return 0;
        }
        /* Without a name to assign to, the result served only as a test and is dropped. */
        if (condition->assign.len == 0) {
            tazu_endpoints_value_clean_up(&result);
            continue;
        }
        struct tazu_hash_element *existing = NULL;
        tazu_hash_table_find(&scope->values, &condition->assign, &existing);
        /* Rebinding is refused, even for a name that came from the context. This also keeps
           s_scope_revert correct: removing a rule's own names can never take away an older value
           of the same name. */
        if (existing != NULL) {
            tazu_endpoints_value_clean_up(&result);
            return s_resolve_failed(TAZU_LL_ERROR, "Assigned variable shadows existing one.");
        }
        struct tazu_endpoints_scope_value *value = tazu_endpoints_scope_value_new(allocator, condition->assign);
        /* Ownership of the result moves into the scope value, so from here on destroying that
           value is what releases it. */
        value->value = result;
        struct tazu_byte_cursor *key = &value->name.cur;
        /* The key is recorded before the value enters the table, so a bound name is never missing
           from the list that s_scope_revert uses. If the insertion then fails, the key is taken
           off again because its value is about to be destroyed. */
        if (tazu_array_list_push_back(&scope->added_keys, &key)) {
            tazu_endpoints_scope_value_destroy(value);
            return s_resolve_failed(TAZU_LL_ERROR, "Failed to update key at given scope.");
        }
        if (tazu_hash_table_put(&scope->values, key, value, NULL)) {
            tazu_array_list_pop_back(&scope->added_keys);
            tazu_endpoints_scope_value_destroy(value);
            return s_resolve_failed(TAZU_LL_ERROR, "Failed to set assigned variable.");
        }
    }
    return 0;
}

/* Builds the result in the order URL, properties, headers. Any failure releases the partial result
   and leaves the output untouched; the helpers have raised the error by then, so the exit path
   only returns -1. */
static int s_resolve_endpoint(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_rule_data_endpoint *data,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_resolved_endpoint **out) {
    struct tazu_endpoints_resolved_endpoint *resolved =
        s_resolved_endpoint_new(allocator, TAZU_ENDPOINTS_RESOLVED_ENDPOINT);
    struct tazu_endpoints_value url;
    if (tazu_endpoints_resolve_expr(allocator, &data->url, scope, &url) || url.type != TAZU_ENDPOINTS_VALUE_STRING) {
        /* Reached both when evaluation failed and when it gave a value of another type. The second
           case may own data, so the clean up is needed. */
        tazu_endpoints_value_clean_up(&url);
        s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve templated url.");
        goto on_error;
    }
    tazu_byte_buf_init_copy_from_cursor(&resolved->url, allocator, url.v.owning_cursor_string.cur);
    tazu_endpoints_value_clean_up(&url);

    /* Properties are stored as raw JSON text, so the expansion runs in JSON mode and leaves the
       object's own curlies alone. */
    if (data->properties.len > 0) {
        struct s_template_context context = {.allocator = allocator, .scope = scope};
        if (tazu_byte_buf_init_from_resolved_templated_string(
                allocator,
                &resolved->properties,
                tazu_byte_cursor_from_buf(&data->properties),
                s_resolve_template,
                &context,
                true)) {
            s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve templated properties.");
            goto on_error;
        }
    }

    if (tazu_hash_table_init(
            &resolved->headers,
            allocator,
            20,
            tazu_hash_string,
            tazu_hash_callback_string_eq,
            tazu_hash_callback_string_destroy,
            s_header_values_destroy)) {
        s_resolve_failed(TAZU_LL_ERROR, "Failed to init table for resolved headers");
        goto on_error;
    }
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&data->headers); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        const struct tazu_array_list *expressions = iter.element.value;
        struct tazu_array_list *values = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_array_list));
        tazu_array_list_init_dynamic(
            values, allocator, tazu_array_list_length(expressions), sizeof(struct tazu_string *));
        struct tazu_string *name = tazu_string_new_from_string(allocator, iter.element.key);
        /* The list joins the table while still empty. From then on the result owns both name and
           list, so a failure on a later value needs no clean up of its own beyond releasing the
           result. */
        if (tazu_hash_table_put(&resolved->headers, name, values, NULL)) {
            tazu_string_destroy(name);
            s_header_values_destroy(values);
            s_resolve_failed(TAZU_LL_ERROR, "Failed to add resolved header to result.");
            goto on_error;
        }
        for (size_t i = 0; i < tazu_array_list_length(expressions); ++i) {
            struct tazu_endpoints_expr *expr = NULL;
            tazu_array_list_get_at_ptr(expressions, (void **)&expr, i);
            struct tazu_endpoints_value value;
            /* A header value must be a string; anything else fails the resolution rather than sending junk. */
            if (tazu_endpoints_resolve_expr(allocator, expr, scope, &value) ||
                value.type != TAZU_ENDPOINTS_VALUE_STRING) {
                tazu_endpoints_value_clean_up(&value);
                s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve header expr.");
                goto on_error;
            }
            /* Copied because the resolved value may be a reference into the scope, which is
               destroyed before the caller sees the result. */
            struct tazu_string *text = tazu_string_new_from_cursor(allocator, &value.v.owning_cursor_string.cur);
            tazu_endpoints_value_clean_up(&value);
            tazu_array_list_push_back(values, &text);
        }
    }
    *out = resolved;
    return 0;

on_error:
    tazu_endpoints_resolved_endpoint_release(resolved);
    return -1;
}

/* Returns 0 for an endpoint and also for an error rule that matched, so callers must check the
   type of the result. It returns nonzero when the evaluation itself failed or no rule matched, and
   the output is then NULL. */
int tazu_endpoints_rule_engine_resolve(
    struct tazu_endpoints_rule_engine *engine,
    const struct tazu_endpoints_request_context *context,
    struct tazu_endpoints_resolved_endpoint **out_resolved_endpoint) {
    *out_resolved_endpoint = NULL;
    if (tazu_array_list_length(&engine->ruleset->rules) == 0) {
        /* Returns directly, since the scope has not been set up yet and must not be cleaned up. */
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_EMPTY_RULESET);
    }
    struct tazu_allocator *allocator = engine->allocator;
    struct tazu_endpoints_resolution_scope scope;
    int result = -1;
    if (s_scope_init(allocator, &scope, engine->ruleset, context, engine->partitions_config)) {
        goto done;
    }
    /* The walk goes down and never back up. With the rules [tree, endpoint], if the tree matches
       but none of its children do, the loop ends as exhausted and the endpoint after the tree is
       not tried. */
    while (scope.rule_idx < tazu_array_list_length(scope.rules)) {
        struct tazu_endpoints_rule *rule = NULL;
        tazu_array_list_get_at_ptr(scope.rules, (void **)&rule, scope.rule_idx);
        bool matches = false;
        if (s_evaluate_conditions(allocator, rule, &scope, &matches)) {
            goto done;
        }
        if (!matches) {
            ++scope.rule_idx;
            continue;
        }
        switch (rule->type) {
            case TAZU_ENDPOINTS_RULE_TREE:
                /* The bindings of the tree's conditions stay for its whole subtree. */
                tazu_array_list_clear(&scope.added_keys);
                scope.rules = &rule->rule_data.tree.rules;
                scope.rule_idx = 0;
                /* Continues the outer loop, not the switch, so the first child rule is tested
                   next. */
                continue;
            case TAZU_ENDPOINTS_RULE_ENDPOINT:
                result = s_resolve_endpoint(allocator, &rule->rule_data.endpoint, &scope, out_resolved_endpoint);
                goto done;
            case TAZU_ENDPOINTS_RULE_ERROR: {
                struct tazu_endpoints_value error;
                if (tazu_endpoints_resolve_expr(allocator, &rule->rule_data.error.error, &scope, &error) ||
                    error.type != TAZU_ENDPOINTS_VALUE_STRING) {
                    tazu_endpoints_value_clean_up(&error);
                    s_resolve_failed(TAZU_LL_ERROR, "Failed to resolve templated url.");
                    goto done;
                }
                struct tazu_endpoints_resolved_endpoint *resolved =
                    s_resolved_endpoint_new(allocator, TAZU_ENDPOINTS_RESOLVED_ERROR);
                /* The error text is copied into the result because the evaluated value may only
                   refer to data in the scope. */
                tazu_byte_buf_init_copy_from_cursor(&resolved->url, allocator, error.v.owning_cursor_string.cur);
                tazu_endpoints_value_clean_up(&error);
                *out_resolved_endpoint = resolved;
                result = 0;
                goto done;
            }
        }
        /* Reached only for a rule type that the switch does not list, since each case above leaves
           by continue or goto. */
        s_resolve_failed(TAZU_LL_ERROR, "Unexpected rule type.");
        goto done;
    }
    TAZU_LOGF_ERROR(S_LS, "All rules have been exhausted.");
    tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RULESET_EXHAUSTED);

done:
    /* Runs on every path once the scope has been zeroed, including a failed s_scope_init. Results
       hold their own copies, so they are not affected. */
    s_scope_clean_up(&scope);
    return result;
}
