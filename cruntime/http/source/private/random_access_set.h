#ifndef TAZU_HTTP_PRIVATE_RANDOM_ACCESS_SET_H
#define TAZU_HTTP_PRIVATE_RANDOM_ACCESS_SET_H

/* A set of pointers with constant-time add, remove, lookup and uniformly random pick (removal moves the last element
 * into the hole). */

#include <tazu/common/hash_table.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_random_access_set_impl;

struct tazu_random_access_set {
    struct tazu_random_access_set_impl *impl;
};

/* Room for |initial_item_allocation| elements; its byte size overflowing: TAZU_ERROR_OVERFLOW_DETECTED.
 * |destroy_element_fn| (may be NULL) runs on each removed element. */
int tazu_random_access_set_init(
    struct tazu_random_access_set *set,
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_element_fn,
    size_t initial_item_allocation);
/* Elements are not destroyed. NULL and a cleaned set are ignored. */
void tazu_random_access_set_clean_up(struct tazu_random_access_set *set);
/* An element already present: success with *added false and nothing changed. */
int tazu_random_access_set_add(struct tazu_random_access_set *set, const void *element, bool *added);
/* An absent element is success. */
int tazu_random_access_set_remove(struct tazu_random_access_set *set, const void *element);
int tazu_random_access_set_exist(const struct tazu_random_access_set *set, const void *element, bool *exist);
size_t tazu_random_access_set_get_size(const struct tazu_random_access_set *set);
/* Empty: TAZU_ERROR_LIST_EMPTY. */
int tazu_random_access_set_random_get_ptr(const struct tazu_random_access_set *set, void **out);
/* Out of range: TAZU_ERROR_INVALID_INDEX. */
int tazu_random_access_set_random_get_ptr_index(const struct tazu_random_access_set *set, void **out, size_t index);

#ifdef __cplusplus
}
#endif

#endif
