/*
 * Writes and reads CBOR one element at a time on top of libcbor. The encoder appends each element
 * to a growing buffer by reserving room, letting libcbor write there and then committing the
 * length. The decoder runs libcbor's streaming decoder for a single element, whose callback stores
 * type and value in a one-element cache; peeking fills that cache, and popping or consuming
 * empties it. Malformed or truncated input puts the decoder in a lasting error state, while asking
 * for the wrong type does not. Neither side tracks open containers, so the caller keeps counts and
 * breaks in step.
 */
#include <tazu/common/cbor.h>

#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#include <cbor.h>

#include <float.h>
#include <math.h>
#include <string.h>

/* Longest head CBOR allows: one initial byte plus an argument of up to 8 bytes. A double, at 1 + 8
   bytes, fits as well. */
#define S_HEAD_MAX 9

static bool s_cbor_module_initialized;

void tazu_cbor_module_init(struct tazu_allocator *allocator) {
    (void)allocator;
    /* Only libcbor's non-allocating encoders and its streaming decoder are used: it never allocates for us. */
    s_cbor_module_initialized = true;
}

void tazu_cbor_module_cleanup(void) {
    s_cbor_module_initialized = false;
}

/* Indexed by the enum value. A type added to the enum without a name here would make
   tazu_cbor_type_cstr return NULL, which s_expect then hands to a %s. */
static const char *const s_type_names[TAZU_CBOR_TYPE_MAX] = {
    [TAZU_CBOR_TYPE_UINT] = "TAZU_CBOR_TYPE_UINT",
    [TAZU_CBOR_TYPE_NEGINT] = "TAZU_CBOR_TYPE_NEGINT",
    [TAZU_CBOR_TYPE_FLOAT] = "TAZU_CBOR_TYPE_FLOAT",
    [TAZU_CBOR_TYPE_BYTES] = "TAZU_CBOR_TYPE_BYTES",
    [TAZU_CBOR_TYPE_TEXT] = "TAZU_CBOR_TYPE_TEXT",
    [TAZU_CBOR_TYPE_ARRAY_START] = "TAZU_CBOR_TYPE_ARRAY_START",
    [TAZU_CBOR_TYPE_MAP_START] = "TAZU_CBOR_TYPE_MAP_START",
    [TAZU_CBOR_TYPE_TAG] = "TAZU_CBOR_TYPE_TAG",
    [TAZU_CBOR_TYPE_BOOL] = "TAZU_CBOR_TYPE_BOOL",
    [TAZU_CBOR_TYPE_NULL] = "TAZU_CBOR_TYPE_NULL",
    [TAZU_CBOR_TYPE_UNDEFINED] = "TAZU_CBOR_TYPE_UNDEFINED",
    [TAZU_CBOR_TYPE_BREAK] = "TAZU_CBOR_TYPE_BREAK",
    [TAZU_CBOR_TYPE_INDEF_BYTES_START] = "TAZU_CBOR_TYPE_INDEF_BYTES_START",
    [TAZU_CBOR_TYPE_INDEF_TEXT_START] = "TAZU_CBOR_TYPE_INDEF_TEXT_START",
    [TAZU_CBOR_TYPE_INDEF_ARRAY_START] = "TAZU_CBOR_TYPE_INDEF_ARRAY_START",
    [TAZU_CBOR_TYPE_INDEF_MAP_START] = "TAZU_CBOR_TYPE_INDEF_MAP_START",
};

const char *tazu_cbor_type_cstr(enum tazu_cbor_type type) {
    /* The cast to int lets the test catch zero and negative values even where the compiler gives
       the enum an unsigned type. */
    if ((int)type > 0 && type < TAZU_CBOR_TYPE_MAX) {
        return s_type_names[type];
    }
    return "<UNKNOWN TYPE>";
}

/* Encoder */

struct tazu_cbor_encoder {
    struct tazu_allocator *allocator;
    struct tazu_byte_buf encoded_buf;
};

struct tazu_cbor_encoder *tazu_cbor_encoder_new(struct tazu_allocator *allocator) {
    struct tazu_cbor_encoder *encoder = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_cbor_encoder));
    encoder->allocator = allocator;
    /* The init call sits inside the assert, so the macro has to evaluate its argument in every
       build. */
    TAZU_FATAL_ASSERT(tazu_byte_buf_init(&encoder->encoded_buf, allocator, 256) == 0);
    return encoder;
}

void tazu_cbor_encoder_destroy(struct tazu_cbor_encoder *encoder) {
    if (encoder == NULL) {
        return;
    }
    tazu_byte_buf_clean_up(&encoder->encoded_buf);
    tazu_mem_release(encoder->allocator, encoder);
}

/* The cursor refers to the encoder's own buffer. A later write may move that buffer, so use or
   copy the data before writing, resetting or destroying. */
struct tazu_byte_cursor tazu_cbor_encoder_get_encoded_data(const struct tazu_cbor_encoder *encoder) {
    return tazu_byte_cursor_from_buf(&encoder->encoded_buf);
}

void tazu_cbor_encoder_reset(struct tazu_cbor_encoder *encoder) {
    tazu_byte_buf_reset(&encoder->encoded_buf, false);
}

/* Makes sure n more bytes fit and returns the place where the next element starts. out_room is the
   whole free capacity, which can exceed n. The pointer holds only until the next reserve, which
   may move the buffer, and the length does not change until s_commit. */
static uint8_t *s_reserve(struct tazu_cbor_encoder *encoder, size_t n, size_t *out_room) {
    TAZU_FATAL_ASSERT(tazu_byte_buf_reserve_smart_relative(&encoder->encoded_buf, n) == 0);
    *out_room = encoder->encoded_buf.capacity - encoder->encoded_buf.len;
    return encoder->encoded_buf.buffer + encoder->encoded_buf.len;
}

static void s_commit(struct tazu_cbor_encoder *encoder, size_t written) {
    /* libcbor's encoders return 0 when the output does not fit. After s_reserve that cannot be a
       normal outcome, so it stops the program rather than dropping an element. */
    TAZU_FATAL_ASSERT(written != 0);
    encoder->encoded_buf.len += written;
}

/* call_with_buffer is an expression that uses the names out and room, which exist only inside this
   block; it runs once, after the reserve and before the length grows. The encoder argument is
   evaluated twice, so it must have no side effects. */
#define S_WRITE_HEAD(encoder, call_with_buffer)                                                                        \
    do {                                                                                                               \
        size_t room = 0;                                                                                               \
        uint8_t *out = s_reserve((encoder), S_HEAD_MAX, &room);                                                        \
        s_commit((encoder), call_with_buffer);                                                                         \
    } while (0)

void tazu_cbor_encoder_write_uint(struct tazu_cbor_encoder *encoder, uint64_t value) {
    S_WRITE_HEAD(encoder, cbor_encode_uint(value, out, room));
}

/* value is the raw CBOR argument n, standing for -1 - n: 0 encodes -1 and 499 encodes -500. This
   reaches down to -2^64, beyond int64_t. */
void tazu_cbor_encoder_write_negint(struct tazu_cbor_encoder *encoder, uint64_t value) {
    S_WRITE_HEAD(encoder, cbor_encode_negint(value, out, room));
}

void tazu_cbor_encoder_write_single_float(struct tazu_cbor_encoder *encoder, float value) {
    S_WRITE_HEAD(encoder, cbor_encode_single(value, out, room));
}

/* Picks the smallest of integer, single and double that keeps the number. 3.0 becomes uint 3, -5.0
   becomes negint 4, 1.5 fits a single exactly, and 0.1 needs a double. A reader must therefore
   expect whole numbers to come back as UINT or NEGINT, not FLOAT. */
void tazu_cbor_encoder_write_float(struct tazu_cbor_encoder *encoder, double value) {
    /* These go first because neither would pass the tests below: NaN equals nothing and infinity
       exceeds FLT_MAX, so both would end up as 9-byte doubles instead of 5-byte singles. */
    if (isnan(value) || isinf(value)) {
        tazu_cbor_encoder_write_single_float(encoder, (float)value);
        return;
    }
    /* -2^63 <= value < 2^63, compared in double where both bounds are exact. */
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && value == trunc(value)) {
        /* Defined only because of the range test above; converting a double outside int64_t is
           undefined behavior in C. */
        int64_t integer = (int64_t)value;
        if (integer < 0) {
            /* Cannot overflow: for -2^63 the result is 2^63 - 1, and for -1 it is 0. */
            tazu_cbor_encoder_write_negint(encoder, (uint64_t)(-1 - integer));
        } else {
            tazu_cbor_encoder_write_uint(encoder, (uint64_t)integer);
        }
        return;
    }
    /* The FLT_MAX test has to come before the cast, since narrowing a double beyond float's range
       is undefined. The round trip then shows whether precision is lost. 2^63 arrives here, just
       past the integer range, and fits a single exactly. */
    if (fabs(value) <= FLT_MAX && (double)(float)value == value) {
        tazu_cbor_encoder_write_single_float(encoder, (float)value);
        return;
    }
    S_WRITE_HEAD(encoder, cbor_encode_double(value, out, room));
}

/* Writes the head and the content as one element; text and bytes differ only in the head, so the
   caller answers for text being valid UTF-8. from must not point into this encoder's buffer,
   because the reserve may move it before the copy. */
static void s_write_string(struct tazu_cbor_encoder *encoder, struct tazu_byte_cursor from, bool text) {
    /* Keeps S_HEAD_MAX + from.len from wrapping round to a small reservation. */
    TAZU_FATAL_ASSERT(from.len <= SIZE_MAX - S_HEAD_MAX);
    size_t room = 0;
    /* Head and content are reserved together so that out stays valid for the memcpy. The head may
       take fewer than 9 bytes: 5 bytes of text need a 1-byte head, so the content lands at out + 1
       and the buffer grows by 6. */
    uint8_t *out = s_reserve(encoder, S_HEAD_MAX + from.len, &room);
    size_t head =
        text ? cbor_encode_string_start(from.len, out, room) : cbor_encode_bytestring_start(from.len, out, room);
    s_commit(encoder, head);
    /* An empty cursor may carry a null ptr, which memcpy must not be given even for length 0. */
    if (from.len > 0) {
        memcpy(out + head, from.ptr, from.len);
        encoder->encoded_buf.len += from.len;
    }
}

void tazu_cbor_encoder_write_bytes(struct tazu_cbor_encoder *encoder, struct tazu_byte_cursor from) {
    s_write_string(encoder, from, false);
}

void tazu_cbor_encoder_write_text(struct tazu_cbor_encoder *encoder, struct tazu_byte_cursor from) {
    s_write_string(encoder, from, true);
}

/* Writes only the head. The caller must follow it with exactly number_entries items, as nothing
   here counts them. */
void tazu_cbor_encoder_write_array_start(struct tazu_cbor_encoder *encoder, size_t number_entries) {
    S_WRITE_HEAD(encoder, cbor_encode_array_start(number_entries, out, room));
}

/* number_entries counts pairs, so twice as many items must follow, each key before its value: 2
   entries mean 4 items. */
void tazu_cbor_encoder_write_map_start(struct tazu_cbor_encoder *encoder, size_t number_entries) {
    S_WRITE_HEAD(encoder, cbor_encode_map_start(number_entries, out, room));
}

/* A tag applies to the single data item written right after it. */
void tazu_cbor_encoder_write_tag(struct tazu_cbor_encoder *encoder, uint64_t tag_number) {
    S_WRITE_HEAD(encoder, cbor_encode_tag(tag_number, out, room));
}

void tazu_cbor_encoder_write_bool(struct tazu_cbor_encoder *encoder, bool value) {
    S_WRITE_HEAD(encoder, cbor_encode_bool(value, out, room));
}

void tazu_cbor_encoder_write_null(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_null(out, room));
}

void tazu_cbor_encoder_write_undefined(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_undef(out, room));
}

/* Opens a string of unknown length. The caller then writes definite-length byte strings as chunks
   and ends with tazu_cbor_encoder_write_break; the text variant takes text chunks in the same way. */
void tazu_cbor_encoder_write_indef_bytes_start(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_indef_bytestring_start(out, room));
}

void tazu_cbor_encoder_write_indef_text_start(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_indef_string_start(out, room));
}

void tazu_cbor_encoder_write_indef_array_start(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_indef_array_start(out, room));
}

void tazu_cbor_encoder_write_indef_map_start(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_indef_map_start(out, room));
}

void tazu_cbor_encoder_write_break(struct tazu_cbor_encoder *encoder) {
    S_WRITE_HEAD(encoder, cbor_encode_break(out, room));
}

/* Decoder */

struct tazu_cbor_decoder {
    struct tazu_allocator *allocator;
    /* The input not yet decoded. It starts after the cached element, if there is one. */
    struct tazu_byte_cursor src;
    struct {
        /* TAZU_CBOR_TYPE_UNKNOWN marks the cache as empty. Otherwise it tells which member of u is
           valid; null, undefined, break and the indefinite starts carry no value. */
        enum tazu_cbor_type type;
        union {
            uint64_t unsigned_int_val;
            uint64_t negative_int_val;
            double float_val;
            uint64_t tag_val;
            bool boolean_val;
            struct tazu_byte_cursor bytes_val;
            struct tazu_byte_cursor text_val;
            uint64_t map_start;
            uint64_t array_len;
        } u;
    } cached;
    /* Zero until decoding fails. Once set it is never cleared, and later peeks, pops and consumes
       raise it again. */
    int error_code;
};

/* Copies the cursor but not the bytes, so the input must outlive the decoder and also the text and
   bytes cursors popped from it. The zeroed memory has to read as an empty cache, which relies on
   TAZU_CBOR_TYPE_UNKNOWN being 0. */
struct tazu_cbor_decoder *tazu_cbor_decoder_new(struct tazu_allocator *allocator, struct tazu_byte_cursor src) {
    struct tazu_cbor_decoder *decoder = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_cbor_decoder));
    decoder->allocator = allocator;
    decoder->src = src;
    return decoder;
}

void tazu_cbor_decoder_destroy(struct tazu_cbor_decoder *decoder) {
    if (decoder != NULL) {
        tazu_mem_release(decoder->allocator, decoder);
    }
}

/* Peeking already moves src past the element, so an element that is cached but not yet popped is
   not counted here. */
size_t tazu_cbor_decoder_get_remaining_length(const struct tazu_cbor_decoder *decoder) {
    return decoder->src.len;
}

/* The callbacks get the decoder itself as their context, passed by s_decode_next. */
#define S_CONTEXT(ctx) ((struct tazu_cbor_decoder *)(ctx))

/* libcbor reports integers by their encoded width. The four uint callbacks widen to uint64_t, so
   callers see one UINT type whatever the width was. */
static void s_on_uint8(void *ctx, uint8_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_UINT;
    S_CONTEXT(ctx)->cached.u.unsigned_int_val = v;
}
static void s_on_uint16(void *ctx, uint16_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_UINT;
    S_CONTEXT(ctx)->cached.u.unsigned_int_val = v;
}
static void s_on_uint32(void *ctx, uint32_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_UINT;
    S_CONTEXT(ctx)->cached.u.unsigned_int_val = v;
}
static void s_on_uint64(void *ctx, uint64_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_UINT;
    S_CONTEXT(ctx)->cached.u.unsigned_int_val = v;
}
/* Stores the raw argument, not the number itself: 4 here stands for -5. The full negative range
   would not fit an int64_t. */
static void s_on_negint8(void *ctx, uint8_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_NEGINT;
    S_CONTEXT(ctx)->cached.u.negative_int_val = v;
}
static void s_on_negint16(void *ctx, uint16_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_NEGINT;
    S_CONTEXT(ctx)->cached.u.negative_int_val = v;
}
static void s_on_negint32(void *ctx, uint32_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_NEGINT;
    S_CONTEXT(ctx)->cached.u.negative_int_val = v;
}
static void s_on_negint64(void *ctx, uint64_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_NEGINT;
    S_CONTEXT(ctx)->cached.u.negative_int_val = v;
}
/* data points into the input buffer, so no bytes are copied; the cast only drops const to fit the
   cursor type. */
static void s_on_bytes(void *ctx, cbor_data data, size_t len) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_BYTES;
    S_CONTEXT(ctx)->cached.u.bytes_val.ptr = (uint8_t *)data;
    S_CONTEXT(ctx)->cached.u.bytes_val.len = len;
}
static void s_on_bytes_start(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_INDEF_BYTES_START;
}
static void s_on_text(void *ctx, cbor_data data, size_t len) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_TEXT;
    S_CONTEXT(ctx)->cached.u.text_val.ptr = (uint8_t *)data;
    S_CONTEXT(ctx)->cached.u.text_val.len = len;
}
static void s_on_text_start(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_INDEF_TEXT_START;
}
static void s_on_array_start(void *ctx, size_t size) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_ARRAY_START;
    S_CONTEXT(ctx)->cached.u.array_len = size;
}
static void s_on_indef_array_start(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_INDEF_ARRAY_START;
}
static void s_on_map_start(void *ctx, size_t size) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_MAP_START;
    S_CONTEXT(ctx)->cached.u.map_start = size;
}
static void s_on_indef_map_start(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_INDEF_MAP_START;
}
static void s_on_tag(void *ctx, uint64_t v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_TAG;
    S_CONTEXT(ctx)->cached.u.tag_val = v;
}
/* libcbor has already expanded the half float to a float. Widening from there to double is exact,
   so the three float sizes share one type without loss. */
static void s_on_float2(void *ctx, float v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_FLOAT;
    S_CONTEXT(ctx)->cached.u.float_val = v;
}
static void s_on_float4(void *ctx, float v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_FLOAT;
    S_CONTEXT(ctx)->cached.u.float_val = v;
}
static void s_on_float8(void *ctx, double v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_FLOAT;
    S_CONTEXT(ctx)->cached.u.float_val = v;
}
static void s_on_undefined(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_UNDEFINED;
}
static void s_on_null(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_NULL;
}
static void s_on_boolean(void *ctx, bool v) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_BOOL;
    S_CONTEXT(ctx)->cached.u.boolean_val = v;
}
static void s_on_break(void *ctx) {
    S_CONTEXT(ctx)->cached.type = TAZU_CBOR_TYPE_BREAK;
}

static const struct cbor_callbacks s_callbacks = {
    .uint8 = s_on_uint8,
    .uint16 = s_on_uint16,
    .uint32 = s_on_uint32,
    .uint64 = s_on_uint64,
    .negint8 = s_on_negint8,
    .negint16 = s_on_negint16,
    .negint32 = s_on_negint32,
    .negint64 = s_on_negint64,
    .byte_string_start = s_on_bytes_start,
    .byte_string = s_on_bytes,
    .string = s_on_text,
    .string_start = s_on_text_start,
    .indef_array_start = s_on_indef_array_start,
    .array_start = s_on_array_start,
    .indef_map_start = s_on_indef_map_start,
    .map_start = s_on_map_start,
    .tag = s_on_tag,
    .float2 = s_on_float2,
    .float4 = s_on_float4,
    .float8 = s_on_float8,
    .undefined = s_on_undefined,
    .null = s_on_null,
    .boolean = s_on_boolean,
    .indef_break = s_on_break,
};

/* Ends decoding for good. Emptying the cache keeps a half-handled element from being popped, and
   error_code makes s_ensure_cached refuse from then on. */
static int s_fail_sticky(struct tazu_cbor_decoder *decoder) {
    decoder->cached.type = TAZU_CBOR_TYPE_UNKNOWN;
    decoder->error_code = TAZU_ERROR_INVALID_CBOR;
    return tazu_raise_error(TAZU_ERROR_INVALID_CBOR);
}

/* Decodes one element, whose callback fills the cache, and then moves src past it. Call it only
   with an empty cache: the check for UNKNOWN below could not notice a missing callback if an old
   type were still there. */
static int s_decode_next(struct tazu_cbor_decoder *decoder) {
    if (decoder->error_code != 0) {
        return tazu_raise_error(decoder->error_code);
    }
    struct cbor_decoder_result result = cbor_stream_decode(decoder->src.ptr, decoder->src.len, &s_callbacks, decoder);
    /* Covers a truncated element as well as plain end of input, so reading past the last element
       also leaves the decoder in its error state. */
    if (result.status == CBOR_DECODER_NEDATA) {
        TAZU_LOGF_ERROR(
            TAZU_LS_COMMON_CBOR,
            "The decoder doesn't have enough data to decode the next element. At least %zu bytes more needed.",
            result.required);
        return s_fail_sticky(decoder);
    }
    /* The bound on result.read protects the subtraction below from wrapping, and a read of 0 would
       leave the decoder on the same byte forever. */
    if (result.status != CBOR_DECODER_FINISHED || result.read == 0 || result.read > decoder->src.len ||
        decoder->cached.type == TAZU_CBOR_TYPE_UNKNOWN) {
        TAZU_LOGF_ERROR(TAZU_LS_COMMON_CBOR, "The cbor data is malformed to decode.");
        return s_fail_sticky(decoder);
    }
    decoder->src.ptr += result.read;
    decoder->src.len -= result.read;
    return TAZU_OP_SUCCESS;
}

/* Makes the next element available without taking it. Repeated calls decode it once, so a peek
   followed by a pop sees the same element. */
static int s_ensure_cached(struct tazu_cbor_decoder *decoder) {
    if (decoder->error_code != 0) {
        return tazu_raise_error(decoder->error_code);
    }
    if (decoder->cached.type != TAZU_CBOR_TYPE_UNKNOWN) {
        return TAZU_OP_SUCCESS;
    }
    return s_decode_next(decoder);
}

int tazu_cbor_decoder_peek_type(struct tazu_cbor_decoder *decoder, enum tazu_cbor_type *out_type) {
    if (s_ensure_cached(decoder)) {
        return -1;
    }
    *out_type = decoder->cached.type;
    return TAZU_OP_SUCCESS;
}

/* Takes the next element if it has the expected type. On a mismatch the element stays cached and
   no lasting error is set: with uint 7 next, popping a float fails, yet popping an unsigned value
   afterwards still gives 7. */
static int s_expect(struct tazu_cbor_decoder *decoder, enum tazu_cbor_type expected) {
    if (s_ensure_cached(decoder)) {
        return -1;
    }
    if (decoder->cached.type != expected) {
        TAZU_LOGF_ERROR(
            TAZU_LS_COMMON_CBOR,
            "The decoder got unexpected type: %d (%s), while expecting type: %d (%s).",
            (int)decoder->cached.type,
            tazu_cbor_type_cstr(decoder->cached.type),
            (int)expected,
            tazu_cbor_type_cstr(expected));
        return tazu_raise_error(TAZU_ERROR_CBOR_UNEXPECTED_TYPE);
    }
    /* Only the type is cleared. The value in u stays intact until the next decode, which lets
       S_DEFINE_POP read it after this returns. */
    decoder->cached.type = TAZU_CBOR_TYPE_UNKNOWN;
    return TAZU_OP_SUCCESS;
}

/* Builds a typed pop from s_expect and one member of u. field has to be the member that the
   callbacks for type_code fill, and *out is left untouched on failure. */
#define S_DEFINE_POP(name, type_code, out_type, field)                                                                 \
    int name(struct tazu_cbor_decoder *decoder, out_type *out) {                                                       \
        if (s_expect(decoder, type_code)) {                                                                            \
            return -1;                                                                                                 \
        }                                                                                                              \
        *out = decoder->cached.u.field;                                                                                \
        return TAZU_OP_SUCCESS;                                                                                        \
    }

/* Negative values come out as the raw argument n for -1 - n. Text and bytes point into the input.
   Array, map and tag pops take just the head, so their items are still to be read; a map's count
   is in pairs. */
S_DEFINE_POP(tazu_cbor_decoder_pop_next_unsigned_int_val, TAZU_CBOR_TYPE_UINT, uint64_t, unsigned_int_val)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_negative_int_val, TAZU_CBOR_TYPE_NEGINT, uint64_t, negative_int_val)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_float_val, TAZU_CBOR_TYPE_FLOAT, double, float_val)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_boolean_val, TAZU_CBOR_TYPE_BOOL, bool, boolean_val)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_text_val, TAZU_CBOR_TYPE_TEXT, struct tazu_byte_cursor, text_val)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_bytes_val, TAZU_CBOR_TYPE_BYTES, struct tazu_byte_cursor, bytes_val)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_map_start, TAZU_CBOR_TYPE_MAP_START, uint64_t, map_start)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_array_start, TAZU_CBOR_TYPE_ARRAY_START, uint64_t, array_len)
S_DEFINE_POP(tazu_cbor_decoder_pop_next_tag_val, TAZU_CBOR_TYPE_TAG, uint64_t, tag_val)

int tazu_cbor_decoder_consume_next_single_element(struct tazu_cbor_decoder *decoder) {
    /* Drops a head without its content: on an array of 3, the three items are still waiting
       afterwards. */
    if (s_ensure_cached(decoder)) {
        return -1;
    }
    decoder->cached.type = TAZU_CBOR_TYPE_UNKNOWN;
    return TAZU_OP_SUCCESS;
}

/* Skips one complete data item by recursion, where depth is the number of containers and tags
   around it. Its failures are either decoding errors or the depth limit, both lasting, so a partly
   skipped item cannot be resumed. */
static int s_consume_whole(struct tazu_cbor_decoder *decoder, size_t depth) {
    if (s_ensure_cached(decoder)) {
        return -1;
    }
    /* Type and count have to be copied out now, because decoding the first child overwrites the
       cache. */
    enum tazu_cbor_type type = decoder->cached.type;
    uint64_t count = 0;
    if (type == TAZU_CBOR_TYPE_ARRAY_START) {
        count = decoder->cached.u.array_len;
    } else if (type == TAZU_CBOR_TYPE_MAP_START) {
        count = decoder->cached.u.map_start;
    }
    decoder->cached.type = TAZU_CBOR_TYPE_UNKNOWN;

    bool nests = type == TAZU_CBOR_TYPE_ARRAY_START || type == TAZU_CBOR_TYPE_MAP_START || type == TAZU_CBOR_TYPE_TAG ||
                 type == TAZU_CBOR_TYPE_INDEF_ARRAY_START || type == TAZU_CBOR_TYPE_INDEF_MAP_START ||
                 type == TAZU_CBOR_TYPE_INDEF_BYTES_START || type == TAZU_CBOR_TYPE_INDEF_TEXT_START;
    if (!nests) {
        return TAZU_OP_SUCCESS;
    }
    /* Bounds the recursion, and with it the stack that nested input can use. Plain values have
       already returned, so they may sit one level deeper: in [[1]] the arrays are at depths 0 and
       1 and the number at 2. */
    if (depth >= TAZU_CBOR_MAX_NESTING_DEPTH) {
        TAZU_LOGF_ERROR(
            TAZU_LS_COMMON_CBOR, "The cbor data is nested deeper than %d levels.", TAZU_CBOR_MAX_NESTING_DEPTH);
        return s_fail_sticky(decoder);
    }
    switch (type) {
        case TAZU_CBOR_TYPE_ARRAY_START:
            /* Every item takes at least one byte, so a huge count runs out of data and fails. */
            for (uint64_t i = 0; i < count; ++i) {
                if (s_consume_whole(decoder, depth + 1)) {
                    return -1;
                }
            }
            return TAZU_OP_SUCCESS;
        case TAZU_CBOR_TYPE_MAP_START:
            /* Two calls per round, key then value, rather than a loop to count * 2, which could
               overflow for a huge count. */
            for (uint64_t i = 0; i < count; ++i) {
                if (s_consume_whole(decoder, depth + 1) || s_consume_whole(decoder, depth + 1)) {
                    return -1;
                }
            }
            return TAZU_OP_SUCCESS;
        case TAZU_CBOR_TYPE_TAG:
            /* Tags count as a level too, so a long chain of tags also meets the depth limit. */
            return s_consume_whole(decoder, depth + 1);
        default:
            /* Indefinite length: items until the break, which goes too. */
            for (;;) {
                enum tazu_cbor_type next = TAZU_CBOR_TYPE_UNKNOWN;
                /* Peeking leaves an ordinary item in the cache for the recursive call to take. A
                   nested indefinite container removes its own break, so the break seen here
                   belongs to this one. */
                if (tazu_cbor_decoder_peek_type(decoder, &next)) {
                    return -1;
                }
                if (next == TAZU_CBOR_TYPE_BREAK) {
                    decoder->cached.type = TAZU_CBOR_TYPE_UNKNOWN;
                    return TAZU_OP_SUCCESS;
                }
                if (s_consume_whole(decoder, depth + 1)) {
                    return -1;
                }
            }
    }
}

/* Starts at depth 0. Unlike tazu_cbor_decoder_consume_next_single_element, it takes a container's
   content along with its head. An element already peeked is the first one skipped. */
int tazu_cbor_decoder_consume_next_whole_data_item(struct tazu_cbor_decoder *decoder) {
    return s_consume_whole(decoder, 0);
}
