/*
 * Keeps a growable array of fixed-size items that are copied in and out as raw bytes. A list
 * either owns heap storage through its allocator or borrows a caller's array; a NULL alloc marks
 * the borrowed kind, which can neither grow nor be released here. Setting and pushing first go
 * through tazu_array_list_ensure_capacity, then copy the item, then raise length. Storage size is
 * kept in bytes while length counts items. A list needs one of the init functions before use, and
 * clean-up leaves it zeroed, which tazu_array_list_is_valid rejects.
 */
#include <tazu/common/array_list.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>
#include <tazu/common/zero.h>

/* A list that claims items but has no storage is corrupt. */
#define S_PRECONDITION_STORAGE(list) TAZU_PRECONDITION((list)->length == 0 || (list)->data != NULL)

/* The byte size is computed with an overflow check before *list is written, so a failed call
   leaves the list untouched. An initial count of 0 acquires nothing and leaves data NULL until the
   first write. Four items of 8 bytes start with current_size 32 and length 0. */
int tazu_array_list_init_dynamic(
    struct tazu_array_list *list, struct tazu_allocator *alloc, size_t initial_item_allocation, size_t item_size) {
    TAZU_PRECONDITION(list != NULL);
    TAZU_PRECONDITION(alloc != NULL);
    TAZU_PRECONDITION(item_size > 0);

    size_t allocation_size = 0;
    if (tazu_mul_size_checked(initial_item_allocation, item_size, &allocation_size) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    *list = (struct tazu_array_list){
        .alloc = alloc,
        .current_size = allocation_size,
        .length = 0,
        .item_size = item_size,
        .data = allocation_size > 0 ? tazu_mem_acquire(alloc, allocation_size) : NULL,
    };
    return TAZU_OP_SUCCESS;
}

/* The caller keeps ownership of raw_array, which must outlive the list. The NULL alloc set here is
   what later makes growth fail and clean-up skip the release. */
static void s_init_static(struct tazu_array_list *list, void *raw_array, size_t item_count, size_t item_size) {
    TAZU_PRECONDITION(list != NULL);
    TAZU_PRECONDITION(raw_array != NULL);
    TAZU_PRECONDITION(item_count > 0);
    TAZU_PRECONDITION(item_size > 0);
    size_t bytes = 0;
    /* The static initialisers return no status, so a byte size that overflows size_t ends in a
       fatal assert instead of an error code. */
    TAZU_FATAL_ASSERT(!__builtin_mul_overflow(item_count, item_size, &bytes));
    *list = (struct tazu_array_list){
        .alloc = NULL,
        .current_size = bytes,
        .length = 0,
        .item_size = item_size,
        .data = raw_array,
    };
}

void tazu_array_list_init_static(struct tazu_array_list *list, void *raw_array, size_t item_count, size_t item_size) {
    s_init_static(list, raw_array, item_count, item_size);
}

/* The array already holds item_count items, so length starts at full capacity: items can be read
   or replaced at once, but a push fails until something is removed. */
void tazu_array_list_init_static_from_initialized(
    struct tazu_array_list *list, void *raw_array, size_t item_count, size_t item_size) {
    s_init_static(list, raw_array, item_count, item_size);
    list->length = item_count;
}

/* Checks the fields against each other without reading the storage: length * item_size may neither
   wrap nor exceed current_size. */
bool tazu_array_list_is_valid(const struct tazu_array_list *list) {
    if (list == NULL || list->item_size == 0) {
        return false;
    }
    size_t used = 0;
    if (__builtin_mul_overflow(list->length, list->item_size, &used) || used > list->current_size) {
        return false;
    }
    /* Both sides must agree: 0 bytes with NULL passes and 32 bytes with a block passes, while 32
       bytes with NULL or 0 bytes with a block fails. */
    return (list->current_size == 0) == (list->data == NULL);
}

/* Storage is released only if it came from an allocator; a borrowed array stays with its caller.
   With the fields zeroed, a second call finds nothing to release. */
void tazu_array_list_clean_up(struct tazu_array_list *list) {
    TAZU_PRECONDITION(list != NULL);
    if (list->alloc != NULL && list->data != NULL) {
        tazu_mem_release(list->alloc, list->data);
    }
    *list = (struct tazu_array_list){0};
}

void tazu_array_list_clean_up_secure(struct tazu_array_list *list) {
    TAZU_PRECONDITION(list != NULL);
    if (list->alloc != NULL && list->data != NULL) {
        /* The wipe covers current_size rather than the used bytes, because removed items may still
           lie past length. It has to precede the release. */
        tazu_secure_zero(list->data, list->current_size);
    }
    tazu_array_list_clean_up(list);
}

size_t tazu_array_list_length(const struct tazu_array_list *list) {
    TAZU_PRECONDITION(list != NULL);
    S_PRECONDITION_STORAGE(list);
    return list->length;
}

size_t tazu_array_list_capacity(const struct tazu_array_list *list) {
    TAZU_PRECONDITION(list != NULL);
    /* A cleaned-up list has item_size 0, which would divide by zero below. */
    TAZU_PRECONDITION(list->item_size > 0);
    return list->current_size / list->item_size;
}

/* Byte arithmetic stands in for typed indexing, as the item type is unknown here. There is no
   bounds check: callers must first make sure that the index lies inside the storage. */
static uint8_t *s_item(const struct tazu_array_list *list, size_t index) {
    return (uint8_t *)list->data + index * list->item_size;
}

/* Computes (index + 1) * item_size, the bytes needed before index is a usable slot: index 4 with
   8-byte items needs 40. Both steps are checked, so an index of SIZE_MAX fails instead of wrapping
   to 0. */
int tazu_array_list_calc_necessary_size(const struct tazu_array_list *list, size_t index, size_t *necessary_size) {
    TAZU_PRECONDITION(list != NULL);
    TAZU_PRECONDITION(necessary_size != NULL);
    size_t count = 0;
    if (tazu_add_size_checked(index, 1, &count) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    return tazu_mul_size_checked(count, list->item_size, necessary_size);
}

/* Makes the slot at index addressable without changing length. Growth moves the storage, so
   pointers from tazu_array_list_get_at_ptr do not survive it. */
int tazu_array_list_ensure_capacity(struct tazu_array_list *list, size_t index) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    size_t necessary_size = 0;
    if (tazu_array_list_calc_necessary_size(list, index, &necessary_size) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    if (list->current_size >= necessary_size) {
        return TAZU_OP_SUCCESS;
    }
    /* A borrowed array cannot be swapped for a larger one. s_ensure_room_for_push depends on this
       exact error code to recognise a full static list. */
    if (list->alloc == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    /* Doubling keeps repeated pushes cheap on average, and the maximum covers empty lists and far
       jumps. From 32 bytes, a need of 40 gives 64 and a need of 120 gives 120; from 0 bytes the
       need itself wins. */
    const size_t new_size = tazu_max_size(tazu_mul_size_saturating(list->current_size, 2), necessary_size);
    void *new_data = tazu_mem_acquire(list->alloc, new_size);
    if (list->data != NULL) {
        memcpy(new_data, list->data, list->current_size);
        tazu_mem_release(list->alloc, list->data);
    }
    /* The new tail holds zeros, so that slots skipped by set_at never expose stale heap bytes. */
    memset((uint8_t *)new_data + list->current_size, 0, new_size - list->current_size);
    list->data = new_data;
    list->current_size = new_size;
    return TAZU_OP_SUCCESS;
}

/* Room for one more item; a full static list reports that it would exceed its size. */
static int s_ensure_room_for_push(struct tazu_array_list *list) {
    if (tazu_array_list_ensure_capacity(list, list->length) != TAZU_OP_SUCCESS) {
        /* Only the static-list error is translated; any other failure passes through unchanged. */
        if (tazu_last_error() == TAZU_ERROR_INVALID_INDEX) {
            return tazu_raise_error(TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE);
        }
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Overwrites an item or extends the list up to index. Writing index 5 into a list of length 2 sets
   length to 6, so slots 2 to 4 count as items from then on. */
int tazu_array_list_set_at(struct tazu_array_list *list, const void *val, size_t index) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (tazu_array_list_ensure_capacity(list, index) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    memcpy(s_item(list, index), val, list->item_size);
    if (index >= list->length) {
        list->length = index + 1;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_push_back(struct tazu_array_list *list, const void *val) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (s_ensure_room_for_push(list) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    memcpy(s_item(list, list->length), val, list->item_size);
    list->length += 1;
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_push_front(struct tazu_array_list *list, const void *val) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (s_ensure_room_for_push(list) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    if (list->length > 0) {
        /* With two or more items the source and target ranges overlap, which memcpy does not
           allow. The shift writes one slot past the current end, hence the room secured above. */
        memmove(s_item(list, 1), s_item(list, 0), list->length * list->item_size);
    }
    memcpy(s_item(list, 0), val, list->item_size);
    list->length += 1;
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_front(const struct tazu_array_list *list, void *val) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (list->length == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    memcpy(val, s_item(list, 0), list->item_size);
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_back(const struct tazu_array_list *list, void *val) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (list->length == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    /* The empty check above keeps length - 1 from wrapping to SIZE_MAX. */
    memcpy(val, s_item(list, list->length - 1), list->item_size);
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_pop_front(struct tazu_array_list *list) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    /* An empty list is an error here, whereas tazu_array_list_pop_front_n accepts it silently. */
    if (list->length == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    tazu_array_list_pop_front_n(list, 1);
    return TAZU_OP_SUCCESS;
}

/* Slides the items after the first n to the front. A count at or above length empties the list,
   which also keeps the subtraction below from wrapping. Removing 2 of 5 items moves 3 down and
   sets length to 3. */
void tazu_array_list_pop_front_n(struct tazu_array_list *list, size_t n) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    if (n >= list->length) {
        tazu_array_list_clear(list);
        return;
    }
    if (n == 0) {
        return;
    }
    const size_t remaining = list->length - n;
    memmove(s_item(list, 0), s_item(list, n), remaining * list->item_size);
    list->length = remaining;
}

int tazu_array_list_pop_back(struct tazu_array_list *list) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    if (list->length == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    /* The slot is cleared while length still counts it, since its address is derived from length. */
    memset(s_item(list, list->length - 1), 0, list->item_size);
    list->length -= 1;
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_erase(struct tazu_array_list *list, size_t index) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    if (index >= list->length) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    if (index == 0) {
        return tazu_array_list_pop_front(list);
    }
    /* Erasing index 1 of 4 gives following = 2: items 2 and 3 move to slots 1 and 2, slot 3 is
       zeroed and length becomes 3. For the last item nothing follows and only the clearing
       remains. */
    const size_t following = list->length - index - 1;
    if (following > 0) {
        memmove(s_item(list, index), s_item(list, index + 1), following * list->item_size);
    }
    memset(s_item(list, list->length - 1), 0, list->item_size);
    list->length -= 1;
    return TAZU_OP_SUCCESS;
}

/* Storage, capacity and the stored bytes stay as they are, ready for reuse. */
void tazu_array_list_clear(struct tazu_array_list *list) {
    TAZU_PRECONDITION(list != NULL);
    list->length = 0;
}

int tazu_array_list_get_at(const struct tazu_array_list *list, void *val, size_t index) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (index >= list->length) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    memcpy(val, s_item(list, index), list->item_size);
    return TAZU_OP_SUCCESS;
}

/* Hands out an address inside the list, so writes through it change the item. It goes stale once
   the storage is replaced or released, and removing or inserting ahead of it puts a different item
   there. */
int tazu_array_list_get_at_ptr(const struct tazu_array_list *list, void **val, size_t index) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(val != NULL);
    if (index >= list->length) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    *val = s_item(list, index);
    return TAZU_OP_SUCCESS;
}

void tazu_array_list_swap(struct tazu_array_list *list, size_t a, size_t b) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    TAZU_PRECONDITION(a < list->length);
    TAZU_PRECONDITION(b < list->length);
    /* With equal indexes both pointers would name the same item, and memcpy would be given
       overlapping ranges. */
    if (a == b) {
        return;
    }
    /* Swap through a small stack buffer in chunks, so that items of any size need no allocation. */
    uint8_t chunk[128];
    uint8_t *item_a = s_item(list, a);
    uint8_t *item_b = s_item(list, b);
    for (size_t done = 0; done < list->item_size;) {
        /* The last step is shorter when the size is no multiple of the buffer: 300-byte items go
           as 128, 128 and 44 bytes. */
        const size_t step = tazu_min_size(sizeof(chunk), list->item_size - done);
        memcpy(chunk, item_a + done, step);
        memcpy(item_a + done, item_b + done, step);
        memcpy(item_b + done, chunk, step);
        done += step;
    }
}

/* Exchanges the structs themselves, so storage changes hands without copying items. Both lists
   must share one allocator, because each block is later released through the alloc of the list
   that then holds it. */
void tazu_array_list_swap_contents(struct tazu_array_list *list_a, struct tazu_array_list *list_b) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list_a));
    TAZU_PRECONDITION(tazu_array_list_is_valid(list_b));
    TAZU_PRECONDITION(list_a->alloc != NULL);
    TAZU_PRECONDITION(list_a->alloc == list_b->alloc);
    TAZU_PRECONDITION(list_a->item_size == list_b->item_size);
    TAZU_PRECONDITION(list_a != list_b);
    const struct tazu_array_list tmp = *list_a;
    *list_a = *list_b;
    *list_b = tmp;
}

/* Sorts in place with qsort, which does not promise to keep the order of items that compare equal.
   The comparator gets pointers to the items. */
void tazu_array_list_sort(struct tazu_array_list *list, tazu_array_list_comparator_fn *compare_fn) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    TAZU_PRECONDITION(compare_fn != NULL);
    S_PRECONDITION_STORAGE(list);
    if (list->data == NULL || list->length < 2) {
        return;
    }
    qsort(list->data, list->length, list->item_size, compare_fn);
}

int tazu_array_list_copy(const struct tazu_array_list *from, struct tazu_array_list *to) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(from));
    TAZU_PRECONDITION(tazu_array_list_is_valid(to));
    TAZU_PRECONDITION(from->item_size == to->item_size);
    /* An empty source without storage copies as an empty list rather than stopping the process. */
    S_PRECONDITION_STORAGE(from);

    size_t copy_size = 0;
    if (tazu_mul_size_checked(from->length, from->item_size, &copy_size) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    /* Existing storage is reused when it suffices, which is also the one way a static destination
       can succeed. Its capacity does not shrink. */
    if (to->current_size >= copy_size) {
        if (copy_size > 0) {
            memcpy(to->data, from->data, copy_size);
        }
        to->length = from->length;
        return TAZU_OP_SUCCESS;
    }
    if (to->alloc == NULL) {
        return tazu_raise_error(TAZU_ERROR_DEST_COPY_TOO_SMALL);
    }
    /* copy_size > to->current_size >= 0, so the block is never empty. */
    void *new_data = tazu_mem_acquire(to->alloc, copy_size);
    memcpy(new_data, from->data, copy_size);
    tazu_mem_release(to->alloc, to->data);
    to->data = new_data;
    to->current_size = copy_size;
    to->length = from->length;
    return TAZU_OP_SUCCESS;
}

int tazu_array_list_shrink_to_fit(struct tazu_array_list *list) {
    TAZU_PRECONDITION(tazu_array_list_is_valid(list));
    S_PRECONDITION_STORAGE(list);
    if (list->alloc == NULL) {
        return tazu_raise_error(TAZU_ERROR_LIST_STATIC_MODE_CANT_SHRINK);
    }
    /* Cannot wrap, because the validity check has already bounded this product by current_size. */
    const size_t used = list->length * list->item_size;
    if (used >= list->current_size) {
        return TAZU_OP_SUCCESS;
    }
    void *new_data = NULL;
    /* Three 8-byte items in a 64-byte block move to one of 24. An empty list skips this and ends
       with data NULL and current_size 0, the pair that tazu_array_list_is_valid expects. */
    if (used > 0) {
        new_data = tazu_mem_acquire(list->alloc, used);
        memcpy(new_data, list->data, used);
    }
    tazu_mem_release(list->alloc, list->data);
    list->data = new_data;
    list->current_size = used;
    return TAZU_OP_SUCCESS;
}
