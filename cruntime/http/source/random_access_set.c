#include "private/random_access_set.h"

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/device_random.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>

/* Picks need no secrecy, only spread, and come once per stream acquisition: a generator per thread (xorshift64*),
 * seeded once from the device, spares a read of it for each. */
static _Thread_local uint64_t tl_pick_state = 0;

static int s_next_pick(uint64_t *out) {
    if (tl_pick_state == 0) {
        uint64_t seed = 0;
        if (tazu_device_random_u64(&seed)) {
            return -1;
        }
        tl_pick_state = seed | 1u; /* never 0, where xorshift stays */
    }
    uint64_t x = tl_pick_state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    tl_pick_state = x;
    *out = (x * 0x2545F4914F6CDD1DULL) >> 32; /* the well-mixed high half */
    return 0;
}

struct tazu_random_access_set_impl {
    struct tazu_allocator *allocator;
    struct tazu_array_list list; /* the elements, as pointers */
    struct tazu_hash_table map;  /* element -> its index in |list| */
    tazu_hash_callback_destroy_fn *destroy_element_fn;
};

int tazu_random_access_set_init(
    struct tazu_random_access_set *set,
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_element_fn,
    size_t initial_item_allocation) {
    TAZU_FATAL_PRECONDITION(set);
    TAZU_FATAL_PRECONDITION(allocator);
    TAZU_FATAL_PRECONDITION(hash_fn);
    TAZU_FATAL_PRECONDITION(equals_fn);

    size_t list_bytes = 0;
    if (tazu_mul_size_checked(initial_item_allocation, sizeof(void *), &list_bytes)) {
        return -1;
    }

    struct tazu_random_access_set_impl *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->allocator = allocator;
    impl->destroy_element_fn = destroy_element_fn;
    if (tazu_array_list_init_dynamic(&impl->list, allocator, initial_item_allocation, sizeof(void *))) {
        goto on_list_error;
    }
    if (tazu_hash_table_init(&impl->map, allocator, initial_item_allocation, hash_fn, equals_fn, NULL, NULL)) {
        goto on_map_error;
    }
    set->impl = impl;
    return 0;

on_map_error:
    tazu_array_list_clean_up(&impl->list);
on_list_error:
    tazu_mem_release(allocator, impl);
    return -1;
}

void tazu_random_access_set_clean_up(struct tazu_random_access_set *set) {
    if (set == NULL || set->impl == NULL) {
        return;
    }
    struct tazu_random_access_set_impl *impl = set->impl;
    tazu_array_list_clean_up(&impl->list);
    tazu_hash_table_clean_up(&impl->map);
    tazu_mem_release(impl->allocator, impl);
    set->impl = NULL;
}

int tazu_random_access_set_add(struct tazu_random_access_set *set, const void *element, bool *added) {
    struct tazu_random_access_set_impl *impl = set->impl;
    *added = false;
    struct tazu_hash_element *found = NULL;
    tazu_hash_table_find(&impl->map, element, &found);
    if (found != NULL) {
        return 0;
    }
    if (tazu_array_list_push_back(&impl->list, &element)) {
        return -1;
    }
    size_t index = tazu_array_list_length(&impl->list) - 1;
    if (tazu_hash_table_put(&impl->map, element, (void *)index, NULL)) {
        tazu_array_list_pop_back(&impl->list);
        return -1;
    }
    *added = true;
    return 0;
}

int tazu_random_access_set_remove(struct tazu_random_access_set *set, const void *element) {
    struct tazu_random_access_set_impl *impl = set->impl;
    size_t length = tazu_array_list_length(&impl->list);
    if (length == 0) {
        return 0;
    }
    struct tazu_hash_element removed = {0};
    int was_present = 0;
    if (tazu_hash_table_remove(&impl->map, element, &removed, &was_present)) {
        return -1;
    }
    if (!was_present) {
        return 0;
    }
    size_t index = (size_t)removed.value;
    size_t last = length - 1;
    if (index != last) {
        /* The last element fills the hole, so the list stays dense without shifting. */
        void *last_element = NULL;
        tazu_array_list_get_at(&impl->list, &last_element, last);
        struct tazu_hash_element *moved = NULL;
        tazu_hash_table_find(&impl->map, last_element, &moved);
        TAZU_ASSERT(moved != NULL);
        moved->value = (void *)index;
        tazu_array_list_swap(&impl->list, index, last);
    }
    tazu_array_list_pop_back(&impl->list);
    if (impl->destroy_element_fn != NULL) {
        impl->destroy_element_fn((void *)element);
    }
    return 0;
}

int tazu_random_access_set_exist(const struct tazu_random_access_set *set, const void *element, bool *exist) {
    struct tazu_hash_element *found = NULL;
    tazu_hash_table_find(&set->impl->map, element, &found);
    *exist = found != NULL;
    return 0;
}

size_t tazu_random_access_set_get_size(const struct tazu_random_access_set *set) {
    return tazu_array_list_length(&set->impl->list);
}

int tazu_random_access_set_random_get_ptr(const struct tazu_random_access_set *set, void **out) {
    size_t length = tazu_array_list_length(&set->impl->list);
    if (length == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    uint64_t random = 0;
    if (s_next_pick(&random)) {
        return -1;
    }
    return tazu_array_list_get_at(&set->impl->list, out, (size_t)(random % length));
}

int tazu_random_access_set_random_get_ptr_index(const struct tazu_random_access_set *set, void **out, size_t index) {
    if (index >= tazu_array_list_length(&set->impl->list)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    return tazu_array_list_get_at(&set->impl->list, out, index);
}
