#ifndef TAZU_COMMON_ARRAY_LIST_H
#define TAZU_COMMON_ARRAY_LIST_H

/* tazu_array_list: a vector of fixed-size items copied in and out by value. Dynamic lists grow by doubling through
 * their allocator; static lists live in a caller array and never grow. Failing calls return -1 with the named error
 * and leave the list as it was. */

#include <stdbool.h>
#include <stddef.h>

#include <tazu/common/macros.h>

struct tazu_allocator;

struct tazu_array_list {
    struct tazu_allocator *alloc; /* NULL for a static list */
    size_t current_size;          /* capacity in bytes */
    size_t length;                /* items in use */
    size_t item_size;             /* never 0 */
    void *data;                   /* NULL exactly when current_size is 0 */
};

/* Orders two items given by address: negative, 0 or positive. */
typedef int(tazu_array_list_comparator_fn)(const void *a, const void *b);

TAZU_EXTERN_C_BEGIN

/* Dynamic list with room for |initial_item_allocation| items (0 allocates nothing). Overflow of count x size:
 * TAZU_ERROR_OVERFLOW_DETECTED. NULL list or allocator, or a zero item size, is fatal. */
int tazu_array_list_init_dynamic(
    struct tazu_array_list *list, struct tazu_allocator *alloc, size_t initial_item_allocation, size_t item_size);

/* Static list over |raw_array| of |item_count| items, empty. The array outlives the list. */
void tazu_array_list_init_static(struct tazu_array_list *list, void *raw_array, size_t item_count, size_t item_size);

/* The same, with the array already holding |item_count| items. */
void tazu_array_list_init_static_from_initialized(
    struct tazu_array_list *list, void *raw_array, size_t item_count, size_t item_size);

bool tazu_array_list_is_valid(const struct tazu_array_list *list);

/* Releases dynamic storage and zeroes every field; harmless on a zeroed struct. */
void tazu_array_list_clean_up(struct tazu_array_list *list);
/* The same, zeroing dynamic storage first. */
void tazu_array_list_clean_up_secure(struct tazu_array_list *list);

size_t tazu_array_list_length(const struct tazu_array_list *list);
/* Items that fit in the storage. */
size_t tazu_array_list_capacity(const struct tazu_array_list *list);

/* Appends a copy of *val (item_size bytes). A full static list: TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE. */
int tazu_array_list_push_back(struct tazu_array_list *list, const void *val);
/* Inserts a copy at index 0, moving every item up. Same errors as push_back. */
int tazu_array_list_push_front(struct tazu_array_list *list, const void *val);

/* Copy of the first / last item into *val; empty: TAZU_ERROR_LIST_EMPTY. */
int tazu_array_list_front(const struct tazu_array_list *list, void *val);
int tazu_array_list_back(const struct tazu_array_list *list, void *val);

/* Removes the first item (moving the rest down) / the last item (its bytes zeroed); empty: TAZU_ERROR_LIST_EMPTY. */
int tazu_array_list_pop_front(struct tazu_array_list *list);
int tazu_array_list_pop_back(struct tazu_array_list *list);
/* Removes the first |n| items; n >= length empties the list. Never fails. */
void tazu_array_list_pop_front_n(struct tazu_array_list *list, size_t n);

/* Removes item |index|, moving the rest down; index >= length: TAZU_ERROR_INVALID_INDEX. */
int tazu_array_list_erase(struct tazu_array_list *list, size_t index);

/* length := 0; storage kept as it is. */
void tazu_array_list_clear(struct tazu_array_list *list);

/* Copy of item |index| into *val / its address inside the storage (valid until the next growth).
 * index >= length: TAZU_ERROR_INVALID_INDEX. */
int tazu_array_list_get_at(const struct tazu_array_list *list, void *val, size_t index);
int tazu_array_list_get_at_ptr(const struct tazu_array_list *list, void **val, size_t index);

/* Writes a copy of *val at |index|, growing as needed; the length becomes index + 1 when it was shorter (items in
 * between keep whatever the storage held). Static list too short: TAZU_ERROR_INVALID_INDEX. */
int tazu_array_list_set_at(struct tazu_array_list *list, const void *val, size_t index);

/* Makes room for item |index|: max(2 x current_size, (index + 1) x item_size) bytes. Overflow:
 * TAZU_ERROR_OVERFLOW_DETECTED; a static list too short: TAZU_ERROR_INVALID_INDEX. */
int tazu_array_list_ensure_capacity(struct tazu_array_list *list, size_t index);

/* *necessary_size := (index + 1) x item_size; overflow: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_array_list_calc_necessary_size(const struct tazu_array_list *list, size_t index, size_t *necessary_size);

/* Exchanges items |a| and |b| (both below length: fatal otherwise). */
void tazu_array_list_swap(struct tazu_array_list *list, size_t a, size_t b);

/* Exchanges all fields of two distinct dynamic lists with the same allocator and item size (fatal otherwise). */
void tazu_array_list_swap_contents(struct tazu_array_list *list_a, struct tazu_array_list *list_b);

/* Sorts in place with qsort; a list without storage is left alone. */
void tazu_array_list_sort(struct tazu_array_list *list, tazu_array_list_comparator_fn *compare_fn);

/* Copies the items of |from| into |to| (same item size: fatal otherwise). A dynamic |to| without room gets a new
 * block of exactly the needed size; a static one: TAZU_ERROR_DEST_COPY_TOO_SMALL. */
int tazu_array_list_copy(const struct tazu_array_list *from, struct tazu_array_list *to);

/* Moves the items to a block of exactly their size (none when empty). Static list:
 * TAZU_ERROR_LIST_STATIC_MODE_CANT_SHRINK. */
int tazu_array_list_shrink_to_fit(struct tazu_array_list *list);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_ARRAY_LIST_H */
