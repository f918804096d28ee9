/* The HPACK indexing context: the static table with its index of names by length, and the dynamic table (a ring of
 * entries, with two reverse indexes where an encoder looks fields up) that each encoder and decoder keeps. */

#include "private/hpack.h"
#include "private/strutil.h"

#include <tazu/http/http.h>

#include <tazu/common/assert.h>
#include <tazu/common/math.h>

#include <string.h>

#define S_STATIC_TABLE_SIZE 61
/* Ring slots a new context starts with: as many entries as the default table size can hold (each takes at least the
 * 32 octets of its overhead), so that a table of the default size never moves its ring; and the slots of its two
 * indexes, which keep that many entries under their greatest load. */
#define S_INITIAL_RING_CAPACITY (TAZU_HPACK_DEFAULT_TABLE_SIZE / TAZU_HPACK_ENTRY_OVERHEAD)
#define S_INITIAL_INDEX_SLOTS (2 * S_INITIAL_RING_CAPACITY)

#define S_HEADER(name_literal, value_literal)                                                                          \
    {                                                                                                                  \
        .name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(name_literal),                                                      \
        .value = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(value_literal),                                                    \
        .compression = TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE,                                                         \
    }

/* RFC 7541 Appendix A; slot 0 holds no entry. */
static const struct tazu_http_header s_static_header_table[S_STATIC_TABLE_SIZE + 1] = {
    [1] = S_HEADER(":authority", ""),
    [2] = S_HEADER(":method", "GET"),
    [3] = S_HEADER(":method", "POST"),
    [4] = S_HEADER(":path", "/"),
    [5] = S_HEADER(":path", "/index.html"),
    [6] = S_HEADER(":scheme", "http"),
    [7] = S_HEADER(":scheme", "https"),
    [8] = S_HEADER(":status", "200"),
    [9] = S_HEADER(":status", "204"),
    [10] = S_HEADER(":status", "206"),
    [11] = S_HEADER(":status", "304"),
    [12] = S_HEADER(":status", "400"),
    [13] = S_HEADER(":status", "404"),
    [14] = S_HEADER(":status", "500"),
    [15] = S_HEADER("accept-charset", ""),
    [16] = S_HEADER("accept-encoding", "gzip, deflate"),
    [17] = S_HEADER("accept-language", ""),
    [18] = S_HEADER("accept-ranges", ""),
    [19] = S_HEADER("accept", ""),
    [20] = S_HEADER("access-control-allow-origin", ""),
    [21] = S_HEADER("age", ""),
    [22] = S_HEADER("allow", ""),
    [23] = S_HEADER("authorization", ""),
    [24] = S_HEADER("cache-control", ""),
    [25] = S_HEADER("content-disposition", ""),
    [26] = S_HEADER("content-encoding", ""),
    [27] = S_HEADER("content-language", ""),
    [28] = S_HEADER("content-length", ""),
    [29] = S_HEADER("content-location", ""),
    [30] = S_HEADER("content-range", ""),
    [31] = S_HEADER("content-type", ""),
    [32] = S_HEADER("cookie", ""),
    [33] = S_HEADER("date", ""),
    [34] = S_HEADER("etag", ""),
    [35] = S_HEADER("expect", ""),
    [36] = S_HEADER("expires", ""),
    [37] = S_HEADER("from", ""),
    [38] = S_HEADER("host", ""),
    [39] = S_HEADER("if-match", ""),
    [40] = S_HEADER("if-modified-since", ""),
    [41] = S_HEADER("if-none-match", ""),
    [42] = S_HEADER("if-range", ""),
    [43] = S_HEADER("if-unmodified-since", ""),
    [44] = S_HEADER("last-modified", ""),
    [45] = S_HEADER("link", ""),
    [46] = S_HEADER("location", ""),
    [47] = S_HEADER("max-forwards", ""),
    [48] = S_HEADER("proxy-authenticate", ""),
    [49] = S_HEADER("proxy-authorization", ""),
    [50] = S_HEADER("range", ""),
    [51] = S_HEADER("referer", ""),
    [52] = S_HEADER("refresh", ""),
    [53] = S_HEADER("retry-after", ""),
    [54] = S_HEADER("server", ""),
    [55] = S_HEADER("set-cookie", ""),
    [56] = S_HEADER("strict-transport-security", ""),
    [57] = S_HEADER("transfer-encoding", ""),
    [58] = S_HEADER("user-agent", ""),
    [59] = S_HEADER("vary", ""),
    [60] = S_HEADER("via", ""),
    [61] = S_HEADER("www-authenticate", ""),
};

/* The static table's names by length: each name's lowest index, the rest of the row 0. A field's static index is
 * found by comparing it with the few names of its length, without hashing it. */
#define S_LONGEST_STATIC_NAME 27
#define S_STATIC_NAMES_PER_LENGTH 8
static uint8_t s_static_names_by_length[S_LONGEST_STATIC_NAME + 1][S_STATIC_NAMES_PER_LENGTH];

/* The lowest static index named |name|, or 0. */
static size_t s_static_name_index(struct tazu_byte_cursor name) {
    if (name.len > S_LONGEST_STATIC_NAME) {
        return 0;
    }
    const uint8_t *row = s_static_names_by_length[name.len];
    for (size_t i = 0; i < S_STATIC_NAMES_PER_LENGTH && row[i] != 0; ++i) {
        const uint8_t *candidate = s_static_header_table[row[i]].name.ptr;
        /* The last byte tells most names of one length apart. */
        if (candidate[name.len - 1] == name.ptr[name.len - 1] &&
            tazu_strutil_bytes_eq(tazu_byte_cursor_from_array(candidate, name.len), name)) {
            return row[i];
        }
    }
    return 0;
}

/* The static index of |field|'s name and value, searched among the entries of the name at |name_index|, or 0. Only
 * ":method", ":path", ":scheme", ":status" and "accept-encoding" have static entries with values. */
static size_t s_static_field_index(const struct tazu_http_header *field, size_t name_index) {
    if (field->value.len == 0) {
        return 0;
    }
    const struct tazu_byte_cursor name = s_static_header_table[name_index].name;
    for (size_t i = name_index; i <= S_STATIC_TABLE_SIZE && tazu_strutil_bytes_eq(s_static_header_table[i].name, name);
         ++i) {
        if (tazu_strutil_bytes_eq(s_static_header_table[i].value, field->value)) {
            return i;
        }
    }
    return 0;
}

/* Keys of both indexes are struct tazu_hpack_entry. */
static uint64_t s_entry_hash(const void *key) {
    const struct tazu_hpack_entry *entry = key;
    uint64_t h = entry->name_hash ^ (entry->value_hash * 0x9E3779B97F4A7C15ULL);
    return h ^ (h >> 31);
}

static bool s_entry_eq(const void *a, const void *b) {
    const struct tazu_hpack_entry *left = a;
    const struct tazu_hpack_entry *right = b;
    return left->name_hash == right->name_hash && left->value_hash == right->value_hash &&
           tazu_strutil_bytes_eq(left->header.name, right->header.name) &&
           tazu_strutil_bytes_eq(left->header.value, right->header.value);
}

static uint64_t s_entry_hash_name_only(const void *key) {
    const struct tazu_hpack_entry *entry = key;
    return entry->name_hash;
}

static bool s_entry_eq_name_only(const void *a, const void *b) {
    const struct tazu_hpack_entry *left = a;
    const struct tazu_hpack_entry *right = b;
    return left->name_hash == right->name_hash && tazu_strutil_bytes_eq(left->header.name, right->header.name);
}

void tazu_hpack_entry_init(struct tazu_hpack_entry *field, const struct tazu_http_header *header) {
    field->header = *header;
    field->name_hash = 0;
    field->value_hash = 0;
    field->hashed = false;
}

/* The hashes, the first time something needs them. */
static void s_hash_field(struct tazu_hpack_entry *field) {
    if (!field->hashed) {
        field->name_hash = tazu_strutil_hash_bytes(field->header.name);
        field->value_hash = tazu_strutil_hash_bytes(field->header.value);
        field->hashed = true;
    }
}

void tazu_hpack_static_table_init(struct tazu_allocator *allocator) {
    (void)allocator;
    memset(s_static_names_by_length, 0, sizeof(s_static_names_by_length));
    for (size_t i = 1; i <= S_STATIC_TABLE_SIZE; ++i) {
        const struct tazu_byte_cursor name = s_static_header_table[i].name;
        if (i > 1 && tazu_strutil_bytes_eq(s_static_header_table[i - 1].name, name)) {
            continue; /* the name's lowest index is in already */
        }
        TAZU_FATAL_ASSERT(name.len <= S_LONGEST_STATIC_NAME);
        uint8_t *row = s_static_names_by_length[name.len];
        size_t at = 0;
        while (at < S_STATIC_NAMES_PER_LENGTH && row[at] != 0) {
            ++at;
        }
        TAZU_FATAL_ASSERT(at < S_STATIC_NAMES_PER_LENGTH);
        row[at] = (uint8_t)i;
    }
    tazu_hpack_huffman_tables_init();
}

void tazu_hpack_static_table_clean_up(void) {}

/* ---- the dynamic table ---- */

/* Ages are below the entry count and index_0 below the ring's capacity: a subtraction wraps them, where a division
 * would cost more than the rest of a look-up. */
static size_t s_ring_position(const struct tazu_hpack_context *context, size_t age) {
    const size_t position = context->dynamic_table.index_0 + age;
    const size_t capacity = context->dynamic_table.buffer_capacity;
    return position >= capacity ? position - capacity : position;
}

static void s_register_entry(struct tazu_hpack_context *context, size_t position) {
    if (!context->indexed) {
        return;
    }
    const struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[position];
    /* Both tables replace an older entry's mapping: the newest entry of a name or of a field wins. */
    int result = tazu_hash_table_put(&context->dynamic_table.reverse_lookup, entry, NULL, NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
    result = tazu_hash_table_put(&context->dynamic_table.reverse_lookup_name_only, entry, NULL, NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
}

/* The keys point into the ring: after the ring moved, every entry is registered again, oldest first. */
static void s_rebuild_reverse_lookups(struct tazu_hpack_context *context) {
    if (!context->indexed) {
        return;
    }
    tazu_hash_table_clear(&context->dynamic_table.reverse_lookup);
    tazu_hash_table_clear(&context->dynamic_table.reverse_lookup_name_only);
    for (size_t age = context->dynamic_table.num_elements; age > 0; --age) {
        s_register_entry(context, s_ring_position(context, age - 1));
    }
}

/* Moves the entries into a ring of |new_capacity| slots, the newest at position 0. */
static void s_relayout_ring(struct tazu_hpack_context *context, size_t new_capacity) {
    TAZU_ASSERT(new_capacity >= context->dynamic_table.num_elements);
    struct tazu_hpack_entry *new_buffer = NULL;
    if (new_capacity > 0) {
        new_buffer = tazu_mem_calloc(context->allocator, new_capacity, sizeof(struct tazu_hpack_entry));
    }
    for (size_t age = 0; age < context->dynamic_table.num_elements; ++age) {
        new_buffer[age] = context->dynamic_table.buffer[s_ring_position(context, age)];
    }
    tazu_mem_release(context->allocator, context->dynamic_table.buffer);
    context->dynamic_table.buffer = new_buffer;
    context->dynamic_table.buffer_capacity = new_capacity;
    context->dynamic_table.index_0 = 0;
    s_rebuild_reverse_lookups(context);
}

/* Removes |entry|'s mapping from |table| only when it is this very entry's: a newer one of the same key keeps its. */
static int s_unregister_entry(struct tazu_hash_table *table, const struct tazu_hpack_entry *entry) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(table, entry, &element);
    if (element == NULL || element->key != entry) {
        return TAZU_OP_SUCCESS;
    }
    return tazu_hash_table_remove_element(table, element);
}

static int s_evict_oldest(struct tazu_hpack_context *context) {
    TAZU_ASSERT(context->dynamic_table.num_elements > 0);
    size_t position = s_ring_position(context, context->dynamic_table.num_elements - 1);
    struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[position];

    if (context->indexed && s_unregister_entry(&context->dynamic_table.reverse_lookup, entry)) {
        TAZU_LOGF_ERROR(
            context->log_subject,
            "id=%p [HPACK]: %s",
            context->log_id,
            "Failed to remove header from the reverse lookup table");
        return TAZU_OP_ERR;
    }
    if (context->indexed && s_unregister_entry(&context->dynamic_table.reverse_lookup_name_only, entry)) {
        TAZU_LOGF_ERROR(
            context->log_subject,
            "id=%p [HPACK]: %s",
            context->log_id,
            "Failed to remove header from the reverse lookup (name-only) table");
        return TAZU_OP_ERR;
    }
    context->dynamic_table.size -= tazu_hpack_get_header_size(&entry->header);
    context->dynamic_table.num_elements--;
    context->dynamic_table.octets_live -= entry->header.name.len + entry->header.value.len;
    if (context->dynamic_table.num_elements == 0) {
        context->dynamic_table.octets_head = 0;
    }
    memset(entry, 0, sizeof(*entry));
    return TAZU_OP_SUCCESS;
}

/* ---- the entries' octets ---- */

/* Where the oldest entry's block starts (its name, also when that is empty). */
static size_t s_oldest_block(const struct tazu_hpack_context *context) {
    const struct tazu_hpack_entry *oldest =
        &context->dynamic_table.buffer[s_ring_position(context, context->dynamic_table.num_elements - 1)];
    return (size_t)(oldest->header.name.ptr - context->dynamic_table.octets);
}

/* Room for a block of |size| bytes after the newest one, or SIZE_MAX. */
static size_t s_find_room(const struct tazu_hpack_context *context, size_t size) {
    const size_t capacity = context->dynamic_table.octets_capacity;
    const size_t head = context->dynamic_table.octets_head;
    if (context->dynamic_table.num_elements == 0) {
        return size <= capacity ? 0 : SIZE_MAX;
    }
    const size_t tail = s_oldest_block(context);
    const bool wrapped = head < tail || (head == tail && context->dynamic_table.octets_live > 0);
    if (wrapped) {
        return tail - head >= size ? head : SIZE_MAX;
    }
    if (capacity - head >= size) {
        return head;
    }
    return tail >= size ? 0 : SIZE_MAX;
}

/* Moves the blocks, oldest first, to the start of a new ring of |capacity| bytes; the old ring is handed back in
 * |*old| for the caller to release once nothing refers to it. */
static void s_repack_octets(struct tazu_hpack_context *context, size_t capacity, uint8_t **old) {
    uint8_t *octets = capacity > 0 ? tazu_mem_acquire(context->allocator, capacity) : NULL;
    size_t at = 0;
    for (size_t age = context->dynamic_table.num_elements; age > 0; --age) {
        struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[s_ring_position(context, age - 1)];
        const size_t name_len = entry->header.name.len;
        const size_t value_len = entry->header.value.len;
        if (name_len + value_len > 0) {
            memcpy(octets + at, entry->header.name.ptr, name_len + value_len);
        }
        entry->header.name = tazu_byte_cursor_from_array(octets + at, name_len);
        entry->header.value = tazu_byte_cursor_from_array(octets + at + name_len, value_len);
        at += name_len + value_len;
    }
    *old = context->dynamic_table.octets;
    context->dynamic_table.octets = octets;
    context->dynamic_table.octets_capacity = capacity;
    context->dynamic_table.octets_head = at;
}

/* A block of |size| bytes for the newest entry, the ring grown (|*old| then holds the old one) when none is free. */
static uint8_t *s_place_block(struct tazu_hpack_context *context, size_t size, uint8_t **old) {
    *old = NULL;
    size_t at = context->dynamic_table.octets != NULL ? s_find_room(context, size) : SIZE_MAX;
    if (at == SIZE_MAX) {
        /* At least twice what the entries and this block take, so that after the repack the block fits; at most
         * twice the table's size, where a block always finds room (the end left unused is shorter than a block, and
         * the blocks with it take less than the table's size). */
        size_t needed = 2 * (context->dynamic_table.octets_live + size);
        /* From the first block on, room for a table of the default size (or a smaller one) whole. */
        size_t capacity = tazu_max_size(
            tazu_max_size(context->dynamic_table.octets_capacity * 2, needed), 2 * TAZU_HPACK_DEFAULT_TABLE_SIZE);
        capacity = tazu_max_size(tazu_min_size(capacity, 2 * context->dynamic_table.max_size), needed);
        s_repack_octets(context, capacity, old);
        at = s_find_room(context, size);
        TAZU_FATAL_ASSERT(at != SIZE_MAX);
    }
    context->dynamic_table.octets_head = at + size;
    context->dynamic_table.octets_live += size;
    return context->dynamic_table.octets + at;
}

static void s_context_init(
    struct tazu_hpack_context *context,
    struct tazu_allocator *allocator,
    tazu_log_subject_t log_subject,
    const void *log_id,
    bool indexed) {
    memset(context, 0, sizeof(*context));
    context->allocator = allocator;
    context->log_subject = log_subject;
    context->log_id = log_id;
    context->indexed = indexed;
    context->dynamic_table.max_size = TAZU_HPACK_DEFAULT_TABLE_SIZE;
    context->dynamic_table.buffer_capacity = S_INITIAL_RING_CAPACITY;
    context->dynamic_table.buffer =
        tazu_mem_calloc(allocator, S_INITIAL_RING_CAPACITY, sizeof(struct tazu_hpack_entry));
    if (!indexed) {
        return;
    }
    int result = tazu_hash_table_init(
        &context->dynamic_table.reverse_lookup, allocator, S_INITIAL_INDEX_SLOTS, s_entry_hash, s_entry_eq, NULL, NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
    result = tazu_hash_table_init(
        &context->dynamic_table.reverse_lookup_name_only,
        allocator,
        S_INITIAL_INDEX_SLOTS,
        s_entry_hash_name_only,
        s_entry_eq_name_only,
        NULL,
        NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
}

void tazu_hpack_context_init(
    struct tazu_hpack_context *context,
    struct tazu_allocator *allocator,
    tazu_log_subject_t log_subject,
    const void *log_id) {
    s_context_init(context, allocator, log_subject, log_id, true);
}

void tazu_hpack_context_init_unindexed(
    struct tazu_hpack_context *context,
    struct tazu_allocator *allocator,
    tazu_log_subject_t log_subject,
    const void *log_id) {
    s_context_init(context, allocator, log_subject, log_id, false);
}

void tazu_hpack_context_clean_up(struct tazu_hpack_context *context) {
    if (context->allocator == NULL) {
        return;
    }
    tazu_mem_release(context->allocator, context->dynamic_table.octets);
    tazu_mem_release(context->allocator, context->dynamic_table.buffer);
    tazu_hash_table_clean_up(&context->dynamic_table.reverse_lookup);
    tazu_hash_table_clean_up(&context->dynamic_table.reverse_lookup_name_only);
    memset(context, 0, sizeof(*context));
}

size_t tazu_hpack_get_header_size(const struct tazu_http_header *header) {
    return header->name.len + header->value.len + TAZU_HPACK_ENTRY_OVERHEAD;
}

size_t tazu_hpack_get_dynamic_table_num_elements(const struct tazu_hpack_context *context) {
    return context->dynamic_table.num_elements;
}

size_t tazu_hpack_get_dynamic_table_max_size(const struct tazu_hpack_context *context) {
    return context->dynamic_table.max_size;
}

const struct tazu_http_header *tazu_hpack_get_header(const struct tazu_hpack_context *context, size_t index) {
    if (index == 0) {
        tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
        return NULL;
    }
    if (index < TAZU_HPACK_DYNAMIC_TABLE_FIRST_INDEX) {
        return &s_static_header_table[index];
    }
    size_t age = index - TAZU_HPACK_DYNAMIC_TABLE_FIRST_INDEX;
    if (age >= context->dynamic_table.num_elements) {
        tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
        return NULL;
    }
    return &context->dynamic_table.buffer[s_ring_position(context, age)].header;
}

static size_t s_dynamic_index(const struct tazu_hpack_context *context, const struct tazu_hash_element *element) {
    size_t position = (size_t)((const struct tazu_hpack_entry *)element->key - context->dynamic_table.buffer);
    size_t capacity = context->dynamic_table.buffer_capacity;
    const size_t index_0 = context->dynamic_table.index_0;
    size_t age = position >= index_0 ? position - index_0 : position + capacity - index_0;
    return age + TAZU_HPACK_DYNAMIC_TABLE_FIRST_INDEX;
}

size_t tazu_hpack_find_index_entry(
    const struct tazu_hpack_context *context, struct tazu_hpack_entry *field, bool search_value, bool *found_value) {
    *found_value = false;
    struct tazu_hash_element *element = NULL;
    const size_t static_name = s_static_name_index(field->header.name);

    if (search_value) {
        size_t index = static_name != 0 ? s_static_field_index(&field->header, static_name) : 0;
        if (index != 0) {
            *found_value = true;
            return index;
        }
        if (context->indexed) {
            s_hash_field(field);
            tazu_hash_table_find(&context->dynamic_table.reverse_lookup, field, &element);
        }
        if (element != NULL) {
            /* An empty value is never sent as a full match (":authority" with no value is a literal). */
            *found_value = field->header.value.len > 0;
            return s_dynamic_index(context, element);
        }
    }
    if (static_name != 0) {
        return static_name;
    }
    if (context->indexed) {
        s_hash_field(field);
        tazu_hash_table_find(&context->dynamic_table.reverse_lookup_name_only, field, &element);
    }
    if (element != NULL) {
        return s_dynamic_index(context, element);
    }
    return 0;
}

size_t tazu_hpack_find_index(
    const struct tazu_hpack_context *context,
    const struct tazu_http_header *header,
    bool search_value,
    bool *found_value) {
    struct tazu_hpack_entry field;
    tazu_hpack_entry_init(&field, header);
    return tazu_hpack_find_index_entry(context, &field, search_value, found_value);
}

int tazu_hpack_insert_entry(struct tazu_hpack_context *context, struct tazu_hpack_entry *field) {
    const struct tazu_http_header *header = &field->header;
    if (context->dynamic_table.max_size == 0) {
        return TAZU_OP_SUCCESS;
    }
    size_t header_size = tazu_hpack_get_header_size(header);
    /* Larger than the whole table: the table empties and the entry is not kept (RFC 7541 section 4.4). */
    if (header_size > context->dynamic_table.max_size) {
        while (context->dynamic_table.num_elements > 0) {
            if (s_evict_oldest(context)) {
                return TAZU_OP_ERR;
            }
        }
        return TAZU_OP_SUCCESS;
    }
    while (context->dynamic_table.size + header_size > context->dynamic_table.max_size) {
        if (s_evict_oldest(context)) {
            return TAZU_OP_ERR;
        }
    }
    if (context->dynamic_table.num_elements == context->dynamic_table.buffer_capacity) {
        /* At least one slot more, also from a ring a resize left with one or two slots. */
        size_t capacity = context->dynamic_table.buffer_capacity;
        size_t grown = capacity == 0 ? S_INITIAL_RING_CAPACITY : capacity + tazu_max_size(capacity / 2, 1);
        s_relayout_ring(context, grown);
    }

    if (context->indexed) {
        s_hash_field(field);
    }
    /* A field made of an entry's own bytes (an entry perhaps just evicted, whose bytes the new block may take) is
     * copied aside first. */
    const uint8_t *octets_begin = context->dynamic_table.octets;
    const uint8_t *octets_end = octets_begin == NULL ? NULL : octets_begin + context->dynamic_table.octets_capacity;
    uint8_t *aside = NULL;
    struct tazu_byte_cursor name = header->name;
    struct tazu_byte_cursor value = header->value;
    if (octets_begin != NULL && ((name.len > 0 && name.ptr >= octets_begin && name.ptr < octets_end) ||
                                 (value.len > 0 && value.ptr >= octets_begin && value.ptr < octets_end))) {
        aside = tazu_mem_acquire(context->allocator, name.len + value.len);
        memcpy(aside, name.ptr, name.len);
        if (value.len > 0) {
            memcpy(aside + name.len, value.ptr, value.len);
        }
        name = tazu_byte_cursor_from_array(aside, name.len);
        value = tazu_byte_cursor_from_array(aside + name.len, value.len);
    }
    uint8_t *old_octets = NULL;
    uint8_t *block = s_place_block(context, name.len + value.len, &old_octets);
    if (name.len > 0) {
        memcpy(block, name.ptr, name.len);
    }
    if (value.len > 0) {
        memcpy(block + name.len, value.ptr, value.len);
    }
    tazu_mem_release(context->allocator, old_octets);
    tazu_mem_release(context->allocator, aside);

    size_t capacity = context->dynamic_table.buffer_capacity;
    context->dynamic_table.index_0 =
        context->dynamic_table.index_0 == 0 ? capacity - 1 : context->dynamic_table.index_0 - 1;
    struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[context->dynamic_table.index_0];
    entry->header.name = tazu_byte_cursor_from_array(block, name.len);
    entry->header.value = tazu_byte_cursor_from_array(block + name.len, value.len);
    entry->header.compression = header->compression;
    entry->name_hash = field->name_hash;
    entry->value_hash = field->value_hash;
    entry->hashed = field->hashed;
    context->dynamic_table.num_elements++;
    context->dynamic_table.size += header_size;
    s_register_entry(context, context->dynamic_table.index_0);
    return TAZU_OP_SUCCESS;
}

int tazu_hpack_insert_header(struct tazu_hpack_context *context, const struct tazu_http_header *header) {
    struct tazu_hpack_entry field;
    tazu_hpack_entry_init(&field, header);
    return tazu_hpack_insert_entry(context, &field);
}

int tazu_hpack_resize_dynamic_table(struct tazu_hpack_context *context, size_t new_max_size) {
    if (new_max_size == context->dynamic_table.max_size) {
        return TAZU_OP_SUCCESS;
    }
    if (new_max_size > TAZU_HPACK_MAX_TABLE_SIZE) {
        TAZU_LOGF_ERROR(
            context->log_subject,
            "id=%p [HPACK]: New dynamic table max size %zu is greater than the supported max size (%zu)",
            context->log_id,
            new_max_size,
            (size_t)TAZU_HPACK_MAX_TABLE_SIZE);
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    while (context->dynamic_table.size > new_max_size) {
        if (s_evict_oldest(context)) {
            return TAZU_OP_ERR;
        }
    }
    s_relayout_ring(context, context->dynamic_table.num_elements);
    context->dynamic_table.max_size = new_max_size;
    /* A smaller table gives back what its octets no longer need. */
    if (context->dynamic_table.octets_capacity > 2 * new_max_size) {
        uint8_t *old_octets = NULL;
        s_repack_octets(context, 2 * new_max_size, &old_octets);
        tazu_mem_release(context->allocator, old_octets);
    }
    return TAZU_OP_SUCCESS;
}
