/* The HPACK indexing context: the static table with its two process-wide indexes, and the dynamic table (a ring of
 * entries with two reverse indexes) that each encoder and decoder keeps. */

#include "private/hpack.h"

#include <tazu/http/http.h>

#include <tazu/common/assert.h>
#include <tazu/common/math.h>

#include <string.h>

#define S_STATIC_TABLE_SIZE 61
/* Ring slots and index buckets a new context starts with. */
#define S_INITIAL_RING_CAPACITY 512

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

/* The static entries with their hashes: the keys of the two static indexes, whose values are the indexes. */
static struct tazu_hpack_entry s_static_entries[S_STATIC_TABLE_SIZE + 1];
static struct tazu_hash_table s_static_header_reverse_lookup;
static struct tazu_hash_table s_static_header_reverse_lookup_name_only;
/* Of the names whose static entries carry values (":method", ":path", ":scheme", ":status", "accept-encoding"): only
 * these can match a static entry by name and value. */
static uint64_t s_static_valued_name_hashes[5];

/* Keys of every index are struct tazu_hpack_entry. */
static uint64_t s_entry_hash(const void *key) {
    const struct tazu_hpack_entry *entry = key;
    return tazu_hash_combine(entry->name_hash, entry->value_hash);
}

static bool s_entry_eq(const void *a, const void *b) {
    const struct tazu_hpack_entry *left = a;
    const struct tazu_hpack_entry *right = b;
    return left->name_hash == right->name_hash && left->value_hash == right->value_hash &&
           tazu_byte_cursor_eq(&left->header.name, &right->header.name) &&
           tazu_byte_cursor_eq(&left->header.value, &right->header.value);
}

static uint64_t s_entry_hash_name_only(const void *key) {
    const struct tazu_hpack_entry *entry = key;
    return entry->name_hash;
}

static bool s_entry_eq_name_only(const void *a, const void *b) {
    const struct tazu_hpack_entry *left = a;
    const struct tazu_hpack_entry *right = b;
    return left->name_hash == right->name_hash && tazu_byte_cursor_eq(&left->header.name, &right->header.name);
}

void tazu_hpack_entry_init(struct tazu_hpack_entry *field, const struct tazu_http_header *header) {
    field->header = *header;
    field->name_hash = tazu_hash_byte_cursor_ptr(&header->name);
    field->value_hash = tazu_hash_byte_cursor_ptr(&header->value);
}

void tazu_hpack_static_table_init(struct tazu_allocator *allocator) {
    int result = tazu_hash_table_init(
        &s_static_header_reverse_lookup, allocator, S_STATIC_TABLE_SIZE, s_entry_hash, s_entry_eq, NULL, NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
    result = tazu_hash_table_init(
        &s_static_header_reverse_lookup_name_only,
        allocator,
        S_STATIC_TABLE_SIZE,
        s_entry_hash_name_only,
        s_entry_eq_name_only,
        NULL,
        NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);

    /* From the end, so that a name shared by several entries maps to the lowest index (":method" to 2). */
    for (size_t i = S_STATIC_TABLE_SIZE; i > 0; --i) {
        tazu_hpack_entry_init(&s_static_entries[i], &s_static_header_table[i]);
        result = tazu_hash_table_put(&s_static_header_reverse_lookup, &s_static_entries[i], (void *)i, NULL);
        TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
        result = tazu_hash_table_put(&s_static_header_reverse_lookup_name_only, &s_static_entries[i], (void *)i, NULL);
        TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
    }
    const size_t valued[] = {2, 4, 6, 8, 16};
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(valued); ++i) {
        s_static_valued_name_hashes[i] = s_static_entries[valued[i]].name_hash;
    }
    tazu_hpack_huffman_tables_init();
}

void tazu_hpack_static_table_clean_up(void) {
    tazu_hash_table_clean_up(&s_static_header_reverse_lookup);
    tazu_hash_table_clean_up(&s_static_header_reverse_lookup_name_only);
}

/* ---- the dynamic table ---- */

static size_t s_ring_position(const struct tazu_hpack_context *context, size_t age) {
    return (context->dynamic_table.index_0 + age) % context->dynamic_table.buffer_capacity;
}

static void s_register_entry(struct tazu_hpack_context *context, size_t position) {
    const struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[position];
    /* Both tables replace an older entry's mapping: the newest entry of a name or of a field wins. */
    int result = tazu_hash_table_put(&context->dynamic_table.reverse_lookup, entry, NULL, NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
    result = tazu_hash_table_put(&context->dynamic_table.reverse_lookup_name_only, entry, NULL, NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
}

/* The keys point into the ring: after the ring moved, every entry is registered again, oldest first. */
static void s_rebuild_reverse_lookups(struct tazu_hpack_context *context) {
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

    if (s_unregister_entry(&context->dynamic_table.reverse_lookup, entry)) {
        TAZU_LOGF_ERROR(
            context->log_subject,
            "id=%p [HPACK]: %s",
            context->log_id,
            "Failed to remove header from the reverse lookup table");
        return TAZU_OP_ERR;
    }
    if (s_unregister_entry(&context->dynamic_table.reverse_lookup_name_only, entry)) {
        TAZU_LOGF_ERROR(
            context->log_subject,
            "id=%p [HPACK]: %s",
            context->log_id,
            "Failed to remove header from the reverse lookup (name-only) table");
        return TAZU_OP_ERR;
    }
    context->dynamic_table.size -= tazu_hpack_get_header_size(&entry->header);
    context->dynamic_table.num_elements--;
    /* The block starts at the name, also when the name is empty. */
    tazu_mem_release(context->allocator, (void *)entry->header.name.ptr);
    memset(entry, 0, sizeof(*entry));
    return TAZU_OP_SUCCESS;
}

void tazu_hpack_context_init(
    struct tazu_hpack_context *context,
    struct tazu_allocator *allocator,
    tazu_log_subject_t log_subject,
    const void *log_id) {
    memset(context, 0, sizeof(*context));
    context->allocator = allocator;
    context->log_subject = log_subject;
    context->log_id = log_id;
    context->dynamic_table.max_size = TAZU_HPACK_DEFAULT_TABLE_SIZE;
    context->dynamic_table.buffer_capacity = S_INITIAL_RING_CAPACITY;
    context->dynamic_table.buffer =
        tazu_mem_calloc(allocator, S_INITIAL_RING_CAPACITY, sizeof(struct tazu_hpack_entry));
    int result = tazu_hash_table_init(
        &context->dynamic_table.reverse_lookup,
        allocator,
        S_INITIAL_RING_CAPACITY,
        s_entry_hash,
        s_entry_eq,
        NULL,
        NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
    result = tazu_hash_table_init(
        &context->dynamic_table.reverse_lookup_name_only,
        allocator,
        S_INITIAL_RING_CAPACITY,
        s_entry_hash_name_only,
        s_entry_eq_name_only,
        NULL,
        NULL);
    TAZU_FATAL_ASSERT(result == TAZU_OP_SUCCESS);
}

void tazu_hpack_context_clean_up(struct tazu_hpack_context *context) {
    if (context->allocator == NULL) {
        return;
    }
    for (size_t age = 0; age < context->dynamic_table.num_elements; ++age) {
        struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[s_ring_position(context, age)];
        tazu_mem_release(context->allocator, (void *)entry->header.name.ptr);
    }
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
    size_t age = (position + capacity - context->dynamic_table.index_0) % capacity;
    return age + TAZU_HPACK_DYNAMIC_TABLE_FIRST_INDEX;
}

static bool s_may_match_static_value(const struct tazu_hpack_entry *field) {
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(s_static_valued_name_hashes); ++i) {
        if (field->name_hash == s_static_valued_name_hashes[i]) {
            return true;
        }
    }
    return false;
}

size_t tazu_hpack_find_index_entry(
    const struct tazu_hpack_context *context,
    const struct tazu_hpack_entry *field,
    bool search_value,
    bool *found_value) {
    *found_value = false;
    struct tazu_hash_element *element = NULL;

    if (search_value) {
        if (s_may_match_static_value(field)) {
            tazu_hash_table_find(&s_static_header_reverse_lookup, field, &element);
            if (element != NULL) {
                /* An empty value is never sent as a full match (":authority" with no value is a literal). */
                *found_value = field->header.value.len > 0;
                return (size_t)element->value;
            }
        }
        tazu_hash_table_find(&context->dynamic_table.reverse_lookup, field, &element);
        if (element != NULL) {
            *found_value = field->header.value.len > 0;
            return s_dynamic_index(context, element);
        }
    }
    tazu_hash_table_find(&s_static_header_reverse_lookup_name_only, field, &element);
    if (element != NULL) {
        return (size_t)element->value;
    }
    tazu_hash_table_find(&context->dynamic_table.reverse_lookup_name_only, field, &element);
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

int tazu_hpack_insert_entry(struct tazu_hpack_context *context, const struct tazu_hpack_entry *field) {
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

    size_t block_size = header->name.len + header->value.len;
    uint8_t *block = block_size > 0 ? tazu_mem_acquire(context->allocator, block_size) : NULL;
    if (header->name.len > 0) {
        memcpy(block, header->name.ptr, header->name.len);
    }
    if (header->value.len > 0) {
        memcpy(block + header->name.len, header->value.ptr, header->value.len);
    }

    size_t capacity = context->dynamic_table.buffer_capacity;
    context->dynamic_table.index_0 = (context->dynamic_table.index_0 + capacity - 1) % capacity;
    struct tazu_hpack_entry *entry = &context->dynamic_table.buffer[context->dynamic_table.index_0];
    entry->header.name = tazu_byte_cursor_from_array(block, header->name.len);
    entry->header.value =
        tazu_byte_cursor_from_array(block == NULL ? NULL : block + header->name.len, header->value.len);
    entry->header.compression = header->compression;
    entry->name_hash = field->name_hash;
    entry->value_hash = field->value_hash;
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
    return TAZU_OP_SUCCESS;
}
