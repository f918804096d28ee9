#ifndef TAZU_COMMON_ENVIRONMENT_H
#define TAZU_COMMON_ENVIRONMENT_H

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_string;

/* A copy of the value, or NULL when unset. */
struct tazu_string *tazu_get_env(struct tazu_allocator *allocator, const char *name);
/* The same, but NULL also for an empty value. */
struct tazu_string *tazu_get_env_nonempty(struct tazu_allocator *allocator, const char *name);

/* |*value_out| := NULL when unset; a failed copy raises TAZU_ERROR_ENVIRONMENT_GET. */
int tazu_get_environment_value(
    struct tazu_allocator *allocator, const struct tazu_string *variable_name, struct tazu_string **value_out);
/* Failure raises TAZU_ERROR_ENVIRONMENT_SET. */
int tazu_set_environment_value(const struct tazu_string *variable_name, const struct tazu_string *value);
/* Failure raises TAZU_ERROR_ENVIRONMENT_UNSET. */
int tazu_unset_environment_value(const struct tazu_string *variable_name);

#ifdef __cplusplus
}
#endif

#endif
