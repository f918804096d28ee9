/* The resumable HPACK decoder: integers, string literals and whole header fields, each able to stop at any byte. */

#include "private/hpack.h"

#include <tazu/http/http.h>

#include <tazu/common/assert.h>
#include <tazu/common/math.h>

#include <string.h>

/* Turns a stream of HPACK bytes, arriving in pieces of whatever size, into header fields and table
   size updates, one per successful tazu_hpack_decode call at most. Three nested state machines do
   the work: an entry is made of integers and strings, and a string starts with an integer. Each
   keeps its progress in the decoder, so when the input runs out it returns success without
   completing, and the next call goes on from the same byte. Literal names and values collect one
   after the other in the working buffer, which is reused for the next entry. Field size is checked
   while bytes collect and again when a field is finished. */
#define S_WORKING_BUFFER_INITIAL_CAPACITY 512
/* Huffman input goes through in pieces of this size, so that a field over its limit is caught before it has grown far
 * beyond it. */
#define S_HUFFMAN_PIECE 4096

/* INIT has to stay the first value, zero, in this enum and the two after it:
   tazu_hpack_decoder_init sets the starting states only by clearing the whole struct. */
enum {
    S_INTEGER_STATE_INIT,
    S_INTEGER_STATE_VALUE,
};

/* LENGTH is separate from INIT because the Huffman flag and the start of the length share one
   byte: INIT reads the flag without consuming the byte, and LENGTH then decodes that same byte. */
enum {
    S_STRING_STATE_INIT,
    S_STRING_STATE_LENGTH,
    S_STRING_STATE_VALUE,
};

/* An entry goes from INIT to INDEXED, LITERAL_BEGIN or DYNAMIC_TABLE_RESIZE. LITERAL_BEGIN leads
   to the value string directly when the name comes from a table, or through the name string when
   it is spelled out. */
enum {
    S_ENTRY_STATE_INIT,
    S_ENTRY_STATE_INDEXED,
    S_ENTRY_STATE_LITERAL_BEGIN,
    S_ENTRY_STATE_LITERAL_NAME_STRING,
    S_ENTRY_STATE_LITERAL_VALUE_STRING,
    S_ENTRY_STATE_DYNAMIC_TABLE_RESIZE,
};

void tazu_hpack_decoder_init(struct tazu_hpack_decoder *decoder, struct tazu_allocator *allocator, const void *log_id) {
    memset(decoder, 0, sizeof(*decoder));
    decoder->log_id = log_id;
    tazu_huffman_decoder_init(&decoder->huffman_decoder, hpack_get_coder());
    tazu_huffman_decoder_use_table(&decoder->huffman_decoder, hpack_get_huffman_table());
    /* A decoded string can be longer than the working buffer's initial capacity, so the Huffman
       decoder has to be able to enlarge its output. */
    tazu_huffman_decoder_allow_growth(&decoder->huffman_decoder, true);
    tazu_hpack_context_init_unindexed(&decoder->context, allocator, TAZU_LS_HTTP_DECODER, log_id);
    decoder->dynamic_table_protocol_max_size_setting = TAZU_HPACK_DEFAULT_TABLE_SIZE;
    /* No limit until one is set: the size check adds with saturation, and no sum can be greater
       than SIZE_MAX. */
    decoder->max_field_size = SIZE_MAX;
    tazu_byte_buf_init(&decoder->working_buffer, allocator, S_WORKING_BUFFER_INITIAL_CAPACITY);
}

/* Header fields handed out for literals point into the working buffer, so they must not be used
   after this. The clearing also drops the Huffman setup and the limits, so the decoder needs
   tazu_hpack_decoder_init before it can decode again. */
void tazu_hpack_decoder_clean_up(struct tazu_hpack_decoder *decoder) {
    tazu_hpack_context_clean_up(&decoder->context);
    tazu_byte_buf_clean_up(&decoder->working_buffer);
    memset(decoder, 0, sizeof(*decoder));
}

/* Changes only the upper bound that later size updates in the stream are checked against. The
   dynamic table itself is not resized here, but when such an update is decoded. */
void tazu_hpack_decoder_update_max_table_size(struct tazu_hpack_decoder *decoder, uint32_t setting) {
    decoder->dynamic_table_protocol_max_size_setting = setting;
}

/* Takes effect at the next size check, even for a field that is already partly collected. */
void tazu_hpack_decoder_set_max_field_size(struct tazu_hpack_decoder *decoder, size_t max_field_size) {
    decoder->max_field_size = max_field_size;
}

/* The partial value lives in *integer, not in the decoder, so a caller resuming an unfinished
   integer must pass the same storage with its content untouched, and the same prefix size. That is
   why the callers here pass fields of the decoder's own progress structs. Running out of input is
   a success with *complete false. */
int tazu_hpack_decode_integer(
    struct tazu_hpack_decoder *decoder,
    struct tazu_byte_cursor *to_decode,
    uint8_t prefix_size,
    uint64_t *integer,
    bool *complete) {
    TAZU_PRECONDITION(prefix_size >= 1 && prefix_size <= 8);
    *complete = false;
    /* A prefix of 5 gives 0x1F and a prefix of 8 gives 0xFF, the widest that fits the type. */
    const uint8_t prefix_mask = (uint8_t)((1u << prefix_size) - 1u);

    while (to_decode->len > 0) {
        uint8_t byte = *to_decode->ptr;
        tazu_byte_cursor_advance(to_decode, 1);
        if (decoder->progress_integer.state == S_INTEGER_STATE_INIT) {
            *integer = byte & prefix_mask;
            /* A prefix that is not all ones is the whole value. All ones means that more bytes
               follow, even if they add nothing: with a 5-bit prefix, 30 takes one byte, while 31
               takes 0x1F and then 0x00. */
            if (*integer < prefix_mask) {
                *complete = true;
                return TAZU_OP_SUCCESS;
            }
            decoder->progress_integer.bit_count = 0;
            decoder->progress_integer.state = S_INTEGER_STATE_VALUE;
            continue;
        }
        /* The bit count never passes 56 here, so the shifted group fits. */
        uint64_t group = (uint64_t)(byte & 0x7F) << decoder->progress_integer.bit_count;
        /* Groups arrive with the lowest bits first and are added to the prefix value. With a 7-bit
           prefix, the bytes 0xFF 0x81 0x01 give 127, then 127 + 1 = 128, then 128 + (1 << 7) =
           256. */
        if (tazu_add_u64_checked(*integer, group, integer)) {
            decoder->progress_integer.state = S_INTEGER_STATE_INIT;
            return TAZU_OP_ERR;
        }
        /* A clear top bit marks the last byte. The state returns to INIT so that the next integer
           starts with its own prefix. */
        if ((byte & 0x80) == 0) {
            decoder->progress_integer.state = S_INTEGER_STATE_INIT;
            *complete = true;
            return TAZU_OP_SUCCESS;
        }
        decoder->progress_integer.bit_count = (uint8_t)(decoder->progress_integer.bit_count + 7);
        /* The count moves in steps of 7, so 56 passes and 63 fails. An integer may therefore have
           nine bytes after its prefix, and the ninth must be the last. This also ends an endless
           run of bytes that add zero. */
        if (decoder->progress_integer.bit_count > 57) {
            decoder->progress_integer.state = S_INTEGER_STATE_INIT;
            return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        }
    }
    return TAZU_OP_SUCCESS;
}

/* The field being collected in |output| may not outgrow the limit (counted as an entry, with its overhead). */
static int s_check_field_size(const struct tazu_hpack_decoder *decoder, size_t collected) {
    /* A size equal to the limit passes. With an overhead of 32 and a limit of 100, 68 collected
       bytes are accepted and 69 are refused. */
    if (tazu_add_size_saturating(collected, TAZU_HPACK_ENTRY_OVERHEAD) > decoder->max_field_size) {
        return tazu_raise_error(TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE);
    }
    return TAZU_OP_SUCCESS;
}

/* 30 one-bits at the front of what the Huffman decoder holds: the end-of-string code, which no other code begins
 * with. */
static bool s_huffman_holds_eos(const struct tazu_huffman_decoder *huffman) {
    /* The held bits are aligned to the top of a 64-bit word, so shifting by 34 leaves the first
       30. The count is tested first because with fewer bits held, part of those 30 would not be
       input. */
    return huffman->num_bits >= 30 && (huffman->working_bits >> 34) == 0x3FFFFFFFu;
}

/* Handles an unknown symbol reported by the Huffman decoder, separating the end-of-string code
   from other bad input. The held bits must be examined before the reset discards them. */
static int s_huffman_failure(struct tazu_hpack_decoder *decoder) {
    if (s_huffman_holds_eos(&decoder->huffman_decoder)) {
        tazu_huffman_decoder_reset(&decoder->huffman_decoder);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_DECODER,
            "id=%p [HPACK]: %s",
            decoder->log_id,
            "Huffman encoded end-of-string symbol is illegal");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Saved before the reset and the logging, so that neither can change the error that is raised
       again below. */
    int error = tazu_last_error();
    tazu_huffman_decoder_reset(&decoder->huffman_decoder);
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_DECODER, "id=%p [HPACK]: Error from Huffman decoder: %s", decoder->log_id, tazu_error_name(error));
    return tazu_raise_error(error);
}

/* Decodes one run of Huffman bytes and appends the result to output. A code may straddle two
   chunks or two calls, because the Huffman decoder keeps the leftover bits between them; so it is
   not reset here on success. */
static int s_decode_huffman_piece(
    struct tazu_hpack_decoder *decoder, struct tazu_byte_cursor piece, struct tazu_byte_buf *output) {
    while (piece.len > 0) {
        /* 10000 bytes go through as 4096, 4096 and 1808, with a size check after each. */
        struct tazu_byte_cursor chunk = tazu_byte_cursor_advance(&piece, tazu_min_size(piece.len, S_HUFFMAN_PIECE));
        if (tazu_huffman_decode(&decoder->huffman_decoder, &chunk, output)) {
            if (tazu_last_error() == TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL) {
                return s_huffman_failure(decoder);
            }
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_DECODER,
                "id=%p [HPACK]: Error from Huffman decoder: %s",
                decoder->log_id,
                tazu_error_name(tazu_last_error()));
            return TAZU_OP_ERR;
        }
        if (chunk.len > 0) {
            /* Input the engine would not take can only be the end-of-string code. */
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_DECODER,
                "id=%p [HPACK]: %s",
                decoder->log_id,
                "Huffman encoded end-of-string symbol is illegal");
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        /* Huffman data does not announce its decoded size, so the limit can only be tested on what
           has come out so far. Since output already holds the name while a value is decoded, both
           count. */
        if (s_check_field_size(decoder, output->len)) {
            return TAZU_OP_ERR;
        }
    }
    return TAZU_OP_SUCCESS;
}

/* Appends one string to output, keeping what is already there, so a value can follow its name in
   the same buffer. A caller resuming an unfinished string must pass the same output. Every failure
   in the length or the value puts the string state back to INIT. */
int tazu_hpack_decode_string(
    struct tazu_hpack_decoder *decoder,
    struct tazu_byte_cursor *to_decode,
    struct tazu_byte_buf *output,
    bool *complete) {
    *complete = false;

    while (to_decode->len > 0) {
        switch (decoder->progress_string.state) {
            case S_STRING_STATE_INIT:
                /* Only peeked at: the low 7 bits of this byte are the length prefix, which the
                   next state decodes. */
                decoder->progress_string.use_huffman = (*to_decode->ptr & 0x80) != 0;
                decoder->progress_string.length = 0;
                decoder->progress_string.state = S_STRING_STATE_LENGTH;
                break;

            case S_STRING_STATE_LENGTH: {
                bool length_complete = false;
                if (tazu_hpack_decode_integer(
                        decoder, to_decode, 7, &decoder->progress_string.length, &length_complete)) {
                    decoder->progress_string.state = S_STRING_STATE_INIT;
                    return TAZU_OP_ERR;
                }
                if (!length_complete) {
                    return TAZU_OP_SUCCESS;
                }
                /* An empty string has to complete here. The VALUE state runs only when another
                   byte is available, so an empty string at the end of the input would otherwise be
                   left unfinished. */
                if (decoder->progress_string.length == 0) {
                    decoder->progress_string.state = S_STRING_STATE_INIT;
                    *complete = true;
                    return TAZU_OP_SUCCESS;
                }
                /* A raw string announces its size: one too large fails before any of it is collected. */
                if (!decoder->progress_string.use_huffman &&
                    s_check_field_size(
                        decoder, tazu_add_size_saturating(output->len, (size_t)decoder->progress_string.length))) {
                    decoder->progress_string.state = S_STRING_STATE_INIT;
                    return TAZU_OP_ERR;
                }
                /* Drops bits left over from an earlier string, which would otherwise be read as
                   the start of this one. */
                tazu_huffman_decoder_reset(&decoder->huffman_decoder);
                decoder->progress_string.state = S_STRING_STATE_VALUE;
                break;
            }

            case S_STRING_STATE_VALUE: {
                /* The minimum is taken in 64 bits and is never above to_decode->len, so the cast
                   loses nothing. Bytes after the string stay in the cursor for the next entry
                   part. */
                size_t take = (size_t)tazu_min_u64(decoder->progress_string.length, to_decode->len);
                struct tazu_byte_cursor piece = tazu_byte_cursor_advance(to_decode, take);
                /* From here on, length counts the bytes still to come, which is how a string split
                   over several calls knows where it ends. */
                decoder->progress_string.length -= take;
                if (decoder->progress_string.use_huffman) {
                    if (s_decode_huffman_piece(decoder, piece, output)) {
                        decoder->progress_string.state = S_STRING_STATE_INIT;
                        return TAZU_OP_ERR;
                    }
                } else if (tazu_byte_buf_append_dynamic(output, &piece)) {
                    decoder->progress_string.state = S_STRING_STATE_INIT;
                    return TAZU_OP_ERR;
                }
                if (decoder->progress_string.length > 0) {
                    break;
                }
                decoder->progress_string.state = S_STRING_STATE_INIT;
                /* The rest must be padding: a prefix of EOS, at most 7 bits (RFC 7541 section 5.2). */
                if (decoder->progress_string.use_huffman) {
                    /* Looked at before finishing, so the answer does not depend on what the finish
                       call leaves in the decoder. */
                    bool holds_eos = s_huffman_holds_eos(&decoder->huffman_decoder);
                    if (tazu_huffman_decode_finish(&decoder->huffman_decoder)) {
                        if (holds_eos) {
                            TAZU_LOGF_ERROR(
                                TAZU_LS_HTTP_DECODER,
                                "id=%p [HPACK]: %s",
                                decoder->log_id,
                                "Huffman encoded end-of-string symbol is illegal");
                            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
                        }
                        /* A truncated code, a zero bit in the padding, or 8 bits and more of it. */
                        TAZU_LOGF_ERROR(
                            TAZU_LS_HTTP_DECODER,
                            "id=%p [HPACK]: Error from Huffman decoder: %s",
                            decoder->log_id,
                            tazu_error_name(tazu_last_error()));
                        return TAZU_OP_ERR;
                    }
                }
                *complete = true;
                return TAZU_OP_SUCCESS;
            }

            default:
                TAZU_ASSERT(false);
                return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        }
    }
    return TAZU_OP_SUCCESS;
}

/* Every field, whether from a table or a literal, counts against the limit. */
static int s_finish_field(
    struct tazu_hpack_decoder *decoder,
    const struct tazu_http_header *header,
    struct tazu_hpack_decode_result *result) {
    if (s_check_field_size(decoder, header->name.len + header->value.len)) {
        return TAZU_OP_ERR;
    }
    result->type = TAZU_HPACK_DECODE_T_HEADER_FIELD;
    result->data.header_field = *header;
    return TAZU_OP_SUCCESS;
}

/* Picks the entry kind from the highest set bit of the first byte. The tests run from the top bit
   down, so each branch knows that the bits above its own are zero. The byte is not consumed, as
   its low bits begin the integer: 0x82 is an indexed field with index 2, and 0x44 is a literal to
   be cached whose name is at index 4. */
static void s_begin_entry(struct tazu_hpack_decoder *decoder, uint8_t first_byte) {
    /* Keeps the capacity but lets the new entry overwrite the old bytes, so a literal field
       returned earlier is valid only until the next entry begins. */
    decoder->working_buffer.len = 0;
    decoder->progress_entry.index = 0;
    decoder->progress_entry.name_length = 0;
    if (first_byte & 0x80) {
        decoder->progress_entry.state = S_ENTRY_STATE_INDEXED;
    } else if (first_byte & 0x40) {
        decoder->progress_entry.state = S_ENTRY_STATE_LITERAL_BEGIN;
        decoder->progress_entry.prefix_size = 6;
        decoder->progress_entry.compression = TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE;
    } else if (first_byte & 0x20) {
        decoder->progress_entry.state = S_ENTRY_STATE_DYNAMIC_TABLE_RESIZE;
    } else if (first_byte & 0x10) {
        decoder->progress_entry.state = S_ENTRY_STATE_LITERAL_BEGIN;
        decoder->progress_entry.prefix_size = 4;
        decoder->progress_entry.compression = TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE;
    } else {
        decoder->progress_entry.state = S_ENTRY_STATE_LITERAL_BEGIN;
        decoder->progress_entry.prefix_size = 4;
        decoder->progress_entry.compression = TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE;
    }
}

/* Runs until one entry is complete, the input ends or something fails. Leaving the loop at the
   bottom means the input ended between two states; the result then keeps the type the caller set. */
static int s_decode_entry(
    struct tazu_hpack_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_hpack_decode_result *result) {
    while (to_decode->len > 0) {
        bool complete = false;
        switch (decoder->progress_entry.state) {
            case S_ENTRY_STATE_INIT:
                s_begin_entry(decoder, *to_decode->ptr);
                break;

            case S_ENTRY_STATE_INDEXED: {
                if (tazu_hpack_decode_integer(decoder, to_decode, 7, &decoder->progress_entry.index, &complete)) {
                    return TAZU_OP_ERR;
                }
                if (!complete) {
                    return TAZU_OP_SUCCESS;
                }
                const struct tazu_http_header *header =
                    tazu_hpack_get_header(&decoder->context, (size_t)decoder->progress_entry.index);
                if (header == NULL) {
                    return TAZU_OP_ERR;
                }
                /* Set before the size check, so a field refused for its size still leaves the
                   decoder at the start of an entry. */
                decoder->progress_entry.state = S_ENTRY_STATE_INIT;
                return s_finish_field(decoder, header, result);
            }

            case S_ENTRY_STATE_LITERAL_BEGIN: {
                if (tazu_hpack_decode_integer(
                        decoder,
                        to_decode,
                        decoder->progress_entry.prefix_size,
                        &decoder->progress_entry.index,
                        &complete)) {
                    return TAZU_OP_ERR;
                }
                if (!complete) {
                    return TAZU_OP_SUCCESS;
                }
                /* Index 0 means that the name is not in a table and follows as a string. */
                if (decoder->progress_entry.index == 0) {
                    decoder->progress_entry.state = S_ENTRY_STATE_LITERAL_NAME_STRING;
                    break;
                }
                const struct tazu_http_header *header =
                    tazu_hpack_get_header(&decoder->context, (size_t)decoder->progress_entry.index);
                if (header == NULL) {
                    return TAZU_OP_ERR;
                }
                /* The name is copied so that the value can be appended right behind it, and so
                   that the finished field does not point into the table, where inserting it may
                   evict the entry the name came from. */
                if (s_check_field_size(decoder, header->name.len) ||
                    tazu_byte_buf_append_dynamic(&decoder->working_buffer, &header->name)) {
                    return TAZU_OP_ERR;
                }
                decoder->progress_entry.name_length = header->name.len;
                decoder->progress_entry.state = S_ENTRY_STATE_LITERAL_VALUE_STRING;
                break;
            }

            case S_ENTRY_STATE_LITERAL_NAME_STRING:
                if (tazu_hpack_decode_string(decoder, to_decode, &decoder->working_buffer, &complete)) {
                    return TAZU_OP_ERR;
                }
                if (!complete) {
                    return TAZU_OP_SUCCESS;
                }
                /* The working buffer was empty when the entry began, so its length now is the
                   name's length, and the value will start at that offset. */
                decoder->progress_entry.name_length = decoder->working_buffer.len;
                decoder->progress_entry.state = S_ENTRY_STATE_LITERAL_VALUE_STRING;
                break;

            case S_ENTRY_STATE_LITERAL_VALUE_STRING: {
                if (tazu_hpack_decode_string(decoder, to_decode, &decoder->working_buffer, &complete)) {
                    return TAZU_OP_ERR;
                }
                if (!complete) {
                    return TAZU_OP_SUCCESS;
                }
                /* The name is remembered as a length, not a pointer, because appending the value
                   may move the buffer. The cursors are built only now that it has stopped growing:
                   with 4 name bytes and 10 bytes in all, the value is the 6 bytes from offset 4. */
                size_t name_length = decoder->progress_entry.name_length;
                struct tazu_http_header header = {
                    .name = tazu_byte_cursor_from_array(decoder->working_buffer.buffer, name_length),
                    .value = tazu_byte_cursor_from_array(
                        decoder->working_buffer.buffer + name_length, decoder->working_buffer.len - name_length),
                    .compression = decoder->progress_entry.compression,
                };
                decoder->progress_entry.state = S_ENTRY_STATE_INIT;
                /* Checked before the insertion, so a field over the limit never enters the dynamic
                   table. */
                if (s_finish_field(decoder, &header, result)) {
                    return TAZU_OP_ERR;
                }
                /* Only this kind of literal changes the table; the other two are just handed to
                   the caller. Insertion must happen before the next entry is decoded, because
                   later indexes count on it. */
                if (header.compression == TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE &&
                    tazu_hpack_insert_header(&decoder->context, &header)) {
                    result->type = TAZU_HPACK_DECODE_T_ONGOING;
                    return TAZU_OP_ERR;
                }
                return TAZU_OP_SUCCESS;
            }

            case S_ENTRY_STATE_DYNAMIC_TABLE_RESIZE: {
                if (tazu_hpack_decode_integer(decoder, to_decode, 5, &decoder->progress_entry.index, &complete)) {
                    return TAZU_OP_ERR;
                }
                if (!complete) {
                    return TAZU_OP_SUCCESS;
                }
                decoder->progress_entry.state = S_ENTRY_STATE_INIT;
                uint64_t size = decoder->progress_entry.index;
                /* Compared as 64 bits, before the value is narrowed to size_t. A size equal to the
                   setting is allowed, and so is zero. */
                if (size > decoder->dynamic_table_protocol_max_size_setting) {
                    TAZU_LOGF_ERROR(
                        TAZU_LS_HTTP_DECODER,
                        "id=%p [HPACK]: %s",
                        decoder->log_id,
                        "Dynamic table update size is larger than the protocal setting");
                    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
                }
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_DECODER,
                    "id=%p [HPACK]: Dynamic table size update %zu",
                    decoder->log_id,
                    (size_t)size);
                if (tazu_hpack_resize_dynamic_table(&decoder->context, (size_t)size)) {
                    return TAZU_OP_ERR;
                }
                result->type = TAZU_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE;
                result->data.dynamic_table_resize = (size_t)size;
                return TAZU_OP_SUCCESS;
            }

            default:
                TAZU_ASSERT(false);
                return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        }
    }
    return TAZU_OP_SUCCESS;
}

/* Decodes at most one entry and moves to_decode past the bytes it used, so the caller repeats the
   call while input remains. Success with type ONGOING means that the entry needs more bytes. */
int tazu_hpack_decode(
    struct tazu_hpack_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_hpack_decode_result *result) {
    memset(result, 0, sizeof(*result));
    result->type = TAZU_HPACK_DECODE_T_ONGOING;
    if (s_decode_entry(decoder, to_decode, result)) {
        /* A failing step may already have written a type, so it is put back and an error never
           comes with a finished result. */
        result->type = TAZU_HPACK_DECODE_T_ONGOING;
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}
