#ifndef TAZU_COMMON_JSON_H
#define TAZU_COMMON_JSON_H

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A JSON value. A value added to an object or array belongs to it; a free-standing value is destroyed by its owner.
 * Values always come from the allocator given to the common library's initialisation; the allocator arguments below
 * serve temporary copies only. */
struct tazu_json_value;

struct tazu_json_value *tazu_json_value_new_string(struct tazu_allocator *allocator, struct tazu_byte_cursor string);
struct tazu_json_value *tazu_json_value_new_string_from_c_str(struct tazu_allocator *allocator, const char *string);
struct tazu_json_value *tazu_json_value_new_number(struct tazu_allocator *allocator, double number);
struct tazu_json_value *tazu_json_value_new_array(struct tazu_allocator *allocator);
struct tazu_json_value *tazu_json_value_new_boolean(struct tazu_allocator *allocator, bool boolean);
struct tazu_json_value *tazu_json_value_new_null(struct tazu_allocator *allocator);
struct tazu_json_value *tazu_json_value_new_object(struct tazu_allocator *allocator);

/* Parses one whole document (RFC 8259 as cJSON reads it); malformed text or anything but white space after the
 * value gives NULL. */
struct tazu_json_value *
tazu_json_value_new_from_string(struct tazu_allocator *allocator, struct tazu_byte_cursor string);

/* Readers: the wrong kind raises TAZU_ERROR_INVALID_ARGUMENT. A string cursor points into the value. */
int tazu_json_value_get_string(const struct tazu_json_value *value, struct tazu_byte_cursor *output);
int tazu_json_value_get_number(const struct tazu_json_value *value, double *output);
int tazu_json_value_get_boolean(const struct tazu_json_value *value, bool *output);

bool tazu_json_value_is_string(const struct tazu_json_value *value);
bool tazu_json_value_is_number(const struct tazu_json_value *value);
bool tazu_json_value_is_array(const struct tazu_json_value *value);
bool tazu_json_value_is_boolean(const struct tazu_json_value *value);
bool tazu_json_value_is_null(const struct tazu_json_value *value);
bool tazu_json_value_is_object(const struct tazu_json_value *value);

/* Objects. Key lookup ignores ASCII case and takes the first match. Adding a key already present (in any case)
 * returns -1 without raising; the caller then keeps |value|. */
int tazu_json_value_add_to_object(
    struct tazu_json_value *object, struct tazu_byte_cursor key, struct tazu_json_value *value);
int tazu_json_value_add_to_object_c_str(struct tazu_json_value *object, const char *key, struct tazu_json_value *value);
struct tazu_json_value *
tazu_json_value_get_from_object(const struct tazu_json_value *object, struct tazu_byte_cursor key);
struct tazu_json_value *tazu_json_value_get_from_object_c_str(const struct tazu_json_value *object, const char *key);
bool tazu_json_value_has_key(const struct tazu_json_value *object, struct tazu_byte_cursor key);
bool tazu_json_value_has_key_c_str(const struct tazu_json_value *object, const char *key);
/* Absent key: -1 without raising. */
int tazu_json_value_remove_from_object(struct tazu_json_value *object, struct tazu_byte_cursor key);
int tazu_json_value_remove_from_object_c_str(struct tazu_json_value *object, const char *key);

/* Visits members in order; clearing |*out_should_continue| stops with 0, a non-zero result stops with -1. */
typedef int(tazu_json_on_member_encountered_const_fn)(
    const struct tazu_byte_cursor *key,
    const struct tazu_json_value *value,
    bool *out_should_continue,
    void *user_data);
int tazu_json_const_iterate_object(
    const struct tazu_json_value *object, tazu_json_on_member_encountered_const_fn *on_member, void *user_data);

/* Arrays. */
int tazu_json_value_add_array_element(struct tazu_json_value *array, const struct tazu_json_value *value);
/* Index not below the size: NULL with TAZU_ERROR_INVALID_INDEX. */
struct tazu_json_value *tazu_json_get_array_element(const struct tazu_json_value *array, size_t index);
size_t tazu_json_get_array_size(const struct tazu_json_value *array);
int tazu_json_value_remove_array_element(struct tazu_json_value *array, size_t index);

typedef int(tazu_json_on_value_encountered_const_fn)(
    size_t index, const struct tazu_json_value *value, bool *out_should_continue, void *user_data);
int tazu_json_const_iterate_array(
    const struct tazu_json_value *array, tazu_json_on_value_encountered_const_fn *on_value, void *user_data);

/* Deep equality; |is_case_sensitive| governs object keys. */
bool tazu_json_value_compare(const struct tazu_json_value *a, const struct tazu_json_value *b, bool is_case_sensitive);
struct tazu_json_value *tazu_json_value_duplicate(const struct tazu_json_value *value);
/* NULL is ignored. */
void tazu_json_value_destroy(struct tazu_json_value *value);

/* Append the compact or indented text to |output| (growing; no NUL). */
int tazu_byte_buf_append_json_string(const struct tazu_json_value *value, struct tazu_byte_buf *output);
int tazu_byte_buf_append_json_string_formatted(const struct tazu_json_value *value, struct tazu_byte_buf *output);

/* Called by the common library's initialisation and clean-up. */
void tazu_json_module_init(struct tazu_allocator *allocator);
void tazu_json_module_cleanup(void);

#ifdef __cplusplus
}
#endif

#endif
