#ifndef TAZU_AUTH_SIGNING_RESULT_H
#define TAZU_AUTH_SIGNING_RESULT_H

/* What signing produces: named string properties ("signature") and named lists of name/value pairs ("headers" and
 * "params" to add to the request; "params" values are already URI-parameter-encoded). Names compare byte for
 * byte. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/hash_table.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_array_list;
struct tazu_http_message;
struct tazu_string;

struct tazu_signing_result_property {
    struct tazu_string *name;
    struct tazu_string *value;
};

struct tazu_signing_result {
    struct tazu_allocator *allocator;
    struct tazu_hash_table properties;     /* struct tazu_string * to struct tazu_string * */
    struct tazu_hash_table property_lists; /* struct tazu_string * to an array list of the pairs above */
};

int tazu_signing_result_init(struct tazu_signing_result *result, struct tazu_allocator *allocator);
/* Accepts a zeroed result. Values are wiped: a signature is a credential for its request. */
void tazu_signing_result_clean_up(struct tazu_signing_result *result);

/* Copies both, replacing an older value. */
int tazu_signing_result_set_property(
    struct tazu_signing_result *result,
    const struct tazu_string *property_name,
    const struct tazu_byte_cursor *property_value);
/* |*out_property_value| := the stored string or NULL. Always 0. */
int tazu_signing_result_get_property(
    const struct tazu_signing_result *result,
    const struct tazu_string *property_name,
    struct tazu_string **out_property_value);

/* Creates the list on first use, then appends copies of the pair. */
int tazu_signing_result_append_property_list(
    struct tazu_signing_result *result,
    const struct tazu_string *list_name,
    const struct tazu_byte_cursor *property_name,
    const struct tazu_byte_cursor *property_value);
/* |*out_list| := the list (of struct tazu_signing_result_property) or NULL. */
void tazu_signing_result_get_property_list(
    const struct tazu_signing_result *result, const struct tazu_string *list_name, struct tazu_array_list **out_list);
/* The value of the first pair whose name equals |property_name| ignoring ASCII case, or NULL. */
void tazu_signing_result_get_property_value_in_property_list(
    const struct tazu_signing_result *result,
    const struct tazu_string *list_name,
    const struct tazu_string *property_name,
    struct tazu_string **out_value);

/* Appends the "params" list to the request's query and the "headers" list as headers (existing headers of the same
 * name are kept). Not atomic: the path may have changed when adding a header fails. */
int tazu_apply_signing_result_to_http_request(
    struct tazu_http_message *request, struct tazu_allocator *allocator, const struct tazu_signing_result *result);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_SIGNING_RESULT_H */
