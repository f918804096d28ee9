/*
 * Hooks this library's error messages into the common library. One static flag guards both
 * directions: a repeated init does nothing, nor does a clean-up without an init before it.
 */
#include <tazu/compression/compression.h>

#include <tazu/common/common.h>
#include <tazu/common/error.h>

#include <stdbool.h>

#define S_LIB_NAME "tazu-c-compression"

#define S_ROW(code, message) TAZU_ERROR_ROW(code, message, S_LIB_NAME)

static const struct tazu_error_info s_errors[] = {TAZU_COMPRESSION_ERRORS(S_ROW)};
TAZU_TABLE_IS_DENSE(
    s_errors, TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_COMPRESSION_PACKAGE_ID), TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);

static const struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = TAZU_ARRAY_SIZE(s_errors),
};

static bool s_library_initialized = false;

void tazu_compression_library_init(struct tazu_allocator *allocator) {
    if (s_library_initialized) {
        return;
    }
    s_library_initialized = true;
    tazu_common_library_init(allocator);
    tazu_register_error_info(&s_error_list);
}

/* Undoes init in reverse, taking the table out before the common library shuts down. Inits aren't
   counted, so the first clean-up ends them all. */
void tazu_compression_library_clean_up(void) {
    if (!s_library_initialized) {
        return;
    }
    s_library_initialized = false;
    tazu_unregister_error_info(&s_error_list);
    tazu_common_library_clean_up();
}
