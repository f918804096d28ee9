/*
 * Manages the memory behind the endpoint rule types: creating owning cursors, copying values, and
 * tearing down values, expressions, conditions and rules. Ownership rests on two marks, a cursor
 * whose string is NULL and a value whose is_ref is set, both of which borrow their bytes. Teardown
 * runs from the outside in, with lists handing their elements to a typed clean-up function that
 * may recurse. The value, expression, condition and rule clean-ups end by zeroing the struct, so
 * running one again on the same value finds nothing to release.
 */
#include "private/endpoints_types_impl.h"

#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/zero.h>

/* The cursor points into the clone, not into str, so it stays valid as long as the returned struct
   keeps its string. */
struct tazu_owning_cursor
tazu_endpoints_owning_cursor_create(struct tazu_allocator *allocator, const struct tazu_string *str) {
    struct tazu_string *clone = tazu_string_clone_or_reuse(allocator, str);
    struct tazu_owning_cursor ret = {.cur = tazu_byte_cursor_from_string(clone), .string = clone};
    return ret;
}

/* Takes over str without copying. The caller must not destroy it afterwards. */
struct tazu_owning_cursor tazu_endpoints_owning_cursor_from_string(struct tazu_string *str) {
    struct tazu_owning_cursor ret = {.cur = tazu_byte_cursor_from_string(str), .string = str};
    return ret;
}

/* Copies the bytes, so the source of cur may be released once this returns. */
struct tazu_owning_cursor
tazu_endpoints_owning_cursor_from_cursor(struct tazu_allocator *allocator, struct tazu_byte_cursor cur) {
    return tazu_endpoints_owning_cursor_from_string(tazu_string_new_from_cursor(allocator, &cur));
}

/* The NULL string marks the bytes as borrowed. They have to outlive the returned cursor, and
   clean-up will not free them. */
struct tazu_owning_cursor tazu_endpoints_non_owning_cursor_create(struct tazu_byte_cursor cur) {
    struct tazu_owning_cursor ret = {.cur = cur, .string = NULL};
    return ret;
}

/* Clears both fields, so no cursor is left pointing into the freed string. */
void tazu_owning_cursor_clean_up(struct tazu_owning_cursor *cursor) {
    tazu_string_destroy(cursor->string);
    cursor->string = NULL;
    cursor->cur = (struct tazu_byte_cursor){0};
}

/* Cleans the elements before the list, because the list's storage holds them. The callback gets a
   pointer to the slot and must release only its contents, never the slot itself. */
void tazu_array_list_deep_clean_up(struct tazu_array_list *list, void (*element_clean_up)(void *element)) {
    for (size_t i = 0; i < tazu_array_list_length(list); ++i) {
        void *element = NULL;
        tazu_array_list_get_at_ptr(list, &element, i);
        element_clean_up(element);
    }
    tazu_array_list_clean_up(list);
}

/* Adapts the typed function to the void pointer callback; calling it through a mismatched function
   pointer type would be undefined in C. The adapters below exist for the same reason. */
static void s_value_clean_up(void *value) {
    tazu_endpoints_value_clean_up(value);
}

/* Releases according to type, so the type must match the union member in use. Arrays come back
   here for each element, which handles nested arrays. */
void tazu_endpoints_value_clean_up(struct tazu_endpoints_value *value) {
    if (value == NULL) {
        return;
    }
    /* A reference borrows its contents from another value. Freeing them here would release them
       twice. */
    if (!value->is_ref) {
        switch (value->type) {
            case TAZU_ENDPOINTS_VALUE_STRING:
                tazu_owning_cursor_clean_up(&value->v.owning_cursor_string);
                break;
            case TAZU_ENDPOINTS_VALUE_OBJECT:
                tazu_owning_cursor_clean_up(&value->v.owning_cursor_object);
                break;
            case TAZU_ENDPOINTS_VALUE_ARRAY:
                tazu_array_list_deep_clean_up(&value->v.array, s_value_clean_up);
                break;
            default:
                break;
        }
    }
    TAZU_ZERO_STRUCT(*value);
}

static void s_expr_clean_up(void *expr) {
    tazu_endpoints_expr_clean_up(expr);
}

/* Releases the argument expressions, which may themselves be function calls, so this and
   tazu_endpoints_expr_clean_up call each other. */
void tazu_endpoints_function_clean_up(struct tazu_endpoints_function *function) {
    tazu_array_list_deep_clean_up(&function->argv, s_expr_clean_up);
    TAZU_ZERO_STRUCT(*function);
}

void tazu_endpoints_expr_clean_up(struct tazu_endpoints_expr *expr) {
    if (expr == NULL) {
        return;
    }
    /* Only arrays and function calls release memory here; other kinds are just zeroed. */
    if (expr->type == TAZU_ENDPOINTS_EXPR_ARRAY) {
        tazu_array_list_deep_clean_up(&expr->e.array, s_expr_clean_up);
    } else if (expr->type == TAZU_ENDPOINTS_EXPR_FUNCTION) {
        tazu_endpoints_function_clean_up(&expr->e.function);
    }
    TAZU_ZERO_STRUCT(*expr);
}

void tazu_endpoints_condition_clean_up(struct tazu_endpoints_condition *condition) {
    tazu_endpoints_expr_clean_up(&condition->expr);
    TAZU_ZERO_STRUCT(*condition);
}

static void s_condition_clean_up(void *condition) {
    tazu_endpoints_condition_clean_up(condition);
}

static void s_rule_clean_up(void *rule) {
    tazu_endpoints_rule_clean_up(rule);
}

/* Conditions are common to all rule types, while type selects which union member to release. */
void tazu_endpoints_rule_clean_up(struct tazu_endpoints_rule *rule) {
    tazu_array_list_deep_clean_up(&rule->conditions, s_condition_clean_up);
    switch (rule->type) {
        case TAZU_ENDPOINTS_RULE_ENDPOINT:
            tazu_endpoints_expr_clean_up(&rule->rule_data.endpoint.url);
            tazu_byte_buf_clean_up(&rule->rule_data.endpoint.properties);
            tazu_hash_table_clean_up(&rule->rule_data.endpoint.headers);
            break;
        case TAZU_ENDPOINTS_RULE_ERROR:
            tazu_endpoints_expr_clean_up(&rule->rule_data.error.error);
            break;
        case TAZU_ENDPOINTS_RULE_TREE:
            /* A tree holds further rules, so this recurses as deep as the rules are nested. */
            tazu_array_list_deep_clean_up(&rule->rule_data.tree.rules, s_rule_clean_up);
            break;
    }
    TAZU_ZERO_STRUCT(*rule);
}

/* Keeps name as a borrowed cursor, so its bytes have to outlive the parameter. The allocator is
   stored for the later destroy. */
struct tazu_endpoints_parameter *
tazu_endpoints_parameter_new(struct tazu_allocator *allocator, struct tazu_byte_cursor name) {
    struct tazu_endpoints_parameter *parameter = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_parameter));
    parameter->allocator = allocator;
    parameter->name = name;
    return parameter;
}

void tazu_endpoints_parameter_destroy(struct tazu_endpoints_parameter *parameter) {
    if (parameter == NULL) {
        return;
    }
    tazu_endpoints_value_clean_up(&parameter->default_value);
    tazu_mem_release(parameter->allocator, parameter);
}

/* Unlike a parameter, a scope value owns a copy of its name. Its value is typed ANY until one is
   assigned. */
struct tazu_endpoints_scope_value *
tazu_endpoints_scope_value_new(struct tazu_allocator *allocator, struct tazu_byte_cursor name) {
    struct tazu_endpoints_scope_value *scope_value =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_scope_value));
    scope_value->allocator = allocator;
    scope_value->name = tazu_endpoints_owning_cursor_from_cursor(allocator, name);
    scope_value->value.type = TAZU_ENDPOINTS_VALUE_ANY;
    return scope_value;
}

/* Name and value go first, since both are reached through the struct released last. */
void tazu_endpoints_scope_value_destroy(struct tazu_endpoints_scope_value *scope_value) {
    if (scope_value == NULL) {
        return;
    }
    tazu_owning_cursor_clean_up(&scope_value->name);
    tazu_endpoints_value_clean_up(&scope_value->value);
    tazu_mem_release(scope_value->allocator, scope_value);
}

/* Copies strings, booleans and arrays of strings; other types raise TAZU_ERROR_INVALID_STATE. The
   copy owns its memory and is_ref is zero, even if the source was a reference. On failure the
   target is left empty. */
int tazu_endpoints_deep_copy_parameter_value(
    struct tazu_allocator *allocator, const struct tazu_endpoints_value *from, struct tazu_endpoints_value *to) {
    TAZU_ZERO_STRUCT(*to);
    to->type = from->type;
    switch (from->type) {
        case TAZU_ENDPOINTS_VALUE_STRING:
            to->v.owning_cursor_string =
                tazu_endpoints_owning_cursor_from_cursor(allocator, from->v.owning_cursor_string.cur);
            return 0;
        case TAZU_ENDPOINTS_VALUE_BOOLEAN:
            to->v.boolean = from->v.boolean;
            return 0;
        case TAZU_ENDPOINTS_VALUE_ARRAY: {
            size_t count = tazu_array_list_length(&from->v.array);
            tazu_array_list_init_dynamic(&to->v.array, allocator, count, sizeof(struct tazu_endpoints_value));
            for (size_t i = 0; i < count; ++i) {
                struct tazu_endpoints_value *element = NULL;
                tazu_array_list_get_at_ptr(&from->v.array, (void **)&element, i);
                if (element->type != TAZU_ENDPOINTS_VALUE_STRING) {
                    TAZU_LOGF_ERROR(TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE, "Unexpected array element type.");
                    /* Works because the type was set to array before the loop. If the third
                       element is not a string, the two strings already copied are freed here. */
                    tazu_endpoints_value_clean_up(to);
                    return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
                }
                struct tazu_endpoints_value copy = {
                    .type = TAZU_ENDPOINTS_VALUE_STRING,
                    .v.owning_cursor_string =
                        tazu_endpoints_owning_cursor_from_cursor(allocator, element->v.owning_cursor_string.cur),
                };
                tazu_array_list_push_back(&to->v.array, &copy);
            }
            return 0;
        }
        default:
            TAZU_LOGF_ERROR(TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE, "Unexpected value type.");
            /* The type was already copied above, so this keeps the unsupported type from staying
               in the target. */
            TAZU_ZERO_STRUCT(*to);
            return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
}

/* Serializes a JSON value into a new string owned by the caller. Returns NULL with an error raised
   on failure, so callers must test the result before wrapping it in a cursor. */
struct tazu_string *tazu_string_new_from_json(struct tazu_allocator *allocator, const struct tazu_json_value *value) {
    struct tazu_byte_buf json_buf;
    tazu_byte_buf_init(&json_buf, allocator, 0);
    struct tazu_string *result = NULL;
    if (tazu_byte_buf_append_json_string(value, &json_buf)) {
        TAZU_LOGF_ERROR(TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE, "Failed to convert json to string.");
        tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
    } else {
        result = tazu_string_new_from_buf(allocator, &json_buf);
    }
    tazu_byte_buf_clean_up(&json_buf);
    return result;
}
