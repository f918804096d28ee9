/* The HTTP/1.1 decoder on arbitrary bytes, requests or responses, fed whole and again in random pieces.
 *
 * The first input byte chooses: bit 0 requests, bit 1 end of input after the bytes, bits 2-7 which of the first six
 * responses answer HEAD. The second seeds the split points. Beyond the sanitizers' own findings, the run stops when
 * the two feedings report different events, or when anything is reported after a failure. */
#include "private/h1_decoder.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/http/http.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

struct s_record {
    struct tazu_byte_buf events;
    struct tazu_byte_buf body; /* pieces not yet written out, so that splits do not show */
    size_t messages;
    bool failed;
};

static void s_put(struct s_record *record, const void *bytes, size_t len) {
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(bytes, len);
    tazu_byte_buf_append_dynamic(&record->events, &cursor);
}

static void s_event(struct s_record *record, char kind) {
    if (record->failed) {
        /* Nothing may come after a failure. */
        abort();
    }
    if (record->body.len > 0) {
        s_put(record, "B", 1);
        s_put(record, &record->body.len, sizeof(record->body.len));
        s_put(record, record->body.buffer, record->body.len);
        record->body.len = 0;
    }
    s_put(record, &kind, 1);
}

static int s_on_header(const struct tazu_h1_decoded_header *header, void *user_data) {
    struct s_record *record = user_data;
    s_event(record, 'H');
    s_put(record, &header->name, sizeof(header->name));
    s_put(record, header->name_data.ptr, header->name_data.len);
    s_put(record, ":", 1);
    s_put(record, header->value_data.ptr, header->value_data.len);
    return 0;
}

static int s_on_body(const struct tazu_byte_cursor *body, bool finished, void *user_data) {
    struct s_record *record = user_data;
    if (record->failed) {
        abort();
    }
    tazu_byte_buf_append_dynamic(&record->body, body);
    if (finished) {
        s_event(record, 'E');
    }
    return 0;
}

static int s_on_request(
    enum tazu_http_method method,
    const struct tazu_byte_cursor *method_str,
    const struct tazu_byte_cursor *uri,
    void *ud) {
    struct s_record *record = ud;
    s_event(record, 'R');
    s_put(record, &method, sizeof(method));
    s_put(record, method_str->ptr, method_str->len);
    s_put(record, " ", 1);
    s_put(record, uri->ptr, uri->len);
    return 0;
}

static int s_on_response(int status, void *user_data) {
    struct s_record *record = user_data;
    s_event(record, 'S');
    s_put(record, &status, sizeof(status));
    return 0;
}

static int s_on_done(void *user_data) {
    struct s_record *record = user_data;
    s_event(record, 'D');
    record->messages++;
    return 0;
}

static void s_fail(struct s_record *record) {
    s_event(record, 'X');
    int error = tazu_last_error();
    s_put(record, &error, sizeof(error));
    record->failed = true;
}

/* Feeds |input| in pieces drawn from |split_state| (NULL: whole), calling as often as each piece needs. */
static void s_run(struct s_record *record, uint8_t flags, const uint8_t *input, size_t size, uint32_t *split_state) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    tazu_byte_buf_init(&record->events, alloc, 256);
    tazu_byte_buf_init(&record->body, alloc, 256);
    record->messages = 0;
    record->failed = false;

    struct tazu_h1_decoder_params params = {
        .alloc = alloc,
        .scratch_space_initial_size = 16,
        .is_decoding_requests = (flags & 1) != 0,
        .user_data = record,
        .vtable = {s_on_header, s_on_body, s_on_request, s_on_response, s_on_done},
    };
    struct tazu_h1_decoder *decoder = tazu_h1_decoder_new(&params);

    size_t at = 0;
    while (at < size && !record->failed) {
        size_t piece = size - at;
        if (split_state != NULL) {
            *split_state = *split_state * 1103515245u + 12345u;
            size_t limit = (*split_state >> 16) % 64 + 1;
            piece = piece < limit ? piece : limit;
        }
        struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(input + at, piece);
        while (cursor.len > 0 && !record->failed) {
            bool head = !params.is_decoding_requests && record->messages < 6 && (flags >> (2 + record->messages)) & 1;
            tazu_h1_decoder_set_body_headers_ignored(decoder, head);
            if (tazu_h1_decode(decoder, &cursor) != 0) {
                s_fail(record);
            }
        }
        at += piece;
    }
    if (!record->failed && (flags & 2) != 0 && tazu_h1_decode_end_of_input(decoder) != 0) {
        s_fail(record);
    }
    if (record->failed) {
        /* A failed decoder only repeats its failure. */
        struct tazu_byte_cursor more = tazu_byte_cursor_from_c_str("HTTP/1.1 200 OK\r\n\r\n");
        if (tazu_h1_decode(decoder, &more) == 0) {
            abort();
        }
    }
    s_put(record, ".", 1);
    tazu_h1_decoder_destroy(decoder);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialized = false;
    if (!initialized) {
        tazu_http_library_init(tazu_default_allocator());
        initialized = true;
    }
    if (size < 2) {
        return 0;
    }
    uint8_t flags = data[0];
    uint32_t seed = data[1];

    struct s_record whole = {0};
    struct s_record split = {0};
    s_run(&whole, flags, data + 2, size - 2, NULL);
    s_run(&split, flags, data + 2, size - 2, &seed);
    if (!tazu_byte_buf_eq(&whole.events, &split.events)) {
        abort();
    }
    tazu_byte_buf_clean_up(&whole.events);
    tazu_byte_buf_clean_up(&whole.body);
    tazu_byte_buf_clean_up(&split.events);
    tazu_byte_buf_clean_up(&split.body);
    return 0;
}
