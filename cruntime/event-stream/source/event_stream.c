/*
 * Builds and parses length-prefixed binary messages that carry typed headers, an opaque payload
 * and two chained CRC32 checksums. Headers are gathered in an array list of records, which the
 * block writer serialises and the block reader rebuilds. A message is one contiguous buffer: the
 * init path sizes it, fills it front to back and seals it, while the from-buffer path checks it
 * before the accessors read fields at computed offsets. Ownership is tracked per record by
 * value_owned and per message by the buffer's allocator, so borrowed and copied bytes can share
 * the same clean-up code.
 */
#include <tazu/event-stream/event_stream.h>

#include <tazu/checksums/crc.h>
#include <tazu/common/allocator.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/encoding.h>

#include <inttypes.h>
#include <string.h>

/* Gives the wire size of a value whose length follows from its type. Zero is returned for
   booleans, which have no value bytes, but also for variable-length and unrecognised types, so
   zero alone doesn't tell a caller that the type is invalid. */
size_t tazu_event_stream_header_fixed_value_len(enum tazu_event_stream_header_value_type type) {
    switch (type) {
        case TAZU_EVENT_STREAM_HEADER_BYTE:
            return 1;
        case TAZU_EVENT_STREAM_HEADER_INT16:
            return 2;
        case TAZU_EVENT_STREAM_HEADER_INT32:
            return 4;
        case TAZU_EVENT_STREAM_HEADER_INT64:
        case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
            return 8;
        case TAZU_EVENT_STREAM_HEADER_UUID:
            return 16;
        default:
            return 0;
    }
}

static bool s_is_variable_len(enum tazu_event_stream_header_value_type type) {
    return type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF || type == TAZU_EVENT_STREAM_HEADER_STRING;
}

/* The unsigned cast turns a negative enum value into a large number, so one comparison rejects
   both ends. It relies on UUID having the highest value of the types; a type added above it would
   be refused until this bound is moved. */
static bool s_is_known_type(enum tazu_event_stream_header_value_type type) {
    return (unsigned)type <= TAZU_EVENT_STREAM_HEADER_UUID;
}

/* ---- header lists ---- */

int tazu_event_stream_headers_list_init(struct tazu_array_list *headers, struct tazu_allocator *allocator) {
    return tazu_array_list_init_dynamic(headers, allocator, 4, sizeof(struct tazu_event_stream_header_value_pair));
}

/* Frees the value copies made by the add functions, then the list's own storage. Values that were
   borrowed from a caller or from a parsed block are left alone. A NULL or invalid list is accepted
   and ignored. */
void tazu_event_stream_headers_list_cleanup(struct tazu_array_list *headers) {
    if (headers == NULL || !tazu_array_list_is_valid(headers)) {
        return;
    }
    for (size_t i = 0; i < tazu_array_list_length(headers); ++i) {
        struct tazu_event_stream_header_value_pair *header = NULL;
        tazu_array_list_get_at_ptr(headers, (void **)&header, i);
        /* Must run before the list storage goes, since the records that hold these pointers live
           in it. The copies were acquired from headers->alloc, so they have to be returned to that
           same allocator. */
        if (header->value_owned) {
            tazu_mem_release(headers->alloc, header->header_value.variable_len_val);
        }
    }
    tazu_array_list_clean_up(headers);
}

/* Starts a record with |name|; fails when the name does not fit. */
static int s_header_init(
    struct tazu_event_stream_header_value_pair *header,
    struct tazu_byte_cursor name,
    enum tazu_event_stream_header_value_type type) {
    TAZU_PRECONDITION(name.len > 0 && name.ptr != NULL);
    /* Checked before the copy into the record's fixed name storage and before the length is
       narrowed to uint8_t. */
    if (name.len > TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    /* Zeroing leaves value_owned and header_value_len at 0. Callers depend on both: booleans never
       set a length, and borrowed values never touch the ownership flag. */
    memset(header, 0, sizeof(*header));
    header->header_name_len = (uint8_t)name.len;
    memcpy(header->header_name, name.ptr, name.len);
    header->header_value_type = type;
    return TAZU_OP_SUCCESS;
}

/* Appends |header|; on failure frees the value copy made for it. */
static int s_append(struct tazu_array_list *headers, struct tazu_event_stream_header_value_pair *header) {
    /* Once the push succeeds, the list's entry holds the value pointer and the list clean-up is
       responsible for it. The caller's local record must then simply be dropped, not freed. */
    if (tazu_array_list_push_back(headers, header)) {
        if (header->value_owned) {
            tazu_mem_release(headers->alloc, header->header_value.variable_len_val);
        }
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Stores a fixed-size value already in wire byte order, so the block writer can later copy
   static_val out unchanged. The caller must pass at least as many bytes as the type's fixed
   length, because no source length is available to check here. */
static int s_add_fixed(
    struct tazu_array_list *headers,
    struct tazu_byte_cursor name,
    enum tazu_event_stream_header_value_type type,
    const void *big_endian_value) {
    struct tazu_event_stream_header_value_pair header;
    if (s_header_init(&header, name, type)) {
        return TAZU_OP_ERR;
    }
    header.header_value_len = (uint16_t)tazu_event_stream_header_fixed_value_len(type);
    memcpy(header.header_value.static_val, big_endian_value, header.header_value_len);
    return s_append(headers, &header);
}

/* Adds a string or byte-buffer header, either with its own copy of the value or with a pointer to
   the caller's bytes. Without a copy, those bytes must stay valid and unchanged for as long as the
   list is used. */
static int s_add_variable(
    struct tazu_array_list *headers,
    struct tazu_byte_cursor name,
    enum tazu_event_stream_header_value_type type,
    struct tazu_byte_cursor value,
    bool copy) {
    /* This limit has to come before the cast to uint16_t below, which would otherwise silently
       shorten a large length. Both this check and s_header_init precede the allocation, so their
       error returns have nothing to free. */
    if (value.len > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    struct tazu_event_stream_header_value_pair header;
    if (s_header_init(&header, name, type)) {
        return TAZU_OP_ERR;
    }
    header.header_value_len = (uint16_t)value.len;
    /* An empty value is never allocated, even when a copy is requested. The record then keeps the
       caller's pointer with value_owned at 0, and the block writer doesn't read through it when
       the length is 0. */
    if (copy && value.len > 0) {
        header.header_value.variable_len_val = tazu_mem_acquire(headers->alloc, value.len);
        memcpy(header.header_value.variable_len_val, value.ptr, value.len);
        header.value_owned = 1;
    } else {
        header.header_value.variable_len_val = value.ptr;
    }
    return s_append(headers, &header);
}

static struct tazu_byte_cursor s_name(const char *name, uint8_t name_len) {
    return tazu_byte_cursor_from_array(name, name_len);
}

/* The truth value is carried by the type itself, so the record has a value length of 0. A boolean
   named "ok" takes 4 bytes on the wire: name length, two name bytes and type. */
int tazu_event_stream_add_bool_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, bool value) {
    struct tazu_event_stream_header_value_pair header;
    if (s_header_init(
            &header, name, value ? TAZU_EVENT_STREAM_HEADER_BOOL_TRUE : TAZU_EVENT_STREAM_HEADER_BOOL_FALSE)) {
        return TAZU_OP_ERR;
    }
    return s_append(headers, &header);
}

int tazu_event_stream_add_byte_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int8_t value) {
    /* A single byte has no byte order, so the value's address can be passed directly without a
       conversion buffer. */
    return s_add_fixed(headers, name, TAZU_EVENT_STREAM_HEADER_BYTE, &value);
}

int tazu_event_stream_add_int16_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int16_t value) {
    uint8_t wire[2];
    /* The cast to unsigned keeps the two's complement bits, which the int16 getter turns back into
       a signed value. For example, -2 becomes 0xFFFE and is stored as FF FE. */
    tazu_write_u16((uint16_t)value, wire);
    return s_add_fixed(headers, name, TAZU_EVENT_STREAM_HEADER_INT16, wire);
}

int tazu_event_stream_add_int32_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int32_t value) {
    uint8_t wire[4];
    tazu_write_u32((uint32_t)value, wire);
    return s_add_fixed(headers, name, TAZU_EVENT_STREAM_HEADER_INT32, wire);
}

int tazu_event_stream_add_int64_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int64_t value) {
    uint8_t wire[8];
    tazu_write_u64((uint64_t)value, wire);
    return s_add_fixed(headers, name, TAZU_EVENT_STREAM_HEADER_INT64, wire);
}

/* Uses the same eight-byte encoding as an int64 header; only the type differs. The number is
   stored as given, with no unit conversion or range check. */
int tazu_event_stream_add_timestamp_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int64_t value) {
    uint8_t wire[8];
    tazu_write_u64((uint64_t)value, wire);
    return s_add_fixed(headers, name, TAZU_EVENT_STREAM_HEADER_TIMESTAMP, wire);
}

int tazu_event_stream_add_uuid_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    /* s_add_fixed copies a count taken from the type and never sees the cursor's length, so a
       value of any other size has to be refused here. */
    if (value.len != TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    return s_add_fixed(headers, name, TAZU_EVENT_STREAM_HEADER_UUID, value.ptr);
}

/* Always copies the value, so the caller may release its bytes once this returns. The variant that
   takes a raw pointer lets the caller choose to borrow instead. */
int tazu_event_stream_add_string_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    return s_add_variable(headers, name, TAZU_EVENT_STREAM_HEADER_STRING, value, true);
}

int tazu_event_stream_add_byte_buf_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    return s_add_variable(headers, name, TAZU_EVENT_STREAM_HEADER_BYTE_BUF, value, true);
}

/* This and the following raw-pointer variants wrap the name in a cursor and share the cursor
   versions' checks. A uint8_t name length can still exceed the name limit, and s_header_init is
   what catches that. */
int tazu_event_stream_add_bool_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int8_t value) {
    return tazu_event_stream_add_bool_header_by_cursor(headers, s_name(name, name_len), value != 0);
}

int tazu_event_stream_add_byte_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int8_t value) {
    return tazu_event_stream_add_byte_header_by_cursor(headers, s_name(name, name_len), value);
}

int tazu_event_stream_add_int16_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int16_t value) {
    return tazu_event_stream_add_int16_header_by_cursor(headers, s_name(name, name_len), value);
}

int tazu_event_stream_add_int32_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int32_t value) {
    return tazu_event_stream_add_int32_header_by_cursor(headers, s_name(name, name_len), value);
}

int tazu_event_stream_add_int64_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int64_t value) {
    return tazu_event_stream_add_int64_header_by_cursor(headers, s_name(name, name_len), value);
}

int tazu_event_stream_add_timestamp_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int64_t value) {
    return tazu_event_stream_add_timestamp_header_by_cursor(headers, s_name(name, name_len), value);
}

/* The cursor is built with the required length, so the size check in the cursor version can't
   detect a short input. The caller must supply TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN readable
   bytes. */
int tazu_event_stream_add_uuid_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, const uint8_t *value) {
    return tazu_event_stream_add_uuid_header_by_cursor(
        headers, s_name(name, name_len), tazu_byte_cursor_from_array(value, TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN));
}

/* With copy equal to 0 the list only borrows value, which must then outlive the list and every use
   of it. Any other copy value gives the list its own bytes. */
int tazu_event_stream_add_string_header(
    struct tazu_array_list *headers,
    const char *name,
    uint8_t name_len,
    const char *value,
    uint16_t value_len,
    int8_t copy) {
    return s_add_variable(
        headers,
        s_name(name, name_len),
        TAZU_EVENT_STREAM_HEADER_STRING,
        tazu_byte_cursor_from_array(value, value_len),
        copy != 0);
}

int tazu_event_stream_add_bytebuf_header(
    struct tazu_array_list *headers,
    const char *name,
    uint8_t name_len,
    const uint8_t *value,
    uint16_t value_len,
    int8_t copy) {
    TAZU_PRECONDITION(name != NULL);
    return s_add_variable(
        headers,
        s_name(name, name_len),
        TAZU_EVENT_STREAM_HEADER_BYTE_BUF,
        tazu_byte_cursor_from_array(value, value_len),
        copy != 0);
}

/* Adds a deep copy of an existing record, so the source and the list can be cleaned up
   independently. The type, and the length of a fixed-size value, aren't checked here; the block
   writer refuses bad ones through s_check_writable. */
int tazu_event_stream_add_header(
    struct tazu_array_list *headers, const struct tazu_event_stream_header_value_pair *header) {
    if (header->header_name_len > TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    struct tazu_event_stream_header_value_pair copy = *header;
    /* The struct assignment also copied the source's ownership flag. Clearing it first keeps an
       empty or fixed-size value from claiming the source's memory, which would lead to the same
       pointer being released twice. */
    copy.value_owned = 0;
    if (s_is_variable_len(header->header_value_type)) {
        if (header->header_value_len > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
            return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
        }
        if (header->header_value_len > 0) {
            copy.header_value.variable_len_val = tazu_mem_acquire(headers->alloc, header->header_value_len);
            memcpy(copy.header_value.variable_len_val, header->header_value.variable_len_val, header->header_value_len);
            copy.value_owned = 1;
        }
    }
    return s_append(headers, &copy);
}

/* Returns a standalone record that borrows the value bytes and has value_owned at 0, so there is
   nothing to free. The value must stay alive while the record is used; passing the record to
   tazu_event_stream_add_header makes a list entry with its own copy. */
struct tazu_event_stream_header_value_pair
tazu_event_stream_create_string_header(struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    TAZU_PRECONDITION(name.len <= TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX);
    TAZU_PRECONDITION(value.len <= TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX);
    struct tazu_event_stream_header_value_pair header;
    memset(&header, 0, sizeof(header));
    header.header_name_len = (uint8_t)name.len;
    /* memcpy must not be given a null pointer even for zero bytes, so an empty name skips the
       call. */
    if (name.len > 0) {
        memcpy(header.header_name, name.ptr, name.len);
    }
    header.header_value_type = TAZU_EVENT_STREAM_HEADER_STRING;
    header.header_value.variable_len_val = value.ptr;
    header.header_value_len = (uint16_t)value.len;
    return header;
}

/* The value is held inside the record in wire order, so the result depends on no outside memory.
   For example, 258 is stored as 00 00 01 02. */
struct tazu_event_stream_header_value_pair
tazu_event_stream_create_int32_header(struct tazu_byte_cursor name, int32_t value) {
    TAZU_PRECONDITION(name.len <= TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX);
    struct tazu_event_stream_header_value_pair header;
    memset(&header, 0, sizeof(header));
    header.header_name_len = (uint8_t)name.len;
    if (name.len > 0) {
        memcpy(header.header_name, name.ptr, name.len);
    }
    header.header_value_type = TAZU_EVENT_STREAM_HEADER_INT32;
    tazu_write_u32((uint32_t)value, header.header_value.static_val);
    header.header_value_len = 4;
    return header;
}

/* ---- header getters ---- */

struct tazu_byte_buf tazu_event_stream_header_name(struct tazu_event_stream_header_value_pair *header) {
    return tazu_byte_buf_from_array(header->header_name, header->header_name_len);
}

/* None of the value getters verify the record's type; the caller must look at header_value_type
   first and choose the matching one. */
int8_t tazu_event_stream_header_value_as_byte(struct tazu_event_stream_header_value_pair *header) {
    return (int8_t)header->header_value.static_val[0];
}

/* Looks only at the type, not at static_val. Records built by the add function leave static_val
   zeroed even for true, so reading the byte instead would give the wrong answer for them. */
bool tazu_event_stream_header_value_as_bool(struct tazu_event_stream_header_value_pair *header) {
    return header->header_value_type == TAZU_EVENT_STREAM_HEADER_BOOL_TRUE;
}

int16_t tazu_event_stream_header_value_as_int16(struct tazu_event_stream_header_value_pair *header) {
    return (int16_t)tazu_read_u16(header->header_value.static_val);
}

int32_t tazu_event_stream_header_value_as_int32(struct tazu_event_stream_header_value_pair *header) {
    return (int32_t)tazu_read_u32(header->header_value.static_val);
}

int64_t tazu_event_stream_header_value_as_int64(struct tazu_event_stream_header_value_pair *header) {
    return (int64_t)tazu_read_u64(header->header_value.static_val);
}

int64_t tazu_event_stream_header_value_as_timestamp(struct tazu_event_stream_header_value_pair *header) {
    return tazu_event_stream_header_value_as_int64(header);
}

/* Wraps the value pointer without regard to who owns the bytes. They may belong to the list, to
   the caller or to a message buffer, and the result must not be used after that owner releases
   them. */
struct tazu_byte_buf tazu_event_stream_header_value_as_string(struct tazu_event_stream_header_value_pair *header) {
    return tazu_byte_buf_from_array(header->header_value.variable_len_val, header->header_value_len);
}

struct tazu_byte_buf tazu_event_stream_header_value_as_bytebuf(struct tazu_event_stream_header_value_pair *header) {
    return tazu_event_stream_header_value_as_string(header);
}

struct tazu_byte_buf tazu_event_stream_header_value_as_uuid(struct tazu_event_stream_header_value_pair *header) {
    return tazu_byte_buf_from_array(header->header_value.static_val, TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN);
}

/* Gives the value bytes alone, without the two-byte length prefix that variable-length types have
   on the wire. It is 0 for booleans. */
uint16_t tazu_event_stream_header_value_length(struct tazu_event_stream_header_value_pair *header) {
    return header->header_value_len;
}

/* ---- header blocks ---- */

static size_t s_header_wire_len(const struct tazu_event_stream_header_value_pair *header) {
    size_t len = 1 + (size_t)header->header_name_len + 1;
    if (s_is_variable_len(header->header_value_type)) {
        len += 2 + (size_t)header->header_value_len;
    } else if (s_is_known_type(header->header_value_type)) {
        len += header->header_value_len;
    }
    return len;
}

/* Must stay in step with the block writer, because the message builder allocates from this sum and
   writes it into the prelude as the headers length. A NULL or invalid list counts as an empty
   block. */
size_t tazu_event_stream_compute_headers_required_buffer_len(const struct tazu_array_list *headers) {
    if (headers == NULL || !tazu_array_list_is_valid(headers)) {
        return 0;
    }
    size_t total = 0;
    for (size_t i = 0; i < tazu_array_list_length(headers); ++i) {
        struct tazu_event_stream_header_value_pair *header = NULL;
        tazu_array_list_get_at_ptr(headers, (void **)&header, i);
        total += s_header_wire_len(header);
    }
    return total;
}

/* A record the block reader could not have produced is refused rather than written: an unknown type has no wire
 * form, and lengths past the record's own storage would read beyond it. */
static int s_check_writable(const struct tazu_event_stream_header_value_pair *header) {
    if (!s_is_known_type(header->header_value_type)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE);
    }
    if (header->header_name_len > TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    if (s_is_variable_len(header->header_value_type)) {
        if (header->header_value_len > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
            /* Fixed-size types must carry exactly the length their type implies, since the reader
               derives it from the type and would lose its place otherwise. For booleans the
               expected length is 0. */
            return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
        }
    } else if (header->header_value_len != tazu_event_stream_header_fixed_value_len(header->header_value_type)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    return TAZU_OP_SUCCESS;
}

/* Appends the headers in list order at buf->len, checking each record before writing it. On
   failure, headers already written stay in the buffer, so the caller must discard or reset it. A
   NULL or invalid list succeeds and writes nothing. */
int tazu_event_stream_write_headers_to_buffer_safe(const struct tazu_array_list *headers, struct tazu_byte_buf *buf) {
    if (headers == NULL || !tazu_array_list_is_valid(headers)) {
        return TAZU_OP_SUCCESS;
    }
    for (size_t i = 0; i < tazu_array_list_length(headers); ++i) {
        struct tazu_event_stream_header_value_pair *header = NULL;
        tazu_array_list_get_at_ptr(headers, (void **)&header, i);
        if (s_check_writable(header)) {
            return TAZU_OP_ERR;
        }
        /* Space for the whole header is confirmed up front, so the individual writes below need no
           checks and a header is never written in part. Subtracting from the capacity avoids an
           addition that could wrap. */
        if (buf->capacity - buf->len < s_header_wire_len(header)) {
            return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_INSUFFICIENT_BUFFER_LEN);
        }
        tazu_byte_buf_write_u8(buf, header->header_name_len);
        tazu_byte_buf_write(buf, (const uint8_t *)header->header_name, header->header_name_len);
        tazu_byte_buf_write_u8(buf, (uint8_t)header->header_value_type);
        if (s_is_variable_len(header->header_value_type)) {
            /* The two-byte big-endian length exists only for variable-length types; the reader
               expects it right after the type byte. */
            tazu_byte_buf_write_be16(buf, header->header_value_len);
            if (header->header_value_len > 0) {
                tazu_byte_buf_write(buf, header->header_value.variable_len_val, header->header_value_len);
            }
        } else {
            tazu_byte_buf_write(buf, header->header_value.static_val, header->header_value_len);
        }
    }
    return TAZU_OP_SUCCESS;
}

/* The capacity is taken from the computed requirement, not from the caller, so buffer must already
   have room for that many bytes. A return of 0 stands both for an empty list and for a refused
   header. */
size_t tazu_event_stream_write_headers_to_buffer(const struct tazu_array_list *headers, uint8_t *buffer) {
    size_t required = tazu_event_stream_compute_headers_required_buffer_len(headers);
    struct tazu_byte_buf buf = tazu_byte_buf_from_empty_array(buffer, required);
    if (required == 0 || tazu_event_stream_write_headers_to_buffer_safe(headers, &buf)) {
        return 0;
    }
    return buf.len;
}

/* Parses a header block and appends its records to an already initialised list. String and
   byte-buffer values point into buffer with value_owned at 0, so buffer must outlive the records.
   On an error, records parsed earlier remain in the list, and the caller still has to clean it up. */
int tazu_event_stream_read_headers_from_buffer(
    struct tazu_array_list *headers, const uint8_t *buffer, size_t headers_len) {
    if (headers_len > TAZU_EVENT_STREAM_MAX_HEADERS_SIZE) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
    }
    struct tazu_byte_cursor block = tazu_byte_cursor_from_array(buffer, headers_len);
    /* There is no header count on the wire; the block ends when its bytes run out. A header cut
       short at the end is therefore an error, not an early finish. */
    while (block.len > 0) {
        struct tazu_event_stream_header_value_pair header;
        memset(&header, 0, sizeof(header));
        uint8_t type = 0;
        if (!tazu_byte_cursor_read_u8(&block, &header.header_name_len)) {
            goto on_overrun;
        }
        /* Has to precede the read below, which copies the name into the record's fixed-size
           storage. */
        if (header.header_name_len > TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
            return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
        }
        if (!tazu_byte_cursor_read(&block, header.header_name, header.header_name_len) ||
            !tazu_byte_cursor_read_u8(&block, &type)) {
            goto on_overrun;
        }
        header.header_value_type = (enum tazu_event_stream_header_value_type)type;
        switch (header.header_value_type) {
            case TAZU_EVENT_STREAM_HEADER_BOOL_TRUE:
            case TAZU_EVENT_STREAM_HEADER_BOOL_FALSE:
                /* Booleans consume no bytes after the type. The byte is filled in for code that
                   looks at static_val, while header_value_len stays 0 as s_check_writable
                   requires. */
                header.header_value.static_val[0] = header.header_value_type == TAZU_EVENT_STREAM_HEADER_BOOL_TRUE;
                break;
            case TAZU_EVENT_STREAM_HEADER_BYTE_BUF:
            case TAZU_EVENT_STREAM_HEADER_STRING: {
                if (!tazu_byte_cursor_read_be16(&block, &header.header_value_len)) {
                    goto on_overrun;
                }
                if (header.header_value_len > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
                    return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
                }
                /* The value is referenced in place instead of being copied by a bounded read, so
                   this is the check that keeps the pointer and length within the block. */
                if (block.len < header.header_value_len) {
                    goto on_overrun;
                }
                header.header_value.variable_len_val = block.ptr;
                tazu_byte_cursor_advance(&block, header.header_value_len);
                break;
            }
            case TAZU_EVENT_STREAM_HEADER_BYTE:
            case TAZU_EVENT_STREAM_HEADER_INT16:
            case TAZU_EVENT_STREAM_HEADER_INT32:
            case TAZU_EVENT_STREAM_HEADER_INT64:
            case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
            case TAZU_EVENT_STREAM_HEADER_UUID:
                /* The length comes from the type, not from the input, and the bytes are kept in
                   wire order until a getter converts them. An int32 takes the next 4 bytes, a UUID
                   the next 16. */
                header.header_value_len = (uint16_t)tazu_event_stream_header_fixed_value_len(header.header_value_type);
                if (!tazu_byte_cursor_read(&block, header.header_value.static_val, header.header_value_len)) {
                    goto on_overrun;
                }
                break;
            default:
                /* Without a known type the value's size is unknown, and so is where the next header starts. */
                return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE);
        }
        if (tazu_array_list_push_back(headers, &header)) {
            return TAZU_OP_ERR;
        }
    }
    return TAZU_OP_SUCCESS;

on_overrun:
    return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH);
}

/* ---- messages ---- */

static uint32_t s_crc32(const uint8_t *bytes, size_t len, uint32_t previous) {
    return tazu_checksums_crc32_ex(bytes, len, previous);
}

/* Lays out total length, headers length, prelude CRC, headers, payload and message CRC in one
   owned buffer. With 10 header bytes and 5 payload bytes the total is 10 + 5 + 16 = 31: headers
   start at offset 12, the payload at 22 and the message CRC at 27. Headers and payload may each be
   NULL, and both are copied into the buffer. */
int tazu_event_stream_message_init(
    struct tazu_event_stream_message *message,
    struct tazu_allocator *alloc,
    const struct tazu_array_list *headers,
    const struct tazu_byte_buf *payload) {
    /* Zeroing first means a failed call leaves a message that can still be passed to the clean-up
       function. */
    memset(message, 0, sizeof(*message));
    size_t headers_len = tazu_event_stream_compute_headers_required_buffer_len(headers);
    if (headers_len > TAZU_EVENT_STREAM_MAX_HEADERS_SIZE) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
    }
    size_t payload_len = payload != NULL ? payload->len : 0;
    /* Written as a subtraction so the test itself can't overflow; headers_len was limited just
       above, which keeps the right-hand side from wrapping. Passing it also makes the later casts
       to uint32_t lossless. */
    if (payload_len > UINT32_MAX - headers_len - TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    size_t total_len = headers_len + payload_len + TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH;
    if (total_len > TAZU_EVENT_STREAM_MAX_MESSAGE_SIZE) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
    }

    struct tazu_byte_buf *buf = &message->message_buffer;
    if (tazu_byte_buf_init(buf, alloc, total_len)) {
        return TAZU_OP_ERR;
    }
    message->alloc = alloc;
    tazu_byte_buf_write_be32(buf, (uint32_t)total_len);
    tazu_byte_buf_write_be32(buf, (uint32_t)headers_len);
    /* Covers just the two length fields, the 8 bytes written so far, so a reader can verify the
       lengths separately from the rest. */
    uint32_t prelude_crc = s_crc32(buf->buffer, buf->len, 0);
    tazu_byte_buf_write_be32(buf, prelude_crc);
    /* Writing can still fail after sizing succeeded, for example on a record of unknown type. The
       partly filled buffer is then released so the caller gets an empty message. */
    if (headers_len > 0 && tazu_event_stream_write_headers_to_buffer_safe(headers, buf)) {
        tazu_event_stream_message_clean_up(message);
        return TAZU_OP_ERR;
    }
    if (payload_len > 0) {
        tazu_byte_buf_write(buf, payload->buffer, payload_len);
    }
    /* Continues from the prelude CRC instead of restarting, so bytes 0 to 7 are already accounted
       for. The run starts at offset 8 and so includes the stored prelude CRC. In the 31-byte
       example it covers 27 - 8 = 19 bytes. */
    uint32_t message_crc = s_crc32(buf->buffer + 8, buf->len - 8, prelude_crc);
    tazu_byte_buf_write_be32(buf, message_crc);
    return TAZU_OP_SUCCESS;
}

/* Validates a complete serialised message and then wraps the caller's bytes without copying them,
   so buffer's memory must outlive the message. Individual headers aren't parsed here; a malformed
   header block shows up only when tazu_event_stream_message_headers is called. */
int tazu_event_stream_message_from_buffer(
    struct tazu_event_stream_message *message, struct tazu_allocator *alloc, struct tazu_byte_buf *buffer) {
    memset(message, 0, sizeof(*message));
    /* Guarantees that the prelude and the trailing CRC can be read, and that the length
       subtractions below can't go under zero. */
    if (buffer->len < TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH);
    }
    uint32_t total_len = tazu_read_u32(buffer->buffer);
    /* The buffer must hold exactly one message: trailing bytes are refused just like missing ones.
       After this, offsets based on total_len are known to be inside the buffer. */
    if (total_len != buffer->len) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH);
    }
    if (total_len > TAZU_EVENT_STREAM_MAX_MESSAGE_SIZE) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
    }
    uint32_t prelude_crc = s_crc32(buffer->buffer, 8, 0);
    if (prelude_crc != tazu_read_u32(buffer->buffer + 8)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE);
    }
    /* Mirrors the builder: start at offset 8, seeded with the prelude CRC, and stop before the
       last 4 bytes. That is 8 skipped plus 4 excluded, hence total_len - 12; a 31-byte message
       gives 19 bytes. */
    uint32_t message_crc = s_crc32(buffer->buffer + 8, total_len - 12, prelude_crc);
    if (message_crc != tazu_read_u32(buffer->buffer + total_len - 4)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE);
    }
    /* Ensures the header block ends before the trailing CRC. The payload accessors rely on this:
       without it, the payload length subtraction could wrap and the payload pointer could lie past
       the end. */
    if (tazu_read_u32(buffer->buffer + 4) > total_len - TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    message->alloc = alloc;
    message->message_buffer = tazu_byte_buf_from_array(buffer->buffer, buffer->len);
    return TAZU_OP_SUCCESS;
}

/* Runs the full validation on the source before allocating, then replaces the borrowed view with
   an owned copy. The source can be released afterwards. The local view also gives the non-const
   parameter something to point at without casting away const. */
int tazu_event_stream_message_from_buffer_copy(
    struct tazu_event_stream_message *message, struct tazu_allocator *alloc, const struct tazu_byte_buf *buffer) {
    struct tazu_byte_buf view = *buffer;
    if (tazu_event_stream_message_from_buffer(message, alloc, &view)) {
        return TAZU_OP_ERR;
    }
    if (tazu_byte_buf_init_copy(&message->message_buffer, alloc, buffer)) {
        /* At this point the message may still refer to the caller's bytes, so it is cleared to
           avoid returning a half-made message. */
        memset(message, 0, sizeof(*message));
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* A NULL allocator in the buffer marks borrowed bytes, which are left to their owner. Zeroing
   afterwards makes a repeated call do nothing, but the accessors must not be used on a cleared
   message because they read through the buffer pointer. */
void tazu_event_stream_message_clean_up(struct tazu_event_stream_message *message) {
    if (message->message_buffer.allocator != NULL) {
        tazu_byte_buf_clean_up(&message->message_buffer);
    }
    memset(message, 0, sizeof(*message));
}

/* This and the other accessors decode their field from the raw buffer on each call, with no checks
   of their own. They need a message that was successfully built or validated. */
uint32_t tazu_event_stream_message_total_length(const struct tazu_event_stream_message *message) {
    return tazu_read_u32(message->message_buffer.buffer);
}

uint32_t tazu_event_stream_message_headers_len(const struct tazu_event_stream_message *message) {
    return tazu_read_u32(message->message_buffer.buffer + 4);
}

uint32_t tazu_event_stream_message_prelude_crc(const struct tazu_event_stream_message *message) {
    return tazu_read_u32(message->message_buffer.buffer + 8);
}

/* The checksum is the last 4 bytes, so it is found by counting back from the total length; for a
   31-byte message it is at offset 27. */
uint32_t tazu_event_stream_message_message_crc(const struct tazu_event_stream_message *message) {
    return tazu_read_u32(message->message_buffer.buffer + tazu_event_stream_message_total_length(message) - 4);
}

/* Points into the message buffer, so it is valid only until the message is cleaned up. With an
   empty payload it points at the trailing CRC, so check the payload length before reading. */
const uint8_t *tazu_event_stream_message_payload(const struct tazu_event_stream_message *message) {
    return message->message_buffer.buffer + TAZU_EVENT_STREAM_PRELUDE_LENGTH +
           tazu_event_stream_message_headers_len(message);
}

/* What remains after the headers and the fixed overhead of prelude and trailing CRC: a 31-byte
   message with 10 header bytes gives 31 - 10 - 16 = 5. */
uint32_t tazu_event_stream_message_payload_len(const struct tazu_event_stream_message *message) {
    return tazu_event_stream_message_total_length(message) - tazu_event_stream_message_headers_len(message) -
           TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH;
}

const uint8_t *tazu_event_stream_message_buffer(const struct tazu_event_stream_message *message) {
    return message->message_buffer.buffer;
}

/* Appends to a list the caller has already initialised and must clean up, even on failure.
   Variable-length values point into the message buffer, so the message has to be kept until the
   list is no longer used. */
int tazu_event_stream_message_headers(
    const struct tazu_event_stream_message *message, struct tazu_array_list *headers) {
    return tazu_event_stream_read_headers_from_buffer(
        headers,
        message->message_buffer.buffer + TAZU_EVENT_STREAM_PRELUDE_LENGTH,
        tazu_event_stream_message_headers_len(message));
}

/* ---- debug printer ---- */

static void
s_print_base64(FILE *fd, struct tazu_allocator *alloc, const char *format, const uint8_t *bytes, size_t len) {
    struct tazu_byte_cursor input = tazu_byte_cursor_from_array(bytes, len);
    size_t encoded_len = 0;
    tazu_base64_compute_encoded_len(len, &encoded_len);
    struct tazu_byte_buf encoded;
    tazu_byte_buf_init(&encoded, alloc, encoded_len);
    tazu_base64_encode(&input, &encoded);
    fprintf(fd, format, (int)encoded.len, encoded.len > 0 ? (const char *)encoded.buffer : "");
    tazu_byte_buf_clean_up(&encoded);
}

/* Writes a JSON-like dump of the message to fd, with binary and string values and the payload in
   base64. */
int tazu_event_stream_message_to_debug_str(FILE *fd, const struct tazu_event_stream_message *message) {
    struct tazu_allocator *alloc = message->alloc != NULL ? message->alloc : tazu_default_allocator();
    struct tazu_array_list headers;
    if (tazu_event_stream_headers_list_init(&headers, alloc)) {
        return TAZU_OP_ERR;
    }
    /* Headers are parsed before anything is printed, so a malformed block returns an error with no
       partial output. The clean-up also covers records that were added before the failure. */
    if (tazu_event_stream_message_headers(message, &headers)) {
        tazu_event_stream_headers_list_cleanup(&headers);
        return TAZU_OP_ERR;
    }
    /* Lengths and checksums are printed as signed 32-bit numbers, so a CRC with its top bit set
       appears negative: 0xFFFFFFFF is shown as -1. */
    fprintf(
        fd,
        "{\n  \"total_length\": %d,\n  \"headers_length\": %d,\n  \"prelude_crc\": %d,\n",
        (int32_t)tazu_event_stream_message_total_length(message),
        (int32_t)tazu_event_stream_message_headers_len(message),
        (int32_t)tazu_event_stream_message_prelude_crc(message));
    fprintf(fd, "  \"headers\": [");
    size_t count = tazu_array_list_length(&headers);
    for (size_t i = 0; i < count; ++i) {
        struct tazu_event_stream_header_value_pair *header = NULL;
        tazu_array_list_get_at_ptr(&headers, (void **)&header, i);
        fprintf(fd, "    {\n");
        fprintf(fd, "      \"name\": \"");
        /* Written by length because the name isn't treated as a terminated string anywhere in the
           record. */
        fwrite(header->header_name, 1, header->header_name_len, fd);
        fprintf(fd, "\",\n");
        fprintf(fd, "      \"type\": %d,\n", (int)header->header_value_type);
        switch (header->header_value_type) {
            case TAZU_EVENT_STREAM_HEADER_BOOL_TRUE:
                fprintf(fd, "      \"value\": true\n");
                break;
            case TAZU_EVENT_STREAM_HEADER_BOOL_FALSE:
                fprintf(fd, "      \"value\": false\n");
                break;
            case TAZU_EVENT_STREAM_HEADER_BYTE:
                fprintf(fd, "      \"value\": %d\n", (int)tazu_event_stream_header_value_as_byte(header));
                break;
            case TAZU_EVENT_STREAM_HEADER_INT16:
                fprintf(fd, "      \"value\": %d\n", (int)tazu_event_stream_header_value_as_int16(header));
                break;
            case TAZU_EVENT_STREAM_HEADER_INT32:
                fprintf(fd, "      \"value\": %d\n", (int)tazu_event_stream_header_value_as_int32(header));
                break;
            case TAZU_EVENT_STREAM_HEADER_INT64:
            case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
                fprintf(fd, "      \"value\": %lld\n", (long long)tazu_event_stream_header_value_as_int64(header));
                break;
            case TAZU_EVENT_STREAM_HEADER_UUID:
                s_print_base64(
                    fd,
                    alloc,
                    "      \"value\": \"%.*s\"\n",
                    header->header_value.static_val,
                    TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN);
                break;
            /* Only strings and byte buffers arrive here, since the reader has already rejected
               unknown types. Both are shown in base64, so even a text value isn't printed
               literally. */
            default:
                s_print_base64(
                    fd,
                    alloc,
                    "      \"value\": \"%.*s\"\n",
                    header->header_value.variable_len_val,
                    header->header_value_len);
                break;
        }
        fprintf(fd, "    }");
        if (i + 1 < count) {
            fprintf(fd, ",");
        }
        fprintf(fd, "\n");
    }
    fprintf(fd, "  ],\n");
    s_print_base64(
        fd,
        alloc,
        "  \"payload\": \"%.*s\",\n",
        tazu_event_stream_message_payload(message),
        tazu_event_stream_message_payload_len(message));
    fprintf(fd, "  \"message_crc\": %d\n}\n", (int32_t)tazu_event_stream_message_message_crc(message));
    /* The parsed values are borrowed from the message, so this releases the list storage and
       leaves the message intact. */
    tazu_event_stream_headers_list_cleanup(&headers);
    return TAZU_OP_SUCCESS;
}
