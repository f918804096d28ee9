#ifndef TAZU_SDKUTILS_ENDPOINTS_TYPES_IMPL_H
#define TAZU_SDKUTILS_ENDPOINTS_TYPES_IMPL_H

/* The parsed form of rule sets, values and the evaluation scope, shared by the parser, the evaluator and the
 * standard library. All text of a rule set is cursors into its JSON tree. */

#include <tazu/sdkutils/endpoints_rule_engine.h>

#include <tazu/common/array_list.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/string.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_json_value;

/* A cursor and the string it points into, or none when it borrows. */
struct tazu_owning_cursor {
    struct tazu_byte_cursor cur;
    struct tazu_string *string;
};

enum tazu_endpoints_value_type {
    TAZU_ENDPOINTS_VALUE_ANY = 0,
    TAZU_ENDPOINTS_VALUE_NONE = 1,
    TAZU_ENDPOINTS_VALUE_STRING = 2,
    TAZU_ENDPOINTS_VALUE_BOOLEAN = 3,
    TAZU_ENDPOINTS_VALUE_OBJECT = 4,
    TAZU_ENDPOINTS_VALUE_NUMBER = 5,
    TAZU_ENDPOINTS_VALUE_ARRAY = 6,
};

struct tazu_endpoints_value {
    enum tazu_endpoints_value_type type;
    union {
        struct tazu_owning_cursor owning_cursor_string;
        bool boolean;
        struct tazu_owning_cursor owning_cursor_object; /* compact JSON text */
        double number;
        struct tazu_array_list array; /* of struct tazu_endpoints_value */
    } v;
    bool is_ref; /* borrows its text or elements: releases nothing */
};

struct tazu_endpoints_parameter {
    struct tazu_allocator *allocator;
    struct tazu_byte_cursor name;
    enum tazu_endpoints_parameter_type type;
    struct tazu_byte_cursor built_in;
    bool has_default_value;
    struct tazu_endpoints_value default_value;
    bool is_required;
    struct tazu_byte_cursor documentation;
    bool is_deprecated;
    struct tazu_byte_cursor deprecated_message;
    struct tazu_byte_cursor deprecated_since;
};

enum tazu_endpoints_expr_type {
    TAZU_ENDPOINTS_EXPR_STRING = 0,
    TAZU_ENDPOINTS_EXPR_NUMBER = 1,
    TAZU_ENDPOINTS_EXPR_BOOLEAN = 2,
    TAZU_ENDPOINTS_EXPR_ARRAY = 3,
    TAZU_ENDPOINTS_EXPR_REFERENCE = 4,
    TAZU_ENDPOINTS_EXPR_FUNCTION = 5,
};

enum tazu_endpoints_fn_type {
    TAZU_ENDPOINTS_FN_FIRST = 0,
    TAZU_ENDPOINTS_FN_IS_SET = 0,
    TAZU_ENDPOINTS_FN_NOT,
    TAZU_ENDPOINTS_FN_GET_ATTR,
    TAZU_ENDPOINTS_FN_SUBSTRING,
    TAZU_ENDPOINTS_FN_STRING_EQUALS,
    TAZU_ENDPOINTS_FN_BOOLEAN_EQUALS,
    TAZU_ENDPOINTS_FN_URI_ENCODE,
    TAZU_ENDPOINTS_FN_PARSE_URL,
    TAZU_ENDPOINTS_FN_IS_VALID_HOST_LABEL,
    TAZU_ENDPOINTS_FN_TAZU_PARTITION,
    TAZU_ENDPOINTS_FN_TAZU_PARSE_ZERNA,
    TAZU_ENDPOINTS_FN_TAZU_IS_VIRTUAL_HOSTABLE_STOWA_BUCKET,
    TAZU_ENDPOINTS_FN_LAST,
};

struct tazu_endpoints_expr;

struct tazu_endpoints_function {
    enum tazu_endpoints_fn_type fn;
    struct tazu_array_list argv; /* of struct tazu_endpoints_expr */
};

struct tazu_endpoints_expr {
    enum tazu_endpoints_expr_type type;
    union {
        struct tazu_byte_cursor string; /* a template */
        double number;
        bool boolean;
        struct tazu_array_list array; /* of struct tazu_endpoints_expr */
        struct tazu_byte_cursor reference;
        struct tazu_endpoints_function function;
    } e;
};

struct tazu_endpoints_condition {
    struct tazu_endpoints_expr expr; /* always a function */
    struct tazu_byte_cursor assign;  /* empty: assigns nothing */
};

enum tazu_endpoints_rule_type {
    TAZU_ENDPOINTS_RULE_ENDPOINT = 0,
    TAZU_ENDPOINTS_RULE_ERROR = 1,
    TAZU_ENDPOINTS_RULE_TREE = 2,
};

struct tazu_endpoints_rule_data_endpoint {
    struct tazu_allocator *allocator;
    struct tazu_endpoints_expr url;
    struct tazu_byte_buf properties; /* compact JSON text; empty when absent */
    struct tazu_hash_table headers;  /* struct tazu_string * to an array list of struct tazu_endpoints_expr */
};

struct tazu_endpoints_rule_data_error {
    struct tazu_endpoints_expr error;
};

struct tazu_endpoints_rule_data_tree {
    struct tazu_array_list rules; /* of struct tazu_endpoints_rule */
};

struct tazu_endpoints_rule {
    struct tazu_array_list conditions; /* of struct tazu_endpoints_condition */
    enum tazu_endpoints_rule_type type;
    union {
        struct tazu_endpoints_rule_data_endpoint endpoint;
        struct tazu_endpoints_rule_data_error error;
        struct tazu_endpoints_rule_data_tree tree;
    } rule_data;
    struct tazu_byte_cursor documentation;
};

struct tazu_endpoints_ruleset {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_json_value *json_root;
    struct tazu_array_list rules; /* of struct tazu_endpoints_rule */
    struct tazu_byte_cursor version;
    struct tazu_byte_cursor service_id;
    struct tazu_hash_table parameters; /* name cursor * to struct tazu_endpoints_parameter * */
};

struct tazu_endpoints_scope_value {
    struct tazu_allocator *allocator;
    struct tazu_owning_cursor name; /* always owned */
    struct tazu_endpoints_value value;
};

struct tazu_endpoints_request_context {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_hash_table values; /* name cursor * to struct tazu_endpoints_scope_value * */
};

struct tazu_endpoints_resolution_scope {
    struct tazu_hash_table values;     /* name cursor * to struct tazu_endpoints_scope_value * */
    struct tazu_array_list added_keys; /* of struct tazu_byte_cursor * */
    const struct tazu_array_list *rules;
    size_t rule_idx;
    const struct tazu_partitions_config *partitions;
};

/* ---- owning cursors ---- */

struct tazu_owning_cursor
tazu_endpoints_owning_cursor_create(struct tazu_allocator *allocator, const struct tazu_string *str);
struct tazu_owning_cursor tazu_endpoints_owning_cursor_from_string(struct tazu_string *str);
struct tazu_owning_cursor
tazu_endpoints_owning_cursor_from_cursor(struct tazu_allocator *allocator, struct tazu_byte_cursor cur);
struct tazu_owning_cursor tazu_endpoints_non_owning_cursor_create(struct tazu_byte_cursor cur);
void tazu_owning_cursor_clean_up(struct tazu_owning_cursor *cursor);

/* ---- clean-up of parsed and resolved values ---- */

void tazu_endpoints_value_clean_up(struct tazu_endpoints_value *value);
void tazu_endpoints_expr_clean_up(struct tazu_endpoints_expr *expr);
void tazu_endpoints_function_clean_up(struct tazu_endpoints_function *function);
void tazu_endpoints_condition_clean_up(struct tazu_endpoints_condition *condition);
void tazu_endpoints_rule_clean_up(struct tazu_endpoints_rule *rule);
void tazu_endpoints_parameter_destroy(struct tazu_endpoints_parameter *parameter);
struct tazu_endpoints_parameter *
tazu_endpoints_parameter_new(struct tazu_allocator *allocator, struct tazu_byte_cursor name);
struct tazu_endpoints_scope_value *
tazu_endpoints_scope_value_new(struct tazu_allocator *allocator, struct tazu_byte_cursor name);
void tazu_endpoints_scope_value_destroy(struct tazu_endpoints_scope_value *scope_value);

/* Calls |element_clean_up| on every element, then frees the storage. */
void tazu_array_list_deep_clean_up(struct tazu_array_list *list, void (*element_clean_up)(void *element));

/* A copy of strings, booleans and string arrays; other types: TAZU_ERROR_INVALID_STATE. */
int tazu_endpoints_deep_copy_parameter_value(
    struct tazu_allocator *allocator, const struct tazu_endpoints_value *from, struct tazu_endpoints_value *to);

/* ---- evaluation, used by the standard library ---- */

int tazu_endpoints_resolve_expr(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_expr *expr,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out_value);

/* Resolves argument |idx| and checks its type (ANY accepts every type). */
int tazu_endpoints_argv_expect(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_resolution_scope *scope,
    const struct tazu_array_list *argv,
    size_t idx,
    enum tazu_endpoints_value_type expected_type,
    struct tazu_endpoints_value *out_value);

int tazu_endpoints_dispatch_standard_lib_fn_resolve(
    enum tazu_endpoints_fn_type type,
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out_value);

/* Computes the hashes of the function names; called by the library's initialisation. */
void tazu_endpoints_rule_engine_init(void);
/* The table index of a function name, or -1. */
int tazu_endpoints_fn_type_from_name(struct tazu_byte_cursor name);

/* ---- templates and paths ---- */

typedef int(tazu_endpoints_template_resolve_fn)(
    struct tazu_byte_cursor template_name, void *user_data, struct tazu_owning_cursor *out_resolved);

int tazu_byte_buf_init_from_resolved_templated_string(
    struct tazu_allocator *allocator,
    struct tazu_byte_buf *out_buf,
    struct tazu_byte_cursor string,
    tazu_endpoints_template_resolve_fn *resolve_callback,
    void *user_data,
    bool is_json);

int tazu_endpoints_path_through_array(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_value *value,
    struct tazu_byte_cursor path,
    struct tazu_endpoints_value *out_value);
int tazu_endpoints_path_through_object(
    struct tazu_allocator *allocator,
    const struct tazu_endpoints_value *value,
    struct tazu_byte_cursor path,
    struct tazu_endpoints_value *out_value);
/* |*out_node| is NULL when an index runs past the end of an array. */
int tazu_path_through_json(
    struct tazu_allocator *allocator,
    const struct tazu_json_value *root,
    struct tazu_byte_cursor path,
    const struct tazu_json_value **out_node);

bool tazu_is_valid_host_label(struct tazu_byte_cursor label, bool allow_subdomains);
int tazu_byte_buf_init_from_normalized_uri_path(
    struct tazu_allocator *allocator, struct tazu_byte_cursor path, struct tazu_byte_buf *out_normalized_path);
struct tazu_string *tazu_string_new_from_json(struct tazu_allocator *allocator, const struct tazu_json_value *value);

/* ---- partitions and region patterns ---- */

struct tazu_endpoints_regex;

struct tazu_partition_info {
    struct tazu_allocator *allocator;
    struct tazu_byte_cursor name;
    bool is_copy; /* |info| belongs to the base partition */
    struct tazu_string *info;
    struct tazu_endpoints_regex *region_regex;
};

struct tazu_partitions_config {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_json_value *json_root;
    struct tazu_hash_table region_to_partition_info; /* region cursor * to struct tazu_partition_info * */
    struct tazu_hash_table base_partitions;          /* partition id cursor * to struct tazu_partition_info * */
    struct tazu_string *version;
};

struct tazu_endpoints_regex *tazu_endpoints_regex_new(struct tazu_allocator *allocator, struct tazu_byte_cursor regex);
void tazu_endpoints_regex_destroy(struct tazu_endpoints_regex *regex);
/* 0 on a whole match; -1 with TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH, or TAZU_ERROR_INVALID_ARGUMENT for a
 * text of 0 or more than 50 bytes. */
int tazu_endpoints_regex_match(const struct tazu_endpoints_regex *regex, struct tazu_byte_cursor text);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_ENDPOINTS_TYPES_IMPL_H */
