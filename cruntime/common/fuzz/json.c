/* Whatever parses prints, and the printed text parses again. */
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/common.h>
#include <tazu/common/json.h>

#include <stddef.h>
#include <stdint.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Calls all three getters on each member whatever its type, so each one also meets values of the
   wrong kind. Their results are dropped because a refusal is expected, and returning 0 reports no
   error to the iteration. */
static int
s_visit_member(const struct tazu_byte_cursor *key, const struct tazu_json_value *value, bool *cont, void *u) {
    (void)key;
    (void)cont;
    (void)u;
    bool b = false;
    double d = 0;
    struct tazu_byte_cursor s;
    (void)tazu_json_value_get_boolean(value, &b);
    (void)tazu_json_value_get_number(value, &d);
    (void)tazu_json_value_get_string(value, &s);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    tazu_common_library_init(alloc);
    /* The top level may be something other than an object, such as an array or a number, so the
       result of iterating over it below is ignored. */
    struct tazu_json_value *value = tazu_json_value_new_from_string(alloc, tazu_byte_cursor_from_array(data, size));
    if (value == NULL) {
        return 0;
    }
    (void)tazu_json_const_iterate_object(value, s_visit_member, NULL);
    struct tazu_byte_buf printed;
    /* Starts with no capacity, so printing has to grow the buffer. */
    tazu_byte_buf_init(&printed, alloc, 0);
    TAZU_FATAL_ASSERT(tazu_byte_buf_append_json_string(value, &printed) == 0);
    /* Parses the printed text and not the input, which may differ from it in spacing. */
    struct tazu_json_value *again = tazu_json_value_new_from_string(alloc, tazu_byte_cursor_from_buf(&printed));
    TAZU_FATAL_ASSERT(again != NULL);
    /* A copy prints the same text (cJSON_Compare cannot stand in: it finds an infinity unequal to itself). */
    struct tazu_json_value *copy = tazu_json_value_duplicate(value);
    struct tazu_byte_buf copy_printed;
    tazu_byte_buf_init(&copy_printed, alloc, 0);
    TAZU_FATAL_ASSERT(tazu_byte_buf_append_json_string(copy, &copy_printed) == 0);
    /* Comparing texts works because equal trees must print alike. */
    TAZU_FATAL_ASSERT(tazu_byte_buf_eq(&printed, &copy_printed));
    tazu_byte_buf_clean_up(&copy_printed);
    tazu_json_value_destroy(copy);
    tazu_json_value_destroy(again);
    tazu_byte_buf_clean_up(&printed);
    tazu_json_value_destroy(value);
    return 0;
}
