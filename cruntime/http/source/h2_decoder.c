/* The HTTP/2 frame decoder: a state machine in which each state names how many bytes it needs at once. Input shorter
 * than that is gathered in a 9-byte scratch buffer; everything else is read in place. */

#include "private/h2_decoder.h"

#include "private/strutil.h"

#include <tazu/http/http.h>

#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/math.h>
#include <tazu/common/string.h>

#include <string.h>

/* Parses HTTP/2 bytes that may arrive cut at any point and reports frames and header fields
   through a vtable of callbacks. tazu_h2_decode runs states until one stops without moving on: the
   prefix state reads a frame header, the state for its type takes the payload, padding is skipped,
   and s_decoder_reset_state returns to the prefix. States share frame_in_progress and must lower
   payload_len by exactly what they take. A header block can span several frames, so it has its own
   record, open until END_HEADERS. After an error the decoder must not be called again. */
#define S_SCRATCH_SIZE 9
/* A starting size only: the buffer grows when cookies need more and is kept from one block to the
   next. */
#define S_COOKIE_BUFFER_INITIAL_CAPACITY 512
/* A block may be cut into frames of 1 KiB on average before it counts as a flood. */
#define S_CONTINUATION_BYTES_PER_FRAME 1024

/* The level is pasted into a macro name, so it has to be written bare, as in ERROR or DEBUG, and
   cannot be a variable. */
#define DECODER_LOGF(level, decoder, text, ...)                                                                        \
    TAZU_LOGF_##level(TAZU_LS_HTTP_DECODER, "id=%p " text, (decoder)->logging_id, __VA_ARGS__)
/* Passes the text as an argument to "%s", so a percent sign in it is not taken as a format. */
#define DECODER_LOG(level, decoder, text) DECODER_LOGF(level, decoder, "%s", text)
/* Trace lines come once per state: whether they are wanted is asked once per decoding call. */
#define DECODER_TRACEF(decoder, text, ...)                                                                             \
    do {                                                                                                               \
        if ((decoder)->trace) {                                                                                        \
            DECODER_LOGF(TRACE, decoder, text, __VA_ARGS__);                                                           \
        }                                                                                                              \
    } while (0)
#define DECODER_TRACE(decoder, text) DECODER_TRACEF(decoder, "%s", text)

/* Calls a slot when it is set; a failure is logged and returned from the calling state. */
#define DECODER_CALL_VTABLE_ARGS(decoder, fn, ...)                                                                     \
    do {                                                                                                               \
        if ((decoder)->vtable->fn != NULL) {                                                                           \
            DECODER_TRACE(decoder, "Invoking callback " #fn);                                                          \
            struct tazu_h2err vtable_err_ = (decoder)->vtable->fn(__VA_ARGS__, (decoder)->userdata);                   \
            if (tazu_h2err_failed(vtable_err_)) {                                                                      \
                DECODER_LOGF(                                                                                          \
                    ERROR,                                                                                             \
                    decoder,                                                                                           \
                    "Error from callback " #fn ", %s->%s",                                                             \
                    tazu_http2_error_code_to_str((enum tazu_http2_error_code)vtable_err_.h2_code),                     \
                    tazu_error_name(vtable_err_.tazu_code));                                                           \
                return vtable_err_;                                                                                    \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)

/* The form for callbacks that take nothing but userdata: with the other macro an empty argument
   list would leave a stray comma. Here too a failure returns from the enclosing function, so
   anything that must be released first cannot rely on code after the macro. */
#define DECODER_CALL_VTABLE(decoder, fn)                                                                               \
    do {                                                                                                               \
        if ((decoder)->vtable->fn != NULL) {                                                                           \
            DECODER_TRACE(decoder, "Invoking callback " #fn);                                                          \
            struct tazu_h2err vtable_err_ = (decoder)->vtable->fn((decoder)->userdata);                                \
            if (tazu_h2err_failed(vtable_err_)) {                                                                      \
                DECODER_LOGF(                                                                                          \
                    ERROR,                                                                                             \
                    decoder,                                                                                           \
                    "Error from callback " #fn ", %s->%s",                                                             \
                    tazu_http2_error_code_to_str((enum tazu_http2_error_code)vtable_err_.h2_code),                     \
                    tazu_error_name(vtable_err_.tazu_code));                                                           \
                return vtable_err_;                                                                                    \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)

/* The pseudo-headers, in the order they are delivered; their header-name values are 1 to 5. */
enum s_pseudoheader {
    /* The four request pseudo-headers come first, because s_flush_pseudoheaders walks them as the
       range from METHOD to PATH. */
    S_PSEUDOHEADER_METHOD,
    S_PSEUDOHEADER_SCHEME,
    S_PSEUDOHEADER_AUTHORITY,
    S_PSEUDOHEADER_PATH,
    S_PSEUDOHEADER_STATUS,
    /* Doubles as the "not found" value when a received name is looked up. */
    S_PSEUDOHEADER_COUNT,
};

/* Indexed by s_pseudoheader, so the order here must match the enum; otherwise values would be
   delivered under the wrong names. */
static const struct tazu_byte_cursor *const s_pseudoheader_names[S_PSEUDOHEADER_COUNT] = {
    &tazu_http_header_method,
    &tazu_http_header_scheme,
    &tazu_http_header_authority,
    &tazu_http_header_path,
    &tazu_http_header_status,
};

struct tazu_h2_decoder;
/* A state advances input past what it uses. Returning success without switching state means that
   it has to wait for more input. */
typedef struct tazu_h2err(s_state_fn)(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input);

/* One constant record per state; the decoder holds a pointer to the current one. */
struct h2_decoder_state {
    s_state_fn *fn;
    /* The state is not run with fewer bytes than this at hand. Zero lets it run on empty input,
       which is how a frame with an empty payload is finished. No value may exceed S_SCRATCH_SIZE. */
    uint32_t bytes_required;
    const char *name;
};

struct tazu_h2_decoder {
    struct tazu_allocator *alloc;
    const void *logging_id;
    struct tazu_hpack_decoder hpack;
    bool is_server;
    /* Holds the beginning of a state's bytes when the input ended too early. Switching state
       empties it. */
    struct tazu_byte_buf scratch;
    const struct h2_decoder_state *state;
    /* Cleared before each state runs and set by the two switching helpers; when it stays false the
       decoding loop ends. */
    bool state_changed;

    struct {
        bool is_complete;               /* the first SETTINGS has passed */
        struct tazu_byte_cursor cursor; /* the part of the client preface still expected (server) */
    } connection_preface;

    /* Describes the frame being read and is zeroed when that frame is complete. */
    struct {
        enum tazu_h2_frame_type type;
        uint32_t stream_id;
        uint32_t payload_len; /* still to read */
        uint8_t padding_len;  /* still to skip */
        struct {
            bool ack;
            bool end_stream;
            bool end_headers;
            /* Means that a five-byte priority block comes next, which is also the case for a
               PRIORITY frame, where no flag says so. */
            bool priority;
        } flags;
    } frame_in_progress;

    /* Kept between decoding calls, as the debug data may come in pieces. The buffer is ours until
       the callback has seen it. */
    struct {
        uint32_t last_stream;
        uint32_t error_code;
        struct tazu_byte_buf debug_data;
    } goaway_in_progress;

    /* Lives from HEADERS or PUSH_PROMISE through the CONTINUATION frames that follow, while
       frame_in_progress is replaced for each of them. */
    struct {
        uint32_t stream_id; /* 0: none open */
        enum tazu_http_header_block block_type;
        /* Owned copies. They are held back until the first regular field or the end of the block,
           because the kind of block is known only when all of them have been seen. */
        struct tazu_string *pseudoheader_values[S_PSEUDOHEADER_COUNT];
        enum tazu_http_header_compression pseudoheader_compression[S_PSEUDOHEADER_COUNT];
        /* Set when the held values are handed over; a pseudo-header that comes later makes the
           block malformed. */
        bool pseudoheaders_done;
        bool is_push_promise;
        /* Taken from the HEADERS frame, since END_STREAM is not a flag of the CONTINUATION frame
           that may close the block. */
        bool ends_stream;
        /* The block's fields are no longer delivered, but it is still decoded to its end: the
           HPACK table is shared with later blocks and would get out of step if entries were
           skipped. */
        bool malformed;
        /* Set for 1xx and 204 responses, where a content-length field makes the block malformed. */
        bool body_headers_forbidden;
        struct tazu_byte_buf cookies;
        /* The highest compression value among the joined cookies, so a cookie that asked for
           stricter treatment keeps it in the combined field. */
        enum tazu_http_header_compression cookie_header_compression_type;
        /* What the block has decoded to, counted as entries (name, value and 32 each). */
        size_t decoded_size;
        /* Limited separately from decoded_size, because an empty CONTINUATION frame adds nothing
           to the size and could otherwise be repeated without end. */
        uint32_t continuations;
        bool fields_seen;      /* a size update after a field is a compression error */
        bool entry_incomplete; /* the HPACK decoder stopped inside an entry */
    } header_block_in_progress;

    /* Our own settings, which limit what the peer may send. They start at the values set in
       tazu_h2_decoder_new and change through the setters. */
    struct {
        uint32_t enable_push;
        uint32_t max_frame_size;
        uint32_t max_header_list_size;
    } settings;

    struct tazu_array_list settings_buffer_list; /* of struct tazu_http2_setting, one SETTINGS frame's */

    const struct tazu_h2_decoder_vtable *vtable;
    void *userdata;
    /* Checked at the start of tazu_h2_decode, since a failed state can leave a frame or a header
       block half read. */
    bool has_errored;
    bool trace; /* TRACE lines are wanted during this decoding call */
};

static const struct tazu_byte_cursor s_client_connection_preface =
    TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");

/* ---- the states ---- */

#define DECLARE_STATE(name_, bytes_)                                                                                   \
    static s_state_fn s_state_fn_##name_;                                                                              \
    static const struct h2_decoder_state s_state_##name_ = {                                                           \
        .fn = s_state_fn_##name_,                                                                                      \
        .bytes_required = (bytes_),                                                                                    \
        .name = #name_,                                                                                                \
    }

/* One byte and not 24, because the preface is compared piece by piece as it arrives and would not
   fit the scratch buffer. */
DECLARE_STATE(connection_preface_string, 1);
/* Three bytes of length, one of type, one of flags and four of stream id. This is the largest
   demand of any state and sets the size of the scratch buffer. */
DECLARE_STATE(prefix, 9);
DECLARE_STATE(padding_len, 1);
DECLARE_STATE(priority_block, 5);
/* Zero, since DATA may be empty and is passed on in whatever pieces arrive. */
DECLARE_STATE(frame_data, 0);
DECLARE_STATE(frame_headers, 0);
DECLARE_STATE(frame_priority, 0);
DECLARE_STATE(frame_rst_stream, 4);
DECLARE_STATE(frame_settings_begin, 0);
/* Takes no bytes itself, so it can also run after the last setting, when the input may be used up. */
DECLARE_STATE(frame_settings_loop, 0);
/* One setting: two bytes of id and four of value. */
DECLARE_STATE(frame_settings_i, 6);
DECLARE_STATE(frame_push_promise, 4);
DECLARE_STATE(frame_ping, 8);
/* The fixed part of a GOAWAY: the last stream id and the error code. The optional debug data has a
   state of its own. */
DECLARE_STATE(frame_goaway, 8);
DECLARE_STATE(frame_goaway_debug_data, 0);
DECLARE_STATE(frame_window_update, 4);
DECLARE_STATE(frame_continuation, 0);
DECLARE_STATE(frame_unknown, 0);
DECLARE_STATE(padding, 0);
DECLARE_STATE(header_block_loop, 0);
/* The length of an HPACK entry is not known beforehand, so one byte is enough to begin and the
   HPACK decoder remembers where it stopped. */
DECLARE_STATE(header_block_entry, 1);

/* The first payload state of each frame type. */
static const struct h2_decoder_state *const s_state_frames[TAZU_H2_FRAME_TYPE_COUNT] = {
    [TAZU_H2_FRAME_T_DATA] = &s_state_frame_data,
    [TAZU_H2_FRAME_T_HEADERS] = &s_state_frame_headers,
    [TAZU_H2_FRAME_T_PRIORITY] = &s_state_frame_priority,
    [TAZU_H2_FRAME_T_RST_STREAM] = &s_state_frame_rst_stream,
    [TAZU_H2_FRAME_T_SETTINGS] = &s_state_frame_settings_begin,
    [TAZU_H2_FRAME_T_PUSH_PROMISE] = &s_state_frame_push_promise,
    [TAZU_H2_FRAME_T_PING] = &s_state_frame_ping,
    [TAZU_H2_FRAME_T_GOAWAY] = &s_state_frame_goaway,
    [TAZU_H2_FRAME_T_WINDOW_UPDATE] = &s_state_frame_window_update,
    [TAZU_H2_FRAME_T_CONTINUATION] = &s_state_frame_continuation,
    [TAZU_H2_FRAME_T_UNKNOWN] = &s_state_frame_unknown,
};

/* The flags each type keeps; other bits are ignored. */
static const uint8_t s_acceptable_flags_for_frame[TAZU_H2_FRAME_TYPE_COUNT] = {
    [TAZU_H2_FRAME_T_DATA] = TAZU_H2_FRAME_F_END_STREAM | TAZU_H2_FRAME_F_PADDED,
    [TAZU_H2_FRAME_T_HEADERS] =
        TAZU_H2_FRAME_F_END_STREAM | TAZU_H2_FRAME_F_END_HEADERS | TAZU_H2_FRAME_F_PADDED | TAZU_H2_FRAME_F_PRIORITY,
    [TAZU_H2_FRAME_T_SETTINGS] = TAZU_H2_FRAME_F_ACK,
    [TAZU_H2_FRAME_T_PUSH_PROMISE] = TAZU_H2_FRAME_F_END_HEADERS | TAZU_H2_FRAME_F_PADDED,
    [TAZU_H2_FRAME_T_PING] = TAZU_H2_FRAME_F_ACK,
    [TAZU_H2_FRAME_T_CONTINUATION] = TAZU_H2_FRAME_F_END_HEADERS,
};

static bool s_frame_needs_stream_id_zero(enum tazu_h2_frame_type type) {
    /* These frames concern the connection as a whole and may not name a stream. */
    return type == TAZU_H2_FRAME_T_SETTINGS || type == TAZU_H2_FRAME_T_PING || type == TAZU_H2_FRAME_T_GOAWAY;
}

/* The types that belong to one stream. WINDOW_UPDATE is not among them because stream 0 there
   means the connection's own window, and unknown types are skipped with either id. */
static bool s_frame_needs_stream_id(enum tazu_h2_frame_type type) {
    switch (type) {
        case TAZU_H2_FRAME_T_DATA:
        case TAZU_H2_FRAME_T_HEADERS:
        case TAZU_H2_FRAME_T_PRIORITY:
        case TAZU_H2_FRAME_T_RST_STREAM:
        case TAZU_H2_FRAME_T_PUSH_PROMISE:
        case TAZU_H2_FRAME_T_CONTINUATION:
            return true;
        default:
            return false;
    }
}

/* ---- life ---- */

struct tazu_h2_decoder *tazu_h2_decoder_new(const struct tazu_h2_decoder_params *params) {
    TAZU_PRECONDITION(params->alloc != NULL && params->vtable != NULL);
    struct tazu_h2_decoder *decoder = NULL;
    void *scratch_storage = NULL;
    /* Decoder and scratch storage come from one allocation, so releasing the decoder frees both. */
    tazu_mem_acquire_many(
        params->alloc, 2, &decoder, sizeof(struct tazu_h2_decoder), &scratch_storage, (size_t)S_SCRATCH_SIZE);
    /* Besides the defaults, this gives on_error a zeroed settings list to clean up when the set-up
       fails early. */
    memset(decoder, 0, sizeof(*decoder));

    decoder->alloc = params->alloc;
    decoder->logging_id = params->logging_id;
    decoder->vtable = params->vtable;
    decoder->userdata = params->userdata;
    decoder->is_server = params->is_server;
    decoder->connection_preface.is_complete = params->skip_connection_preface;
    decoder->scratch = tazu_byte_buf_from_empty_array(scratch_storage, S_SCRATCH_SIZE);
    tazu_hpack_decoder_init(&decoder->hpack, params->alloc, decoder);

    /* Only a server is sent the 24-byte client preface. A client starts with a frame prefix, but
       there too the first frame must be SETTINGS unless the preface is skipped. */
    if (params->is_server && !params->skip_connection_preface) {
        decoder->state = &s_state_connection_preface_string;
        decoder->connection_preface.cursor = s_client_connection_preface;
    } else {
        decoder->state = &s_state_prefix;
    }
    /* These hold until the peer acknowledges settings of ours that say otherwise. */
    decoder->settings.enable_push = 1;
    decoder->settings.max_frame_size = TAZU_H2_PAYLOAD_MIN;
    decoder->settings.max_header_list_size = TAZU_H2_DECODER_DEFAULT_MAX_HEADER_LIST_SIZE;

    /* Starts with no room; the list grows when the first setting arrives. */
    if (tazu_array_list_init_dynamic(
            &decoder->settings_buffer_list, params->alloc, 0, sizeof(struct tazu_http2_setting))) {
        goto on_error;
    }
    /* The last step that can fail, so on_error has no cookie buffer to clean up. */
    if (tazu_byte_buf_init(
            &decoder->header_block_in_progress.cookies, params->alloc, S_COOKIE_BUFFER_INITIAL_CAPACITY)) {
        goto on_error;
    }
    return decoder;

on_error:
    tazu_array_list_clean_up(&decoder->settings_buffer_list);
    tazu_hpack_decoder_clean_up(&decoder->hpack);
    tazu_mem_release(params->alloc, decoder);
    return NULL;
}

/* Closes the block: the stream id becomes 0, which the prefix state reads as no block open, and
   the pseudo-header copies are freed. */
static void s_reset_header_block_in_progress(struct tazu_h2_decoder *decoder) {
    for (size_t i = 0; i < S_PSEUDOHEADER_COUNT; ++i) {
        tazu_string_destroy(decoder->header_block_in_progress.pseudoheader_values[i]);
    }
    /* Set aside across the memset, which would otherwise lose the pointer; the storage is used
       again for the next block with its length at zero. */
    struct tazu_byte_buf cookies = decoder->header_block_in_progress.cookies;
    memset(&decoder->header_block_in_progress, 0, sizeof(decoder->header_block_in_progress));
    cookies.len = 0;
    decoder->header_block_in_progress.cookies = cookies;
}

/* Accepts NULL. It may be called in the middle of a frame or a header block, so the partly filled
   buffers are released too. */
void tazu_h2_decoder_destroy(struct tazu_h2_decoder *decoder) {
    if (decoder == NULL) {
        return;
    }
    tazu_array_list_clean_up(&decoder->settings_buffer_list);
    tazu_hpack_decoder_clean_up(&decoder->hpack);
    s_reset_header_block_in_progress(decoder);
    /* Needed as well as the reset, which keeps the cookie storage for later use. */
    tazu_byte_buf_clean_up(&decoder->header_block_in_progress.cookies);
    /* Holds something only when a GOAWAY was cut off before its debug data was complete. */
    tazu_byte_buf_clean_up(&decoder->goaway_in_progress.debug_data);
    tazu_mem_release(decoder->alloc, decoder);
}

void tazu_h2_decoder_set_setting_header_table_size(struct tazu_h2_decoder *decoder, uint32_t data) {
    /* The HPACK decoder keeps this limit itself, so it has no place in the settings struct. */
    tazu_hpack_decoder_update_max_table_size(&decoder->hpack, data);
}

void tazu_h2_decoder_set_setting_enable_push(struct tazu_h2_decoder *decoder, uint32_t data) {
    decoder->settings.enable_push = data;
}

void tazu_h2_decoder_set_setting_max_frame_size(struct tazu_h2_decoder *decoder, uint32_t data) {
    decoder->settings.max_frame_size = data;
}

/* Governs two limits: the decoded size of a header block and, through s_max_continuations, the
   number of frames it may be spread over. The settings code calls this while handling an ACK, a
   frame that is refused inside an open block, so the limit does not move under a half-decoded one. */
void tazu_h2_decoder_set_setting_max_header_list_size(struct tazu_h2_decoder *decoder, uint32_t data) {
    decoder->settings.max_header_list_size = data;
}

/* ---- the main loop ---- */

static bool s_trace_enabled(void) {
    /* Trace output counts as off when there is no logger. */
    struct tazu_logger *logger = tazu_logger_get();
    return logger != NULL && logger->vtable->get_log_level(logger, TAZU_LS_HTTP_DECODER) >= TAZU_LL_TRACE;
}

/* Decodes what is given and advances data past it. Input that ends in the middle of a frame is not
   an error; the state and the scratch buffer carry the position into the next call. Callbacks run
   from within this call. */
struct tazu_h2err tazu_h2_decode(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *data) {
    /* A caller that goes on after an error is stopped here, as the position in the stream is no
       longer known. */
    TAZU_FATAL_ASSERT(!decoder->has_errored);
    struct tazu_h2err err = TAZU_H2ERR_SUCCESS;
    decoder->trace = s_trace_enabled();

    /* Runs on even when the input is used up: a state that needs no bytes can still finish, as
       with a SETTINGS ACK, whose payload is empty. */
    do {
        decoder->state_changed = false;
        const uint32_t bytes_required = decoder->state->bytes_required;
        TAZU_ASSERT(bytes_required <= decoder->scratch.capacity);
        const char *current_state_name = decoder->state->name;

        /* The scratch is used when input is short and also when it already holds bytes, since the
           state needs them in one piece. If 4 of a prefix's 9 bytes arrive and then 20 more, 5 are
           copied, the prefix runs from the scratch, and the other 15 are read in place. */
        if (decoder->scratch.len > 0 || data->len < bytes_required) {
            /* Takes no more than the state is missing, so the bytes of the next state stay in
               data. */
            size_t to_copy = tazu_min_size(bytes_required - decoder->scratch.len, data->len);
            struct tazu_byte_cursor copied = tazu_byte_cursor_advance(data, to_copy);
            tazu_byte_buf_write_from_whole_cursor(&decoder->scratch, copied);
            if (decoder->scratch.len < bytes_required) {
                DECODER_TRACEF(
                    decoder,
                    "State '%s' requires %u bytes, but only %zu available, trying again later",
                    current_state_name,
                    bytes_required,
                    decoder->scratch.len);
                break;
            }
            DECODER_TRACEF(decoder, "Running state '%s' (using scratch)", current_state_name);
            struct tazu_byte_cursor scratch_cursor = tazu_byte_cursor_from_buf(&decoder->scratch);
            err = decoder->state->fn(decoder, &scratch_cursor);
            /* A state given its bytes in the scratch takes them all and moves on, which empties the scratch. */
            TAZU_ASSERT(tazu_h2err_failed(err) || (scratch_cursor.len == 0 && decoder->scratch.len == 0));
        } else {
            DECODER_TRACEF(decoder, "Running state '%s' with %zu bytes available", current_state_name, data->len);
            err = decoder->state->fn(decoder, data);
        }

        if (tazu_h2err_failed(err)) {
            /* Set for every failing state, whether the error came from the decoder or from a
               callback. */
            decoder->has_errored = true;
            return err;
        }
    } while (decoder->state_changed);

    return err;
}

/* Moves to a state within the current frame. Ending a frame is left to s_decoder_reset_state. */
static struct tazu_h2err s_decoder_switch_state(struct tazu_h2_decoder *decoder, const struct h2_decoder_state *state) {
    /* Keeps a state from waiting for bytes that belong to the next frame: an RST_STREAM with a
       payload of 3 fails here, as its state needs 4. Passing this check is what lets the states
       read their fixed fields without testing for length. */
    if (decoder->frame_in_progress.payload_len < state->bytes_required) {
        DECODER_LOGF(
            ERROR, decoder, "%s payload is too small", tazu_h2_frame_type_to_str(decoder->frame_in_progress.type));
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR);
    }
    DECODER_TRACEF(decoder, "Moving from state '%s' to '%s'", decoder->state->name, state->name);
    /* The bytes of the state being left have been used, and the next one must start with an empty
       scratch. */
    decoder->scratch.len = 0;
    decoder->state = state;
    decoder->state_changed = true;
    return TAZU_H2ERR_SUCCESS;
}

static struct tazu_h2err s_decoder_switch_to_frame_state(struct tazu_h2_decoder *decoder) {
    TAZU_ASSERT(decoder->frame_in_progress.type < TAZU_H2_FRAME_TYPE_COUNT);
    /* The prefix state maps types it does not know to TAZU_H2_FRAME_T_UNKNOWN, so the index stays
       inside the table. */
    return s_decoder_switch_state(decoder, s_state_frames[decoder->frame_in_progress.type]);
}

/* The frame must be used up exactly; then the next one begins. */
static struct tazu_h2err s_decoder_reset_state(struct tazu_h2_decoder *decoder) {
    /* Catches payloads that are too long: a PING of 10 bytes leaves 2 after its 8 are taken, which
       is a frame size error. */
    if (decoder->frame_in_progress.payload_len > 0 || decoder->frame_in_progress.padding_len > 0) {
        DECODER_LOGF(
            ERROR,
            decoder,
            "%s frame payload is too large",
            tazu_h2_frame_type_to_str(decoder->frame_in_progress.type));
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR);
    }
    DECODER_TRACEF(decoder, "%s frame complete", tazu_h2_frame_type_to_str(decoder->frame_in_progress.type));
    decoder->scratch.len = 0;
    decoder->state = &s_state_prefix;
    decoder->state_changed = true;
    /* Comes after the log line, which still needs the type of the finished frame. */
    memset(&decoder->frame_in_progress, 0, sizeof(decoder->frame_in_progress));
    return TAZU_H2ERR_SUCCESS;
}

/* ---- the preface and the frame header ---- */

static struct tazu_h2err
s_state_fn_connection_preface_string(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* Compares as much as both sides have. If 10 bytes come first, the cursor keeps the other 14
       for the next call; bytes beyond the preface stay in input for the first frame. */
    size_t compare_length = tazu_min_size(input->len, decoder->connection_preface.cursor.len);
    struct tazu_byte_cursor expected = tazu_byte_cursor_advance(&decoder->connection_preface.cursor, compare_length);
    struct tazu_byte_cursor received = tazu_byte_cursor_advance(input, compare_length);
    /* Compared piece by piece, so a wrong start is refused at once without waiting for all 24
       bytes. */
    if (!tazu_byte_cursor_eq(&expected, &received)) {
        DECODER_LOG(ERROR, decoder, "Client connection preface is invalid");
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    if (decoder->connection_preface.cursor.len == 0) {
        /* The frame record is still all zero from creation, so the check for leftover payload
           passes and the prefix state is next. */
        return s_decoder_reset_state(decoder);
    }
    return TAZU_H2ERR_SUCCESS;
}

/* A limit of 262144 bytes allows 256 frames if that is above the minimum; the minimum keeps a
   small header limit from forbidding ordinary splitting. */
static uint32_t s_max_continuations(const struct tazu_h2_decoder *decoder) {
    return tazu_max_u32(
        TAZU_H2_DECODER_MIN_CONTINUATIONS, decoder->settings.max_header_list_size / S_CONTINUATION_BYTES_PER_FRAME);
}

static struct tazu_h2err s_state_fn_prefix(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* The state runs with its nine bytes at hand: they are taken at once and decoded in place, not read field by
     * field through four checked reads and their copies (twice a response: HEADERS and DATA). */
    const struct tazu_byte_cursor prefix = tazu_byte_cursor_advance(input, TAZU_H2_FRAME_PREFIX_SIZE);
    TAZU_ASSERT(prefix.len == TAZU_H2_FRAME_PREFIX_SIZE);
    /* All numbers are big-endian. Bytes 0 to 2 are the length, 3 the type, 4 the flags and 5 to 8
       the stream id. */
    const uint32_t payload_len = tazu_read_u24(prefix.ptr);
    const uint8_t raw_type = prefix.ptr[3];
    const uint8_t raw_flags = prefix.ptr[4];
    uint32_t stream_id = tazu_read_u32(prefix.ptr + 5);

    /* Types this decoder does not know are folded into one value, whose state skips the payload,
       as the protocol asks for extension frames to be ignored. */
    enum tazu_h2_frame_type type =
        raw_type < TAZU_H2_FRAME_T_UNKNOWN ? (enum tazu_h2_frame_type)raw_type : TAZU_H2_FRAME_T_UNKNOWN;
    /* Bits that mean nothing for this type are dropped. A PADDED bit on a PING has no effect, and
       an unknown type keeps none, so none of its payload is taken for a padding length. */
    uint8_t flags = raw_flags & s_acceptable_flags_for_frame[type];
    decoder->frame_in_progress.payload_len = payload_len;
    decoder->frame_in_progress.type = type;
    decoder->frame_in_progress.flags.ack = (flags & TAZU_H2_FRAME_F_ACK) != 0;
    decoder->frame_in_progress.flags.end_stream = (flags & TAZU_H2_FRAME_F_END_STREAM) != 0;
    decoder->frame_in_progress.flags.end_headers = (flags & TAZU_H2_FRAME_F_END_HEADERS) != 0;
    /* Counting the PRIORITY frame as having the flag lets it share the priority state with
       HEADERS. */
    decoder->frame_in_progress.flags.priority =
        (flags & TAZU_H2_FRAME_F_PRIORITY) != 0 || type == TAZU_H2_FRAME_T_PRIORITY;
    const char *type_name = tazu_h2_frame_type_to_str(type);

    /* Applies to both sides: the first frame must be SETTINGS and not an ACK, since the peer has
       to announce its own settings first. */
    if (!decoder->connection_preface.is_complete) {
        if (type != TAZU_H2_FRAME_T_SETTINGS || decoder->frame_in_progress.flags.ack) {
            DECODER_LOG(ERROR, decoder, "First frame must be SETTINGS");
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        }
        DECODER_TRACE(decoder, "Connection preface satisfied.");
        decoder->connection_preface.is_complete = true;
    }

    /* The mask drops the reserved top bit, which a receiver has to ignore. */
    decoder->frame_in_progress.stream_id = stream_id & TAZU_H2_STREAM_ID_MAX;
    stream_id = decoder->frame_in_progress.stream_id;

    if (stream_id != 0 && s_frame_needs_stream_id_zero(type)) {
        DECODER_LOGF(ERROR, decoder, "Stream ID for %s frame must be 0.", type_name);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    if (stream_id == 0 && s_frame_needs_stream_id(type)) {
        DECODER_LOGF(ERROR, decoder, "Stream ID for %s frame cannot be 0.", type_name);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }

    /* A block's frames must follow one another without a gap, as HPACK decodes them as one
       sequence. Until END_HEADERS even a PING or a frame of another stream is an error. */
    const uint32_t open_block_stream_id = decoder->header_block_in_progress.stream_id;
    if (open_block_stream_id != 0 && type != TAZU_H2_FRAME_T_CONTINUATION) {
        DECODER_LOG(ERROR, decoder, "Expected CONTINUATION frame.");
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    if (type == TAZU_H2_FRAME_T_CONTINUATION) {
        /* Also catches a CONTINUATION with no block open: the open id is then 0, and a stream id
           of 0 has already been refused above. */
        if (open_block_stream_id != stream_id) {
            DECODER_LOG(ERROR, decoder, "Unexpected CONTINUATION frame.");
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        }
        /* Counted before the comparison, so a limit of 64 lets 64 frames pass and refuses the
           65th. */
        if (++decoder->header_block_in_progress.continuations > s_max_continuations(decoder)) {
            DECODER_LOGF(
                ERROR,
                decoder,
                "Header-block of stream %u is spread over more than %u CONTINUATION frames.",
                stream_id,
                s_max_continuations(decoder));
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM);
        }
    }

    /* Checked before any payload is read and for every type, unknown ones included. The limit is
       our own setting, not the peer's. */
    if (payload_len > decoder->settings.max_frame_size) {
        DECODER_LOGF(
            ERROR,
            decoder,
            "Decoder's max frame size is %u, but frame of size %u was received.",
            decoder->settings.max_frame_size,
            payload_len);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR);
    }

    DECODER_TRACEF(
        decoder,
        "Done decoding frame prefix (type=%s stream-id=%u payload-len=%u), moving on to payload",
        type_name,
        stream_id,
        payload_len);

    /* A padded frame goes to the padding length first, even if it also has a priority block,
       because that byte opens the payload. For DATA the begin callback waits until then as well,
       since the padding is not known yet. */
    if (flags & TAZU_H2_FRAME_F_PADDED) {
        return s_decoder_switch_state(decoder, &s_state_padding_len);
    }
    /* Called before any data is handed over, with the whole payload length and no padding. */
    if (type == TAZU_H2_FRAME_T_DATA) {
        DECODER_CALL_VTABLE_ARGS(
            decoder, on_data_begin, stream_id, payload_len, 0, decoder->frame_in_progress.flags.end_stream);
    }
    if (decoder->frame_in_progress.flags.priority) {
        return s_decoder_switch_state(decoder, &s_state_priority_block);
    }
    /* An empty payload is allowed here if the type's state needs no bytes; otherwise the switch
       reports a frame size error. */
    return s_decoder_switch_to_frame_state(decoder);
}

/* Splits the payload into content and padding, so later states see only the content in
   payload_len. */
static struct tazu_h2err s_state_fn_padding_len(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    uint8_t padding_len = 0;
    tazu_byte_cursor_read_u8(input, &padding_len);
    /* payload_len still counts the length byte itself, hence "less or equal": with a payload of
       10, padding of 9 leaves no content and is valid, while padding of 10 cannot fit. */
    if (decoder->frame_in_progress.payload_len <= padding_len) {
        DECODER_LOG(ERROR, decoder, "Padding length exceeds payload length");
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    /* Comes before payload_len is lowered, because flow control counts the whole payload. The
       overhead is the padding plus its length byte, so 9 bytes of padding are reported as 10. */
    if (decoder->frame_in_progress.type == TAZU_H2_FRAME_T_DATA) {
        DECODER_CALL_VTABLE_ARGS(
            decoder,
            on_data_begin,
            decoder->frame_in_progress.stream_id,
            decoder->frame_in_progress.payload_len,
            (uint32_t)padding_len + 1,
            decoder->frame_in_progress.flags.end_stream);
    }
    decoder->frame_in_progress.padding_len = padding_len;
    /* With a payload of 10 and padding of 3, the content left is 6. */
    decoder->frame_in_progress.payload_len -= (uint32_t)padding_len + 1;
    DECODER_TRACEF(decoder, "Padding length of frame: %u", (unsigned)padding_len);
    if (decoder->frame_in_progress.flags.priority) {
        return s_decoder_switch_state(decoder, &s_state_priority_block);
    }
    return s_decoder_switch_to_frame_state(decoder);
}

static struct tazu_h2err s_state_fn_priority_block(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* Priorities are not used: the dependency and weight are skipped. */
    tazu_byte_cursor_advance(input, 5);
    /* The switch that led here has made sure that at least five bytes of payload are left. */
    decoder->frame_in_progress.payload_len -= 5;
    return s_decoder_switch_to_frame_state(decoder);
}

/* Ends frames that can carry padding, padded or not; with no padding it completes the frame at
   once, even without input. */
static struct tazu_h2err s_state_fn_padding(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    size_t skip = tazu_min_size(input->len, decoder->frame_in_progress.padding_len);
    tazu_byte_cursor_advance(input, skip);
    /* Padding can be up to 255 bytes and may arrive over several calls, so the rest is remembered
       here. */
    decoder->frame_in_progress.padding_len = (uint8_t)(decoder->frame_in_progress.padding_len - skip);
    if (decoder->frame_in_progress.padding_len == 0) {
        return s_decoder_reset_state(decoder);
    }
    return TAZU_H2ERR_SUCCESS;
}

/* ---- DATA and the small frames ---- */

static struct tazu_h2err s_state_fn_frame_data(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* Limited to the frame, as input may already hold the padding or the next frame. */
    size_t take = tazu_min_size(input->len, decoder->frame_in_progress.payload_len);
    /* Without this test an empty DATA frame, or a call that ran out of input, would report a piece
       of no bytes. */
    if (take > 0) {
        struct tazu_byte_cursor data = tazu_byte_cursor_advance(input, take);
        /* Lowered before the callback runs, so the record already matches what input has given up. */
        decoder->frame_in_progress.payload_len -= (uint32_t)take;
        DECODER_CALL_VTABLE_ARGS(decoder, on_data_i, decoder->frame_in_progress.stream_id, data);
    }
    /* Also true at once for an empty DATA frame, a usual way to end a stream. The end callbacks
       run before the padding is skipped and do not wait for it to arrive. */
    if (decoder->frame_in_progress.payload_len == 0) {
        DECODER_CALL_VTABLE_ARGS(decoder, on_data_end, decoder->frame_in_progress.stream_id);
        if (decoder->frame_in_progress.flags.end_stream) {
            DECODER_CALL_VTABLE_ARGS(decoder, on_end_stream, decoder->frame_in_progress.stream_id);
        }
        return s_decoder_switch_state(decoder, &s_state_padding);
    }
    return TAZU_H2ERR_SUCCESS;
}

static struct tazu_h2err s_state_fn_frame_priority(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    (void)input;
    /* The priority state has taken the five bytes already; what remains to be done is to refuse a
       longer payload. */
    return s_decoder_reset_state(decoder);
}

static struct tazu_h2err s_state_fn_frame_rst_stream(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    uint32_t error_code = 0;
    tazu_byte_cursor_read_be32(input, &error_code);
    decoder->frame_in_progress.payload_len -= 4;
    /* The code is passed on as a plain number, since a peer may send one that is not among the
       known values. */
    DECODER_CALL_VTABLE_ARGS(decoder, on_rst_stream, decoder->frame_in_progress.stream_id, error_code);
    return s_decoder_reset_state(decoder);
}

static struct tazu_h2err
s_state_fn_frame_settings_begin(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    (void)input;
    /* An ACK only confirms our settings, so it must have no payload and is reported to a callback
       of its own. */
    if (decoder->frame_in_progress.flags.ack) {
        if (decoder->frame_in_progress.payload_len != 0) {
            DECODER_LOGF(
                ERROR,
                decoder,
                "SETTINGS ACK frame received, but it has non-0 payload length %u",
                decoder->frame_in_progress.payload_len);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR);
        }
        DECODER_CALL_VTABLE(decoder, on_settings_ack);
        return s_decoder_reset_state(decoder);
    }
    /* Settings are six bytes each: 12 bytes are two settings, while 13 cannot be split and is
       refused before any is read. */
    if (decoder->frame_in_progress.payload_len % 6 != 0) {
        DECODER_LOGF(
            ERROR,
            decoder,
            "Settings frame payload length is %u, but it must be divisible by %u",
            decoder->frame_in_progress.payload_len,
            6u);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR);
    }
    return s_decoder_switch_state(decoder, &s_state_frame_settings_loop);
}

static struct tazu_h2err
s_state_fn_frame_settings_loop(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    (void)input;
    /* Alternates with the state for a single setting until the payload is used up, collecting the
       settings on the way. */
    if (decoder->frame_in_progress.payload_len > 0) {
        return s_decoder_switch_state(decoder, &s_state_frame_settings_i);
    }
    size_t count = tazu_array_list_length(&decoder->settings_buffer_list);
    const struct tazu_http2_setting *settings = decoder->settings_buffer_list.data;
    /* One call for the whole frame, after every value has passed its check, so an invalid setting
       at the end means that none is applied. An empty SETTINGS frame still makes the call, with a
       count of 0, because it has to be acknowledged too. */
    DECODER_CALL_VTABLE_ARGS(decoder, on_settings, settings, count);
    /* Empties the list for the next frame. The callback's array is this list's storage, so it must
       not be kept after the callback returns. */
    tazu_array_list_clear(&decoder->settings_buffer_list);
    return s_decoder_reset_state(decoder);
}

/* Reads and checks one setting, then goes back to the loop state. */
static struct tazu_h2err s_state_fn_frame_settings_i(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    uint16_t id = 0;
    uint32_t value = 0;
    tazu_byte_cursor_read_be16(input, &id);
    tazu_byte_cursor_read_be32(input, &value);
    decoder->frame_in_progress.payload_len -= 6;

    /* Settings with unknown ids have been read and counted off the payload, and are then ignored. */
    if (id >= TAZU_HTTP2_SETTINGS_BEGIN_RANGE && id < TAZU_HTTP2_SETTINGS_END_RANGE) {
        bool valid = true;
        /* The usual code for a bad value; a window that is too large has its own. */
        uint32_t h2_code = TAZU_HTTP2_ERR_PROTOCOL_ERROR;
        switch (id) {
            case TAZU_HTTP2_SETTINGS_ENABLE_PUSH:
                valid = value <= 1;
                break;
            case TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE:
                valid = value <= TAZU_H2_WINDOW_UPDATE_MAX;
                h2_code = TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR;
                break;
            case TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE:
                valid = value >= TAZU_H2_PAYLOAD_MIN && value <= TAZU_H2_PAYLOAD_MAX;
                break;
            default:
                break;
        }
        if (!valid) {
            DECODER_LOGF(ERROR, decoder, "A value of SETTING frame is invalid, id: %hu, value: %u", id, value);
            return tazu_h2err_from_h2_code((enum tazu_http2_error_code)h2_code);
        }
        struct tazu_http2_setting setting = {.id = (enum tazu_http2_settings_id)id, .value = value};
        /* The values are in host byte order from here on, in the order received and with repeated
           ids kept. */
        if (tazu_array_list_push_back(&decoder->settings_buffer_list, &setting)) {
            DECODER_LOGF(ERROR, decoder, "Writing setting to buffer failed, %s", tazu_error_name(tazu_last_error()));
            return tazu_h2err_from_last_error();
        }
    }
    return s_decoder_switch_state(decoder, &s_state_frame_settings_loop);
}

static struct tazu_h2err s_state_fn_frame_ping(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* Copied to the stack, so the callback has to copy the eight bytes if it needs them after it
       returns. */
    uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE];
    tazu_byte_cursor_read(input, opaque_data, sizeof(opaque_data));
    decoder->frame_in_progress.payload_len -= TAZU_H2_PING_DATA_SIZE;
    /* An ACK answers a PING of ours and must not be answered in turn, hence the two callbacks. */
    if (decoder->frame_in_progress.flags.ack) {
        DECODER_CALL_VTABLE_ARGS(decoder, on_ping_ack, opaque_data);
    } else {
        DECODER_CALL_VTABLE_ARGS(decoder, on_ping, opaque_data);
    }
    return s_decoder_reset_state(decoder);
}

static struct tazu_h2err s_state_fn_frame_goaway(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    uint32_t last_stream = 0;
    uint32_t error_code = 0;
    tazu_byte_cursor_read_be32(input, &last_stream);
    tazu_byte_cursor_read_be32(input, &error_code);
    decoder->frame_in_progress.payload_len -= 8;
    /* The top bit of the stream id is reserved and ignored. */
    decoder->goaway_in_progress.last_stream = last_stream & TAZU_H2_STREAM_ID_MAX;
    decoder->goaway_in_progress.error_code = error_code;
    /* At most one frame's payload, which our MAX_FRAME_SIZE bounds. */
    tazu_byte_buf_init(&decoder->goaway_in_progress.debug_data, decoder->alloc, decoder->frame_in_progress.payload_len);
    /* The debug state needs no bytes, so a GOAWAY without debug data goes straight on to its
       callback. */
    return s_decoder_switch_state(decoder, &s_state_frame_goaway_debug_data);
}

static struct tazu_h2err
s_state_fn_frame_goaway_debug_data(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* Gathers the debug data in the buffer, as the callback is given all of it in one piece. */
    size_t take = tazu_min_size(input->len, decoder->frame_in_progress.payload_len);
    if (take > 0) {
        struct tazu_byte_cursor debug_data = tazu_byte_cursor_advance(input, take);
        tazu_byte_buf_write_from_whole_cursor(&decoder->goaway_in_progress.debug_data, debug_data);
        decoder->frame_in_progress.payload_len -= (uint32_t)take;
    }
    /* The frame is not complete: the state is kept, and the next call adds to the same buffer. */
    if (decoder->frame_in_progress.payload_len > 0) {
        return TAZU_H2ERR_SUCCESS;
    }
    struct tazu_byte_cursor debug_data = tazu_byte_cursor_from_buf(&decoder->goaway_in_progress.debug_data);
    struct tazu_h2err err = TAZU_H2ERR_SUCCESS;
    /* Written out and not done with the callback macro, whose return on failure would pass over
       the clean-up of the debug buffer. */
    if (decoder->vtable->on_goaway != NULL) {
        DECODER_TRACE(decoder, "Invoking callback on_goaway");
        err = decoder->vtable->on_goaway(
            decoder->goaway_in_progress.last_stream,
            decoder->goaway_in_progress.error_code,
            debug_data,
            decoder->userdata);
    }
    /* Only now, because the cursor given to the callback points into this buffer. */
    tazu_byte_buf_clean_up(&decoder->goaway_in_progress.debug_data);
    if (tazu_h2err_failed(err)) {
        DECODER_LOGF(
            ERROR,
            decoder,
            "Error from callback on_goaway, %s->%s",
            tazu_http2_error_code_to_str((enum tazu_http2_error_code)err.h2_code),
            tazu_error_name(err.tazu_code));
        return err;
    }
    return s_decoder_reset_state(decoder);
}

static struct tazu_h2err
s_state_fn_frame_window_update(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    uint32_t increment = 0;
    tazu_byte_cursor_read_be32(input, &increment);
    decoder->frame_in_progress.payload_len -= 4;
    /* Drops the reserved top bit. The stream id may be 0, which means the connection's window. */
    increment &= TAZU_H2_WINDOW_UPDATE_MAX;
    DECODER_CALL_VTABLE_ARGS(decoder, on_window_update, decoder->frame_in_progress.stream_id, increment);
    return s_decoder_reset_state(decoder);
}

/* Reads past a payload of any length without storing it, over several calls if need be. */
static struct tazu_h2err s_state_fn_frame_unknown(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    size_t skip = tazu_min_size(input->len, decoder->frame_in_progress.payload_len);
    tazu_byte_cursor_advance(input, skip);
    decoder->frame_in_progress.payload_len -= (uint32_t)skip;
    if (decoder->frame_in_progress.payload_len == 0) {
        return s_decoder_reset_state(decoder);
    }
    return TAZU_H2ERR_SUCCESS;
}

/* ---- header blocks ---- */

static void s_open_header_block(struct tazu_h2_decoder *decoder, bool is_push_promise, bool ends_stream) {
    /* Clears what is left of the block before, so that no pseudo-header, cookie or count carries
       over. */
    s_reset_header_block_in_progress(decoder);
    decoder->header_block_in_progress.stream_id = decoder->frame_in_progress.stream_id;
    decoder->header_block_in_progress.is_push_promise = is_push_promise;
    decoder->header_block_in_progress.ends_stream = ends_stream;
    /* Provisional: s_flush_pseudoheaders sets the real kind once the pseudo-headers are known. */
    decoder->header_block_in_progress.block_type = TAZU_HTTP_HEADER_BLOCK_MAIN;
}

static struct tazu_h2err s_state_fn_frame_headers(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    (void)input;
    s_open_header_block(decoder, false, decoder->frame_in_progress.flags.end_stream);
    /* Announced before any field is decoded; a matching on_headers_end follows when the block is
       complete, even if it proves malformed. */
    DECODER_CALL_VTABLE_ARGS(decoder, on_headers_begin, decoder->frame_in_progress.stream_id);
    return s_decoder_switch_state(decoder, &s_state_header_block_loop);
}

static struct tazu_h2err
s_state_fn_frame_push_promise(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    /* Tested against our own acknowledged setting, so a promise sent before the peer took in the
       change is still accepted. */
    if (decoder->settings.enable_push == 0) {
        DECODER_LOG(ERROR, decoder, "PUSH_PROMISE is invalid, the seting for enable push is 0");
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    uint32_t promised_stream_id = 0;
    tazu_byte_cursor_read_be32(input, &promised_stream_id);
    promised_stream_id &= TAZU_H2_STREAM_ID_MAX;
    decoder->frame_in_progress.payload_len -= 4;
    /* Streams started by a server have even ids, and 0 stands for the connection, so a promise of
       5 or 0 is refused and 4 is accepted. */
    if (promised_stream_id == 0 || promised_stream_id % 2 == 1) {
        DECODER_LOGF(ERROR, decoder, "PUSH_PROMISE is promising invalid stream ID %u", promised_stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    if (decoder->is_server) {
        DECODER_LOG(ERROR, decoder, "Server cannot receive PUSH_PROMISE frames");
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    /* Opened on the stream that carries the promise, because CONTINUATION frames will name that
       one and not the promised stream. A promise has no END_STREAM flag. */
    s_open_header_block(decoder, true, false);
    DECODER_CALL_VTABLE_ARGS(decoder, on_push_promise_begin, decoder->frame_in_progress.stream_id, promised_stream_id);
    return s_decoder_switch_state(decoder, &s_state_header_block_loop);
}

static struct tazu_h2err
s_state_fn_frame_continuation(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    (void)input;
    /* Does not open a block: the prefix state has made sure that one is open on this stream, and
       its record is simply continued. */
    return s_decoder_switch_state(decoder, &s_state_header_block_loop);
}

/* Hands one field of the block to the user. */
static struct tazu_h2err s_deliver_header(
    struct tazu_h2_decoder *decoder, const struct tazu_http_header *header, enum tazu_http_header_name name_enum) {
    const uint32_t stream_id = decoder->header_block_in_progress.stream_id;
    /* Promised requests go to a callback without a block type, as they are not told apart into
       main, informational or trailing. */
    if (decoder->header_block_in_progress.is_push_promise) {
        DECODER_CALL_VTABLE_ARGS(decoder, on_push_promise_i, stream_id, header, name_enum);
    } else {
        DECODER_CALL_VTABLE_ARGS(
            decoder, on_headers_i, stream_id, header, name_enum, decoder->header_block_in_progress.block_type);
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Decides the kind of block from the pseudo-headers collected, then delivers them. It runs at the
   first regular field or, if there is none, at the end of the block. Faults of a single message
   set malformed and return success; a failure is returned only when a callback reports one. */
static struct tazu_h2err s_flush_pseudoheaders(struct tazu_h2_decoder *decoder) {
    /* Makes the call harmless for the second and later regular fields and at the end of the block. */
    if (decoder->header_block_in_progress.malformed || decoder->header_block_in_progress.pseudoheaders_done) {
        return TAZU_H2ERR_SUCCESS;
    }
    decoder->header_block_in_progress.pseudoheaders_done = true;
    struct tazu_string *const *values = decoder->header_block_in_progress.pseudoheader_values;

    bool has_request_pseudoheader = false;
    /* Which side may send which pseudo-header was checked on arrival, so finding one of these is
       enough to know a request. */
    for (size_t i = S_PSEUDOHEADER_METHOD; i <= S_PSEUDOHEADER_PATH; ++i) {
        has_request_pseudoheader |= values[i] != NULL;
    }

    if (has_request_pseudoheader) {
        decoder->header_block_in_progress.block_type = TAZU_HTTP_HEADER_BLOCK_MAIN;
    } else if (decoder->header_block_in_progress.is_push_promise) {
        DECODER_LOG(ERROR, decoder, "PUSH_PROMISE is missing :method");
        decoder->header_block_in_progress.malformed = true;
        return TAZU_H2ERR_SUCCESS;
    } else if (values[S_PSEUDOHEADER_STATUS] == NULL) {
        /* No pseudo-header at all means trailers, and trailers end the stream by definition. A
           request that lacks them all but ends the stream is classed the same way. */
        if (!decoder->header_block_in_progress.ends_stream) {
            DECODER_LOG(ERROR, decoder, "HEADERS appear to be trailer, but lack END_STREAM");
            decoder->header_block_in_progress.malformed = true;
            return TAZU_H2ERR_SUCCESS;
        }
        decoder->header_block_in_progress.block_type = TAZU_HTTP_HEADER_BLOCK_TRAILING;
    } else {
        struct tazu_byte_cursor status = tazu_byte_cursor_from_string(values[S_PSEUDOHEADER_STATUS]);
        uint64_t status_code = 0;
        /* Exactly three digits are wanted, so "20" and "0200" are both malformed. */
        if (status.len != 3 || tazu_byte_cursor_utf8_parse_u64(status, &status_code)) {
            DECODER_LOG(ERROR, decoder, ":status header has invalid value");
            DECODER_LOGF(DEBUG, decoder, "Bad :status value is '%.*s'", (int)status.len, (const char *)status.ptr);
            decoder->header_block_in_progress.malformed = true;
            return TAZU_H2ERR_SUCCESS;
        }
        /* 103 gives an informational block, after which the main response still follows; this is
           why END_STREAM is wrong there. 200 gives a main block, and so does 204, but with
           content-length forbidden. */
        if (status_code >= 100 && status_code < 200) {
            decoder->header_block_in_progress.block_type = TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL;
            decoder->header_block_in_progress.body_headers_forbidden = true;
            if (decoder->header_block_in_progress.ends_stream) {
                DECODER_LOG(ERROR, decoder, "Informational (1xx) response cannot END_STREAM");
                decoder->header_block_in_progress.malformed = true;
                return TAZU_H2ERR_SUCCESS;
            }
        } else {
            decoder->header_block_in_progress.block_type = TAZU_HTTP_HEADER_BLOCK_MAIN;
            decoder->header_block_in_progress.body_headers_forbidden = status_code == 204;
        }
    }

    /* Delivered in the order of the enum, not in the order received, so users see :method first
       whatever the peer's order was. */
    for (size_t i = 0; i < S_PSEUDOHEADER_COUNT; ++i) {
        if (values[i] == NULL) {
            continue;
        }
        struct tazu_http_header header = {
            .name = *s_pseudoheader_names[i],
            .value = tazu_byte_cursor_from_string(values[i]),
            .compression = decoder->header_block_in_progress.pseudoheader_compression[i],
        };
        /* Relies on the header-name values running in the same order as the enum: i = 3 is the
           path, three after TAZU_HTTP_HEADER_METHOD. */
        struct tazu_h2err err =
            s_deliver_header(decoder, &header, (enum tazu_http_header_name)(TAZU_HTTP_HEADER_METHOD + i));
        if (tazu_h2err_failed(err)) {
            return err;
        }
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Checks one pseudo-header and keeps a copy. A rule broken by the peer marks the block malformed
   and is not a connection error; only a failed copy is returned as an error. */
static struct tazu_h2err
s_process_pseudoheader(struct tazu_h2_decoder *decoder, const struct tazu_http_header *header) {
    const struct tazu_byte_cursor name = header->name;
    /* True once a regular field has been seen, as that is what triggers the flush before the end
       of the block. */
    if (decoder->header_block_in_progress.pseudoheaders_done) {
        DECODER_LOG(ERROR, decoder, "Pseudo-headers must appear before regular fields.");
        DECODER_LOGF(DEBUG, decoder, "Misplaced pseudo-header is '%.*s'", (int)name.len, (const char *)name.ptr);
        decoder->header_block_in_progress.malformed = true;
        return TAZU_H2ERR_SUCCESS;
    }
    size_t which = S_PSEUDOHEADER_COUNT;
    for (size_t i = 0; i < S_PSEUDOHEADER_COUNT; ++i) {
        if (tazu_strutil_bytes_eq(name, *s_pseudoheader_names[i])) {
            which = i;
            break;
        }
    }
    if (which == S_PSEUDOHEADER_COUNT) {
        DECODER_LOG(ERROR, decoder, "Unrecognized pseudo-header");
        DECODER_LOGF(DEBUG, decoder, "Unrecognized pseudo-header is '%.*s'", (int)name.len, (const char *)name.ptr);
        decoder->header_block_in_progress.malformed = true;
        return TAZU_H2ERR_SUCCESS;
    }
    /* Requests come to a server or in a promise; responses to a client. */
    const bool block_is_request = decoder->header_block_in_progress.is_push_promise || decoder->is_server;
    const bool is_request_pseudoheader = which != S_PSEUDOHEADER_STATUS;
    /* A client that gets :path in HEADERS, or a server that gets :status, marks the block
       malformed. For a client a promise counts as a request, so :path is right there. */
    if (is_request_pseudoheader != block_is_request) {
        DECODER_LOGF(
            ERROR,
            decoder,
            "'%.*s' pseudo-header cannot be in %s header-block to %s",
            (int)name.len,
            (const char *)name.ptr,
            decoder->header_block_in_progress.is_push_promise ? "PUSH_PROMISE" : "HEADERS",
            decoder->is_server ? "server" : "client");
        decoder->header_block_in_progress.malformed = true;
        return TAZU_H2ERR_SUCCESS;
    }
    /* Also keeps the first copy from being overwritten and leaked. An empty value still has a
       string, so a repeat after it is noticed too. */
    if (decoder->header_block_in_progress.pseudoheader_values[which] != NULL) {
        DECODER_LOGF(
            ERROR, decoder, "'%.*s' pseudo-header occurred multiple times", (int)name.len, (const char *)name.ptr);
        decoder->header_block_in_progress.malformed = true;
        return TAZU_H2ERR_SUCCESS;
    }
    /* Copied because delivery waits for the rest of the pseudo-headers, while the field given here
       is meant for this call. */
    decoder->header_block_in_progress.pseudoheader_values[which] =
        tazu_string_new_from_cursor(decoder->alloc, &header->value);
    if (decoder->header_block_in_progress.pseudoheader_values[which] == NULL) {
        return tazu_h2err_from_last_error();
    }
    decoder->header_block_in_progress.pseudoheader_compression[which] = header->compression;
    return TAZU_H2ERR_SUCCESS;
}

/* Applies the rules for one decoded field. Fields that break them mark the block malformed, after
   which the rest is decoded but no longer delivered. */
static struct tazu_h2err
s_process_header_field(struct tazu_h2_decoder *decoder, const struct tazu_http_header *header) {
    if (decoder->header_block_in_progress.malformed) {
        return TAZU_H2ERR_SUCCESS;
    }
    const struct tazu_byte_cursor name = header->name;
    /* Must come before the look at the first character below. */
    if (name.len == 0) {
        DECODER_LOG(ERROR, decoder, "Header name is blank");
        decoder->header_block_in_progress.malformed = true;
        return TAZU_H2ERR_SUCCESS;
    }
    if (name.ptr[0] == ':') {
        return s_process_pseudoheader(decoder, header);
    }

    /* The first regular field ends the pseudo-headers, so they are delivered before it. The flush
       itself may find the block malformed, in which case this field is dropped as well. */
    struct tazu_h2err err = s_flush_pseudoheaders(decoder);
    if (tazu_h2err_failed(err) || decoder->header_block_in_progress.malformed) {
        return err;
    }

    enum tazu_http_header_name name_enum = tazu_http_lowercase_str_to_header_name(name);
    switch (name_enum) {
        case TAZU_HTTP_HEADER_UNKNOWN:
            /* Uppercase letters fail this check too, since HTTP/2 field names have to be
               lowercase. */
            if (!tazu_strutil_is_lowercase_http_token(name)) {
                DECODER_LOG(ERROR, decoder, "Header name contains invalid characters");
                DECODER_LOGF(DEBUG, decoder, "Bad header name is '%.*s'", (int)name.len, (const char *)name.ptr);
                decoder->header_block_in_progress.malformed = true;
                return TAZU_H2ERR_SUCCESS;
            }
            break;
        case TAZU_HTTP_HEADER_CONTENT_LENGTH:
            /* The flag was settled by the flush above, which is one reason why pseudo-headers must
               come first. */
            if (decoder->header_block_in_progress.body_headers_forbidden) {
                DECODER_LOG(ERROR, decoder, "Unexpected Content-Length header found");
                decoder->header_block_in_progress.malformed = true;
                return TAZU_H2ERR_SUCCESS;
            }
            break;
        case TAZU_HTTP_HEADER_TE:
            /* "te" may only say that trailers are welcome (RFC 9113 section 8.2.2). */
            if (tazu_byte_cursor_eq_c_str_ignore_case(&header->value, "trailers")) {
                break;
            }
            /* Any other value of "te" is treated like the fields that belong to an HTTP/1
               connection. */
            DECODER_LOGF(
                ERROR,
                decoder,
                "Connection-specific header ('%.*s') found, not allowed in HTTP/2",
                (int)name.len,
                (const char *)name.ptr);
            decoder->header_block_in_progress.malformed = true;
            return TAZU_H2ERR_SUCCESS;
        case TAZU_HTTP_HEADER_CONNECTION:
        case TAZU_HTTP_HEADER_TRANSFER_ENCODING:
        case TAZU_HTTP_HEADER_UPGRADE:
        case TAZU_HTTP_HEADER_KEEP_ALIVE:
        case TAZU_HTTP_HEADER_PROXY_CONNECTION:
            DECODER_LOGF(
                ERROR,
                decoder,
                "Connection-specific header ('%.*s') found, not allowed in HTTP/2",
                (int)name.len,
                (const char *)name.ptr);
            decoder->header_block_in_progress.malformed = true;
            return TAZU_H2ERR_SUCCESS;
        case TAZU_HTTP_HEADER_COOKIE: {
            /* Cookies are joined into one field at the end of the block (RFC 9113 section 8.2.3). */
            struct tazu_byte_buf *cookies = &decoder->header_block_in_progress.cookies;
            static const struct tazu_byte_cursor s_separator = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("; ");
            /* The separator goes in only when something is there already: "a=1" and then "b=2"
               give "a=1; b=2". */
            if ((cookies->len > 0 && tazu_byte_buf_append_dynamic(cookies, &s_separator)) ||
                tazu_byte_buf_append_dynamic(cookies, &header->value)) {
                return tazu_h2err_from_last_error();
            }
            if (header->compression > decoder->header_block_in_progress.cookie_header_compression_type) {
                decoder->header_block_in_progress.cookie_header_compression_type = header->compression;
            }
            /* Nothing is delivered yet; s_end_header_block hands over the joined field, so a
               cookie reaches the user after the other fields whatever its place in the block. */
            return TAZU_H2ERR_SUCCESS;
        }
        default:
            break;
    }
    return s_deliver_header(decoder, header, name_enum);
}

/* Completes a block: leftover pseudo-headers, then the joined cookie, then the end callbacks. The
   order matters to users, who get no more fields after on_headers_end. */
static struct tazu_h2err s_end_header_block(struct tazu_h2_decoder *decoder) {
    /* Catches an entry that was cut off at the end of one frame and followed by an empty
       CONTINUATION with END_HEADERS, where the entry state does not run again to notice it. */
    if (decoder->header_block_in_progress.entry_incomplete) {
        DECODER_LOG(ERROR, decoder, "Compression error: incomplete entry at end of header-block");
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_COMPRESSION_ERROR);
    }
    /* Needed for blocks without a regular field, such as a response that has only :status;
       otherwise this returns at once. */
    struct tazu_h2err err = s_flush_pseudoheaders(decoder);
    if (tazu_h2err_failed(err)) {
        return err;
    }
    /* Checked after the flush, which can still find the block malformed. */
    if (!decoder->header_block_in_progress.malformed && decoder->header_block_in_progress.cookies.len > 0) {
        struct tazu_http_header cookie = {
            .name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("cookie"),
            .value = tazu_byte_cursor_from_buf(&decoder->header_block_in_progress.cookies),
            .compression = decoder->header_block_in_progress.cookie_header_compression_type,
        };
        err = s_deliver_header(decoder, &cookie, TAZU_HTTP_HEADER_COOKIE);
        if (tazu_h2err_failed(err)) {
            return err;
        }
    }

    const uint32_t stream_id = decoder->header_block_in_progress.stream_id;
    const bool malformed = decoder->header_block_in_progress.malformed;
    DECODER_TRACEF(decoder, "Done decoding header-block, malformed=%d", malformed);
    /* A malformed block is reported through the flag and not as a decoding error, so the user can
       reset that one stream while the connection goes on. */
    if (decoder->header_block_in_progress.is_push_promise) {
        DECODER_CALL_VTABLE_ARGS(decoder, on_push_promise_end, stream_id, malformed);
    } else {
        DECODER_CALL_VTABLE_ARGS(
            decoder, on_headers_end, stream_id, malformed, decoder->header_block_in_progress.block_type);
    }
    /* After on_headers_end, so that the headers are complete before the stream is reported as
       ended. */
    if (decoder->header_block_in_progress.ends_stream) {
        DECODER_CALL_VTABLE_ARGS(decoder, on_end_stream, stream_id);
    }
    /* Sets the open stream id to 0; until then the prefix state would accept nothing but
       CONTINUATION. */
    s_reset_header_block_in_progress(decoder);
    return TAZU_H2ERR_SUCCESS;
}

/* Decides between two entries what comes next: another entry, a further frame of the same block,
   or the end of the block. */
static struct tazu_h2err s_state_fn_header_block_loop(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    (void)input;
    if (decoder->frame_in_progress.payload_len > 0) {
        DECODER_TRACEF(
            decoder,
            "Decoding header-block entry, %u bytes remaining in payload",
            decoder->frame_in_progress.payload_len);
        return s_decoder_switch_state(decoder, &s_state_header_block_entry);
    }
    /* The block stays open across the switch: padding ends this frame, and the prefix state then
       insists on a CONTINUATION. */
    if (!decoder->frame_in_progress.flags.end_headers) {
        DECODER_TRACE(decoder, "Done decoding header-block fragment, expecting CONTINUATION frames");
        return s_decoder_switch_state(decoder, &s_state_padding);
    }
    struct tazu_h2err err = s_end_header_block(decoder);
    if (tazu_h2err_failed(err)) {
        return err;
    }
    /* Padding comes after the block in the payload, so the frame is finished there even when no
       padding was sent. */
    return s_decoder_switch_state(decoder, &s_state_padding);
}

/* Gives the HPACK decoder what is at hand and acts on one result: a field, a table size update, or
   an entry that needs more bytes. */
static struct tazu_h2err
s_state_fn_header_block_entry(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *input) {
    const size_t max_list_size = decoder->settings.max_header_list_size;
    /* The limit is on the whole block, so each entry may use only what the earlier ones left: with
       a limit of 16384 and 16000 decoded, 384 remain. An entry that is too large is stopped by the
       HPACK decoder before it counts. */
    tazu_hpack_decoder_set_max_field_size(
        &decoder->hpack, max_list_size - decoder->header_block_in_progress.decoded_size);

    struct tazu_byte_cursor fragment = *input;
    /* Cuts off padding and later frames, which input may already contain. Working on a copy leaves
       input alone until it is known how much was used. */
    fragment.len = tazu_min_size(fragment.len, decoder->frame_in_progress.payload_len);
    const size_t fragment_length = fragment.len;
    struct tazu_hpack_decode_result result;
    if (tazu_hpack_decode(&decoder->hpack, &fragment, &result)) {
        int error = tazu_last_error();
        if (error == TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE) {
            DECODER_LOGF(
                ERROR,
                decoder,
                "Header-block of stream %u decodes to more than the limit of %zu bytes",
                decoder->header_block_in_progress.stream_id,
                max_list_size);
            /* Built by hand to keep the specific error next to the HTTP/2 code. The whole
               connection fails and not just the stream, since the HPACK table cannot be kept in
               step without decoding the rest. */
            struct tazu_h2err err = {.h2_code = TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM, .tazu_code = error};
            return err;
        }
        /* Running out of memory is our own trouble, so it is not reported to the peer as a
           compression error. */
        if (error == TAZU_ERROR_OOM) {
            return tazu_h2err_from_last_error();
        }
        DECODER_LOGF(ERROR, decoder, "Error decoding header-block fragment: %s", tazu_error_name(error));
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_COMPRESSION_ERROR);
    }
    /* The decoder stops after one entry, so this may be less than the fragment; the rest is left
       for the next round. */
    const size_t consumed = fragment_length - fragment.len;
    tazu_byte_cursor_advance(input, consumed);
    decoder->frame_in_progress.payload_len -= (uint32_t)consumed;

    switch (result.type) {
        case TAZU_HPACK_DECODE_T_ONGOING:
            /* Remembered across frames, so that the end of the block can tell whether an entry was
               left open. */
            decoder->header_block_in_progress.entry_incomplete = true;
            /* The frame has more to come but the input has run out: the state stays as it is and
               continues with the next call. */
            if (decoder->frame_in_progress.payload_len > 0) {
                DECODER_TRACE(decoder, "Header-block entry partially decoded, waiting for more data.");
                return TAZU_H2ERR_SUCCESS;
            }
            /* The block ends with this frame, so the missing bytes can never come. */
            if (decoder->frame_in_progress.flags.end_headers) {
                DECODER_LOG(ERROR, decoder, "Compression error: incomplete entry at end of header-block");
                return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_COMPRESSION_ERROR);
            }
            DECODER_TRACE(decoder, "Header-block entry partially decoded, resumes in CONTINUATION frame");
            /* Goes through the loop state, which sees an empty payload without END_HEADERS and
               moves on to the next frame. */
            return s_decoder_switch_state(decoder, &s_state_header_block_loop);

        case TAZU_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE:
            decoder->header_block_in_progress.entry_incomplete = false;
            /* Size updates open a block; after a field they are an error (RFC 7541 section 4.2). */
            if (decoder->header_block_in_progress.fields_seen) {
                DECODER_LOG(ERROR, decoder, "Dynamic table size update after a header field");
                return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_COMPRESSION_ERROR);
            }
            return s_decoder_switch_state(decoder, &s_state_header_block_loop);

        case TAZU_HPACK_DECODE_T_HEADER_FIELD: {
            decoder->header_block_in_progress.entry_incomplete = false;
            /* Set even for a field that proves malformed, because the rule on size updates is
               about the position in the block. */
            decoder->header_block_in_progress.fields_seen = true;
            const struct tazu_http_header *header = &result.data.header_field;
            /* The HPACK decoder already held the field to what is left of the limit. */
            decoder->header_block_in_progress.decoded_size += tazu_hpack_get_header_size(header);
            TAZU_ASSERT(decoder->header_block_in_progress.decoded_size <= max_list_size);
            if (decoder->trace) {
                /* Masking looks the name up among the secret ones: only for a line that is written. */
                struct tazu_byte_cursor shown = tazu_http_header_value_for_log(header->name, header->value);
                DECODER_TRACEF(
                    decoder,
                    "Decoded header field: \"%.*s: %.*s\"",
                    (int)header->name.len,
                    (const char *)header->name.ptr,
                    (int)shown.len,
                    (const char *)shown.ptr);
            }
            /* Called for malformed blocks as well, where it returns at once; the HPACK table has
               been updated by then, and that is what later blocks depend on. */
            struct tazu_h2err err = s_process_header_field(decoder, header);
            if (tazu_h2err_failed(err)) {
                return err;
            }
            return s_decoder_switch_state(decoder, &s_state_header_block_loop);
        }
    }
    return TAZU_H2ERR_SUCCESS;
}
