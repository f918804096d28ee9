// An HTTP/2 client connection on a real channel and event loop, fed what a server sends: the connection-level
// frames above all (SETTINGS, WINDOW_UPDATE, GOAWAY, PING floods) around one open stream.
//
// The first input byte holds the options: bit 0 stalls the socket (nothing the client writes completes until the
// peer hangs up at the end, as with a peer that never reads), the other bits seed the split points; the rest, after the
// server's empty SETTINGS that every answer starts with, is what the server sends, in pieces. Beyond the sanitizers'
// findings (and the memory limit, which a queue without a ceiling reaches), the run stops when the stream completes
// more than once.
#include "private/connection_impl.h"
#include "support/socket_end.h"

#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/http/connection.h>
#include <tazu/http/http.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

tazu_allocator *allocator() {
    return tazu_default_allocator();
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    void set() {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return done; });
    }
};

tazu_event_loop *loop() {
    static tazu_event_loop *running = [] {
        tazu_http_library_init(allocator());
        tazu_event_loop *made = tazu_event_loop_new_default(allocator(), tazu_high_res_clock_get_ticks);
        if (made == nullptr || tazu_event_loop_run(made) != 0) {
            std::abort();
        }
        return made;
    }();
    return running;
}

// Runs |work| on the loop's thread and waits for it.
void onLoop(const std::function<void()> &work) {
    struct Job {
        tazu_task task;
        const std::function<void()> *work;
        Waiter finished;
    } job{};
    job.work = &work;
    tazu_task_init(
        &job.task,
        [](tazu_task *, void *arg, tazu_task_status) {
            auto *self = static_cast<Job *>(arg);
            (*self->work)();
            self->finished.set();
        },
        &job,
        "fuzz_on_loop");
    tazu_event_loop_schedule_task_now(loop(), &job.task);
    job.finished.wait();
}

struct Exchange {
    int completions = 0;
    static void onComplete(tazu_http_stream *, int, void *user_data) {
        auto *self = static_cast<Exchange *>(user_data);
        if (++self->completions > 1) {
            std::abort();
        }
    }
};

// One GET, so that stream-level frames and GOAWAY's last stream id have a stream to meet.
tazu_http_stream *openStream(tazu_http_connection *connection, Exchange &exchange) {
    tazu_http_message *request = tazu_http2_message_new_request(allocator());
    tazu_http_headers *headers = tazu_http_message_get_headers(request);
    tazu_http2_headers_set_request_method(headers, tazu_byte_cursor_from_c_str("GET"));
    tazu_http2_headers_set_request_scheme(headers, tazu_byte_cursor_from_c_str("https"));
    tazu_http2_headers_set_request_authority(headers, tazu_byte_cursor_from_c_str("example.test"));
    tazu_http2_headers_set_request_path(headers, tazu_byte_cursor_from_c_str("/"));
    tazu_http_make_request_options options{};
    options.self_size = sizeof(options);
    options.request = request;
    options.user_data = &exchange;
    options.on_complete = Exchange::onComplete;
    tazu_http_stream *stream = tazu_http_connection_make_request(connection, &options);
    tazu_http_message_release(request);
    if (stream != nullptr && tazu_http_stream_activate(stream) != 0) {
        tazu_http_stream_release(stream);
        return nullptr;
    }
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const std::uint8_t kServerPreface[] = {0, 0, 0, 4, 0, 0, 0, 0, 0}; // SETTINGS, empty
    std::vector<std::uint8_t> input(kServerPreface, kServerPreface + sizeof(kServerPreface));
    input.insert(input.end(), data + 1, data + size);
    std::uint32_t seed = data[0] >> 1;

    Waiter setUp;
    Waiter shutDown;
    tazu_channel_options channelOptions{};
    channelOptions.event_loop = loop();
    channelOptions.on_setup_completed = [](tazu_channel *, int, void *waiter) { static_cast<Waiter *>(waiter)->set(); };
    channelOptions.on_shutdown_completed = [](tazu_channel *, int, void *waiter) {
        static_cast<Waiter *>(waiter)->set();
    };
    channelOptions.setup_user_data = &setUp;
    channelOptions.shutdown_user_data = &shutDown;
    tazu_channel *channel = tazu_channel_new(allocator(), &channelOptions);
    if (channel == nullptr) {
        std::abort();
    }
    setUp.wait();

    httptest::SocketEnd wire;
    wire.stalled = (data[0] & 1) != 0;
    tazu_http_connection *connection = nullptr;
    tazu_http_stream *stream = nullptr;
    Exchange exchange;
    onLoop([&] {
        tazu_channel_slot *slot = tazu_channel_slot_new(channel);
        if (slot == nullptr || tazu_channel_slot_set_handler(slot, &wire.base) != 0) {
            std::abort();
        }
        tazu_http2_connection_options http2{};
        connection = tazu_http_connection_new_channel_handler(
            allocator(), channel, false, false, false, true, SIZE_MAX, nullptr, nullptr, &http2, nullptr);
        if (connection == nullptr) {
            std::abort();
        }
        stream = openStream(connection, exchange);

        // The server's bytes, in pieces of 1 to 64 bytes or whole frames' worth.
        tazu_channel_slot *first = tazu_channel_get_first_slot(channel);
        std::size_t at = 0;
        while (at < input.size() && tazu_http_connection_is_open(connection)) {
            seed = seed * 1103515245u + 12345u;
            std::size_t piece = (seed >> 16) % 4 == 0 ? input.size() - at : 1 + (seed >> 16) % 64;
            piece = std::min(piece, input.size() - at);
            if (tazu_channel_slot_downstream_read_window(first) < piece) {
                break;
            }
            tazu_io_message *message =
                tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, piece);
            piece = std::min(piece, message->message_data.capacity);
            tazu_byte_cursor bytes = tazu_byte_cursor_from_array(input.data() + at, piece);
            tazu_byte_buf_append(&message->message_data, &bytes);
            if (tazu_channel_slot_send_message(first, message, TAZU_CHANNEL_DIR_READ) != 0) {
                tazu_mem_release(message->allocator, message);
                break;
            }
            at += piece;
        }
        tazu_channel_shutdown(channel, 0);
        // A peer that read nothing hangs up at last (the connection's own wait for it is a test's, not this run's).
        wire.hangUp(channel);
    });
    shutDown.wait();
    onLoop([&] {
        if (stream != nullptr) {
            tazu_http_stream_release(stream);
        }
        tazu_http_connection_release(connection);
        tazu_channel_destroy(channel);
    });
    return 0;
}
