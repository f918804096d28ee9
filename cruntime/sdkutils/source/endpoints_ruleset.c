#include "private/endpoints_types_impl.h"

#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/zero.h>

#define S_LS TAZU_LS_SDKUTILS_ENDPOINTS_PARSING

/* Logs |message| and raises the parse error; returns -1. */
static int s_fail(const char *message) {
    TAZU_LOGF_ERROR(S_LS, "%s", message);
    return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED);
}

static uint64_t s_hash_cursor_ptr(const void *item) {
    return tazu_hash_byte_cursor_ptr(item);
}

static bool s_cursor_ptr_eq(const void *a, const void *b) {
    return tazu_byte_cursor_eq(a, b);
}

static void s_parameter_destroy(void *parameter) {
    tazu_endpoints_parameter_destroy(parameter);
}

static void s_header_list_destroy(void *list) {
    struct tazu_array_list *expressions = list;
    struct tazu_allocator *allocator = expressions->alloc;
    for (size_t i = 0; i < tazu_array_list_length(expressions); ++i) {
        struct tazu_endpoints_expr *expr = NULL;
        tazu_array_list_get_at_ptr(expressions, (void **)&expr, i);
        tazu_endpoints_expr_clean_up(expr);
    }
    tazu_array_list_clean_up(expressions);
    tazu_mem_release(allocator, expressions);
}

/* An optional string member: absent leaves |out| empty; another kind fails with |message|. */
static int s_optional_string(
    const struct tazu_json_value *object, const char *key, struct tazu_byte_cursor *out, const char *message) {
    const struct tazu_json_value *node = tazu_json_value_get_from_object_c_str(object, key);
    if (node == NULL) {
        return 0;
    }
    if (!tazu_json_value_is_string(node) || tazu_json_value_get_string(node, out)) {
        return s_fail(message);
    }
    return 0;
}

/* ---- expressions ---- */

static int
s_parse_expr(struct tazu_allocator *allocator, const struct tazu_json_value *node, struct tazu_endpoints_expr *expr);

static int s_parse_function(
    struct tazu_allocator *allocator, const struct tazu_json_value *node, struct tazu_endpoints_function *function) {
    const struct tazu_json_value *fn_node = tazu_json_value_get_from_object_c_str(node, "fn");
    if (fn_node == NULL) {
        return s_fail("Node is not a function.");
    }
    struct tazu_byte_cursor name;
    if (!tazu_json_value_is_string(fn_node) || tazu_json_value_get_string(fn_node, &name)) {
        return s_fail("Failed to extract fn name.");
    }
    int fn = tazu_endpoints_fn_type_from_name(name);
    if (fn < 0) {
        TAZU_LOGF_ERROR(
            S_LS, "Could not map function name to function type: " TAZU_PRI_BYTES, TAZU_BYTE_CURSOR_PRI(name));
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED);
    }
    const struct tazu_json_value *argv = tazu_json_value_get_from_object_c_str(node, "argv");
    if (argv == NULL || !tazu_json_value_is_array(argv)) {
        return s_fail("No argv or unexpected type.");
    }
    function->fn = (enum tazu_endpoints_fn_type)fn;
    size_t count = tazu_json_get_array_size(argv);
    tazu_array_list_init_dynamic(&function->argv, allocator, count, sizeof(struct tazu_endpoints_expr));
    for (size_t i = 0; i < count; ++i) {
        struct tazu_endpoints_expr arg;
        TAZU_ZERO_STRUCT(arg);
        if (s_parse_expr(allocator, tazu_json_get_array_element(argv, i), &arg)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse expr.");
            tazu_endpoints_function_clean_up(function);
            return s_fail("Failed to parse argv.");
        }
        tazu_array_list_push_back(&function->argv, &arg);
    }
    return 0;
}

static int
s_parse_expr(struct tazu_allocator *allocator, const struct tazu_json_value *node, struct tazu_endpoints_expr *expr) {
    TAZU_ZERO_STRUCT(*expr);
    if (node == NULL) {
        return s_fail("Failed to parse expr type");
    }
    if (tazu_json_value_is_string(node)) {
        expr->type = TAZU_ENDPOINTS_EXPR_STRING;
        tazu_json_value_get_string(node, &expr->e.string);
        return 0;
    }
    if (tazu_json_value_is_number(node)) {
        expr->type = TAZU_ENDPOINTS_EXPR_NUMBER;
        tazu_json_value_get_number(node, &expr->e.number);
        return 0;
    }
    if (tazu_json_value_is_boolean(node)) {
        expr->type = TAZU_ENDPOINTS_EXPR_BOOLEAN;
        tazu_json_value_get_boolean(node, &expr->e.boolean);
        return 0;
    }
    if (tazu_json_value_is_array(node)) {
        expr->type = TAZU_ENDPOINTS_EXPR_ARRAY;
        size_t count = tazu_json_get_array_size(node);
        tazu_array_list_init_dynamic(&expr->e.array, allocator, count, sizeof(struct tazu_endpoints_expr));
        for (size_t i = 0; i < count; ++i) {
            struct tazu_endpoints_expr element;
            if (s_parse_expr(allocator, tazu_json_get_array_element(node, i), &element)) {
                tazu_endpoints_expr_clean_up(expr);
                return s_fail("Failed to parse array value type.");
            }
            tazu_array_list_push_back(&expr->e.array, &element);
        }
        return 0;
    }
    if (!tazu_json_value_is_object(node)) {
        return s_fail("Failed to parse expr type");
    }
    const struct tazu_json_value *ref = tazu_json_value_get_from_object_c_str(node, "ref");
    if (ref != NULL) {
        struct tazu_byte_cursor name = {0};
        if (!tazu_json_value_is_string(ref) || tazu_json_value_get_string(ref, &name)) {
            return s_fail("Failed to parse ref.");
        }
        if (name.len > 0) {
            expr->type = TAZU_ENDPOINTS_EXPR_REFERENCE;
            expr->e.reference = name;
            return 0;
        }
    }
    expr->type = TAZU_ENDPOINTS_EXPR_FUNCTION;
    if (s_parse_function(allocator, node, &expr->e.function)) {
        TAZU_ZERO_STRUCT(*expr);
        return s_fail("Failed to parse expr type");
    }
    return 0;
}

/* ---- parameters ---- */

struct s_parameters_wrapper {
    struct tazu_allocator *allocator;
    struct tazu_hash_table *parameters;
};

static int s_parse_parameter_default(struct tazu_endpoints_parameter *parameter, const struct tazu_json_value *node) {
    struct tazu_endpoints_value *value = &parameter->default_value;
    value->is_ref = false;
    switch (parameter->type) {
        case TAZU_ENDPOINTS_PARAMETER_STRING:
            if (!tazu_json_value_is_string(node)) {
                return s_fail("Unexpected type for default parameter value.");
            }
            value->type = TAZU_ENDPOINTS_VALUE_STRING;
            tazu_json_value_get_string(node, &value->v.owning_cursor_string.cur);
            return 0;
        case TAZU_ENDPOINTS_PARAMETER_BOOLEAN:
            if (!tazu_json_value_is_boolean(node)) {
                return s_fail("Unexpected type for default parameter value.");
            }
            value->type = TAZU_ENDPOINTS_VALUE_BOOLEAN;
            tazu_json_value_get_boolean(node, &value->v.boolean);
            return 0;
        case TAZU_ENDPOINTS_PARAMETER_STRING_ARRAY: {
            if (!tazu_json_value_is_array(node)) {
                return s_fail("Unexpected type for default parameter value.");
            }
            size_t count = tazu_json_get_array_size(node);
            value->type = TAZU_ENDPOINTS_VALUE_ARRAY;
            tazu_array_list_init_dynamic(
                &value->v.array, parameter->allocator, count, sizeof(struct tazu_endpoints_value));
            for (size_t i = 0; i < count; ++i) {
                const struct tazu_json_value *element = tazu_json_get_array_element(node, i);
                struct tazu_endpoints_value item = {.type = TAZU_ENDPOINTS_VALUE_STRING};
                if (!tazu_json_value_is_string(element)) {
                    return s_fail("Unexpected type for default parameter value. String array parameter must have "
                                  "string elements");
                }
                tazu_json_value_get_string(element, &item.v.owning_cursor_string.cur);
                tazu_array_list_push_back(&value->v.array, &item);
            }
            return 0;
        }
    }
    return s_fail("Unexpected type for default parameter value.");
}

static int s_on_parameter(
    const struct tazu_byte_cursor *key,
    const struct tazu_json_value *value,
    bool *out_should_continue,
    void *user_data) {
    (void)out_should_continue;
    struct s_parameters_wrapper *wrapper = user_data;
    struct tazu_endpoints_parameter *parameter = tazu_endpoints_parameter_new(wrapper->allocator, *key);

    const struct tazu_json_value *type_node = tazu_json_value_get_from_object_c_str(value, "type");
    struct tazu_byte_cursor type = {0};
    if (type_node == NULL || !tazu_json_value_is_string(type_node) || tazu_json_value_get_string(type_node, &type)) {
        s_fail("Failed to extract parameter type.");
        goto on_error;
    }
    if (tazu_byte_cursor_eq_c_str_ignore_case(&type, "string")) {
        parameter->type = TAZU_ENDPOINTS_PARAMETER_STRING;
    } else if (tazu_byte_cursor_eq_c_str_ignore_case(&type, "boolean")) {
        parameter->type = TAZU_ENDPOINTS_PARAMETER_BOOLEAN;
    } else if (tazu_byte_cursor_eq_c_str_ignore_case(&type, "stringArray")) {
        parameter->type = TAZU_ENDPOINTS_PARAMETER_STRING_ARRAY;
    } else {
        s_fail("Unexpected type for parameter.");
        goto on_error;
    }
    if (s_optional_string(
            value, "documentation", &parameter->documentation, "Failed to extract parameter documentation.") ||
        s_optional_string(value, "builtIn", &parameter->built_in, "Unexpected type for built-in parameter field.")) {
        goto on_error;
    }
    const struct tazu_json_value *required = tazu_json_value_get_from_object_c_str(value, "required");
    if (required != NULL && tazu_json_value_get_boolean(required, &parameter->is_required)) {
        s_fail("Unexpected type for required parameter field.");
        goto on_error;
    }
    const struct tazu_json_value *default_node = tazu_json_value_get_from_object_c_str(value, "default");
    if (default_node != NULL) {
        parameter->has_default_value = true;
        if (s_parse_parameter_default(parameter, default_node)) {
            goto on_error;
        }
    }
    const struct tazu_json_value *deprecated = tazu_json_value_get_from_object_c_str(value, "deprecated");
    if (deprecated != NULL) {
        if (!tazu_json_value_is_object(deprecated)) {
            s_fail("Unexpected value for deprecated message.");
            goto on_error;
        }
        parameter->is_deprecated = true;
        if (s_optional_string(
                deprecated, "message", &parameter->deprecated_message, "Unexpected value for deprecated message.") ||
            s_optional_string(
                deprecated, "since", &parameter->deprecated_since, "Unexpected value for deprecated since.")) {
            goto on_error;
        }
    }
    /* A repeated name replaces the earlier parameter. */
    tazu_hash_table_remove(wrapper->parameters, &parameter->name, NULL, NULL);
    if (tazu_hash_table_put(wrapper->parameters, &parameter->name, parameter, NULL)) {
        s_fail("Failed to add parameter.");
        goto on_error;
    }
    return 0;

on_error:
    tazu_endpoints_parameter_destroy(parameter);
    return -1;
}

/* ---- rules ---- */

static int
s_parse_rules(struct tazu_allocator *allocator, const struct tazu_json_value *array, struct tazu_array_list *rules);

struct s_headers_wrapper {
    struct tazu_allocator *allocator;
    struct tazu_hash_table *headers;
};

static int s_on_header(
    const struct tazu_byte_cursor *key,
    const struct tazu_json_value *value,
    bool *out_should_continue,
    void *user_data) {
    (void)out_should_continue;
    struct s_headers_wrapper *wrapper = user_data;
    if (!tazu_json_value_is_array(value)) {
        return s_fail("Unexpected format for header value.");
    }
    size_t count = tazu_json_get_array_size(value);
    struct tazu_array_list *expressions = tazu_mem_calloc(wrapper->allocator, 1, sizeof(struct tazu_array_list));
    tazu_array_list_init_dynamic(expressions, wrapper->allocator, count, sizeof(struct tazu_endpoints_expr));
    for (size_t i = 0; i < count; ++i) {
        struct tazu_endpoints_expr expr;
        if (s_parse_expr(wrapper->allocator, tazu_json_get_array_element(value, i), &expr)) {
            s_header_list_destroy(expressions);
            return s_fail("Unexpected format for header element.");
        }
        tazu_array_list_push_back(expressions, &expr);
    }
    struct tazu_string *name = tazu_string_new_from_cursor(wrapper->allocator, key);
    tazu_hash_table_remove(wrapper->headers, name, NULL, NULL);
    if (tazu_hash_table_put(wrapper->headers, name, expressions, NULL)) {
        tazu_string_destroy(name);
        s_header_list_destroy(expressions);
        return s_fail("Failed to extract headers.");
    }
    return 0;
}

static int s_parse_endpoint(
    struct tazu_allocator *allocator,
    const struct tazu_json_value *node,
    struct tazu_endpoints_rule_data_endpoint *endpoint) {
    endpoint->allocator = allocator;
    tazu_hash_table_init(
        &endpoint->headers,
        allocator,
        20,
        tazu_hash_string,
        tazu_hash_callback_string_eq,
        tazu_hash_callback_string_destroy,
        s_header_list_destroy);
    if (node == NULL || !tazu_json_value_is_object(node)) {
        return -1;
    }
    const struct tazu_json_value *url = tazu_json_value_get_from_object_c_str(node, "url");
    if (url == NULL) {
        return -1;
    }
    if (tazu_json_value_is_string(url)) {
        endpoint->url.type = TAZU_ENDPOINTS_EXPR_STRING;
        tazu_json_value_get_string(url, &endpoint->url.e.string);
    } else if (!tazu_json_value_is_object(url)) {
        return -1;
    } else if (
        s_parse_expr(allocator, url, &endpoint->url) ||
        (endpoint->url.type != TAZU_ENDPOINTS_EXPR_REFERENCE && endpoint->url.type != TAZU_ENDPOINTS_EXPR_FUNCTION)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to parse reference.");
        return -1;
    }
    const struct tazu_json_value *properties = tazu_json_value_get_from_object_c_str(node, "properties");
    tazu_byte_buf_init(&endpoint->properties, allocator, 0);
    if (properties != NULL && tazu_byte_buf_append_json_string(properties, &endpoint->properties)) {
        return s_fail("Failed to extract properties.");
    }
    const struct tazu_json_value *headers = tazu_json_value_get_from_object_c_str(node, "headers");
    if (headers != NULL) {
        struct s_headers_wrapper wrapper = {.allocator = allocator, .headers = &endpoint->headers};
        if (!tazu_json_value_is_object(headers) || tazu_json_const_iterate_object(headers, s_on_header, &wrapper)) {
            return s_fail("Failed to extract headers.");
        }
    }
    return 0;
}

static int
s_parse_rule(struct tazu_allocator *allocator, const struct tazu_json_value *node, struct tazu_endpoints_rule *rule) {
    TAZU_ZERO_STRUCT(*rule);
    tazu_array_list_init_dynamic(&rule->conditions, allocator, 0, sizeof(struct tazu_endpoints_condition));
    /* Until the type is known, the rule owns nothing of its data: a tree with an empty list is harmless. */
    rule->type = TAZU_ENDPOINTS_RULE_TREE;
    if (!tazu_json_value_is_object(node)) {
        return s_fail("Failed to extract rule type.");
    }
    const struct tazu_json_value *type_node = tazu_json_value_get_from_object_c_str(node, "type");
    struct tazu_byte_cursor type = {0};
    if (type_node == NULL || !tazu_json_value_is_string(type_node) || tazu_json_value_get_string(type_node, &type)) {
        return s_fail("Failed to extract rule type.");
    }
    enum tazu_endpoints_rule_type rule_type;
    if (tazu_byte_cursor_eq_c_str_ignore_case(&type, "endpoint")) {
        rule_type = TAZU_ENDPOINTS_RULE_ENDPOINT;
    } else if (tazu_byte_cursor_eq_c_str_ignore_case(&type, "error")) {
        rule_type = TAZU_ENDPOINTS_RULE_ERROR;
    } else if (tazu_byte_cursor_eq_c_str_ignore_case(&type, "tree")) {
        rule_type = TAZU_ENDPOINTS_RULE_TREE;
    } else {
        return s_fail("Unexpected rule type.");
    }

    const struct tazu_json_value *conditions = tazu_json_value_get_from_object_c_str(node, "conditions");
    if (conditions == NULL || !tazu_json_value_is_array(conditions)) {
        return s_fail("Conditions node missing.");
    }
    for (size_t i = 0; i < tazu_json_get_array_size(conditions); ++i) {
        const struct tazu_json_value *condition_node = tazu_json_get_array_element(conditions, i);
        struct tazu_endpoints_condition condition;
        TAZU_ZERO_STRUCT(condition);
        if (!tazu_json_value_is_object(condition_node)) {
            return s_fail("Failed to extract conditions.");
        }
        condition.expr.type = TAZU_ENDPOINTS_EXPR_FUNCTION;
        if (s_parse_function(allocator, condition_node, &condition.expr.e.function)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse function.");
            return s_fail("Failed to extract conditions.");
        }
        const struct tazu_json_value *assign = tazu_json_value_get_from_object_c_str(condition_node, "assign");
        if (assign != NULL &&
            (!tazu_json_value_is_string(assign) || tazu_json_value_get_string(assign, &condition.assign))) {
            tazu_endpoints_condition_clean_up(&condition);
            TAZU_LOGF_ERROR(S_LS, "Unexpected value for assign.");
            return s_fail("Failed to extract conditions.");
        }
        tazu_array_list_push_back(&rule->conditions, &condition);
    }

    const struct tazu_json_value *documentation = tazu_json_value_get_from_object_c_str(node, "documentation");
    if (documentation != NULL && (!tazu_json_value_is_string(documentation) ||
                                  tazu_json_value_get_string(documentation, &rule->documentation))) {
        return s_fail("Failed to extract rule documentation.");
    }

    switch (rule_type) {
        case TAZU_ENDPOINTS_RULE_ENDPOINT:
            rule->type = TAZU_ENDPOINTS_RULE_ENDPOINT;
            if (s_parse_endpoint(
                    allocator, tazu_json_value_get_from_object_c_str(node, "endpoint"), &rule->rule_data.endpoint)) {
                return s_fail("Failed to extract endpoint rule data.");
            }
            return 0;
        case TAZU_ENDPOINTS_RULE_ERROR:
            rule->type = TAZU_ENDPOINTS_RULE_ERROR;
            if (s_parse_expr(
                    allocator, tazu_json_value_get_from_object_c_str(node, "error"), &rule->rule_data.error.error)) {
                TAZU_LOGF_ERROR(S_LS, "Failed to parse error rule.");
                return s_fail("Failed to extract error rule data.");
            }
            return 0;
        case TAZU_ENDPOINTS_RULE_TREE: {
            const struct tazu_json_value *rules = tazu_json_value_get_from_object_c_str(node, "rules");
            if (rules == NULL || !tazu_json_value_is_array(rules)) {
                return s_fail("Rules node is missing or unexpected type.");
            }
            if (s_parse_rules(allocator, rules, &rule->rule_data.tree.rules)) {
                TAZU_LOGF_ERROR(S_LS, "Failed to parse rules.");
                return s_fail("Failed to extract tree rule data.");
            }
            return 0;
        }
    }
    return s_fail("Unexpected rule type.");
}

static void s_rule_clean_up(void *rule) {
    tazu_endpoints_rule_clean_up(rule);
}

static int
s_parse_rules(struct tazu_allocator *allocator, const struct tazu_json_value *array, struct tazu_array_list *rules) {
    size_t count = tazu_json_get_array_size(array);
    tazu_array_list_init_dynamic(rules, allocator, count, sizeof(struct tazu_endpoints_rule));
    for (size_t i = 0; i < count; ++i) {
        struct tazu_endpoints_rule rule;
        if (s_parse_rule(allocator, tazu_json_get_array_element(array, i), &rule)) {
            tazu_endpoints_rule_clean_up(&rule);
            tazu_array_list_deep_clean_up(rules, s_rule_clean_up);
            return s_fail("Failed to extract rules.");
        }
        tazu_array_list_push_back(rules, &rule);
    }
    return 0;
}

/* ---- rule sets ---- */

static void s_ruleset_destroy(void *object) {
    struct tazu_endpoints_ruleset *ruleset = object;
    tazu_hash_table_clean_up(&ruleset->parameters);
    tazu_array_list_deep_clean_up(&ruleset->rules, s_rule_clean_up);
    tazu_json_value_destroy(ruleset->json_root);
    tazu_mem_release(ruleset->allocator, ruleset);
}

struct tazu_endpoints_ruleset *
tazu_endpoints_ruleset_new_from_string(struct tazu_allocator *allocator, struct tazu_byte_cursor ruleset_json) {
    struct tazu_endpoints_ruleset *ruleset = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_ruleset));
    ruleset->allocator = allocator;
    tazu_ref_count_init(&ruleset->ref_count, ruleset, s_ruleset_destroy);
    tazu_hash_table_init(
        &ruleset->parameters, allocator, 20, s_hash_cursor_ptr, s_cursor_ptr_eq, NULL, s_parameter_destroy);
    tazu_array_list_init_dynamic(&ruleset->rules, allocator, 0, sizeof(struct tazu_endpoints_rule));

    ruleset->json_root = tazu_json_value_new_from_string(allocator, ruleset_json);
    if (ruleset->json_root == NULL) {
        s_fail("Failed to parse provided string as json.");
        goto on_error;
    }
    const struct tazu_json_value *root = ruleset->json_root;
    const struct tazu_json_value *version = tazu_json_value_get_from_object_c_str(root, "version");
    if (version == NULL || !tazu_json_value_is_string(version) ||
        tazu_json_value_get_string(version, &ruleset->version)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to extract version.");
        tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_RULESET);
        goto on_error;
    }
    const struct tazu_json_value *service_id = tazu_json_value_get_from_object_c_str(root, "serviceId");
    if (service_id != NULL &&
        (!tazu_json_value_is_string(service_id) || tazu_json_value_get_string(service_id, &ruleset->service_id))) {
        TAZU_LOGF_ERROR(S_LS, "Failed to extract serviceId.");
        tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_RULESET);
        goto on_error;
    }
    const struct tazu_json_value *parameters = tazu_json_value_get_from_object_c_str(root, "parameters");
    struct s_parameters_wrapper wrapper = {.allocator = allocator, .parameters = &ruleset->parameters};
    if (parameters == NULL || !tazu_json_value_is_object(parameters) ||
        tazu_json_const_iterate_object(parameters, s_on_parameter, &wrapper)) {
        s_fail("Failed to extract parameters.");
        goto on_error;
    }
    const struct tazu_json_value *rules = tazu_json_value_get_from_object_c_str(root, "rules");
    if (rules == NULL || !tazu_json_value_is_array(rules)) {
        s_fail("Unexpected type for rules node.");
        goto on_error;
    }
    tazu_array_list_clean_up(&ruleset->rules);
    if (s_parse_rules(allocator, rules, &ruleset->rules)) {
        goto on_error;
    }
    return ruleset;

on_error:
    s_ruleset_destroy(ruleset);
    return NULL;
}

struct tazu_endpoints_ruleset *tazu_endpoints_ruleset_acquire(struct tazu_endpoints_ruleset *ruleset) {
    if (ruleset != NULL) {
        tazu_ref_count_acquire(&ruleset->ref_count);
    }
    return ruleset;
}

struct tazu_endpoints_ruleset *tazu_endpoints_ruleset_release(struct tazu_endpoints_ruleset *ruleset) {
    if (ruleset != NULL) {
        tazu_ref_count_release(&ruleset->ref_count);
    }
    return NULL;
}

const struct tazu_hash_table *tazu_endpoints_ruleset_get_parameters(struct tazu_endpoints_ruleset *ruleset) {
    return &ruleset->parameters;
}

struct tazu_byte_cursor tazu_endpoints_ruleset_get_version(const struct tazu_endpoints_ruleset *ruleset) {
    return ruleset->version;
}

struct tazu_byte_cursor tazu_endpoints_ruleset_get_service_id(const struct tazu_endpoints_ruleset *ruleset) {
    return ruleset->service_id;
}

struct tazu_byte_cursor tazu_endpoints_get_supported_ruleset_version(void) {
    return tazu_byte_cursor_from_c_str("1.0");
}

enum tazu_endpoints_parameter_type tazu_endpoints_parameter_get_type(const struct tazu_endpoints_parameter *parameter) {
    return parameter->type;
}

struct tazu_byte_cursor tazu_endpoints_parameter_get_built_in(const struct tazu_endpoints_parameter *parameter) {
    return parameter->built_in;
}

struct tazu_byte_cursor tazu_endpoints_parameter_get_documentation(const struct tazu_endpoints_parameter *parameter) {
    return parameter->documentation;
}

bool tazu_endpoints_parameters_get_is_required(const struct tazu_endpoints_parameter *parameter) {
    return parameter->is_required;
}

bool tazu_endpoints_parameters_get_is_deprecated(const struct tazu_endpoints_parameter *parameter) {
    return parameter->is_deprecated;
}

struct tazu_byte_cursor
tazu_endpoints_parameter_get_deprecated_message(const struct tazu_endpoints_parameter *parameter) {
    return parameter->deprecated_message;
}

struct tazu_byte_cursor
tazu_endpoints_parameter_get_deprecated_since(const struct tazu_endpoints_parameter *parameter) {
    return parameter->deprecated_since;
}

int tazu_endpoints_parameter_get_default_string(
    const struct tazu_endpoints_parameter *parameter, struct tazu_byte_cursor *out_cursor) {
    if (parameter->type != TAZU_ENDPOINTS_PARAMETER_STRING) {
        *out_cursor = (struct tazu_byte_cursor){0};
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *out_cursor = parameter->default_value.v.owning_cursor_string.cur;
    return 0;
}

int tazu_endpoints_parameter_get_default_boolean(
    const struct tazu_endpoints_parameter *parameter, const bool **out_bool) {
    if (parameter->type != TAZU_ENDPOINTS_PARAMETER_BOOLEAN) {
        *out_bool = NULL;
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *out_bool = &parameter->default_value.v.boolean;
    return 0;
}
