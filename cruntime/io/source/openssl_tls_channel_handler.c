/* The TLS handler over OpenSSL's libssl (its contexts are in openssl_tls_context.c). Ciphertext reaches the engine
 * through a BIO of ours that reads the handler's queue of received messages and cuts what the engine writes into
 * channel messages. */

#include <tazu/io/tls_channel_handler.h>

#include "openssl_tls_private.h"

#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/io/alpn_handler.h>
#include <tazu/io/io.h>
#include <tazu/io/message_pool.h>
#include <tazu/io/statistics.h>
#include <tazu/io/tls_channel_handler_shared.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <pthread.h>
#include <string.h>

/* Runs a TLS session inside a channel slot, turning ciphertext messages arriving from the left
   into plaintext for the right, and written plaintext into ciphertext. Incoming messages go onto
   input_queue, and the engine pulls them through s_bio_read, first from s_drive_negotiation and,
   once the handshake is done, from s_read_pass. What the engine emits leaves through s_bio_write.
   Reading is bounded by the right slot's window, and byte counters shared by the BIO, the record
   callback and the read pass decide how far the left window is reopened. A read shutdown can be
   held back until the input already received has been delivered. */
#define S_INITIAL_WINDOW 7168
/* Added once per started S_RECORD_SIZE of plaintext when the read window is sized, and reported to
   the channel as this handler's message overhead. */
#define S_RECORD_OVERHEAD 53
#define S_RECORD_SIZE 16384

/* S_READ_OPEN has to stay zero, because a new handler is zero-filled and never sets its state.
   SHUTTING_DOWN means s_shutdown found input still to deliver; s_end_read then moves on to
   SHUT_DOWN, after which arriving messages are released unread. */
enum s_read_state { S_READ_OPEN = 0, S_READ_SHUTTING_DOWN = 1, S_READ_SHUT_DOWN = 2 };

/* One allocation per connection, reached from the channel through handler.impl. It owns ssl, the
   queued messages, protocol and server_name, and holds a reference on ctx; s_destroy gives all of
   them back. */
struct s_tls_handler {
    struct tazu_channel_handler handler;
    struct tazu_tls_channel_handler_shared shared;
    SSL *ssl;
    struct tazu_tls_ctx *ctx;
    /* Messages here belong to the handler. The front one may be partly consumed, with its
       copy_mark telling where the next BIO read resumes. */
    struct tazu_linked_list input_queue;
    struct tazu_channel_slot *slot;
    /* Stays empty until the handshake ends with an ALPN choice, so a zero length means that no
       protocol was agreed. */
    struct tazu_byte_buf protocol;
    struct tazu_string *server_name;
    /* Completion of the plaintext message now being encrypted. It is parked here because
       s_bio_write has no other way to learn which write its bytes belong to. */
    tazu_channel_on_message_write_completed_fn *latest_message_on_completion;
    void *latest_message_completion_user_data;
    /* A single piece of task storage, so it must not be scheduled again while it is waiting;
       read_task_pending guards that. */
    struct tazu_channel_task read_task;
    struct tazu_channel_task negotiation_task;
    tazu_tls_on_negotiation_result_fn *on_negotiation_result;
    tazu_tls_on_data_read_fn *on_data_read;
    tazu_tls_on_error_fn *on_error;
    void *user_data;
    bool advertise_alpn_message;
    bool negotiation_finished;
    bool verify_peer;
    bool read_task_pending;
    bool is_server;
    enum s_read_state read_state;
    /* The error given to s_shutdown when it postponed the read shutdown, kept until s_end_read
       reports the end of it. */
    int delay_shutdown_error_code;
    /* Ciphertext accounting, in bytes since the handler was made: what the BIO handed to the engine, the sizes of the
     * records whose headers the engine has read (the last of them may still be arriving), the plaintext sent on, and
     * what the window was reopened by for bytes that carried no plaintext. */
    uint64_t ciphertext_fed;
    /* Grows by a whole record as soon as its header is read, so it runs ahead of ciphertext_fed
       while the body is still on its way. */
    uint64_t record_bytes;
    uint64_t last_record_size;
    uint64_t plaintext_delivered;
    /* A running total, not the latest step: the next increment is the overhead seen so far minus
       this value. */
    uint64_t window_reopened;
};

/* ---- the BIO ---- */

static BIO_METHOD *s_bio_method;
static pthread_once_t s_bio_once = PTHREAD_ONCE_INIT;

/* Fills the engine's buffer from as many queued messages as it takes. With messages of 100 and 50
   bytes and 120 wanted, the first is used up and released, the second gives 20, keeps copy_mark 20
   and returns to the front of the queue, and the result is 120. */
static int s_bio_read(BIO *bio, char *out, int len) {
    struct s_tls_handler *h = BIO_get_data(bio);
    BIO_clear_retry_flags(bio);
    size_t wanted = len > 0 ? (size_t)len : 0;
    size_t copied = 0;
    while (copied < wanted && !tazu_linked_list_empty(&h->input_queue)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&h->input_queue);
        struct tazu_io_message *message = TAZU_CONTAINER_OF(node, struct tazu_io_message, queueing_handle);
        size_t available = message->message_data.len - message->copy_mark;
        size_t take = available < wanted - copied ? available : wanted - copied;
        memcpy(out + copied, message->message_data.buffer + message->copy_mark, take);
        message->copy_mark += take;
        copied += take;
        h->ciphertext_fed += take;
        if (message->copy_mark < message->message_data.len) {
            /* Back to the front and not the end, since the rest of this message must be read
               before any later one for the byte stream to stay in order. */
            tazu_linked_list_push_front(&h->input_queue, node);
        } else {
            tazu_mem_release(message->allocator, message);
        }
    }
    if (copied == 0) {
        /* The retry flag is what turns this -1 into SSL_ERROR_WANT_READ. Without it an empty queue
           would look like a failed transport and end the connection. */
        BIO_set_retry_read(bio);
        return -1;
    }
    return (int)copied;
}

/* Cuts the engine's output into pool messages and sends them left, toward the socket. If 20000
   bytes are to go and a message has room for 16000, two are sent, with 16000 and 4000 bytes. */
static int s_bio_write(BIO *bio, const char *in, int len) {
    struct s_tls_handler *h = BIO_get_data(bio);
    BIO_clear_retry_flags(bio);
    size_t total = len > 0 ? (size_t)len : 0;
    size_t written = 0;
    while (written < total) {
        size_t overhead = tazu_channel_slot_upstream_message_overhead(h->slot);
        struct tazu_io_message *message = tazu_channel_acquire_message_from_pool(
            h->slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, total - written + overhead);
        /* With no room beyond the overhead the subtraction below would give zero or wrap round,
           and a zero would keep the loop from advancing. */
        if (message->message_data.capacity <= overhead) {
            tazu_mem_release(message->allocator, message);
            return -1;
        }
        size_t room = message->message_data.capacity - overhead;
        size_t take = room < total - written ? room : total - written;
        tazu_byte_buf_write(&message->message_data, (const uint8_t *)in + written, take);
        written += take;
        /* The parked completion goes with the last piece, so it cannot fire while earlier pieces
           are still unsent. Clearing the handler's copy keeps a later engine write, such as an
           alert, from carrying it a second time. */
        if (written == total) {
            message->on_completion = h->latest_message_on_completion;
            message->user_data = h->latest_message_completion_user_data;
            h->latest_message_on_completion = NULL;
            h->latest_message_completion_user_data = NULL;
        }
        /* A failed send leaves the message with the sender, which is why it is released here;
           after a successful one it must not be touched again. */
        if (tazu_channel_slot_send_message(h->slot, message, TAZU_CHANNEL_DIR_WRITE)) {
            tazu_mem_release(message->allocator, message);
            return -1;
        }
    }
    return (int)written;
}

static long s_bio_ctrl(BIO *bio, int cmd, long num, void *ptr) {
    (void)bio;
    (void)num;
    (void)ptr;
    /* The engine flushes its BIO during the handshake and needs a positive answer to go on. There
       is nothing to flush, as s_bio_write sends its bytes at once. Other controls are answered
       with 0, meaning unsupported. */
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

static void s_make_bio_method(void) {
    s_bio_method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tazu channel");
    BIO_meth_set_read(s_bio_method, s_bio_read);
    BIO_meth_set_write(s_bio_method, s_bio_write);
    BIO_meth_set_ctrl(s_bio_method, s_bio_ctrl);
}

void tazu_tls_init_static_state(struct tazu_allocator *alloc) {
    (void)alloc;
    /* Both the context and the handler constructors call this, possibly from several threads, so
       the method table is built under pthread_once. */
    pthread_once(&s_bio_once, s_make_bio_method);
}

/* The BIO method is kept on purpose of correctness: s_bio_once cannot be armed again, so after
   freeing it a second initialization would leave s_bio_method pointing at released memory. */
void tazu_tls_clean_up_static_state(void) {}

bool tazu_tls_is_alpn_available(void) {
    return true;
}

bool tazu_tls_is_cipher_pref_supported(enum tazu_tls_cipher_pref cipher_pref) {
    /* Must agree with s_ctx_new, which refuses the same preferences that are denied here. */
    return cipher_pref == TAZU_IO_TLS_CIPHER_SYSTEM_DEFAULT;
}

/* ---- the handler ---- */

/* The engine reports the header of every record it reads, before the record's body has necessarily arrived. */
static void
s_on_record_header(int write_p, int version, int content_type, const void *buf, size_t len, SSL *ssl, void *arg) {
    (void)version;
    (void)ssl;
    /* The callback also reports outgoing records and whole handshake messages. Counting those
       would spoil the accounting of received bytes, so just the five-byte headers of incoming
       records pass. */
    if (write_p || content_type != SSL3_RT_HEADER || len != SSL3_RT_HEADER_LENGTH) {
        return;
    }
    struct s_tls_handler *h = arg;
    const uint8_t *header = buf;
    /* The last two header bytes hold the body length, high byte first. For 0x40 0x11 that is
       16401, and with the header's own 5 bytes the record takes 16406. */
    h->last_record_size = SSL3_RT_HEADER_LENGTH + (((uint64_t)header[3] << 8) | header[4]);
    h->record_bytes += h->last_record_size;
}

/* The shared state is told before the user's callback, so by the time that callback runs the
   negotiation is already recorded as completed. */
static void s_report_result(struct s_tls_handler *h, int error_code) {
    tazu_on_tls_negotiation_completed(&h->shared, error_code);
    if (h->on_negotiation_result) {
        h->on_negotiation_result(&h->handler, h->slot, error_code, h->user_data);
    }
}

static void s_fail_negotiation(struct s_tls_handler *h) {
    s_report_result(h, TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE);
    /* Raised after the callback has run, so that the caller finds this error even if the callback
       raised one of its own. */
    tazu_raise_error(TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE);
}

/* Advances the handshake as far as the queued input allows and is called again for each message
   until it finishes. TAZU_OP_ERR means that the handshake failed and the failure has been
   reported; shutting the channel down is then left to the caller. */
static int s_drive_negotiation(struct s_tls_handler *h) {
    tazu_on_drive_tls_negotiation(&h->shared);
    int rc = SSL_do_handshake(h->ssl);
    if (rc != 1) {
        int err = SSL_get_error(h->ssl, rc);
        /* The handshake is merely waiting for the peer. Success here means "no failure so far", so
           callers have to look at negotiation_finished to learn whether it is complete. */
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            return TAZU_OP_SUCCESS;
        }
        long verify = SSL_get_verify_result(h->ssl);
        unsigned long detail = ERR_peek_last_error();
        char text[256] = "";
        ERR_error_string_n(detail, text, sizeof(text));
        TAZU_LOGF_WARN(
            TAZU_LS_IO_TLS,
            "id=%p: negotiation failed with error %d, verification %ld (%s): %s",
            (void *)&h->handler,
            err,
            verify,
            X509_verify_cert_error_string(verify),
            text);
        /* OpenSSL's error queue belongs to the thread, not to the connection. An entry left behind
           could make SSL_get_error misjudge the next call, even one for another handler on the
           same thread. */
        ERR_clear_error();
        s_fail_negotiation(h);
        return TAZU_OP_ERR;
    }
    TAZU_LOGF_DEBUG(TAZU_LS_IO_TLS, "id=%p: negotiation succeeded", (void *)&h->handler);
    /* Set before anything is announced, because a negotiation callback may write at once and
       s_process_write_message refuses data while this is false. */
    h->negotiation_finished = true;
    const unsigned char *alpn = NULL;
    unsigned int alpn_len = 0;
    SSL_get0_alpn_selected(h->ssl, &alpn, &alpn_len);
    if (alpn_len > 0) {
        /* The extra byte holds a terminator outside len, so the name can be logged as a C string:
           "h2" gives a length of 2 in a buffer of 3 bytes. */
        tazu_byte_buf_init(&h->protocol, h->handler.alloc, alpn_len + 1);
        tazu_byte_buf_write(&h->protocol, alpn, alpn_len);
        h->protocol.buffer[alpn_len] = 0;
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_TLS, "id=%p: negotiated protocol: %s", (void *)&h->handler, (char *)h->protocol.buffer);
    }
    if (h->server_name) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_TLS, "id=%p: Remote Server Name: %s", (void *)&h->handler, tazu_string_c_str(h->server_name));
    }
    /* A right neighbour that has to pick its protocol is told before the result is reported, and
       so before any plaintext reaches it. */
    if (h->protocol.len > 0 && h->advertise_alpn_message && h->slot->adj_right) {
        struct tazu_io_message *message = tazu_channel_acquire_message_from_pool(
            h->slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, sizeof(struct tazu_byte_buf));
        if (message->message_data.capacity < sizeof(struct tazu_byte_buf)) {
            tazu_mem_release(message->allocator, message);
            tazu_channel_shutdown(h->slot->channel, tazu_last_error());
            /* The channel is already being shut down with the precise error. Returning a failure
               would make the caller start a shutdown with the negotiation error instead. */
            return TAZU_OP_SUCCESS;
        }
        message->message_tag = TAZU_TLS_NEGOTIATED_PROTOCOL_MESSAGE;
        /* The message carries the buffer structure itself and not the characters. Its pointer
           still refers to the handler's memory, so the receiver must neither free it nor use it
           after the handler is destroyed. */
        tazu_byte_buf_write(&message->message_data, (const uint8_t *)&h->protocol, sizeof(struct tazu_byte_buf));
        if (tazu_channel_slot_send_message(h->slot, message, TAZU_CHANNEL_DIR_READ)) {
            tazu_mem_release(message->allocator, message);
            tazu_channel_shutdown(h->slot->channel, tazu_last_error());
            return TAZU_OP_SUCCESS;
        }
    }
    s_report_result(h, 0);
    return TAZU_OP_SUCCESS;
}

static void s_release_queue(struct s_tls_handler *h) {
    while (!tazu_linked_list_empty(&h->input_queue)) {
        struct tazu_io_message *message =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&h->input_queue), struct tazu_io_message, queueing_handle);
        tazu_mem_release(message->allocator, message);
    }
}

/* Ends reading in one of two ways. While a shutdown is being held back, this is the point where it
   completes and the channel is told so; otherwise the read pass itself met the end or an error,
   and the whole channel is asked to shut down. */
static void s_end_read(struct s_tls_handler *h, int error_code) {
    if (h->read_state == S_READ_SHUTTING_DOWN) {
        h->read_state = S_READ_SHUT_DOWN;
        s_release_queue(h);
        /* The reason for the original shutdown outranks error_code, which counts just when no
           delayed error remains. A socket closed without close_notify ends as a read failure,
           while the same close after close_notify ends with error_code, usually 0. */
        int delayed = h->delay_shutdown_error_code;
        if (SSL_get_shutdown(h->ssl) & SSL_RECEIVED_SHUTDOWN) {
            delayed = 0; /* the queued data ended with close_notify: a clean end after all */
        } else if (delayed == TAZU_IO_SOCKET_CLOSED) {
            delayed = TAZU_IO_TLS_ERROR_READ_FAILURE;
        }
        tazu_channel_slot_on_handler_shutdown_complete(
            h->slot, TAZU_CHANNEL_DIR_READ, delayed ? delayed : error_code, false);
    } else {
        tazu_channel_shutdown(h->slot->channel, error_code);
    }
}

/* Received bytes not yet handed on: queued here, or read ahead into OpenSSL's record buffer. */
static bool s_input_pending(struct s_tls_handler *h) {
    /* SSL_has_pending also notices bytes that are not decrypted yet, which SSL_pending leaves out.
       The read-ahead set in s_handler_new makes that matter, as one BIO read can move several
       records out of the queue. */
    return !tazu_linked_list_empty(&h->input_queue) || SSL_has_pending(h->ssl);
}

/* The window propagated left assumes a fixed overhead per full-size record; small records, handshake messages,
 * alerts and session tickets take more. Reopens the window by what the records read so far took beyond the
 * plaintext they gave (sent on, or still pending in the engine), so that it keeps room for as much ciphertext as the
 * next slot has room for plaintext. */
static void s_reopen_window_for_overhead(struct s_tls_handler *h) {
    uint64_t read = h->record_bytes;
    /* With 7168 bytes fed and a record of 16406 announced, that record is left out for now and
       read drops to 0; counting it would open the window for overhead that has not been seen. */
    if (read > h->ciphertext_fed) {
        read -= h->last_record_size; /* still arriving: it has given nothing yet */
    }
    uint64_t plaintext = h->plaintext_delivered + (uint64_t)SSL_pending(h->ssl);
    /* Both tests guard the unsigned subtractions below. The total may already have been exceeded,
       because handshake messages are credited in full, including any application data that came
       with them. */
    if (read <= plaintext || read - plaintext <= h->window_reopened) {
        return;
    }
    /* With 2000 record bytes read, 1900 of plaintext and 60 credited before, this opens the window
       by another 40 and the total becomes 100. */
    uint64_t increment = read - plaintext - h->window_reopened;
    h->window_reopened = read - plaintext;
    tazu_channel_slot_increment_read_window(h->slot, increment > SIZE_MAX ? SIZE_MAX : (size_t)increment);
}

/* The engine waits for the rest of a record while the next slot has room: a record larger than the window leaves
 * room for would never arrive, so the window opens by what the record still lacks. */
static void s_open_window_for_incomplete_record(struct s_tls_handler *h) {
    /* With no room on the right, the finished record could not be delivered anyway, so asking the
       peer side for more would defeat the back pressure. */
    if (h->slot->adj_right == NULL || tazu_channel_slot_downstream_read_window(h->slot) == 0) {
        return;
    }
    /* By default the next thing needed is a header. After 7168 bytes of a 16406-byte record the
       missing part is 9238; with 3 bytes of the next header already fed it is 2. */
    uint64_t missing = SSL3_RT_HEADER_LENGTH;
    if (h->record_bytes > h->ciphertext_fed) {
        missing = h->record_bytes - h->ciphertext_fed;
    } else if (h->ciphertext_fed - h->record_bytes < SSL3_RT_HEADER_LENGTH) {
        missing = SSL3_RT_HEADER_LENGTH - (h->ciphertext_fed - h->record_bytes);
    }
    /* The batched update counts as room as well, so that credit already on its way is not granted
       twice. For 9238 missing bytes and a room of 1000, the window opens by 8238. */
    size_t room = tazu_add_size_saturating(h->slot->window_size, h->slot->current_window_update_batch_size);
    if (room < missing) {
        tazu_channel_slot_increment_read_window(h->slot, (size_t)missing - room);
    }
}

/* Decrypts what is queued, bounded by the downstream window. */
static void s_read_pass(struct s_tls_handler *h) {
    /* Without a right neighbour there is no window to respect: the plaintext is shown to
       on_data_read and then released, so reading goes on until the engine runs dry. */
    size_t window = h->slot->adj_right ? tazu_channel_slot_downstream_read_window(h->slot) : SIZE_MAX;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_TLS, "id=%p: downstream window is %llu", (void *)&h->handler, (unsigned long long)window);
    size_t processed = 0;
    while (processed < window) {
        struct tazu_io_message *message = tazu_channel_acquire_message_from_pool(
            h->slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, window - processed);
        /* The pool may return a message of a different size than requested. Capping the read at
           what is left of the window keeps the subtraction in the loop from going below zero. */
        size_t capacity = message->message_data.capacity;
        if (capacity > window - processed) {
            capacity = window - processed;
        }
        size_t read = 0;
        int rc = SSL_read_ex(h->ssl, message->message_data.buffer, capacity, &read);
        if (rc == 1 && read > 0) {
            TAZU_LOGF_TRACE(TAZU_LS_IO_TLS, "id=%p: bytes read %llu", (void *)&h->handler, (unsigned long long)read);
            /* The engine wrote straight into the buffer, so the length has to be set by hand
               before the callback or the next slot looks at the message. */
            message->message_data.len = read;
            processed += read;
            h->plaintext_delivered += read;
            /* The callback comes before the send, since a successful send gives the message away
               and its buffer may then no longer exist. */
            if (h->on_data_read) {
                h->on_data_read(&h->handler, h->slot, &message->message_data, h->user_data);
            }
            if (h->slot->adj_right) {
                if (tazu_channel_slot_send_message(h->slot, message, TAZU_CHANNEL_DIR_READ)) {
                    tazu_mem_release(message->allocator, message);
                    s_end_read(h, tazu_last_error());
                    return;
                }
            } else {
                tazu_mem_release(message->allocator, message);
            }
            continue;
        }
        tazu_mem_release(message->allocator, message);
        int err = SSL_get_error(h->ssl, rc);
        /* The peer sent close_notify, so the data is known to be complete and the reading ends
           without an error. */
        if (err == SSL_ERROR_ZERO_RETURN) {
            TAZU_LOGF_TRACE(TAZU_LS_IO_TLS, "id=%p: connection shutting down gracefully.", (void *)&h->handler);
            s_end_read(h, 0);
            return;
        }
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            /* During a delayed shutdown no further input is awaited, so an engine that asks for
               more has delivered all it can. A partial record left over is dropped. */
            if (h->read_state == S_READ_SHUTTING_DOWN) {
                s_end_read(h, 0);
                return;
            }
            /* The overhead is credited first, because the second call measures its shortfall
               against the window that this one may have widened. */
            s_reopen_window_for_overhead(h);
            s_open_window_for_incomplete_record(h);
            return;
        }
        ERR_clear_error();
        tazu_raise_error(TAZU_IO_TLS_ERROR_READ_FAILURE);
        s_end_read(h, TAZU_IO_TLS_ERROR_READ_FAILURE);
        return;
    }
    /* Reached when the downstream window is used up, or was zero from the start. Any input left
       waits for s_increment_read_window to schedule another pass, and so does a shutdown that is
       being held back. */
    s_reopen_window_for_overhead(h);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_TLS,
        "id=%p, Remaining window for this event-loop tick: %llu",
        (void *)&h->handler,
        (unsigned long long)(window - processed));
}

/* Takes over a ciphertext message, or with a NULL message just resumes decrypting what was
   received earlier, which is how s_read_task uses it. */
static int s_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct s_tls_handler *h = handler->impl;
    if (h->read_state == S_READ_SHUT_DOWN) {
        if (message) {
            tazu_mem_release(message->allocator, message);
        }
        return TAZU_OP_SUCCESS;
    }
    if (message) {
        size_t len = message->message_data.len;
        /* From here on the queue owns the message. The later exits therefore return success even
           when the handshake fails, as an error would let the sender release it a second time. */
        tazu_linked_list_push_back(&h->input_queue, &message->queueing_handle);
        if (!h->negotiation_finished) {
            if (s_drive_negotiation(h)) {
                tazu_channel_shutdown(h->slot->channel, TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE);
                return TAZU_OP_SUCCESS;
            }
            /* Handshake bytes yield no plaintext that could reopen the window later, so the whole
               message is credited at once. Adding it to window_reopened keeps
               s_reopen_window_for_overhead from crediting the same bytes again. */
            tazu_channel_slot_increment_read_window(h->slot, len);
            h->window_reopened += len;
            /* Records that came with the end of the handshake are decrypted now, not at the next message. */
            if (!h->negotiation_finished || !s_input_pending(h)) {
                return TAZU_OP_SUCCESS;
            }
        }
    }
    s_read_pass(h);
    return TAZU_OP_SUCCESS;
}

static void s_read_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_tls_handler *h = arg;
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        /* Cleared before the pass and not after it: delivering data may make the right slot open
           its window, and that must be able to schedule the next pass. */
        h->read_task_pending = false;
        s_process_read_message(&h->handler, h->slot, NULL);
    }
}

/* Encrypts one plaintext message. On success the message is consumed here, while its completion
   travels with the ciphertext; on failure the message stays with the caller, who has to release
   it. */
static int s_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct s_tls_handler *h = handler->impl;
    if (!h->negotiation_finished) {
        return tazu_raise_error(TAZU_IO_TLS_ERROR_NOT_NEGOTIATED);
    }
    h->latest_message_on_completion = message->on_completion;
    h->latest_message_completion_user_data = message->user_data;
    size_t written = 0;
    /* An empty message does not go through the engine at all. Both lengths are then 0, the write
       counts as successful, and the completion is called a few lines below. */
    int rc = message->message_data.len == 0
                 ? 1
                 : SSL_write_ex(h->ssl, message->message_data.buffer, message->message_data.len, &written);
    TAZU_LOGF_TRACE(TAZU_LS_IO_TLS, "id=%p: bytes written: %llu", (void *)handler, (unsigned long long)written);
    if (rc != 1 || written != message->message_data.len) {
        /* The caller still holds the failed message, so its completion is forgotten here;
           otherwise a later engine write could pick it up together with stale user data. */
        h->latest_message_on_completion = NULL;
        h->latest_message_completion_user_data = NULL;
        ERR_clear_error();
        TAZU_LOGF_DEBUG(TAZU_LS_IO_TLS, "id=%p: SSL_write failed.", (void *)handler);
        return tazu_raise_error(TAZU_IO_TLS_ERROR_WRITE_FAILURE);
    }
    if (h->latest_message_on_completion) {
        /* Nothing reached the BIO for this message (cannot happen with data); complete it here. */
        h->latest_message_on_completion(h->slot->channel, message, 0, h->latest_message_completion_user_data);
        h->latest_message_on_completion = NULL;
    }
    tazu_mem_release(message->allocator, message);
    return TAZU_OP_SUCCESS;
}

/* Translates room for plaintext on the right into room for ciphertext on the left. The amount
   comes from the full downstream window, not from size, which serves for logging alone. */
static int s_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)size;
    struct s_tls_handler *h = handler->impl;
    if (h->read_state == S_READ_SHUT_DOWN) {
        return TAZU_OP_SUCCESS;
    }
    size_t downstream = tazu_channel_slot_downstream_read_window(slot);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_TLS,
        "id=%p: increment read window message received %llu",
        (void *)handler,
        (unsigned long long)size);
    /* Rounds up to whole records. A downstream window of 20000 counts as 2 records, so 20106 bytes
       are wanted; from a window of 7168 the increment is 12938. */
    size_t records = downstream / S_RECORD_SIZE + (downstream % S_RECORD_SIZE ? 1 : 0);
    size_t desired = tazu_add_size_saturating(downstream, tazu_mul_size_saturating(records, S_RECORD_OVERHEAD));
    if (desired > slot->window_size) {
        size_t increment = desired - slot->window_size;
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_TLS,
            "id=%p: Propagating read window increment of size %llu",
            (void *)handler,
            (unsigned long long)increment);
        tazu_channel_slot_increment_read_window(slot, increment);
    }
    /* Data may be waiting for this room with no new message to trigger a read, so a pass is
       scheduled even if the left window did not grow. Using a task keeps a window update made
       during s_read_pass from re-entering it. */
    if (h->negotiation_finished && !h->read_task_pending) {
        h->read_task_pending = true;
        tazu_channel_task_init(
            &h->read_task, s_read_task, h, "secure_transport_channel_handler_read_on_window_increment");
        tazu_channel_schedule_task_now(slot->channel, &h->read_task);
    }
    return TAZU_OP_SUCCESS;
}

static int s_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool abort_immediately) {
    struct s_tls_handler *h = handler->impl;
    if (dir == TAZU_CHANNEL_DIR_READ) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_TLS, "id=%p: shutting down read direction with error %d.", (void *)handler, error_code);
        /* Delivered data is worth waiting for just when there is a receiver and the shutdown is
           not an abort. Returning without reporting completion is what holds the channel back,
           until s_end_read reports it. */
        if (!abort_immediately && h->negotiation_finished && s_input_pending(h) && slot->adj_right) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_TLS,
                "id=%p: TLS handler still have pending data to be delivered during shutdown. Wait until downstream "
                "reads the data.",
                (void *)handler);
            if (tazu_channel_slot_downstream_read_window(slot) == 0) {
                TAZU_LOGF_WARN(
                    TAZU_LS_IO_TLS,
                    "id=%p: TLS shutdown delayed. Pending data cannot be processed until the flow-control window "
                    "opens.  Your application may hang if the read window never opens",
                    (void *)handler);
            }
            h->read_state = S_READ_SHUTTING_DOWN;
            h->delay_shutdown_error_code = error_code;
            /* If a pass is already scheduled it will see the new state, and initializing the task
               again while it is queued would corrupt it. */
            if (!h->read_task_pending) {
                h->read_task_pending = true;
                tazu_channel_task_init(&h->read_task, s_read_task, h, "darwin_channel_handler_read_on_delay_shutdown");
                tazu_channel_schedule_task_now(slot->channel, &h->read_task);
            }
            return TAZU_OP_SUCCESS;
        }
        /* A peer that closes the connection without close_notify may have cut the data short. */
        if (error_code == TAZU_IO_SOCKET_CLOSED && h->negotiation_finished &&
            !(SSL_get_shutdown(h->ssl) & SSL_RECEIVED_SHUTDOWN)) {
            error_code = TAZU_IO_TLS_ERROR_READ_FAILURE;
        }
        h->read_state = S_READ_SHUT_DOWN;
    } else if (error_code != TAZU_IO_SOCKET_CLOSED && !abort_immediately && h->negotiation_finished) {
        TAZU_LOGF_TRACE(TAZU_LS_IO_TLS, "id=%p: shutting down write direction.", (void *)handler);
        /* This sends through s_bio_write and the slot, so it has to come before the completion
           below lets the shutdown move on. The peer's own close_notify is not awaited. */
        SSL_shutdown(h->ssl); /* sends close_notify */
        ERR_clear_error();
    }
    s_release_queue(h);
    return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, abort_immediately);
}

static size_t s_initial_window_size(struct tazu_channel_handler *handler) {
    (void)handler;
    return S_INITIAL_WINDOW;
}

static size_t s_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return S_RECORD_OVERHEAD;
}

/* Also the cleanup for a constructor that failed halfway, when ssl may still be NULL, which
   SSL_free accepts. The SSL goes before the handler's memory, because its BIO and message callback
   point back to it. */
static void s_destroy(struct tazu_channel_handler *handler) {
    struct s_tls_handler *h = handler->impl;
    s_release_queue(h);
    SSL_free(h->ssl);
    tazu_byte_buf_clean_up(&h->protocol);
    tazu_tls_channel_handler_shared_clean_up(&h->shared);
    tazu_string_destroy(h->server_name);
    tazu_tls_ctx_release(h->ctx);
    tazu_mem_release(handler->alloc, h);
}

static void s_reset_statistics(struct tazu_channel_handler *handler) {
    struct s_tls_handler *h = handler->impl;
    tazu_crt_statistics_tls_reset(&h->shared.stats);
}

static void s_gather_statistics(struct tazu_channel_handler *handler, struct tazu_array_list *stats) {
    struct s_tls_handler *h = handler->impl;
    /* The list gets a pointer into the handler and not a copy, so the figures must be read before
       the handler is destroyed or its statistics are reset. */
    void *record = &h->shared.stats;
    tazu_array_list_push_back(stats, &record);
}

static const struct tazu_channel_handler_vtable s_vtable = {
    .process_read_message = s_process_read_message,
    .process_write_message = s_process_write_message,
    .increment_read_window = s_increment_read_window,
    .shutdown = s_shutdown,
    .initial_window_size = s_initial_window_size,
    .message_overhead = s_message_overhead,
    .destroy = s_destroy,
    .reset_statistics = s_reset_statistics,
    .gather_statistics = s_gather_statistics,
};

/* Builds a handler for either side. The fields that s_destroy depends on are filled in first, so
   that the later failures can all leave through the error label. */
static struct tazu_channel_handler *s_handler_new(
    struct tazu_allocator *allocator,
    struct tazu_tls_connection_options *options,
    struct tazu_channel_slot *slot,
    bool is_server) {
    TAZU_PRECONDITION(options && options->ctx && slot);
    struct tazu_openssl_tls_ctx *ctx = options->ctx->impl;
    tazu_tls_init_static_state(allocator);
    if (!is_server && ctx->verify_peer && (options->server_name == NULL || options->server_name->len == 0)) {
        /* Verification without a name to check would accept any host holding a trusted certificate. */
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_TLS, "static: peer verification is on but no server name was given; refusing the connection.");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct s_tls_handler *h = tazu_mem_calloc(allocator, 1, sizeof(*h));
    h->handler.vtable = &s_vtable;
    h->handler.alloc = allocator;
    h->handler.impl = h;
    h->handler.slot = slot;
    h->slot = slot;
    /* The handler keeps its own reference, so the caller may release the context while connections
       made from it are still running. */
    h->ctx = tazu_tls_ctx_acquire(options->ctx);
    h->is_server = is_server;
    h->verify_peer = ctx->verify_peer;
    h->advertise_alpn_message = options->advertise_alpn_message;
    h->on_negotiation_result = options->on_negotiation_result;
    h->on_data_read = options->on_data_read;
    h->on_error = options->on_error;
    h->user_data = options->user_data;
    tazu_linked_list_init(&h->input_queue);
    tazu_tls_channel_handler_shared_init(&h->shared, &h->handler, options->timeout_ms);

    h->ssl = SSL_new(ctx->ssl_ctx);
    if (h->ssl) {
        /* OpenSSL takes all that is queued in one BIO read rather than a record header and body at a time. */
        SSL_set_read_ahead(h->ssl, 1);
        SSL_set_msg_callback(h->ssl, s_on_record_header);
        SSL_set_msg_callback_arg(h->ssl, h);
    }
    BIO *bio = h->ssl ? BIO_new(s_bio_method) : NULL;
    if (bio == NULL) {
        TAZU_LOGF_FATAL(TAZU_LS_IO_TLS, "id=%p: failed to initialize an SSL Context.", (void *)&h->handler);
        tazu_raise_error(TAZU_IO_TLS_CTX_ERROR);
        goto error;
    }
    /* The read and write functions find their handler through this pointer, and OpenSSL refuses to
       use a BIO whose init flag is not set. */
    BIO_set_data(bio, h);
    BIO_set_init(bio, 1);
    /* From here the SSL owns the BIO. Passing the same one for both directions uses up a single
       reference, so it is not freed separately. */
    SSL_set_bio(h->ssl, bio, bio);
    if (is_server) {
        SSL_set_accept_state(h->ssl);
    } else {
        SSL_set_connect_state(h->ssl);
        if (!ctx->verify_peer) {
            TAZU_LOGF_WARN(
                TAZU_LS_IO_TLS,
                "id=%p: x.509 validation has been disabled. If this is not running in a test environment, this is "
                "likely a security vulnerability.",
                (void *)&h->handler);
        }
    }
    if (options->server_name && options->server_name->len > 0) {
        /* A server merely stores the name for tazu_tls_handler_server_name. A client also sends it
           to the peer and, when verifying, has the certificate checked against it. */
        h->server_name = tazu_string_new_from_string(allocator, options->server_name);
        const char *name = tazu_string_c_str(h->server_name);
        if (!is_server) {
            SSL_set_tlsext_host_name(h->ssl, name);
            /* Chain verification alone does not look at the host name, so a failure to install
               this check must stop the connection. */
            if (ctx->verify_peer && SSL_set1_host(h->ssl, name) != 1) {
                tazu_raise_error(TAZU_IO_TLS_CTX_ERROR);
                goto error;
            }
        }
    }
    /* A list given for the connection replaces the context's list and is not merged with it. The
       server side does not need one here, as s_alpn_select reads the context's list. */
    const struct tazu_string *alpn = options->alpn_list ? options->alpn_list : ctx->alpn_list;
    if (alpn && !is_server) {
        if (options->alpn_list) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_TLS, "id=%p: setting ALPN list %s", (void *)&h->handler, tazu_string_c_str(alpn));
        }
        struct tazu_byte_buf wire;
        if (tazu_openssl_alpn_wire(alpn, &wire) == TAZU_OP_SUCCESS) {
            /* OpenSSL copies the list, so the buffer can be freed right away. A list that cannot
               be encoded is left out, and the handshake then goes on without offering ALPN. */
            SSL_set_alpn_protos(h->ssl, wire.buffer, (unsigned int)wire.len);
            tazu_byte_buf_clean_up(&wire);
        }
    }
    return &h->handler;

error:
    ERR_clear_error();
    s_destroy(&h->handler);
    return NULL;
}

struct tazu_channel_handler *tazu_tls_client_handler_new(
    struct tazu_allocator *allocator, struct tazu_tls_connection_options *options, struct tazu_channel_slot *slot) {
    return s_handler_new(allocator, options, slot, false);
}

struct tazu_channel_handler *tazu_tls_server_handler_new(
    struct tazu_allocator *allocator, struct tazu_tls_connection_options *options, struct tazu_channel_slot *slot) {
    return s_handler_new(allocator, options, slot, true);
}

static void s_negotiation_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_tls_handler *h = arg;
    /* There is no caller to take the error in a scheduled task, so a failure shuts the channel
       down directly. A cancelled task does nothing. */
    if (status == TAZU_TASK_STATUS_RUN_READY && s_drive_negotiation(h)) {
        tazu_channel_shutdown(h->slot->channel, TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE);
    }
}

/* On the channel's own thread the first handshake step runs at once and its failure is returned.
   From another thread it becomes a task, and success then merely means that the task was
   scheduled. */
int tazu_tls_client_handler_start_negotiation(struct tazu_channel_handler *handler) {
    struct s_tls_handler *h = handler->impl;
    TAZU_LOGF_TRACE(TAZU_LS_IO_TLS, "id=%p, starting TLS negotiation", (void *)handler);
    if (tazu_channel_thread_is_callers_thread(h->slot->channel)) {
        return s_drive_negotiation(h);
    }
    tazu_channel_task_init(
        &h->negotiation_task, s_negotiation_task, h, "secure_transport_channel_handler_start_negotiation");
    tazu_channel_schedule_task_now(h->slot->channel, &h->negotiation_task);
    return TAZU_OP_SUCCESS;
}

struct tazu_byte_buf tazu_tls_handler_protocol(struct tazu_channel_handler *handler) {
    struct s_tls_handler *h = handler->impl;
    /* The returned structure shares the handler's buffer, so the caller must not clean it up or
       keep it longer than the handler. */
    return h->protocol;
}

struct tazu_byte_buf tazu_tls_handler_server_name(struct tazu_channel_handler *handler) {
    struct s_tls_handler *h = handler->impl;
    struct tazu_byte_buf name = {0};
    if (h->server_name) {
        /* A view of the handler's string without a copy, valid while the handler lives. Without a
           name the result is an empty buffer. */
        name = tazu_byte_buf_from_array(tazu_string_bytes(h->server_name), h->server_name->len);
    }
    return name;
}

int tazu_channel_setup_client_tls(struct tazu_channel_slot *right_of, struct tazu_tls_connection_options *tls_options) {
    struct tazu_channel *channel = right_of->channel;
    struct tazu_channel_slot *slot = tazu_channel_slot_new(channel);
    struct tazu_channel_handler *handler = tazu_tls_client_handler_new(right_of->alloc, tls_options, slot);
    if (handler == NULL) {
        /* The handler is made before the slot is linked into the channel, so a refusal leaves the
           existing slots as they were. */
        tazu_channel_slot_remove(slot);
        return TAZU_OP_ERR;
    }
    tazu_channel_slot_insert_right(right_of, slot);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_TLS,
        "id=%p: Setting up client TLS with handler %p on slot %p",
        (void *)channel,
        (void *)handler,
        (void *)slot);
    if (tazu_channel_slot_set_handler(slot, handler)) {
        return TAZU_OP_ERR;
    }
    /* Has to be last: the first handshake message is sent through the slot, which must already be
       linked and have its handler. */
    return tazu_tls_client_handler_start_negotiation(handler);
}
