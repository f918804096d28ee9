/* The HTTP/2 frame decoder on arbitrary bytes, as a client or a server, fed whole and again in random pieces.
 *
 * The first input byte chooses: bit 0 server, bit 1 no connection preface expected, bits 2-3 our
 * MAX_HEADER_LIST_SIZE (the default, 256 bytes, 4 KiB or 1 MiB), bit 4 a MAX_FRAME_SIZE of 1 MiB, bit 5 push
 * disabled. The second seeds the split points. Beyond the sanitizers' own findings, the run stops when the two
 * feedings report different events, or when a header block's fields outgrow the list limit. */
#include "private/h2_decoder.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/http/http.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Indexed by bits 2-3 of the flags. The 0 entry is no limit of zero: s_run takes it to mean that
   the setter is not called and the decoder's default stays in force. */
static const uint32_t s_list_sizes[] = {0, 256, 4096, 1024 * 1024};

/* The transcript of one feeding. Callbacks append tagged events to it through s_event and s_put,
   and the two finished transcripts are compared byte for byte, so whatever depends on the split
   points has to stay out of it. */
struct s_record {
    struct tazu_byte_buf events;
    struct tazu_byte_buf data; /* DATA not yet written out, so that splits do not show */
    /* Stream of the bytes waiting in data. s_on_data_begin goes through s_event, which writes
       older bytes out under their own id before s_on_data_i sets a new one. */
    uint32_t data_stream;
    size_t list_limit;
    size_t list_size; /* of the block being delivered */
};

/* Integers go in as their raw in-memory bytes. That is enough here, since both transcripts are
   written and compared within one process. */
static void s_put(struct s_record *record, const void *bytes, size_t len) {
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(bytes, len);
    tazu_byte_buf_append_dynamic(&record->events, &cursor);
}

/* Starts an event, first writing out the DATA bytes gathered so far as one D record. A payload
   delivered as "ab" and then "cde" thus gives the same record, of length 5, as "abcde" in one
   call. Callers put an event's own fields after this call, so that they follow its tag. */
static void s_event(struct s_record *record, char kind, uint32_t stream_id) {
    if (record->data.len > 0) {
        s_put(record, "D", 1);
        s_put(record, &record->data_stream, sizeof(record->data_stream));
        s_put(record, &record->data.len, sizeof(record->data.len));
        s_put(record, record->data.buffer, record->data.len);
        record->data.len = 0;
    }
    s_put(record, &kind, 1);
    s_put(record, &stream_id, sizeof(stream_id));
}

/* Every callback returns this, so an X event in the transcript comes from the decoder's own checks
   and not from a callback's refusal. */
static struct tazu_h2err s_ok(void) {
    struct tazu_h2err err = {0, 0};
    return err;
}

/* Lengths go before the name and the value, so that "ab" with "c" and "a" with "bc" give different
   transcripts. Serves header blocks and push promises alike. */
static void s_header(struct s_record *record, const struct tazu_http_header *header) {
    s_put(record, &header->compression, sizeof(header->compression));
    s_put(record, &header->name.len, sizeof(header->name.len));
    s_put(record, header->name.ptr, header->name.len);
    s_put(record, &header->value.len, sizeof(header->value.len));
    s_put(record, header->value.ptr, header->value.len);
    /* Joined cookies count once per piece in the list, so only the other fields are summed here. */
    if (!tazu_byte_cursor_eq_c_str(&header->name, "cookie")) {
        /* The 32 is HTTP/2's fixed overhead per field in the header list size. ":method" with
           "GET" counts 7 + 3 + 32 = 42, so under a limit of 256 six such fields (252) pass and a
           seventh (294) aborts. Reaching the limit exactly is allowed. */
        record->list_size += header->name.len + header->value.len + 32;
        if (record->list_size > record->list_limit) {
            abort();
        }
    }
}

static struct tazu_h2err s_on_headers_begin(uint32_t stream_id, void *ud) {
    struct s_record *record = ud;
    s_event(record, 'h', stream_id);
    /* The limit holds per block, so the sum starts again here and in s_on_push_promise_begin;
       otherwise several small blocks would add up to a false abort. */
    record->list_size = 0;
    return s_ok();
}

static struct tazu_h2err s_on_headers_i(
    uint32_t stream_id,
    const struct tazu_http_header *header,
    enum tazu_http_header_name name_enum,
    enum tazu_http_header_block block_type,
    void *ud) {
    struct s_record *record = ud;
    s_event(record, 'H', stream_id);
    s_put(record, &name_enum, sizeof(name_enum));
    s_put(record, &block_type, sizeof(block_type));
    s_header(record, header);
    return s_ok();
}

static struct tazu_h2err
s_on_headers_end(uint32_t stream_id, bool malformed, enum tazu_http_header_block block_type, void *ud) {
    struct s_record *record = ud;
    s_event(record, 'e', stream_id);
    s_put(record, &malformed, sizeof(malformed));
    s_put(record, &block_type, sizeof(block_type));
    return s_ok();
}

static struct tazu_h2err s_on_push_promise_begin(uint32_t stream_id, uint32_t promised, void *ud) {
    struct s_record *record = ud;
    s_event(record, 'p', stream_id);
    s_put(record, &promised, sizeof(promised));
    record->list_size = 0;
    return s_ok();
}

static struct tazu_h2err s_on_push_promise_i(
    uint32_t stream_id, const struct tazu_http_header *header, enum tazu_http_header_name name_enum, void *ud) {
    struct s_record *record = ud;
    s_event(record, 'P', stream_id);
    s_put(record, &name_enum, sizeof(name_enum));
    s_header(record, header);
    return s_ok();
}

static struct tazu_h2err s_on_push_promise_end(uint32_t stream_id, bool malformed, void *ud) {
    struct s_record *record = ud;
    s_event(record, 'q', stream_id);
    s_put(record, &malformed, sizeof(malformed));
    return s_ok();
}

static struct tazu_h2err s_on_data_begin(uint32_t stream_id, uint32_t len, uint32_t padding, bool end, void *ud) {
    struct s_record *record = ud;
    s_event(record, 'd', stream_id);
    s_put(record, &len, sizeof(len));
    s_put(record, &padding, sizeof(padding));
    s_put(record, &end, sizeof(end));
    return s_ok();
}

/* Writes no event, because how often this is called may depend on the pieces. The bytes wait in
   the record until the next s_event. */
static struct tazu_h2err s_on_data_i(uint32_t stream_id, struct tazu_byte_cursor data, void *ud) {
    struct s_record *record = ud;
    record->data_stream = stream_id;
    tazu_byte_buf_append_dynamic(&record->data, &data);
    return s_ok();
}

static struct tazu_h2err s_on_data_end(uint32_t stream_id, void *ud) {
    s_event(ud, 'E', stream_id);
    return s_ok();
}

static struct tazu_h2err s_on_end_stream(uint32_t stream_id, void *ud) {
    s_event(ud, 'S', stream_id);
    return s_ok();
}

static struct tazu_h2err s_on_rst_stream(uint32_t stream_id, uint32_t error_code, void *ud) {
    s_event(ud, 'r', stream_id);
    s_put(ud, &error_code, sizeof(error_code));
    return s_ok();
}

/* PING and SETTINGS belong to the connection, so their events carry stream 0. */
static struct tazu_h2err s_on_ping_ack(uint8_t opaque[TAZU_H2_PING_DATA_SIZE], void *ud) {
    s_event(ud, 'A', 0);
    s_put(ud, opaque, TAZU_H2_PING_DATA_SIZE);
    return s_ok();
}

static struct tazu_h2err s_on_ping(uint8_t opaque[TAZU_H2_PING_DATA_SIZE], void *ud) {
    s_event(ud, 'I', 0);
    s_put(ud, opaque, TAZU_H2_PING_DATA_SIZE);
    return s_ok();
}

static struct tazu_h2err s_on_settings_ack(void *ud) {
    s_event(ud, 'K', 0);
    return s_ok();
}

static struct tazu_h2err s_on_settings(const struct tazu_http2_setting *settings, size_t count, void *ud) {
    s_event(ud, 'T', 0);
    s_put(ud, &count, sizeof(count));
    /* Id and value are written one by one, which keeps any padding inside the struct out of the
       comparison. */
    for (size_t i = 0; i < count; ++i) {
        s_put(ud, &settings[i].id, sizeof(settings[i].id));
        s_put(ud, &settings[i].value, sizeof(settings[i].value));
    }
    return s_ok();
}

static struct tazu_h2err s_on_goaway(uint32_t last, uint32_t error_code, struct tazu_byte_cursor debug, void *ud) {
    /* The last stream id takes the place of the event's stream id. */
    s_event(ud, 'G', last);
    s_put(ud, &error_code, sizeof(error_code));
    s_put(ud, debug.ptr, debug.len);
    return s_ok();
}

static struct tazu_h2err s_on_window_update(uint32_t stream_id, uint32_t increment, void *ud) {
    s_event(ud, 'W', stream_id);
    s_put(ud, &increment, sizeof(increment));
    return s_ok();
}

static const struct tazu_h2_decoder_vtable s_vtable = {
    .on_headers_begin = s_on_headers_begin,
    .on_headers_i = s_on_headers_i,
    .on_headers_end = s_on_headers_end,
    .on_push_promise_begin = s_on_push_promise_begin,
    .on_push_promise_i = s_on_push_promise_i,
    .on_push_promise_end = s_on_push_promise_end,
    .on_data_begin = s_on_data_begin,
    .on_data_i = s_on_data_i,
    .on_data_end = s_on_data_end,
    .on_end_stream = s_on_end_stream,
    .on_rst_stream = s_on_rst_stream,
    .on_ping_ack = s_on_ping_ack,
    .on_ping = s_on_ping,
    .on_settings_ack = s_on_settings_ack,
    .on_settings = s_on_settings,
    .on_goaway = s_on_goaway,
    .on_window_update = s_on_window_update,
};

/* One complete feeding with a fresh decoder. It initializes the record's two buffers and leaves
   them to the caller to clean up. Both feedings must get the same flags, or their transcripts
   could differ for that reason alone. */
static void s_run(struct s_record *record, uint8_t flags, const uint8_t *input, size_t size, uint32_t *split_state) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    tazu_byte_buf_init(&record->events, alloc, 256);
    tazu_byte_buf_init(&record->data, alloc, 256);
    struct tazu_h2_decoder_params params = {
        .alloc = alloc,
        .vtable = &s_vtable,
        .userdata = record,
        .is_server = (flags & 1) != 0,
        .skip_connection_preface = (flags & 2) != 0,
    };
    struct tazu_h2_decoder *decoder = tazu_h2_decoder_new(&params);
    /* For example, flags 0x08 give (8 >> 2) & 3 = 2, hence 4096 bytes. */
    uint32_t list_size = s_list_sizes[(flags >> 2) & 3];
    record->list_limit = TAZU_H2_DECODER_DEFAULT_MAX_HEADER_LIST_SIZE;
    if (list_size != 0) {
        tazu_h2_decoder_set_setting_max_header_list_size(decoder, list_size);
        record->list_limit = list_size;
    }
    if (flags & 0x10) {
        tazu_h2_decoder_set_setting_max_frame_size(decoder, 1024 * 1024);
    }
    if (flags & 0x20) {
        tazu_h2_decoder_set_setting_enable_push(decoder, 0);
    }

    size_t at = 0;
    while (at < size) {
        size_t piece = size - at;
        if (split_state != NULL) {
            *split_state = *split_state * 1103515245u + 12345u;
            /* Takes the generator's upper bits, as the low bits of such a generator repeat after
               short cycles. The result is 1 to 64, so each round makes progress. A seed of 1
               becomes 1103527590, whose upper half 16838 leaves 6 modulo 64: a first piece of at
               most 7 bytes. */
            size_t limit = (*split_state >> 16) % 64 + 1;
            piece = piece < limit ? piece : limit;
        }
        struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(input + at, piece);
        struct tazu_h2err err = tazu_h2_decode(decoder, &cursor);
        if (tazu_h2err_failed(err)) {
            /* Compression errors and the list limit may change places with the pieces (a literal both too long and
             * broken); every other code is fixed by the input. */
            uint32_t code =
                err.h2_code == TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM ? TAZU_HTTP2_ERR_COMPRESSION_ERROR : err.h2_code;
            /* The code travels in the stream id's place. The input position is left out, and DATA
               delivered before the failure is still written out first. */
            s_event(record, 'X', code);
            break;
        }
        /* A successful call must have used up the whole piece, since at moves on by the full piece
           and leftover bytes would be skipped. */
        if (cursor.len != 0) {
            abort();
        }
        at += piece;
    }
    /* Also writes out DATA still waiting when the input stops in the middle of a frame; without a
       closing event those bytes would escape the comparison. */
    s_event(record, '.', 0);
    tazu_h2_decoder_destroy(decoder);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    /* The fuzzer calls this function many times in one process, while the library is to be
       initialized once. */
    static bool initialized = false;
    if (!initialized) {
        tazu_http_library_init(tazu_default_allocator());
        initialized = true;
    }
    /* Two option bytes are needed. With exactly two, the decoder is fed nothing and both
       transcripts hold just the closing event. */
    if (size < 2) {
        return 0;
    }
    uint8_t flags = data[0];
    /* Only the split feeding advances the seed, and it starts from the input itself, so a saved
       input replays with the same pieces. */
    uint32_t seed = data[1];
    struct s_record whole = {0};
    struct s_record split = {0};
    s_run(&whole, flags, data + 2, size - 2, NULL);
    s_run(&split, flags, data + 2, size - 2, &seed);
    if (!tazu_byte_buf_eq(&whole.events, &split.events)) {
        abort();
    }
    tazu_byte_buf_clean_up(&whole.events);
    tazu_byte_buf_clean_up(&whole.data);
    tazu_byte_buf_clean_up(&split.events);
    tazu_byte_buf_clean_up(&split.data);
    return 0;
}
