#ifndef TAZU_HTTP_PRIVATE_HPACK_H
#define TAZU_HTTP_PRIVATE_HPACK_H

/* HPACK header compression (RFC 7541): the indexing context (static table and one dynamic table), a resumable decoder
 * that turns a header block into fields one at a time, and an encoder that turns a header list into one block.
 *
 * Engines without I/O, used on one connection's thread. Blocks must be encoded and decoded in connection order: the
 * dynamic tables evolve only through them. After any decoding failure the decoder no longer matches its peer; the
 * caller ends the connection. */

#include <tazu/http/request_response.h>

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/compression/huffman.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Index of the first dynamic-table entry (the newest); 1 to 61 are the static table. */
#define TAZU_HPACK_DYNAMIC_TABLE_FIRST_INDEX 62
#define TAZU_HPACK_DEFAULT_TABLE_SIZE 4096
/* The largest dynamic table either side will keep. */
#define TAZU_HPACK_MAX_TABLE_SIZE (16 * 1024 * 1024)
/* Overhead of every entry on top of its name and value (RFC 7541 section 4.1). */
#define TAZU_HPACK_ENTRY_OVERHEAD 32

enum tazu_hpack_huffman_mode {
    TAZU_HPACK_HUFFMAN_SMALLEST = 0, /* Huffman only when strictly shorter */
    TAZU_HPACK_HUFFMAN_NEVER = 1,
    TAZU_HPACK_HUFFMAN_ALWAYS = 2,
};

/* A table entry with the hashes of its name and value, computed once: every index look-up and insertion of a field
 * reuses them. */
struct tazu_hpack_entry {
    struct tazu_http_header header;
    uint64_t name_hash;
    uint64_t value_hash;
    bool hashed; /* whether the two hashes are computed yet */
};

struct tazu_hpack_context {
    struct tazu_allocator *allocator;
    tazu_log_subject_t log_subject; /* "http-encoder" or "http-decoder" */
    const void *log_id;
    struct {
        /* A ring: the newest entry at index_0, older ones after it (wrapping). Each entry's name and value lie one
         * after the other in a block of |octets|. */
        struct tazu_hpack_entry *buffer;
        size_t buffer_capacity;
        size_t num_elements;
        size_t index_0;
        /* The entries' blocks, oldest to newest in a ring of bytes: the next block goes at |octets_head|, or at the
         * start when it does not fit before the end (the end then stays unused until the oldest block is there).
         * Twice the table's size always holds the table; it grows to what the entries need. */
        uint8_t *octets;
        size_t octets_capacity;
        size_t octets_head;
        size_t octets_live; /* the live blocks' bytes */
        size_t size;        /* octets, entry overhead included */
        size_t max_size;    /* octets */
        /* Stored entry (name and value) to ring position, and stored entry (name only) to the newest such position;
         * kept only while |indexed|. */
        struct tazu_hash_table reverse_lookup;
        struct tazu_hash_table reverse_lookup_name_only;
    } dynamic_table;
    /* Whether the dynamic table's fields can be looked up (an encoder's); a decoder's only reads entries by index. */
    bool indexed;
};

enum tazu_hpack_decode_type {
    TAZU_HPACK_DECODE_T_ONGOING = 0, /* more input needed */
    TAZU_HPACK_DECODE_T_HEADER_FIELD = 1,
    TAZU_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE = 2,
};

/* A field's cursors point into the decoder's working buffer or its tables: valid until the next decoding call. */
struct tazu_hpack_decode_result {
    enum tazu_hpack_decode_type type;
    union {
        struct tazu_http_header header_field;
        size_t dynamic_table_resize;
    } data;
};

struct tazu_hpack_decoder {
    const void *log_id;
    struct tazu_huffman_decoder huffman_decoder;
    struct tazu_hpack_context context;
    /* The largest table size our settings allow the peer (SETTINGS_HEADER_TABLE_SIZE). */
    uint32_t dynamic_table_protocol_max_size_setting;
    /* The largest field (name, value and the entry overhead) a decoding call may produce; literals longer than this
     * fail as soon as their bytes show it, so they are never collected. SIZE_MAX: no limit. */
    size_t max_field_size;

    struct {
        int state;
        uint8_t bit_count;
    } progress_integer;
    struct {
        int state;
        bool use_huffman;
        uint64_t length; /* octets still to read */
    } progress_string;
    struct {
        int state;
        uint8_t prefix_size;
        enum tazu_http_header_compression compression;
        uint64_t index;
        size_t name_length;
    } progress_entry;

    /* The literal name and value of the field being decoded. */
    struct tazu_byte_buf working_buffer;
};

struct tazu_hpack_encoder {
    const void *log_id;
    struct tazu_huffman_encoder huffman_encoder;
    enum tazu_hpack_huffman_mode huffman_mode;
    struct tazu_hpack_context context;
    /* Size updates the peer's settings asked for since the last block: the smallest and the latest. */
    struct {
        size_t latest_value;
        size_t smallest_value;
        bool pending;
    } dynamic_table_size_update;
};

/* ---- the library's share ---- */

/* Builds the static table's index of names and the Huffman tables; a failure is a fatal assertion. Run by the
 * library's initialisation, once. */
void tazu_hpack_static_table_init(struct tazu_allocator *allocator);
void tazu_hpack_static_table_clean_up(void);

/* The static Huffman code of RFC 7541 Appendix B as a symbol coder (EOS has no code: it never decodes) and its
 * tables, which the encoder and decoder use; the tables are built by tazu_hpack_huffman_tables_init, which the static
 * table's initialisation runs. */
struct tazu_huffman_symbol_coder *hpack_get_coder(void);
const struct tazu_huffman_table *hpack_get_huffman_table(void);
void tazu_hpack_huffman_tables_init(void);

/* ---- the indexing context ---- */

void tazu_hpack_context_init(
    struct tazu_hpack_context *context,
    struct tazu_allocator *allocator,
    tazu_log_subject_t log_subject,
    const void *log_id);
/* A context whose fields are only ever read by index (a decoder's): no reverse indexes are kept, and look-ups find
 * static entries only. */
void tazu_hpack_context_init_unindexed(
    struct tazu_hpack_context *context,
    struct tazu_allocator *allocator,
    tazu_log_subject_t log_subject,
    const void *log_id);
void tazu_hpack_context_clean_up(struct tazu_hpack_context *context);

/* Name length + value length + 32. */
size_t tazu_hpack_get_header_size(const struct tazu_http_header *header);
size_t tazu_hpack_get_dynamic_table_num_elements(const struct tazu_hpack_context *context);
size_t tazu_hpack_get_dynamic_table_max_size(const struct tazu_hpack_context *context);

/* The entry of an HPACK index, valid until the table next changes; 0 or beyond the dynamic table: NULL with
 * TAZU_ERROR_INVALID_INDEX. */
const struct tazu_http_header *tazu_hpack_get_header(const struct tazu_hpack_context *context, size_t index);

/* The best index for |header|, 0 when none: with |search_value| an entry of the same name and value if there is one
 * (|*found_value| then tells whether the value matched; never for an empty value), else one of the same name. */
size_t tazu_hpack_find_index(
    const struct tazu_hpack_context *context,
    const struct tazu_http_header *header,
    bool search_value,
    bool *found_value);

/* Adds a copy as the newest entry, evicting from the oldest end. An entry larger than the table empties it and is not
 * added (no error); a table of size 0 adds nothing. */
int tazu_hpack_insert_header(struct tazu_hpack_context *context, const struct tazu_http_header *header);

/* The same two for a field made by tazu_hpack_entry_init, which keeps its hashes once a look-up or the insertion
 * computed them (a field the static table holds is never hashed); |field| only refers to the header's bytes. */
void tazu_hpack_entry_init(struct tazu_hpack_entry *field, const struct tazu_http_header *header);
size_t tazu_hpack_find_index_entry(
    const struct tazu_hpack_context *context, struct tazu_hpack_entry *field, bool search_value, bool *found_value);
int tazu_hpack_insert_entry(struct tazu_hpack_context *context, struct tazu_hpack_entry *field);

/* Evicts until the table fits |new_max_size|. Above TAZU_HPACK_MAX_TABLE_SIZE: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_hpack_resize_dynamic_table(struct tazu_hpack_context *context, size_t new_max_size);

/* ---- decoding ---- */

void tazu_hpack_decoder_init(struct tazu_hpack_decoder *decoder, struct tazu_allocator *allocator, const void *log_id);
void tazu_hpack_decoder_clean_up(struct tazu_hpack_decoder *decoder);

/* Our SETTINGS_HEADER_TABLE_SIZE: size updates above it are refused. */
void tazu_hpack_decoder_update_max_table_size(struct tazu_hpack_decoder *decoder, uint32_t setting);
/* The limit of decoder->max_field_size. A field beyond it fails with TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE. */
void tazu_hpack_decoder_set_max_field_size(struct tazu_hpack_decoder *decoder, size_t max_field_size);

/* The three below consume from |to_decode| (advancing it) and may stop at any byte: out of input they report "not
 * complete" (or ONGOING) and resume on the next call.
 *
 * An integer with an N-bit prefix. A value beyond 64 bits or more than nine continuation bytes:
 * TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_hpack_decode_integer(
    struct tazu_hpack_decoder *decoder,
    struct tazu_byte_cursor *to_decode,
    uint8_t prefix_size,
    uint64_t *integer,
    bool *complete);
/* A string literal appended to |output| (which grows). Bad Huffman data (an unknown code, the end-of-string code,
 * padding that is longer than 7 bits or not all ones): TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL or
 * TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_hpack_decode_string(
    struct tazu_hpack_decoder *decoder,
    struct tazu_byte_cursor *to_decode,
    struct tazu_byte_buf *output,
    bool *complete);
/* The next field or size update of a block. Size updates are accepted anywhere: where they may stand is the caller's
 * rule. A bad index: TAZU_ERROR_INVALID_INDEX; a size update above our setting: TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_hpack_decode(
    struct tazu_hpack_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_hpack_decode_result *result);

/* ---- encoding ---- */

void tazu_hpack_encoder_init(struct tazu_hpack_encoder *encoder, struct tazu_allocator *allocator, const void *log_id);
void tazu_hpack_encoder_clean_up(struct tazu_hpack_encoder *encoder);

void tazu_hpack_encoder_set_huffman_mode(struct tazu_hpack_encoder *encoder, enum tazu_hpack_huffman_mode mode);
/* The peer's SETTINGS_HEADER_TABLE_SIZE changed: the next block starts with the size updates it needs (the smallest
 * size since the last block, then the latest). */
void tazu_hpack_encoder_update_max_table_size(struct tazu_hpack_encoder *encoder, uint32_t new_max_size);

/* Each appends to |output|, which grows; on failure |output| is as it was when the failing item began. */
int tazu_hpack_encode_integer(
    uint64_t integer, uint8_t starting_bits, uint8_t prefix_size, struct tazu_byte_buf *output);
int tazu_hpack_encode_string(
    struct tazu_hpack_encoder *encoder, struct tazu_byte_cursor to_encode, struct tazu_byte_buf *output);
/* A header with a compression value outside the enumeration: TAZU_ERROR_INVALID_ARGUMENT. Headers encoded before a
 * failing one stay, and so do the table entries they made. */
int tazu_hpack_encode_header_block(
    struct tazu_hpack_encoder *encoder, const struct tazu_http_headers *headers, struct tazu_byte_buf *output);

#ifdef __cplusplus
}
#endif

#endif
