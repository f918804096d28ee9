/*
 * Implements the built-in functions that endpoint rules can call. A function name is mapped to an
 * enum value through a table of hashes, and the dispatcher uses that value to index a table of
 * handlers with one shared signature. A handler resolves its argument expressions against the
 * scope into typed values on its own stack, computes a result into the value the dispatcher has
 * zeroed, and releases what the arguments hold. Wrong arguments and internal failures return an
 * error, while input that merely does not fit, such as an unparsable URL or an out-of-range
 * substring, succeeds with a none value. tazu_endpoints_rule_engine_init has to run before names
 * are looked up.
 */
#include "private/endpoints_types_impl.h"

#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/resource_name.h>
#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/host_utils.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/uri.h>
#include <tazu/common/zero.h>

#include <math.h>
#include <string.h>

#define S_LS TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE

/* Indexed by enum value, so the order of the lines does not matter. A new enum value needs a name
   here and a handler in s_fn_table, because an omitted slot is NULL. */
static const char *const s_fn_names[TAZU_ENDPOINTS_FN_LAST] = {
    [TAZU_ENDPOINTS_FN_IS_SET] = "isSet",
    [TAZU_ENDPOINTS_FN_NOT] = "not",
    [TAZU_ENDPOINTS_FN_GET_ATTR] = "getAttr",
    [TAZU_ENDPOINTS_FN_SUBSTRING] = "substring",
    [TAZU_ENDPOINTS_FN_STRING_EQUALS] = "stringEquals",
    [TAZU_ENDPOINTS_FN_BOOLEAN_EQUALS] = "booleanEquals",
    [TAZU_ENDPOINTS_FN_URI_ENCODE] = "uriEncode",
    [TAZU_ENDPOINTS_FN_PARSE_URL] = "parseURL",
    [TAZU_ENDPOINTS_FN_IS_VALID_HOST_LABEL] = "isValidHostLabel",
    [TAZU_ENDPOINTS_FN_TAZU_PARTITION] = "tazu.partition",
    [TAZU_ENDPOINTS_FN_TAZU_PARSE_ZERNA] = "tazu.parseZerna",
    [TAZU_ENDPOINTS_FN_TAZU_IS_VIRTUAL_HOSTABLE_STOWA_BUCKET] = "tazu.isVirtualHostableStowaBucket",
};

/* Parallel to s_fn_names. The slots are zero until tazu_endpoints_rule_engine_init fills them, and
   until then a name with a nonzero hash matches nothing. */
static uint64_t s_fn_name_hashes[TAZU_ENDPOINTS_FN_LAST];

/* The table is written without a lock, so this has to finish before another thread looks up a
   name. */
void tazu_endpoints_rule_engine_init(void) {
    for (size_t i = 0; i < TAZU_ENDPOINTS_FN_LAST; ++i) {
        s_fn_name_hashes[i] = tazu_hash_c_string(s_fn_names[i]);
    }
}

/* Returns the enum value as an int so that -1 can stand for an unknown name. The lookup works only
   as long as tazu_hash_byte_cursor_ptr and tazu_hash_c_string give the same hash for the same
   bytes. */
int tazu_endpoints_fn_type_from_name(struct tazu_byte_cursor name) {
    uint64_t hash = tazu_hash_byte_cursor_ptr(&name);
    for (size_t i = 0; i < TAZU_ENDPOINTS_FN_LAST; ++i) {
        /* The hash picks the entry; the bytes confirm it, so a collision cannot call the wrong function. */
        if (hash == s_fn_name_hashes[i] && tazu_byte_cursor_eq_c_str(&name, s_fn_names[i])) {
            return (int)i;
        }
    }
    return -1;
}

/* Logs and raises in one step, so a handler can assign the return value straight to its result.
   The message goes through "%s", so a percent sign in it is not read as a format. */
static int s_failed(const char *message) {
    TAZU_LOGF_ERROR(S_LS, "%s", message);
    return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
}

/* Resolves the argument at idx and checks its type. On success the caller has to clean up
   out_value; on failure it has already been reset and needs no clean-up. */
int tazu_endpoints_argv_expect(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_resolution_scope *scope,
    const struct tazu_array_list *argv,
    size_t idx,
    enum tazu_endpoints_value_type expected_type,
    struct tazu_endpoints_value *out_value) {
    /* Zeroed first so that the early return below, or a resolve that fails halfway, still leaves a
       value that can be cleaned up. */
    TAZU_ZERO_STRUCT(*out_value);
    struct tazu_endpoints_expr *expr = NULL;
    /* This yields a pointer into the list, so the expression stays owned by argv. The call fails
       when idx is past the end. */
    if (tazu_array_list_get_at_ptr(argv, (void **)&expr, idx)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to parse argv");
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
    }
    if (tazu_endpoints_resolve_expr(allocator, expr, scope, out_value)) {
        tazu_endpoints_value_clean_up(out_value);
        return s_failed("Failed to resolve argv.");
    }
    /* TAZU_ENDPOINTS_VALUE_ANY switches the check off, which also lets a none value through. isSet
       depends on that. */
    if (expected_type != TAZU_ENDPOINTS_VALUE_ANY && out_value->type != expected_type) {
        TAZU_LOGF_ERROR(
            S_LS, "Unexpected arg type actual: %u expected %u.", (unsigned)out_value->type, (unsigned)expected_type);
        tazu_endpoints_value_clean_up(out_value);
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
    }
    return 0;
}

/* Resolves every argument with its expected type; |count| must equal the argument count. */
static int s_expect_args(
    struct tazu_allocator *allocator,
    struct tazu_endpoints_resolution_scope *scope,
    const struct tazu_array_list *argv,
    size_t count,
    const enum tazu_endpoints_value_type *types,
    struct tazu_endpoints_value *values,
    const char *message) {
    /* Done before the count check, so the slots hold valid empty values whichever way this
       function returns. */
    for (size_t i = 0; i < count; ++i) {
        TAZU_ZERO_STRUCT(values[i]);
    }
    /* Both too few and too many arguments are errors; extra ones are not ignored. */
    if (tazu_array_list_length(argv) != count) {
        return s_failed(message);
    }
    for (size_t i = 0; i < count; ++i) {
        if (tazu_endpoints_argv_expect(allocator, scope, argv, i, types[i], &values[i])) {
            /* Slot i was already reset by tazu_endpoints_argv_expect and later slots are still
               zero, so only the earlier ones hold anything. A failure at i = 2 releases slots 0
               and 1. */
            for (size_t j = 0; j < i; ++j) {
                tazu_endpoints_value_clean_up(&values[j]);
            }
            return s_failed(message);
        }
    }
    return 0;
}

/* Releases what the slots hold, not the array, which lives on the handler's stack. */
static void s_clean_up_args(struct tazu_endpoints_value *values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        tazu_endpoints_value_clean_up(&values[i]);
    }
}

/* Writes only the type and the payload. The is_ref flag keeps the zero that the dispatcher gave
   it. */
static void s_set_bool(struct tazu_endpoints_value *out, bool value) {
    out->type = TAZU_ENDPOINTS_VALUE_BOOLEAN;
    out->v.boolean = value;
}

/* Gives true for anything but a none value, so a false boolean or an empty string still counts as
   set. An argument that fails to resolve is an error, not false. */
static int s_fn_is_set(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_ANY};
    struct tazu_endpoints_value args[1];
    if (s_expect_args(allocator, scope, argv, 1, types, args, "Failed to resolve args for isSet.")) {
        return -1;
    }
    s_set_bool(out, args[0].type != TAZU_ENDPOINTS_VALUE_NONE);
    s_clean_up_args(args, 1);
    return 0;
}

static int s_fn_not(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_BOOLEAN};
    struct tazu_endpoints_value args[1];
    if (s_expect_args(allocator, scope, argv, 1, types, args, "Failed to resolve args for not.")) {
        return -1;
    }
    /* No clean-up is needed afterwards: the type check guarantees a boolean, which owns no memory. */
    s_set_bool(out, !args[0].v.boolean);
    return 0;
}

/* Makes a deep copy, recursing into nested arrays. Because the target is zeroed, is_ref is not
   carried over, so a copy of a borrowed value owns its memory and must be cleaned up. */
static void s_value_copy(
    struct tazu_allocator *allocator, const struct tazu_endpoints_value *from, struct tazu_endpoints_value *to) {
    TAZU_ZERO_STRUCT(*to);
    to->type = from->type;
    switch (from->type) {
        case TAZU_ENDPOINTS_VALUE_STRING:
            to->v.owning_cursor_string =
                tazu_endpoints_owning_cursor_from_cursor(allocator, from->v.owning_cursor_string.cur);
            break;
        case TAZU_ENDPOINTS_VALUE_OBJECT:
            to->v.owning_cursor_object =
                tazu_endpoints_owning_cursor_from_cursor(allocator, from->v.owning_cursor_object.cur);
            break;
        case TAZU_ENDPOINTS_VALUE_ARRAY: {
            size_t count = tazu_array_list_length(&from->v.array);
            tazu_array_list_init_dynamic(&to->v.array, allocator, count, sizeof(struct tazu_endpoints_value));
            for (size_t i = 0; i < count; ++i) {
                struct tazu_endpoints_value *element = NULL;
                tazu_array_list_get_at_ptr(&from->v.array, (void **)&element, i);
                struct tazu_endpoints_value copy;
                s_value_copy(allocator, element, &copy);
                /* The list stores the struct itself, so ownership of the strings inside passes to
                   the list and the local copy must not be cleaned up. */
                tazu_array_list_push_back(&to->v.array, &copy);
            }
            break;
        }
        /* Booleans, numbers and none values hold no memory, so assigning the union is a full copy. */
        default:
            to->v = from->v;
            break;
    }
}

/* Follows a path string into an array or an object. The first argument is accepted as any type and
   sorted out below, since the type check can name only one type; other types end in an error. */
static int s_fn_get_attr(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_ANY, TAZU_ENDPOINTS_VALUE_STRING};
    struct tazu_endpoints_value args[2];
    if (s_expect_args(allocator, scope, argv, 2, types, args, "Failed to resolve args for get attr.")) {
        return -1;
    }
    int result = 0;
    /* Borrows the bytes of args[1], so the arguments may be released only after the path has been
       followed. */
    struct tazu_byte_cursor path = args[1].v.owning_cursor_string.cur;
    if (args[0].type == TAZU_ENDPOINTS_VALUE_ARRAY) {
        struct tazu_endpoints_value reached;
        if (tazu_endpoints_path_through_array(allocator, &args[0], path, &reached)) {
            result = s_failed("Failed to path through array.");
        } else {
            /* The element may belong to this call's own array: copy what outlives it. */
            s_value_copy(allocator, &reached, out);
        }
    } else if (args[0].type == TAZU_ENDPOINTS_VALUE_OBJECT) {
        if (tazu_endpoints_path_through_object(allocator, &args[0], path, out)) {
            result = s_failed("Failed to path through object.");
        }
    } else {
        TAZU_LOGF_ERROR(S_LS, "Invalid value type for pathing through. type: %d", (int)args[0].type);
        result = tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
    }
    s_clean_up_args(args, 2);
    return result;
}

/* Takes text, start, stop and a reverse flag, and returns the half-open range from start to stop.
   With "abcdef", 1 and 3 the result is "bc". A range that does not fit gives a none value and
   success, not an error. */
static int s_fn_substring(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {
        TAZU_ENDPOINTS_VALUE_STRING,
        TAZU_ENDPOINTS_VALUE_NUMBER,
        TAZU_ENDPOINTS_VALUE_NUMBER,
        TAZU_ENDPOINTS_VALUE_BOOLEAN};
    struct tazu_endpoints_value args[4];
    if (s_expect_args(allocator, scope, argv, 4, types, args, "Failed to resolve args for substring.")) {
        return -1;
    }
    struct tazu_byte_cursor text = args[0].v.owning_cursor_string.cur;
    double start = args[1].v.number;
    double stop = args[2].v.number;
    const double length = (double)text.len;
    out->type = TAZU_ENDPOINTS_VALUE_NONE;
    /* Both bounds finite and 0 <= start < stop <= length: a negative start would read outside the text. */
    bool in_range = isfinite(start) && isfinite(stop) && start >= 0 && start < stop && stop <= length;
    /* The whole text has to be ASCII, not just the requested slice. One byte is then one
       character, so offsets cannot cut through a multi-byte sequence. */
    for (size_t i = 0; in_range && i < text.len; ++i) {
        if (text.ptr[i] >= 0x80) {
            in_range = false;
        }
    }
    if (in_range) {
        /* The casts drop fractions. Bounds of 1.2 and 1.8 pass the range check but both become 1,
           and the from < to test below turns that empty slice into a none value. */
        size_t from = (size_t)start;
        size_t to = (size_t)stop;
        /* Reverse counts both bounds from the end. For 10 bytes with start 0 and stop 3, from
           becomes 7 and to becomes 10, which selects the last three bytes. The temporary is needed
           because each new bound is computed from the other old one. */
        if (args[3].v.boolean) {
            size_t reverse_from = text.len - to;
            to = text.len - from;
            from = reverse_from;
        }
        if (from < to) {
            out->type = TAZU_ENDPOINTS_VALUE_STRING;
            /* Copied, because text points into args[0], which is released just below. */
            out->v.owning_cursor_string = tazu_endpoints_owning_cursor_from_cursor(
                allocator, tazu_byte_cursor_from_array(text.ptr + from, to - from));
        }
    }
    s_clean_up_args(args, 4);
    return 0;
}

static int s_fn_string_equals(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING, TAZU_ENDPOINTS_VALUE_STRING};
    struct tazu_endpoints_value args[2];
    if (s_expect_args(allocator, scope, argv, 2, types, args, "Failed to resolve stringEquals.")) {
        return -1;
    }
    /* The comparison reads the strings held by the arguments, so it has to come before their
       clean-up. */
    s_set_bool(out, tazu_byte_cursor_eq(&args[0].v.owning_cursor_string.cur, &args[1].v.owning_cursor_string.cur));
    s_clean_up_args(args, 2);
    return 0;
}

static int s_fn_boolean_equals(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_BOOLEAN, TAZU_ENDPOINTS_VALUE_BOOLEAN};
    struct tazu_endpoints_value args[2];
    if (s_expect_args(allocator, scope, argv, 2, types, args, "Failed to resolve booleanEquals.")) {
        return -1;
    }
    /* As in s_fn_not, both arguments are known to be booleans and leave nothing to release. */
    s_set_bool(out, args[0].v.boolean == args[1].v.boolean);
    return 0;
}

/* Encodes into a temporary buffer, then turns that into a string which the result owns. The buffer
   and the argument are released on success and on failure alike. */
static int s_fn_uri_encode(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING};
    struct tazu_endpoints_value args[1];
    if (s_expect_args(allocator, scope, argv, 1, types, args, "Failed to resolve parameter to uri encode.")) {
        return -1;
    }
    struct tazu_byte_buf buf;
    tazu_byte_buf_init(&buf, allocator, 10);
    int result = 0;
    if (tazu_byte_buf_append_encoding_uri_param(&buf, &args[0].v.owning_cursor_string.cur)) {
        result = s_failed("Failed to uri encode value.");
    } else {
        out->type = TAZU_ENDPOINTS_VALUE_STRING;
        out->v.owning_cursor_string =
            tazu_endpoints_owning_cursor_from_string(tazu_string_new_from_buf(allocator, &buf));
    }
    tazu_byte_buf_clean_up(&buf);
    s_clean_up_args(args, 1);
    return result;
}

/* Produces the path with a slash at both ends: "a/b" becomes "/a/b/" and an empty path becomes
   "/". The caller has to clean up the buffer. */
int tazu_byte_buf_init_from_normalized_uri_path(
    struct tazu_allocator *allocator, struct tazu_byte_cursor path, struct tazu_byte_buf *out_normalized_path) {
    /* The two extra bytes leave room for a leading and a trailing slash, so "a/b" with 3 bytes
       fits its 5-byte result. */
    tazu_byte_buf_init(out_normalized_path, allocator, path.len + 2);
    /* Handled apart because the check of path.ptr[0] below needs at least one byte. */
    if (path.len == 0) {
        tazu_byte_buf_append_byte_dynamic(out_normalized_path, '/');
        return 0;
    }
    if (path.ptr[0] != '/') {
        tazu_byte_buf_append_byte_dynamic(out_normalized_path, '/');
    }
    tazu_byte_buf_append_dynamic(out_normalized_path, &path);
    /* Looks at the output rather than the input, so a path of just "/" does not get a second
       slash. */
    if (out_normalized_path->buffer[out_normalized_path->len - 1] != '/') {
        tazu_byte_buf_append_byte_dynamic(out_normalized_path, '/');
    }
    return 0;
}

/* Once added, the node belongs to the object and goes away with it. On failure the node is
   destroyed here, while the object stays with the caller. */
static int s_add_string_member(
    struct tazu_allocator *allocator, struct tazu_json_value *object, const char *key, struct tazu_byte_cursor value) {
    struct tazu_json_value *node = tazu_json_value_new_string(allocator, value);
    if (node == NULL || tazu_json_value_add_to_object_c_str(object, key, node)) {
        tazu_json_value_destroy(node);
        return -1;
    }
    return 0;
}

/* Splits a URL into a JSON object for rules to read. A URL that cannot be parsed or is not of a
   supported form gives a none value with success, so a rule can test it with isSet; only failures
   while building the result are errors. */
static int s_fn_parse_url(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING};
    struct tazu_endpoints_value args[1];
    if (s_expect_args(allocator, scope, argv, 1, types, args, "Failed to resolve args for parse url.")) {
        return -1;
    }
    int result = 0;
    struct tazu_json_value *object = NULL;
    /* Zeroed because the clean-up at done also runs on jumps taken before the buffer is filled. */
    struct tazu_byte_buf normalized = {0};
    struct tazu_uri uri;
    out->type = TAZU_ENDPOINTS_VALUE_NONE;
    if (tazu_uri_init_parse(&uri, allocator, &args[0].v.owning_cursor_string.cur)) {
        /* Parsing raised an error, but this handler reports success, so the error must not stay
           behind for the caller to find. */
        tazu_reset_error();
        goto done;
    }
    const struct tazu_byte_cursor *scheme = tazu_uri_scheme(&uri);
    /* A query such as ?a=b, a scheme other than http or https, or an empty authority leaves the
       result at none. */
    if (tazu_uri_query_string(&uri)->len > 0 ||
        !(tazu_byte_cursor_eq_c_str(scheme, "http") || tazu_byte_cursor_eq_c_str(scheme, "https")) ||
        tazu_uri_authority(&uri)->len == 0) {
        goto done;
    }
    object = tazu_json_value_new_object(allocator);
    if (object == NULL) {
        result = s_failed("Failed to create JSON object.");
        goto done;
    }
    if (s_add_string_member(allocator, object, "scheme", *scheme)) {
        result = s_failed("Failed to add scheme to object.");
        goto done;
    }
    if (s_add_string_member(allocator, object, "authority", *tazu_uri_authority(&uri))) {
        result = s_failed("Failed to add authority to object.");
        goto done;
    }
    if (s_add_string_member(allocator, object, "path", *tazu_uri_path(&uri))) {
        result = s_failed("Failed to add path to object.");
        goto done;
    }
    if (tazu_byte_buf_init_from_normalized_uri_path(allocator, *tazu_uri_path(&uri), &normalized) ||
        s_add_string_member(allocator, object, "normalizedPath", tazu_byte_cursor_from_buf(&normalized))) {
        result = s_failed("Failed to normalize path.");
        goto done;
    }
    /* The address test uses the host name instead of the authority, since an authority can also
       carry a port. */
    struct tazu_byte_cursor host = *tazu_uri_host_name(&uri);
    bool is_ip = tazu_host_utils_is_ipv4(host) || tazu_host_utils_is_ipv6(host, true);
    struct tazu_json_value *is_ip_node = tazu_json_value_new_boolean(allocator, is_ip);
    if (is_ip_node == NULL || tazu_json_value_add_to_object_c_str(object, "isIp", is_ip_node)) {
        tazu_json_value_destroy(is_ip_node);
        result = s_failed("Failed to add isIp to object.");
        goto done;
    }
    /* Object values are held as JSON text, so the tree is only a means of building it and is
       destroyed below. */
    struct tazu_string *text = tazu_string_new_from_json(allocator, object);
    if (text == NULL) {
        result = s_failed("Failed init buffer for parseUrl return.");
        goto done;
    }
    out->type = TAZU_ENDPOINTS_VALUE_OBJECT;
    out->v.owning_cursor_object = tazu_endpoints_owning_cursor_from_string(text);

/* Shared by success, none and error exits. The uri goes last but one because the cursors taken
   from it are read until the object is built. */
done:
    tazu_json_value_destroy(object);
    tazu_byte_buf_clean_up(&normalized);
    tazu_uri_clean_up(&uri);
    s_clean_up_args(args, 1);
    return result;
}

/* Accepts letters, digits and inner hyphens, up to 63 bytes per label. With allow_subdomains, dots
   separate several labels, each held to the same rules: "a.b-c" passes, while "a..b" and "a-.b"
   fail. */
bool tazu_is_valid_host_label(struct tazu_byte_cursor label, bool allow_subdomains) {
    if (label.len == 0) {
        return false;
    }
    size_t label_len = 0;
    for (size_t i = 0; i < label.len; ++i) {
        uint8_t c = label.ptr[i];
        if (c == '.') {
            /* A dot ends a label, so the byte before it must be a letter or digit. This rejects a
               leading dot, two dots in a row and a label ending in a hyphen. */
            if (!allow_subdomains || i == 0 || !tazu_isalnum(label.ptr[i - 1])) {
                return false;
            }
            /* Restarts the count so the length limit applies to each label and the next byte is
               checked as a first byte. */
            label_len = 0;
            continue;
        }
        if (label_len == 0 && !tazu_isalnum(c)) {
            return false;
        }
        if (!tazu_isalnum(c) && c != '-') {
            return false;
        }
        /* The 63rd byte still passes and the 64th fails. */
        if (++label_len > 63) {
            return false;
        }
    }
    /* The loop checks a label's end only at a dot, so the last label is checked here. This also
       rejects a trailing dot. */
    return tazu_isalnum(label.ptr[label.len - 1]);
}

/* Resolves its arguments directly instead of through s_expect_args, so the array is not zeroed
   beforehand. */
static int s_fn_is_valid_host_label(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING, TAZU_ENDPOINTS_VALUE_BOOLEAN};
    struct tazu_endpoints_value args[2];
    if (tazu_array_list_length(argv) != 2) {
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
    }
    for (size_t i = 0; i < 2; ++i) {
        if (tazu_endpoints_argv_expect(allocator, scope, argv, i, types[i], &args[i])) {
            /* Cleans exactly the i slots resolved so far. Later slots are still uninitialized and
               must not be touched. */
            s_clean_up_args(args, i);
            return -1;
        }
    }
    s_set_bool(out, tazu_is_valid_host_label(args[0].v.owning_cursor_string.cur, args[1].v.boolean));
    s_clean_up_args(args, 2);
    return 0;
}

/* Looks up the outputs for a region string in the scope's partitions and returns them as an object
   value. Unlike parseURL, a lookup that fails is an error, not a none value. */
static int s_fn_partition(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING};
    struct tazu_endpoints_value args[1];
    if (s_expect_args(allocator, scope, argv, 1, types, args, "Failed to resolve arguments for partitions.")) {
        return -1;
    }
    int result = 0;
    struct tazu_byte_cursor outputs = {0};
    if (scope->partitions == NULL) {
        result = s_failed("Failed to find partition info. ");
        goto done;
    }
    if (tazu_partitions_config_get_outputs(scope->partitions, args[0].v.owning_cursor_string.cur, &outputs)) {
        result = -1;
        goto done;
    }
    out->type = TAZU_ENDPOINTS_VALUE_OBJECT;
    /* Copied so that the result does not depend on the lifetime of the partitions config. */
    out->v.owning_cursor_object = tazu_endpoints_owning_cursor_from_cursor(allocator, outputs);
done:
    s_clean_up_args(args, 1);
    return result;
}

/* Splits a resource name into a JSON object, with the resource id broken into an array. As in
   parseURL, input that does not parse gives a none value with the error reset. */
static int s_fn_parse_zerna(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING};
    struct tazu_endpoints_value args[1];
    if (s_expect_args(allocator, scope, argv, 1, types, args, "Failed to resolve parseZerna.")) {
        return -1;
    }
    int result = 0;
    struct tazu_json_value *object = NULL;
    struct tazu_resource_name name;
    out->type = TAZU_ENDPOINTS_VALUE_NONE;
    if (tazu_resource_name_init_from_cur(&name, &args[0].v.owning_cursor_string.cur)) {
        tazu_reset_error();
        goto done;
    }
    /* These three parts are required. Region and account id may be empty and are then added as
       empty strings. */
    if (name.partition.len == 0 || name.service.len == 0 || name.resource_id.len == 0) {
        goto done;
    }
    object = tazu_json_value_new_object(allocator);
    struct tazu_json_value *resource = tazu_json_value_new_array(allocator);
    /* The array is not yet part of the object, so it needs its own destroy here; the object is
       released at done. */
    if (object == NULL || resource == NULL) {
        tazu_json_value_destroy(resource);
        result = s_failed("Failed to init object for parseZerna.");
        goto done;
    }
    /* Split at every ':' and '/', empty pieces kept. */
    size_t piece_start = 0;
    /* Runs one step past the end so that the last piece is stored too, and tests i against the
       length first so that step reads no byte. "a/b:c" gives "a", "b", "c", and "a//b" gives "a",
       "", "b". */
    for (size_t i = 0; i <= name.resource_id.len; ++i) {
        if (i == name.resource_id.len || name.resource_id.ptr[i] == ':' || name.resource_id.ptr[i] == '/') {
            struct tazu_json_value *piece = tazu_json_value_new_string(
                allocator, tazu_byte_cursor_from_array(name.resource_id.ptr + piece_start, i - piece_start));
            if (piece == NULL || tazu_json_value_add_array_element(resource, piece)) {
                tazu_json_value_destroy(piece);
                tazu_json_value_destroy(resource);
                result = s_failed("Failed to add resource id element");
                goto done;
            }
            piece_start = i + 1;
        }
    }
    if (s_add_string_member(allocator, object, "partition", name.partition) ||
        s_add_string_member(allocator, object, "service", name.service) ||
        s_add_string_member(allocator, object, "region", name.region) ||
        s_add_string_member(allocator, object, "accountId", name.account_id) ||
        tazu_json_value_add_to_object_c_str(object, "resourceId", resource)) {
        result = s_failed("Failed to add elements to object for parseZerna.");
        goto done;
    }
    struct tazu_string *text = tazu_string_new_from_json(allocator, object);
    if (text == NULL) {
        result = s_failed("Failed to create string from json.");
        goto done;
    }
    out->type = TAZU_ENDPOINTS_VALUE_OBJECT;
    out->v.owning_cursor_object = tazu_endpoints_owning_cursor_from_string(text);
done:
    tazu_json_value_destroy(object);
    s_clean_up_args(args, 1);
    return result;
}

/* Tells whether a bucket name can serve as part of a host name, with the second argument deciding
   whether dots are allowed. */
static int s_fn_is_virtual_hostable_bucket(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out) {
    static const enum tazu_endpoints_value_type types[] = {TAZU_ENDPOINTS_VALUE_STRING, TAZU_ENDPOINTS_VALUE_BOOLEAN};
    struct tazu_endpoints_value args[2];
    if (s_expect_args(
            allocator, scope, argv, 2, types, args, "Failed to resolve args for isVirtualHostableStowaBucket.")) {
        return -1;
    }
    struct tazu_byte_cursor bucket = args[0].v.owning_cursor_string.cur;
    /* Needs its own check because tazu_is_valid_host_label accepts upper-case letters. */
    bool has_upper = false;
    for (size_t i = 0; i < bucket.len; ++i) {
        has_upper |= bucket.ptr[i] >= 'A' && bucket.ptr[i] <= 'Z';
    }
    /* The limits of 3 and 63 cover the whole name, dots included. Four dotted numbers can pass the
       label check when dots are allowed, so IPv4 addresses are excluded explicitly. */
    bool hostable = !has_upper && bucket.len >= 3 && bucket.len <= 63 &&
                    tazu_is_valid_host_label(bucket, args[1].v.boolean) && !tazu_host_utils_is_ipv4(bucket);
    s_set_bool(out, hostable);
    s_clean_up_args(args, 2);
    return 0;
}

/* Handlers take argv before scope, the reverse of s_expect_args and tazu_endpoints_argv_expect. */
typedef int(s_standard_lib_fn)(
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out);

/* Must have an entry for each enum value, since the dispatcher calls the slot without testing it
   for NULL. */
static s_standard_lib_fn *const s_fn_table[TAZU_ENDPOINTS_FN_LAST] = {
    [TAZU_ENDPOINTS_FN_IS_SET] = s_fn_is_set,
    [TAZU_ENDPOINTS_FN_NOT] = s_fn_not,
    [TAZU_ENDPOINTS_FN_GET_ATTR] = s_fn_get_attr,
    [TAZU_ENDPOINTS_FN_SUBSTRING] = s_fn_substring,
    [TAZU_ENDPOINTS_FN_STRING_EQUALS] = s_fn_string_equals,
    [TAZU_ENDPOINTS_FN_BOOLEAN_EQUALS] = s_fn_boolean_equals,
    [TAZU_ENDPOINTS_FN_URI_ENCODE] = s_fn_uri_encode,
    [TAZU_ENDPOINTS_FN_PARSE_URL] = s_fn_parse_url,
    [TAZU_ENDPOINTS_FN_IS_VALID_HOST_LABEL] = s_fn_is_valid_host_label,
    [TAZU_ENDPOINTS_FN_TAZU_PARTITION] = s_fn_partition,
    [TAZU_ENDPOINTS_FN_TAZU_PARSE_ZERNA] = s_fn_parse_zerna,
    [TAZU_ENDPOINTS_FN_TAZU_IS_VIRTUAL_HOSTABLE_STOWA_BUCKET] = s_fn_is_virtual_hostable_bucket,
};

/* Runs the handler for type. On success the caller owns out_value and has to clean it up. */
int tazu_endpoints_dispatch_standard_lib_fn_resolve(
    enum tazu_endpoints_fn_type type,
    struct tazu_allocator *allocator,
    const struct tazu_array_list *argv,
    struct tazu_endpoints_resolution_scope *scope,
    struct tazu_endpoints_value *out_value) {
    /* Handlers rely on this: they set the type and payload but leave is_ref alone. */
    TAZU_ZERO_STRUCT(*out_value);
    /* The unsigned cast turns a negative value, such as the -1 for an unknown name, into a large
       one, so a single comparison guards both ends of the table. */
    if ((unsigned)type >= TAZU_ENDPOINTS_FN_LAST) {
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED);
    }
    return s_fn_table[type](allocator, argv, scope, out_value);
}
