#ifndef TAZU_COMMON_HASH_TABLE_H
#define TAZU_COMMON_HASH_TABLE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_byte_cursor;
struct tazu_string;

/* Robin Hood open-addressing map of opaque keys to opaque values; grows by doubling above 95 % load. */
struct tazu_hash_table {
    struct hash_table_state *p_impl;
};

/* The key and value of an entry; a pointer to one is valid until the next insertion, removal or clean-up. */
struct tazu_hash_element {
    const void *key;
    void *value;
};

enum tazu_hash_iter_status {
    TAZU_HASH_ITER_STATUS_DONE = 0,
    TAZU_HASH_ITER_STATUS_DELETE_CALLED = 1,
    TAZU_HASH_ITER_STATUS_READY_FOR_USE = 2,
};

struct tazu_hash_iter {
    const struct tazu_hash_table *map;
    struct tazu_hash_element element;
    size_t slot;
    size_t limit;
    enum tazu_hash_iter_status status;
};

/* Bits of a foreach callback's result. */
enum {
    TAZU_COMMON_HASH_TABLE_ITER_CONTINUE = 1 << 0,
    TAZU_COMMON_HASH_TABLE_ITER_DELETE = 1 << 1,
    TAZU_COMMON_HASH_TABLE_ITER_ERROR = 1 << 2,
};

typedef uint64_t(tazu_hash_fn)(const void *key);
typedef bool(tazu_hash_callback_eq_fn)(const void *a, const void *b);
typedef void(tazu_hash_callback_destroy_fn)(void *key_or_value);

/* Slot count: the next power of two at or above max(size, 2). Returns 0, or -1 with TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_hash_table_init(
    struct tazu_hash_table *map,
    struct tazu_allocator *alloc,
    size_t size,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn);

/* Destroys every key and value, releases the state; harmless on a cleaned-up table. */
void tazu_hash_table_clean_up(struct tazu_hash_table *map);

void tazu_hash_table_swap(struct tazu_hash_table *a, struct tazu_hash_table *b);
/* Moves |from|'s state into |to| (which must be empty); |from| is left empty. */
void tazu_hash_table_move(struct tazu_hash_table *to, struct tazu_hash_table *from);

size_t tazu_hash_table_get_entry_count(const struct tazu_hash_table *map);

/* Iteration in slot order; tazu_hash_iter_delete may be called on the current entry. */
struct tazu_hash_iter tazu_hash_iter_begin(const struct tazu_hash_table *map);
bool tazu_hash_iter_done(const struct tazu_hash_iter *iter);
void tazu_hash_iter_next(struct tazu_hash_iter *iter);
void tazu_hash_iter_delete(struct tazu_hash_iter *iter, bool destroy_contents);

/* |*p_elem| := the entry or NULL. Always returns 0. */
int tazu_hash_table_find(const struct tazu_hash_table *map, const void *key, struct tazu_hash_element **p_elem);

/* Finds or inserts |key| (value NULL). Either out may be NULL. -1 with TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_hash_table_create(
    struct tazu_hash_table *map, const void *key, struct tazu_hash_element **p_elem, int *was_created);

/* Inserts or replaces; a replaced value is destroyed, a replaced key only when it is another pointer. */
int tazu_hash_table_put(struct tazu_hash_table *map, const void *key, void *value, int *was_created);

/* With |p_value| the entry is copied out and nothing destroyed; without, key and value are destroyed. */
int tazu_hash_table_remove(
    struct tazu_hash_table *map, const void *key, struct tazu_hash_element *p_value, int *was_present);

/* Removes the entry |p_value| points at, destroying nothing. */
int tazu_hash_table_remove_element(struct tazu_hash_table *map, struct tazu_hash_element *p_value);

/* callback(context, element) per entry; see the TAZU_COMMON_HASH_TABLE_ITER_* bits. The error bit returns -1
 * (TAZU_ERROR_UNKNOWN when the thread has no error yet). */
int tazu_hash_table_foreach(
    struct tazu_hash_table *map, int (*callback)(void *context, struct tazu_hash_element *p_element), void *context);

/* Same keys, equal values (same pointer, or both non-NULL and value_eq). */
bool tazu_hash_table_eq(
    const struct tazu_hash_table *a, const struct tazu_hash_table *b, tazu_hash_callback_eq_fn *value_eq);

/* Destroys every key and value; the slot count is kept. */
void tazu_hash_table_clear(struct tazu_hash_table *map);

uint64_t tazu_hash_c_string(const void *item);
uint64_t tazu_hash_string(const void *item);
uint64_t tazu_hash_byte_cursor_ptr(const void *item);
uint64_t tazu_hash_ptr(const void *item);
uint64_t tazu_hash_combine(uint64_t item1, uint64_t item2);
uint64_t tazu_hash_uint64_t_by_identity(const void *item);
uint64_t tazu_hash_array_ignore_case(const void *array, size_t len);
uint64_t tazu_hash_byte_cursor_ptr_ignore_case(const void *item);

bool tazu_hash_callback_c_str_eq(const void *a, const void *b);
bool tazu_hash_callback_string_eq(const void *a, const void *b);
void tazu_hash_callback_string_destroy(void *a);
bool tazu_ptr_eq(const void *a, const void *b);
bool tazu_hash_compare_uint64_t_eq(const void *a, const void *b);

bool tazu_hash_table_is_valid(const struct tazu_hash_table *map);
bool tazu_hash_iter_is_valid(const struct tazu_hash_iter *iter);

#ifdef __cplusplus
}
#endif

#endif
