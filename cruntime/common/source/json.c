/*
 * Wraps cJSON behind an opaque value type: a tazu_json_value pointer is a cJSON node pointer under
 * another name, and s_c casts it back. The module allocator is the shared state; once init has
 * installed the hooks, the memory of nodes and printed text comes from it. Functions that take a
 * key as a cursor make a NUL-terminated copy, pass it to their _c_str twin and release it. A value
 * belongs to its creator until it is added to an object or array, which then frees it along with
 * itself.
 */
#include <tazu/common/json.h>

#include <tazu/common/error.h>

#include <cjson/cJSON.h>

#include <string.h>

/* Read by both hooks below when cJSON allocates or releases, so it must stay valid from init to
   cleanup. NULL outside that span. */
static struct tazu_allocator *s_json_allocator;
static bool s_json_module_initialized;

static void *s_cjson_alloc(size_t size) {
    return tazu_mem_acquire(s_json_allocator, size == 0 ? 1 : size);
}

static void s_cjson_free(void *ptr) {
    tazu_mem_release(s_json_allocator, ptr);
}

/* A second call before cleanup does nothing, even with another allocator: the first one stays in
   force. */
void tazu_json_module_init(struct tazu_allocator *allocator) {
    if (s_json_module_initialized) {
        return;
    }
    s_json_allocator = allocator;
    cJSON_Hooks hooks = {.malloc_fn = s_cjson_alloc, .free_fn = s_cjson_free};
    cJSON_InitHooks(&hooks);
    s_json_module_initialized = true;
}

/* Passing NULL puts cJSON back on malloc and free. Destroy the values made since init before
   calling this: a node that outlives it would be handed to free although it came from the module
   allocator. */
void tazu_json_module_cleanup(void) {
    if (!s_json_module_initialized) {
        return;
    }
    cJSON_InitHooks(NULL);
    s_json_allocator = NULL;
    s_json_module_initialized = false;
}

/* A NUL-terminated copy of |c| from |allocator|; release with tazu_mem_release. */
static char *s_c_str_copy(struct tazu_allocator *allocator, struct tazu_byte_cursor c) {
    char *copy = tazu_mem_acquire(allocator, c.len + 1);
    if (c.len > 0) {
        memcpy(copy, c.ptr, c.len);
    }
    copy[c.len] = '\0';
    return copy;
}

/* Temporary key copies come from the module allocator, or the default one before the module is initialised. */
static struct tazu_allocator *s_temp_allocator(void) {
    return s_json_allocator != NULL ? s_json_allocator : tazu_default_allocator();
}

static const cJSON *s_c(const struct tazu_json_value *value) {
    return (const cJSON *)value;
}

static bool s_usable(const struct tazu_json_value *value) {
    return value != NULL && !cJSON_IsInvalid(s_c(value));
}

/* cJSON_CreateString makes its own copy of the text, so the temporary one can go at once. */
struct tazu_json_value *tazu_json_value_new_string(struct tazu_allocator *allocator, struct tazu_byte_cursor string) {
    char *copy = s_c_str_copy(allocator, string);
    cJSON *value = cJSON_CreateString(copy);
    tazu_mem_release(allocator, copy);
    return (struct tazu_json_value *)value;
}

/* The allocator argument has no effect here or in the constructors below that cast it to void,
   since cJSON allocates through its global hooks. */
struct tazu_json_value *tazu_json_value_new_string_from_c_str(struct tazu_allocator *allocator, const char *string) {
    (void)allocator;
    return (struct tazu_json_value *)cJSON_CreateString(string);
}

struct tazu_json_value *tazu_json_value_new_number(struct tazu_allocator *allocator, double number) {
    (void)allocator;
    return (struct tazu_json_value *)cJSON_CreateNumber(number);
}

struct tazu_json_value *tazu_json_value_new_array(struct tazu_allocator *allocator) {
    (void)allocator;
    return (struct tazu_json_value *)cJSON_CreateArray();
}

struct tazu_json_value *tazu_json_value_new_boolean(struct tazu_allocator *allocator, bool boolean) {
    (void)allocator;
    return (struct tazu_json_value *)cJSON_CreateBool(boolean);
}

struct tazu_json_value *tazu_json_value_new_null(struct tazu_allocator *allocator) {
    (void)allocator;
    return (struct tazu_json_value *)cJSON_CreateNull();
}

struct tazu_json_value *tazu_json_value_new_object(struct tazu_allocator *allocator) {
    (void)allocator;
    return (struct tazu_json_value *)cJSON_CreateObject();
}

/* cJSON skips every byte up to 0x20 as white space and takes raw control characters inside strings; JSON allows
 * neither (RFC 8259 sections 2 and 7). Tab, line feed and carriage return remain for white space. */
static bool s_has_forbidden_control_bytes(struct tazu_byte_cursor text) {
    for (size_t i = 0; i < text.len; ++i) {
        uint8_t c = text.ptr[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return true;
        }
    }
    return false;
}

/* Returns NULL for bad text without raising an error itself. The last argument to
   cJSON_ParseWithOpts makes it refuse anything but white space after the value, so {} passes and
   {} x does not. */
struct tazu_json_value *
tazu_json_value_new_from_string(struct tazu_allocator *allocator, struct tazu_byte_cursor string) {
    if (s_has_forbidden_control_bytes(string)) {
        return NULL;
    }
    char *copy = s_c_str_copy(allocator, string);
    const char *end = NULL;
    cJSON *value = cJSON_ParseWithOpts(copy, &end, true);
    /* A NUL inside the text would end cJSON's view of it early: the whole text must have been consumed. */
    if (value != NULL && end != copy + string.len) {
        cJSON_Delete(value);
        value = NULL;
    }
    tazu_mem_release(allocator, copy);
    return (struct tazu_json_value *)value;
}

/* The output is written only on success, here and in the two getters below. */
int tazu_json_value_get_string(const struct tazu_json_value *value, struct tazu_byte_cursor *output) {
    if (!s_usable(value) || !cJSON_IsString(s_c(value))) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *output = tazu_byte_cursor_from_c_str(s_c(value)->valuestring);
    return TAZU_OP_SUCCESS;
}

int tazu_json_value_get_number(const struct tazu_json_value *value, double *output) {
    if (!s_usable(value) || !cJSON_IsNumber(s_c(value))) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *output = s_c(value)->valuedouble;
    return TAZU_OP_SUCCESS;
}

int tazu_json_value_get_boolean(const struct tazu_json_value *value, bool *output) {
    if (!s_usable(value) || !cJSON_IsBool(s_c(value))) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *output = cJSON_IsTrue(s_c(value)) != 0;
    return TAZU_OP_SUCCESS;
}

bool tazu_json_value_is_string(const struct tazu_json_value *value) {
    return s_usable(value) && cJSON_IsString(s_c(value));
}

bool tazu_json_value_is_number(const struct tazu_json_value *value) {
    return s_usable(value) && cJSON_IsNumber(s_c(value));
}

bool tazu_json_value_is_array(const struct tazu_json_value *value) {
    return s_usable(value) && cJSON_IsArray(s_c(value));
}

bool tazu_json_value_is_boolean(const struct tazu_json_value *value) {
    return s_usable(value) && cJSON_IsBool(s_c(value));
}

bool tazu_json_value_is_null(const struct tazu_json_value *value) {
    return s_usable(value) && cJSON_IsNull(s_c(value));
}

bool tazu_json_value_is_object(const struct tazu_json_value *value) {
    return s_usable(value) && cJSON_IsObject(s_c(value));
}

/* On success the object owns the value; on failure it still belongs to the caller. cJSON copies
   the key, so the caller may release its own right after. */
int tazu_json_value_add_to_object_c_str(
    struct tazu_json_value *object, const char *key, struct tazu_json_value *value) {
    if (!tazu_json_value_is_object(object) || !s_usable(value) || key == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* cJSON would append a second member under the same key, so a duplicate is turned away here,
       with -1 and no raised error. The lookup ignores case: with Name present, adding name fails. */
    if (cJSON_HasObjectItem((const cJSON *)object, key)) {
        return -1;
    }
    if (!cJSON_AddItemToObject((cJSON *)object, key, (cJSON *)value)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_json_value_add_to_object(
    struct tazu_json_value *object, struct tazu_byte_cursor key, struct tazu_json_value *value) {
    if (!tazu_json_value_is_object(object) || !s_usable(value)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    char *copy = s_c_str_copy(s_temp_allocator(), key);
    int result = tazu_json_value_add_to_object_c_str(object, copy, value);
    tazu_mem_release(s_temp_allocator(), copy);
    return result;
}

/* A missing key gives NULL with no error raised, whereas a bad argument gives NULL and raises one.
   The result still belongs to the object, so do not destroy it. Keys match without regard to case. */
struct tazu_json_value *tazu_json_value_get_from_object_c_str(const struct tazu_json_value *object, const char *key) {
    if (!tazu_json_value_is_object(object) || key == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return (struct tazu_json_value *)cJSON_GetObjectItem(s_c(object), key);
}

struct tazu_json_value *
tazu_json_value_get_from_object(const struct tazu_json_value *object, struct tazu_byte_cursor key) {
    if (!tazu_json_value_is_object(object)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    char *copy = s_c_str_copy(s_temp_allocator(), key);
    struct tazu_json_value *found = tazu_json_value_get_from_object_c_str(object, copy);
    tazu_mem_release(s_temp_allocator(), copy);
    return found;
}

bool tazu_json_value_has_key_c_str(const struct tazu_json_value *object, const char *key) {
    return tazu_json_value_is_object(object) && key != NULL && cJSON_HasObjectItem(s_c(object), key);
}

bool tazu_json_value_has_key(const struct tazu_json_value *object, struct tazu_byte_cursor key) {
    if (!tazu_json_value_is_object(object)) {
        return false;
    }
    char *copy = s_c_str_copy(s_temp_allocator(), key);
    bool found = tazu_json_value_has_key_c_str(object, copy);
    tazu_mem_release(s_temp_allocator(), copy);
    return found;
}

int tazu_json_value_remove_from_object_c_str(struct tazu_json_value *object, const char *key) {
    if (!tazu_json_value_is_object(object) || key == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Detaching first reveals whether the key was there, which cJSON's own delete call does not
       report. The detached member then has no parent and must be deleted here. */
    cJSON *removed = cJSON_DetachItemFromObject((cJSON *)object, key);
    if (removed == NULL) {
        return -1;
    }
    cJSON_Delete(removed);
    return TAZU_OP_SUCCESS;
}

int tazu_json_value_remove_from_object(struct tazu_json_value *object, struct tazu_byte_cursor key) {
    if (!tazu_json_value_is_object(object)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    char *copy = s_c_str_copy(s_temp_allocator(), key);
    int result = tazu_json_value_remove_from_object_c_str(object, copy);
    tazu_mem_release(s_temp_allocator(), copy);
    return result;
}

/* Visits members in stored order. A non-zero return from the callback ends the walk with -1;
   clearing should_continue ends it with success. The loop reads the member's next pointer after
   the callback returns, so the callback must not remove or destroy the member it was given. */
int tazu_json_const_iterate_object(
    const struct tazu_json_value *object, tazu_json_on_member_encountered_const_fn *on_member, void *user_data) {
    if (!tazu_json_value_is_object(object)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    const cJSON *member = NULL;
    cJSON_ArrayForEach(member, s_c(object)) {
        bool should_continue = true;
        struct tazu_byte_cursor key = tazu_byte_cursor_from_c_str(member->string);
        if (on_member(&key, (const struct tazu_json_value *)member, &should_continue, user_data)) {
            return -1;
        }
        if (!should_continue) {
            break;
        }
    }
    return TAZU_OP_SUCCESS;
}

/* The array takes ownership on success despite the const on value, so the caller must not destroy
   it afterwards. A value that already has a parent must not be passed. */
int tazu_json_value_add_array_element(struct tazu_json_value *array, const struct tazu_json_value *value) {
    if (!tazu_json_value_is_array(array) || !s_usable(value)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (!cJSON_AddItemToArray((cJSON *)array, (cJSON *)value)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return TAZU_OP_SUCCESS;
}

/* cJSON keeps elements in a linked list, so both the size check and the fetch walk it;
   tazu_json_const_iterate_array suits a full pass better. With three elements, index 3 raises
   TAZU_ERROR_INVALID_INDEX. */
struct tazu_json_value *tazu_json_get_array_element(const struct tazu_json_value *array, size_t index) {
    if (!tazu_json_value_is_array(array)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    if (index >= (size_t)cJSON_GetArraySize(s_c(array))) {
        tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
        return NULL;
    }
    return (struct tazu_json_value *)cJSON_GetArrayItem(s_c(array), (int)index);
}

size_t tazu_json_get_array_size(const struct tazu_json_value *array) {
    if (!tazu_json_value_is_array(array)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return 0;
    }
    return (size_t)cJSON_GetArraySize(s_c(array));
}

/* Frees the element, and later ones move down by one: removing index 1 from a, b, c leaves c at
   index 1. */
int tazu_json_value_remove_array_element(struct tazu_json_value *array, size_t index) {
    if (!tazu_json_value_is_array(array)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (index >= (size_t)cJSON_GetArraySize(s_c(array))) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    cJSON_DeleteItemFromArray((cJSON *)array, (int)index);
    return TAZU_OP_SUCCESS;
}

int tazu_json_const_iterate_array(
    const struct tazu_json_value *array, tazu_json_on_value_encountered_const_fn *on_value, void *user_data) {
    if (!tazu_json_value_is_array(array)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    const cJSON *element = NULL;
    size_t index = 0;
    cJSON_ArrayForEach(element, s_c(array)) {
        bool should_continue = true;
        if (on_value(index, (const struct tazu_json_value *)element, &should_continue, user_data)) {
            return -1;
        }
        if (!should_continue) {
            break;
        }
        index++;
    }
    return TAZU_OP_SUCCESS;
}

/* cJSON_Compare gives false when either side is NULL, so two NULL pointers do not compare equal.
   The case flag governs object keys; string values are compared exactly in either mode. */
bool tazu_json_value_compare(const struct tazu_json_value *a, const struct tazu_json_value *b, bool is_case_sensitive) {
    return cJSON_Compare(s_c(a), s_c(b), is_case_sensitive) != 0;
}

/* The true asks for a deep copy, so the children are copied too, and the caller must destroy the
   result. */
struct tazu_json_value *tazu_json_value_duplicate(const struct tazu_json_value *value) {
    if (!s_usable(value)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return (struct tazu_json_value *)cJSON_Duplicate(s_c(value), true);
}

/* For values without a parent. cJSON_Delete also frees the siblings linked after a node, so
   calling this on a member or element would leave its container with dangling pointers. */
void tazu_json_value_destroy(struct tazu_json_value *value) {
    if (s_usable(value)) {
        cJSON_Delete((cJSON *)value);
    }
}

/* Shared by the two append functions. The text printed by cJSON is temporary and is freed whether
   or not the append succeeds; if printing fails, output is left alone. */
static int s_append_printed(const struct tazu_json_value *value, struct tazu_byte_buf *output, bool formatted) {
    if (!s_usable(value)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    char *text = formatted ? cJSON_Print(s_c(value)) : cJSON_PrintUnformatted(s_c(value));
    if (text == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_byte_cursor printed = tazu_byte_cursor_from_c_str(text);
    int result = tazu_byte_buf_append_dynamic_secure(output, &printed);
    cJSON_free(text);
    return result;
}

int tazu_byte_buf_append_json_string(const struct tazu_json_value *value, struct tazu_byte_buf *output) {
    return s_append_printed(value, output, false);
}

int tazu_byte_buf_append_json_string_formatted(const struct tazu_json_value *value, struct tazu_byte_buf *output) {
    return s_append_printed(value, output, true);
}
