/* Wraps the process environment: reads give new strings made with the caller's allocator, and a
   failed set or unset raises a library error. */
#define _POSIX_C_SOURCE 200809L /* setenv, unsetenv */

#include <tazu/common/environment.h>

#include <tazu/common/error.h>
#include <tazu/common/string.h>

#include <stdlib.h>

/* NULL means the variable is unset; one set to an empty value still gives a string. */
struct tazu_string *tazu_get_env(struct tazu_allocator *allocator, const char *name) {
    const char *value = getenv(name);
    return value ? tazu_string_new_from_c_str(allocator, value) : NULL;
}

/* Treats an empty value like an unset variable. */
struct tazu_string *tazu_get_env_nonempty(struct tazu_allocator *allocator, const char *name) {
    const char *value = getenv(name);
    return (value && value[0] != '\0') ? tazu_string_new_from_c_str(allocator, value) : NULL;
}

/* An unset variable is a success with *value_out set to NULL, so callers must check the pointer as
   well as the result. */
int tazu_get_environment_value(
    struct tazu_allocator *allocator, const struct tazu_string *variable_name, struct tazu_string **value_out) {
    const char *value = getenv(tazu_string_c_str(variable_name));
    if (value == NULL) {
        *value_out = NULL;
        return 0;
    }
    *value_out = tazu_string_new_from_c_str(allocator, value);
    if (*value_out == NULL) {
        return tazu_raise_error(TAZU_ERROR_ENVIRONMENT_GET);
    }
    return 0;
}

int tazu_set_environment_value(const struct tazu_string *variable_name, const struct tazu_string *value) {
    /* The last argument, 1, makes setenv replace an existing value. */
    if (setenv(tazu_string_c_str(variable_name), tazu_string_c_str(value), 1) != 0) {
        return tazu_raise_error(TAZU_ERROR_ENVIRONMENT_SET);
    }
    return 0;
}

int tazu_unset_environment_value(const struct tazu_string *variable_name) {
    if (unsetenv(tazu_string_c_str(variable_name)) != 0) {
        return tazu_raise_error(TAZU_ERROR_ENVIRONMENT_UNSET);
    }
    return 0;
}
