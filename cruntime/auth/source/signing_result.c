/*
 * Stores what signing produced and writes it into an HTTP request. A result holds two hash tables,
 * one of single properties and one of named lists of name and value pairs, and it owns copies of
 * all strings put into them. Signing fills it through the set and append functions; the apply
 * function then reads the query parameter list and the header list and changes the request. Values
 * are wiped when they are destroyed, names are not. The getters lend pointers that last until the
 * entry is replaced or the result cleaned up.
 */
#include <tazu/auth/signing_result.h>

#include <tazu/auth/signable.h>

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/string.h>
#include <tazu/common/uri.h>
#include <tazu/http/request_response.h>

#define S_INITIAL_SIZE 10

/* Gives the wiping destroy function the void pointer signature that the hash table expects of a
   value destructor. */
static void s_destroy_secure_string(void *value) {
    tazu_string_destroy_secure(value);
}

/* Destroys a list with its entries. The table calls it as value destructor, and the append
   function calls it directly when the table did not accept the list. */
static void s_property_list_destroy(void *value) {
    struct tazu_array_list *list = value;
    /* Read before the clean-up, because the list's own fields should not be relied on after it. */
    struct tazu_allocator *allocator = list->alloc;
    for (size_t i = 0; i < tazu_array_list_length(list); ++i) {
        struct tazu_signing_result_property *property = NULL;
        tazu_array_list_get_at_ptr(list, (void **)&property, i);
        tazu_string_destroy(property->name);
        tazu_string_destroy_secure(property->value);
    }
    tazu_array_list_clean_up(list);
    tazu_mem_release(allocator, list);
}

/* The struct is zeroed first, so if the second table fails, or even the first, the clean-up below
   can be run on both. */
int tazu_signing_result_init(struct tazu_signing_result *result, struct tazu_allocator *allocator) {
    *result = (struct tazu_signing_result){.allocator = allocator};
    if (tazu_hash_table_init(
            &result->properties,
            allocator,
            S_INITIAL_SIZE,
            tazu_hash_string,
            tazu_hash_callback_string_eq,
            tazu_hash_callback_string_destroy,
            s_destroy_secure_string) ||
        tazu_hash_table_init(
            &result->property_lists,
            allocator,
            S_INITIAL_SIZE,
            tazu_hash_string,
            tazu_hash_callback_string_eq,
            tazu_hash_callback_string_destroy,
            s_property_list_destroy)) {
        tazu_signing_result_clean_up(result);
        return -1;
    }
    return 0;
}

void tazu_signing_result_clean_up(struct tazu_signing_result *result) {
    tazu_hash_table_clean_up(&result->properties);
    tazu_hash_table_clean_up(&result->property_lists);
}

/* Stores copies, so the caller keeps its strings. Setting a name twice leaves the second value
   only. */
int tazu_signing_result_set_property(
    struct tazu_signing_result *result,
    const struct tazu_string *property_name,
    const struct tazu_byte_cursor *property_value) {
    struct tazu_string *name = tazu_string_new_from_string(result->allocator, property_name);
    struct tazu_string *value = tazu_string_new_from_cursor(result->allocator, property_value);
    /* Takes out an earlier entry before the new one goes in. If the put then fails, the earlier
       value is gone as well and the name has no value. */
    tazu_hash_table_remove(&result->properties, name, NULL, NULL);
    if (tazu_hash_table_put(&result->properties, name, value, NULL)) {
        /* The table did not take the two strings, so they are still owned here. */
        tazu_string_destroy(name);
        tazu_string_destroy_secure(value);
        return -1;
    }
    return 0;
}

/* Returns 0 even when the name is unknown; callers have to test the returned pointer for NULL. The
   string still belongs to the result and must not be destroyed. */
int tazu_signing_result_get_property(
    const struct tazu_signing_result *result,
    const struct tazu_string *property_name,
    struct tazu_string **out_property_value) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&result->properties, property_name, &element);
    *out_property_value = element != NULL ? element->value : NULL;
    return 0;
}

/* Adds a copied pair to the end of the named list and creates the list at its first use. Names may
   repeat: appending the same name twice keeps two entries, in the order of the calls. */
int tazu_signing_result_append_property_list(
    struct tazu_signing_result *result,
    const struct tazu_string *list_name,
    const struct tazu_byte_cursor *property_name,
    const struct tazu_byte_cursor *property_value) {
    struct tazu_array_list *list = NULL;
    tazu_signing_result_get_property_list(result, list_name, &list);
    if (list == NULL) {
        list = tazu_mem_calloc(result->allocator, 1, sizeof(struct tazu_array_list));
        tazu_array_list_init_dynamic(
            list, result->allocator, S_INITIAL_SIZE, sizeof(struct tazu_signing_result_property));
        struct tazu_string *name = tazu_string_new_from_string(result->allocator, list_name);
        /* From a successful put on, the table owns both the key and the list, and appending goes
           on through the same list pointer. After a failed put both are still owned here. */
        if (tazu_hash_table_put(&result->property_lists, name, list, NULL)) {
            tazu_string_destroy(name);
            s_property_list_destroy(list);
            return -1;
        }
    }
    struct tazu_signing_result_property property = {
        .name = tazu_string_new_from_cursor(result->allocator, property_name),
        .value = tazu_string_new_from_cursor(result->allocator, property_value),
    };
    /* The list copies the struct, pointers included, so the strings belong to the list now. If the
       push fails they are destroyed here, and a list created just above stays in the table without
       entries. */
    if (tazu_array_list_push_back(list, &property)) {
        tazu_string_destroy(property.name);
        tazu_string_destroy_secure(property.value);
        return -1;
    }
    return 0;
}

/* Lends the table's own list, or NULL if nothing was appended under that name. The append function
   relies on getting the list itself and not a copy. */
void tazu_signing_result_get_property_list(
    const struct tazu_signing_result *result, const struct tazu_string *list_name, struct tazu_array_list **out_list) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&result->property_lists, list_name, &element);
    *out_list = element != NULL ? element->value : NULL;
}

/* Searches from the front, so with repeated names the first one appended is found. Property names
   ignore case, as HTTP header names do: "authorization" finds "Authorization". A missing list and
   a missing name both give NULL. */
void tazu_signing_result_get_property_value_in_property_list(
    const struct tazu_signing_result *result,
    const struct tazu_string *list_name,
    const struct tazu_string *property_name,
    struct tazu_string **out_value) {
    *out_value = NULL;
    struct tazu_array_list *list = NULL;
    tazu_signing_result_get_property_list(result, list_name, &list);
    for (size_t i = 0; list != NULL && i < tazu_array_list_length(list); ++i) {
        struct tazu_signing_result_property *property = NULL;
        tazu_array_list_get_at_ptr(list, (void **)&property, i);
        if (tazu_string_eq_ignore_case(property->name, property_name)) {
            *out_value = property->value;
            return;
        }
    }
}

/* Rebuilds the request path with the signed parameters after the existing ones: a query of x=1 and
   a signed y=2 give x=1&y=2. The request's path is replaced in the last step only, so an earlier
   failure leaves it unchanged. */
static int s_apply_query_params(
    struct tazu_http_message *request, struct tazu_allocator *allocator, const struct tazu_array_list *params) {
    struct tazu_byte_cursor path = {0};
    if (tazu_http_message_get_request_path(request, &path)) {
        return -1;
    }
    struct tazu_uri old_uri;
    if (tazu_uri_init_parse(&old_uri, allocator, &path)) {
        return -1;
    }
    int result = -1;
    /* Zeroed so that the clean-up at done works even when a jump gets there before the new URI was
       built. */
    struct tazu_uri new_uri = {0};
    struct tazu_array_list combined;
    tazu_array_list_init_dynamic(&combined, allocator, S_INITIAL_SIZE, sizeof(struct tazu_uri_param));
    if (tazu_uri_query_string_params(&old_uri, &combined)) {
        goto done;
    }
    for (size_t i = 0; i < tazu_array_list_length(params); ++i) {
        struct tazu_signing_result_property *property = NULL;
        tazu_array_list_get_at_ptr(params, (void **)&property, i);
        /* These cursors borrow the text of the result, and those from the old query borrow from
           old_uri. Both have to stay alive until the new URI is built, which is why old_uri is
           cleaned up last. */
        struct tazu_uri_param param = {
            .key = tazu_byte_cursor_from_string(property->name),
            .value = tazu_byte_cursor_from_string(property->value),
        };
        if (tazu_array_list_push_back(&combined, &param)) {
            goto done;
        }
    }
    struct tazu_uri_builder_options options = {
        .scheme = *tazu_uri_scheme(&old_uri),
        .path = *tazu_uri_path(&old_uri),
        .host_name = *tazu_uri_host_name(&old_uri),
        .port = tazu_uri_port(&old_uri),
        .query_params = &combined,
    };
    if (tazu_uri_init_from_builder_options(&new_uri, allocator, &options) ||
        tazu_http_message_set_request_path(request, *tazu_uri_path_and_query(&new_uri))) {
        goto done;
    }
    result = 0;
done:
    tazu_uri_clean_up(&new_uri);
    tazu_array_list_clean_up(&combined);
    tazu_uri_clean_up(&old_uri);
    return result;
}

/* Writes the query parameters first, then the headers. Nothing is rolled back on failure: if the
   second header can't be added, the new path and the first header remain. Headers are added and
   not replaced, so the same result should be applied to a request once. */
int tazu_apply_signing_result_to_http_request(
    struct tazu_http_message *request, struct tazu_allocator *allocator, const struct tazu_signing_result *result) {
    struct tazu_array_list *params = NULL;
    tazu_signing_result_get_property_list(result, g_tazu_http_query_params_property_list_name, &params);
    /* Without signed query parameters the path is not parsed or rebuilt at all and stays exactly
       as it was. */
    if (params != NULL && s_apply_query_params(request, allocator, params)) {
        return -1;
    }
    struct tazu_array_list *headers = NULL;
    tazu_signing_result_get_property_list(result, g_tazu_http_headers_property_list_name, &headers);
    for (size_t i = 0; headers != NULL && i < tazu_array_list_length(headers); ++i) {
        struct tazu_signing_result_property *property = NULL;
        tazu_array_list_get_at_ptr(headers, (void **)&property, i);
        if (property->name == NULL || property->value == NULL) {
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        struct tazu_http_header header = {
            .name = tazu_byte_cursor_from_string(property->name),
            .value = tazu_byte_cursor_from_string(property->value),
        };
        if (tazu_http_message_add_header(request, header)) {
            return -1;
        }
    }
    return 0;
}
