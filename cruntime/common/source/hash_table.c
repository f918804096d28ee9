/*
 * Implements a hash map with open addressing and Robin Hood probing, together with iterators and
 * stock hash, equality and destroy callbacks. Each table is one heap block: a header followed by a
 * power-of-two array of slots that keep the hash code beside the key and value pointers. Lookup,
 * insert and keyed removal share one search, insertion resumes at the distance where that search
 * stopped, and growth rehouses the entries in a block twice as large. Inserts and removals can
 * move entries, so an element pointer obtained earlier may afterwards be stale.
 */
#include <tazu/common/hash_table.h>

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/common/string.h>

#include "private/lookup3.h"

#include <string.h>

struct hash_table_entry {
    /* Must stay the first member: tazu_hash_table_remove_element casts an element pointer straight
       back to its entry. */
    struct tazu_hash_element element;
    uint64_t hash_code; /* 0: empty slot */
};

/* Header and slots share one allocation, so growth replaces the whole state and any saved state
   pointer must be reloaded from p_impl. */
struct hash_table_state {
    tazu_hash_fn *hash_fn;
    tazu_hash_callback_eq_fn *equals_fn;
    tazu_hash_callback_destroy_fn *destroy_key_fn;
    tazu_hash_callback_destroy_fn *destroy_value_fn;
    struct tazu_allocator *alloc;
    size_t size;
    size_t entry_count;
    /* Highest entry count allowed before an insert must grow the table; always below size. */
    size_t max_load;
    /* Equals size - 1. Since size is a power of two, ANDing with it wraps an index around the
       array. */
    size_t mask;
    double max_load_factor;
    struct hash_table_entry slots[];
};

static const double s_max_load_factor = 0.95;
/* Largest power of two in a 64-bit size_t. Doubling it would wrap to 0, and the rounding loop in
   tazu_hash_table_init would never end for a larger request. */
static const size_t s_largest_size = (size_t)1 << 63;

static int s_required_bytes(size_t size, size_t *required) {
    size_t slot_bytes = 0;
    if (__builtin_mul_overflow(size, sizeof(struct hash_table_entry), &slot_bytes) ||
        __builtin_add_overflow(slot_bytes, sizeof(struct hash_table_state), required)) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    return 0;
}

/* Builds an empty slot array of the given size with the callbacks and allocator of the template.
   The size must be a power of two, at least 2, for the mask to work. The entry count is copied
   too, because s_grow re-places entries without counting them again. */
static struct hash_table_state *s_alloc_state(const struct hash_table_state *template_state, size_t size) {
    size_t required = 0;
    if (s_required_bytes(size, &required)) {
        return NULL;
    }
    /* Zeroed memory is required: a hash code of 0 is what marks a slot as empty. */
    struct hash_table_state *state = tazu_mem_calloc(template_state->alloc, 1, required);
    state->hash_fn = template_state->hash_fn;
    state->equals_fn = template_state->equals_fn;
    state->destroy_key_fn = template_state->destroy_key_fn;
    state->destroy_value_fn = template_state->destroy_value_fn;
    state->alloc = template_state->alloc;
    state->entry_count = template_state->entry_count;
    state->size = size;
    state->mask = size - 1;
    state->max_load_factor = s_max_load_factor;
    size_t max_load = (size_t)(s_max_load_factor * (double)size);
    /* Keeps at least one slot empty, which the loop in s_emplace needs in order to end. For 2
       slots 0.95 * 2 truncates to 1, and for 64 slots 60.8 truncates to 60. */
    state->max_load = max_load < size - 1 ? max_load : size - 1;
    return state;
}

/* Turns a key into the code stored in its slot. A NULL key gets a fixed code, so the hash callback
   never receives NULL; another key may share that code, since s_keys_match still tells them apart. */
static uint64_t s_hash_for(const struct hash_table_state *state, const void *key) {
    if (key == NULL) {
        return 42;
    }
    uint64_t hash_code = state->hash_fn(key);
    /* Code 0 is reserved for empty slots, so a callback result of 0 becomes 1. Keys hashing to 0
       and 1 then share a code and are separated by the equality callback. */
    return hash_code < 2 ? 1 : hash_code;
}

static inline bool s_keys_match(const struct hash_table_state *state, const void *a, const void *b) {
    return a == b || (a != NULL && b != NULL && state->equals_fn(a, b));
}

/* Gives how many slots past its home an entry sits; unsigned wraparound handles a probe that
   crossed the end. With 8 slots, code 14 has home 6, and at index 1 the result is (1 - 14) & 7 =
   3. */
static size_t s_distance(const struct hash_table_state *state, size_t index, uint64_t hash_code) {
    return (index - (size_t)hash_code) & state->mask;
}

/*
 * Finds |key|. On a miss, |*probe_idx| is the distance at which the lookup stopped. The slot's hash code decides
 * nearly every step: the equality callback runs only on equal codes, and an empty slot (code 0) or one nearer its
 * home than the probe ends a miss, since Robin Hood placement keeps every entry at least as near as a later one.
 */
static inline struct hash_table_entry *
s_find_entry(struct hash_table_state *state, uint64_t hash_code, const void *key, size_t *probe_idx) {
    const size_t mask = state->mask;
    struct hash_table_entry *slots = state->slots;
    const size_t index = (size_t)hash_code & mask;
    struct hash_table_entry *entry = &slots[index];
    uint64_t code = entry->hash_code;
    if (code == hash_code && s_keys_match(state, entry->element.key, key)) {
        return entry;
    }
    if (code == 0) {
        *probe_idx = 0;
        return NULL;
    }
    const size_t size = state->size;
    for (size_t n = 1; n < size; ++n) {
        entry = &slots[(index + n) & mask];
        code = entry->hash_code;
        if (code == hash_code && s_keys_match(state, entry->element.key, key)) {
            return entry;
        }
        /* Example with mask 7 and home 2: at n = 3 the probe is at slot 5. If that slot holds code
           12, whose home is 4, its distance is 1, which is less than 3, so the key cannot lie
           further on. */
        if (code == 0 || ((index + n - (size_t)code) & mask) < n) {
            *probe_idx = n;
            return NULL;
        }
    }
    *probe_idx = size;
    return NULL;
}

/* Robin Hood placement starting at |distance|; returns the slot the new entry lands in. */
static struct hash_table_entry *
s_emplace(struct hash_table_state *state, struct hash_table_entry carried, size_t distance) {
    /* Remembers only the first slot filled, because later swaps rehouse evicted entries rather
       than the one the caller asked to insert. */
    struct hash_table_entry *placed = NULL;
    while (carried.hash_code != 0) {
        size_t index = ((size_t)carried.hash_code + distance) & state->mask;
        struct hash_table_entry *victim = &state->slots[index];
        size_t victim_distance = s_distance(state, index, victim->hash_code);
        /* Take the slot if it is empty or its owner is nearer home than the carried entry. With 8
           slots and codes 2 and 3 at home, inserting code 10 passes slot 2, takes slot 3 at
           distance 1, and pushes code 3 on to slot 4. */
        if (victim->hash_code == 0 || victim_distance < distance) {
            struct hash_table_entry evicted = *victim;
            *victim = carried;
            carried = evicted;
            if (placed == NULL) {
                placed = victim;
            }
            /* The evicted entry continues from its own distance, which the increment below moves
               to the next slot. If the slot was empty, the carried code is now 0 and the loop
               ends. */
            distance = victim_distance;
        }
        distance++;
    }
    return placed;
}

/* Doubles the table. The old state is released only after every entry has been placed in the new
   one, so a failed size check leaves the map unchanged. */
static int s_grow(struct tazu_hash_table *map) {
    struct hash_table_state *old_state = map->p_impl;
    if (old_state->size >= s_largest_size) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    struct hash_table_state *new_state = s_alloc_state(old_state, old_state->size * 2);
    if (new_state == NULL) {
        return -1;
    }
    for (size_t i = 0; i < old_state->size; ++i) {
        if (old_state->slots[i].hash_code != 0) {
            /* Stored codes are reused, so the hash callback is not run again. Probing restarts at
               distance 0 because the wider mask can change the home slot. */
            s_emplace(new_state, old_state->slots[i], 0);
        }
    }
    tazu_mem_release(old_state->alloc, old_state);
    map->p_impl = new_state;
    return 0;
}

/* Backward-shift removal; returns the index of the slot finally cleared. */
static size_t s_remove_entry(struct hash_table_state *state, struct hash_table_entry *entry) {
    state->entry_count--;
    size_t index = (size_t)(entry - state->slots);
    for (;;) {
        size_t next = (index + 1) & state->mask;
        struct hash_table_entry *next_entry = &state->slots[next];
        /* An entry already at home must not move back, as a lookup starting at its home would miss
           it. With codes 3, 11 and 5 in slots 3 to 5 of 8, removing code 3 shifts 11 into slot 3,
           stops at 5 and clears slot 4. */
        if (next_entry->hash_code == 0 || s_distance(state, next, next_entry->hash_code) == 0) {
            break;
        }
        state->slots[index] = *next_entry;
        index = next;
    }
    memset(&state->slots[index], 0, sizeof(state->slots[index]));
    return index;
}

int tazu_hash_table_init(
    struct tazu_hash_table *map,
    struct tazu_allocator *alloc,
    size_t size,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn) {
    map->p_impl = NULL;
    if (size < 2) {
        size = 2;
    }
    if (size > s_largest_size) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    /* Rounds up to a power of two, so a request for 5 gives 8 slots. No room is added for the load
       limit: a request for 64 still grows on the 61st entry. */
    size_t slots = 2;
    while (slots < size) {
        slots <<= 1;
    }
    /* Members left out are zero, so the new table starts with an entry count of 0. */
    struct hash_table_state template_state = {
        .hash_fn = hash_fn,
        .equals_fn = equals_fn,
        .destroy_key_fn = destroy_key_fn,
        .destroy_value_fn = destroy_value_fn,
        .alloc = alloc,
    };
    map->p_impl = s_alloc_state(&template_state, slots);
    return map->p_impl ? 0 : -1;
}

/* Runs the destroy callbacks through tazu_hash_table_clear before releasing the block. Resetting
   p_impl makes a second call, or a call on a moved-from map, do nothing. */
void tazu_hash_table_clean_up(struct tazu_hash_table *map) {
    struct hash_table_state *state = map->p_impl;
    if (state == NULL) {
        return;
    }
    tazu_hash_table_clear(map);
    tazu_mem_release(state->alloc, state);
    map->p_impl = NULL;
}

void tazu_hash_table_swap(struct tazu_hash_table *a, struct tazu_hash_table *b) {
    struct hash_table_state *tmp = a->p_impl;
    a->p_impl = b->p_impl;
    b->p_impl = tmp;
}

/* Transfers ownership of the state. The destination is overwritten without being cleaned up, so it
   must not own a table, and the source needs a new init before it can be searched or filled. */
void tazu_hash_table_move(struct tazu_hash_table *to, struct tazu_hash_table *from) {
    to->p_impl = from->p_impl;
    from->p_impl = NULL;
}

size_t tazu_hash_table_get_entry_count(const struct tazu_hash_table *map) {
    return map->p_impl->entry_count;
}

/* A missing key is not an error: the return value is 0 either way and *p_elem is set to NULL. */
int tazu_hash_table_find(const struct tazu_hash_table *map, const void *key, struct tazu_hash_element **p_elem) {
    struct hash_table_state *state = map->p_impl;
    size_t probe_idx = 0;
    struct hash_table_entry *entry = s_find_entry(state, s_hash_for(state, key), key, &probe_idx);
    *p_elem = entry ? &entry->element : NULL;
    return 0;
}

/* Finds the key or inserts it with a NULL value. An existing entry keeps its stored key pointer,
   and both output pointers may be NULL. */
int tazu_hash_table_create(
    struct tazu_hash_table *map, const void *key, struct tazu_hash_element **p_elem, int *was_created) {
    struct hash_table_state *state = map->p_impl;
    uint64_t hash_code = s_hash_for(state, key);
    size_t probe_idx = 0;
    struct hash_table_entry *entry = s_find_entry(state, hash_code, key, &probe_idx);
    if (entry) {
        if (p_elem) {
            *p_elem = &entry->element;
        }
        if (was_created) {
            *was_created = 0;
        }
        return 0;
    }
    if (state->entry_count == SIZE_MAX) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    if (state->entry_count + 1 > state->max_load) {
        if (s_grow(map)) {
            return -1;
        }
        state = map->p_impl;
        /* The distance found earlier belonged to the old slot array, so placement starts again
           from the key's home. */
        probe_idx = 0;
    }
    state->entry_count++;
    struct hash_table_entry new_entry = {.element = {.key = key, .value = NULL}, .hash_code = hash_code};
    entry = s_emplace(state, new_entry, probe_idx);
    if (p_elem) {
        *p_elem = &entry->element;
    }
    if (was_created) {
        *was_created = 1;
    }
    return 0;
}

/* Inserts or replaces. A replaced key or value goes to its destroy callback only if the pointer
   differs from the new one, so storing the same pointer again does not destroy it. */
int tazu_hash_table_put(struct tazu_hash_table *map, const void *key, void *value, int *was_created) {
    struct tazu_hash_element *elem = NULL;
    int created = 0;
    if (tazu_hash_table_create(map, key, &elem, &created)) {
        return -1;
    }
    /* Read only after the create call, which may have grown the table and released the earlier
       state. */
    struct hash_table_state *state = map->p_impl;
    if (!created) {
        if (elem->key != key && state->destroy_key_fn) {
            state->destroy_key_fn((void *)elem->key);
        }
        /* Putting the value already stored must not free it. */
        if (elem->value != value && state->destroy_value_fn) {
            state->destroy_value_fn(elem->value);
        }
    }
    /* The key pointer is replaced even for an existing entry, since the old key may just have been
       destroyed. */
    elem->key = key;
    elem->value = value;
    if (was_created) {
        *was_created = created;
    }
    return 0;
}

/* Callbacks also run for a NULL key or value, so the ones supplied must accept NULL if the table
   can hold it. */
static void s_destroy_contents(struct hash_table_state *state, struct tazu_hash_element *element) {
    if (state->destroy_key_fn) {
        state->destroy_key_fn((void *)element->key);
    }
    if (state->destroy_value_fn) {
        state->destroy_value_fn(element->value);
    }
}

int tazu_hash_table_remove(
    struct tazu_hash_table *map, const void *key, struct tazu_hash_element *p_value, int *was_present) {
    struct hash_table_state *state = map->p_impl;
    size_t probe_idx = 0;
    struct hash_table_entry *entry = s_find_entry(state, s_hash_for(state, key), key, &probe_idx);
    if (was_present) {
        *was_present = entry != NULL;
    }
    if (entry == NULL) {
        return 0;
    }
    /* With p_value the caller receives the key and value pointers and the destroy callbacks are
       skipped; without it they are run here, before the shift overwrites the slot. */
    if (p_value) {
        *p_value = entry->element;
    } else {
        s_destroy_contents(state, &entry->element);
    }
    s_remove_entry(state, entry);
    return 0;
}

/* The element must point into this table's slots, as returned by find or create, and not be a copy
   such as the iterator's element. No destroy callback runs. */
int tazu_hash_table_remove_element(struct tazu_hash_table *map, struct tazu_hash_element *p_value) {
    s_remove_entry(map->p_impl, (struct hash_table_entry *)(void *)p_value);
    return 0;
}

/* Moves the iterator to the first occupied slot at or after start and copies its element. With
   none left, slot becomes limit, which is the condition tazu_hash_iter_done tests. */
static void s_seek_occupied(struct tazu_hash_iter *iter, size_t start) {
    const struct hash_table_state *state = iter->map->p_impl;
    for (size_t slot = start; slot < iter->limit; ++slot) {
        const struct hash_table_entry *entry = &state->slots[slot];
        if (entry->hash_code != 0) {
            iter->slot = slot;
            iter->element = entry->element;
            iter->status = TAZU_HASH_ITER_STATUS_READY_FOR_USE;
            return;
        }
    }
    iter->slot = iter->limit;
    iter->status = TAZU_HASH_ITER_STATUS_DONE;
}

struct tazu_hash_iter tazu_hash_iter_begin(const struct tazu_hash_table *map) {
    struct tazu_hash_iter iter = {
        .map = map,
        .element = {NULL, NULL},
        .slot = 0,
        .limit = map->p_impl->size,
        .status = TAZU_HASH_ITER_STATUS_READY_FOR_USE,
    };
    s_seek_occupied(&iter, 0);
    return iter;
}

bool tazu_hash_iter_done(const struct tazu_hash_iter *iter) {
    return iter->slot == iter->limit;
}

void tazu_hash_iter_next(struct tazu_hash_iter *iter) {
    /* After a delete at slot 0 the slot is SIZE_MAX, so adding 1 wraps to 0 and that slot is
       examined again. */
    s_seek_occupied(iter, iter->slot + 1);
}

/* Removes the current entry without ending the walk. Call tazu_hash_iter_next before using the
   iterator again, as its element is still a copy of the removed entry. */
void tazu_hash_iter_delete(struct tazu_hash_iter *iter, bool destroy_contents) {
    struct hash_table_state *state = iter->map->p_impl;
    struct hash_table_entry *entry = &state->slots[iter->slot];
    if (destroy_contents) {
        s_destroy_contents(state, &entry->element);
    }
    size_t last_cleared = s_remove_entry(state, entry);
    /* A shift that wrapped brought an entry already visited to the end of the walk. */
    if (last_cleared < iter->slot || last_cleared >= iter->limit) {
        /* With 8 slots, deleting slot 7 while slot 0 holds code 7 moves that entry to slot 7 and
           clears slot 0. The limit drops to 7, so the entry is not visited twice. */
        iter->limit--;
    }
    /* Re-examine this slot: it now holds the entry shifted back into it. Wraps to SIZE_MAX at 0 on purpose. */
    iter->slot--;
    iter->status = TAZU_HASH_ITER_STATUS_DELETE_CALLED;
}

/* Visits entries until the callback returns without the continue flag. The flags combine: a delete
   is carried out before an error or a stop is acted on. */
int tazu_hash_table_foreach(
    struct tazu_hash_table *map, int (*callback)(void *context, struct tazu_hash_element *p_element), void *context) {
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(map); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        /* The callback gets the live slot rather than the iterator's copy, so a value it changes
           stays changed in the table. */
        struct hash_table_entry *entry = &map->p_impl->slots[iter.slot];
        int result = callback(context, &entry->element);
        if (result & TAZU_COMMON_HASH_TABLE_ITER_DELETE) {
            /* No destroy callbacks run here, so a callback that asks for deletion must deal with
               the key and value itself. */
            tazu_hash_iter_delete(&iter, false);
        }
        if (result & TAZU_COMMON_HASH_TABLE_ITER_ERROR) {
            if (tazu_last_error() == 0) {
                tazu_raise_error(TAZU_ERROR_UNKNOWN);
            }
            return -1;
        }
        if (!(result & TAZU_COMMON_HASH_TABLE_ITER_CONTINUE)) {
            break;
        }
    }
    return 0;
}

/* Equal counts plus every key of a being found in b mean that both hold the same keys. Lookups use
   the hash and equality callbacks of b, so both tables should agree on key equality. */
bool tazu_hash_table_eq(
    const struct tazu_hash_table *a, const struct tazu_hash_table *b, tazu_hash_callback_eq_fn *value_eq) {
    const struct hash_table_state *state_a = a->p_impl;
    if (state_a->entry_count != b->p_impl->entry_count) {
        return false;
    }
    for (size_t i = 0; i < state_a->size; ++i) {
        const struct hash_table_entry *entry = &state_a->slots[i];
        if (entry->hash_code == 0) {
            continue;
        }
        struct tazu_hash_element *other = NULL;
        tazu_hash_table_find(b, entry->element.key, &other);
        if (other == NULL) {
            return false;
        }
        void *va = entry->element.value;
        void *vb = other->value;
        /* Identical pointers, including two NULLs, count as equal, and value_eq is never called
           with a NULL argument. */
        if (va != vb && (va == NULL || vb == NULL || !value_eq(va, vb))) {
            return false;
        }
    }
    return true;
}

void tazu_hash_table_clear(struct tazu_hash_table *map) {
    struct hash_table_state *state = map->p_impl;
    for (size_t i = 0; i < state->size; ++i) {
        struct hash_table_entry *entry = &state->slots[i];
        if (entry->hash_code != 0) {
            s_destroy_contents(state, &entry->element);
        }
    }
    /* Wipes all slots only after the callbacks have run; the capacity is kept for reuse. */
    memset(state->slots, 0, state->size * sizeof(state->slots[0]));
    state->entry_count = 0;
}

/* Joins the two 32-bit results of one lookup3 pass into a 64-bit code. The arguments first and
   second act as seeds, and both are overwritten in the local copies. */
static uint64_t s_lookup3(const void *bytes, size_t len, uint32_t first, uint32_t second) {
    uint32_t c = first;
    uint32_t b = second;
    tazu_private_hashlittle2(bytes, len, &c, &b);
    return ((uint64_t)b << 32) | c;
}

/* Shared by the C string, string and byte cursor hashes, so equal bytes give the same code
   whichever form the key takes. */
static const uint32_t s_first_seed = 0x885A308Du;
static const uint32_t s_second_seed = 0x3243F6A8u;

uint64_t tazu_hash_c_string(const void *item) {
    const char *text = item;
    return s_lookup3(text, strlen(text), s_first_seed, s_second_seed);
}

uint64_t tazu_hash_string(const void *item) {
    const struct tazu_string *str = item;
    return s_lookup3(tazu_string_bytes(str), str->len, s_first_seed, s_second_seed);
}

uint64_t tazu_hash_byte_cursor_ptr(const void *item) {
    const struct tazu_byte_cursor *cursor = item;
    return s_lookup3(cursor->ptr, cursor->len, s_first_seed, s_second_seed);
}

/* Hashes the address itself, not what it points to, so it belongs with tazu_ptr_eq. */
uint64_t tazu_hash_ptr(const void *item) {
    uint64_t value = (uint64_t)(uintptr_t)item;
    return s_lookup3(&value, sizeof(value), 0x28AED2A6u, 0x2B7E1516u);
}

/* Feeds item2 in as the seeds for hashing item1, so swapping the arguments generally gives a
   different result. */
uint64_t tazu_hash_combine(uint64_t item1, uint64_t item2) {
    return s_lookup3(&item1, sizeof(item1), (uint32_t)(item2 >> 32), (uint32_t)item2);
}

/* The low bits pick the home slot directly, so with 8 slots the keys 8, 16 and 24 all start at
   slot 0 and rely on probing. */
uint64_t tazu_hash_uint64_t_by_identity(const void *item) {
    return *(const uint64_t *)item;
}

/* FNV-1a over the bytes, with ASCII capitals folded to lower case first, so "Host" and "HOST" hash
   alike. Other bytes are unchanged, and a NULL array or zero length returns the starting value. */
uint64_t tazu_hash_array_ignore_case(const void *array, size_t len) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    const uint8_t *bytes = array;
    for (size_t i = 0; bytes != NULL && i < len; ++i) {
        uint8_t c = bytes[i];
        if (c >= 'A' && c <= 'Z') {
            c = (uint8_t)(c + ('a' - 'A'));
        }
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

uint64_t tazu_hash_byte_cursor_ptr_ignore_case(const void *item) {
    const struct tazu_byte_cursor *cursor = item;
    return tazu_hash_array_ignore_case(cursor->ptr, cursor->len);
}

bool tazu_hash_callback_c_str_eq(const void *a, const void *b) {
    return strcmp(a, b) == 0;
}

bool tazu_hash_callback_string_eq(const void *a, const void *b) {
    return tazu_string_eq(a, b);
}

void tazu_hash_callback_string_destroy(void *a) {
    tazu_string_destroy(a);
}

bool tazu_ptr_eq(const void *a, const void *b) {
    return a == b;
}

bool tazu_hash_compare_uint64_t_eq(const void *a, const void *b) {
    return *(const uint64_t *)a == *(const uint64_t *)b;
}

/* Checks the header's invariants in constant time; it does not inspect the slots or their order. */
bool tazu_hash_table_is_valid(const struct tazu_hash_table *map) {
    const struct hash_table_state *state = map ? map->p_impl : NULL;
    if (state == NULL) {
        return false;
    }
    bool power_of_two = state->size >= 2 && (state->size & (state->size - 1)) == 0;
    return state->hash_fn && state->equals_fn && state->alloc && power_of_two && state->mask == state->size - 1 &&
           state->entry_count <= state->max_load && state->max_load < state->size &&
           state->max_load_factor == s_max_load_factor;
}

bool tazu_hash_iter_is_valid(const struct tazu_hash_iter *iter) {
    if (iter == NULL || iter->map == NULL || !tazu_hash_table_is_valid(iter->map)) {
        return false;
    }
    /* SIZE_MAX is a legitimate slot value between deleting at slot 0 and the following
       tazu_hash_iter_next. */
    return iter->limit <= iter->map->p_impl->size && (iter->slot <= iter->limit || iter->slot == SIZE_MAX);
}
