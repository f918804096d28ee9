// Echo round trips per second over loopback: our event loop, socket handler and bootstraps against libuv doing the
// same work (client and server on one loop thread each time). BM_EchoRatio runs both alternately in one benchmark
// and reports tazu / libuv as "ratio"; machines here are shared, so the ratio is the figure to read.

#include "bench_support.h"

#include <tazu/common/clock.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/io.h>

#include <benchmark/benchmark.h>
#include <uv.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// On both stacks, this many echoed bytes arriving back at the client count as one round trip.
constexpr size_t kMessageSize = 64;
// One batch is one benchmark iteration, so the cost of waking the loop thread and then the waiting
// thread is spread over 2000 trips.
constexpr int kRoundTripsPerBatch = 2000;

using iobench::Latch;

// --- Our stack -------------------------------------------------------------------------------------------------

// The application handler at the end of a channel: echoes (server) or plays ping-pong for a batch (client).
struct AppHandler {
    tazu_channel_handler base{};
    tazu_channel_slot *slot = nullptr;
    bool echo = false;
    // Reply bytes not yet counted as a whole message; what is left over carries into the next
    // read.
    size_t received = 0;
    int remaining = 0;
    // Filled in by the client's setup callback. It stays null on echoing handlers, whose branch of
    // processRead does not use it.
    Latch *batch_done = nullptr;

    static AppHandler *self(tazu_channel_handler *h) { return static_cast<AppHandler *>(h->impl); }

    void send(const uint8_t *data, size_t len) {
        tazu_io_message *msg =
            tazu_channel_acquire_message_from_pool(slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, len);
        std::memcpy(msg->message_data.buffer, data, len);
        msg->message_data.len = len;
        // A successful send hands the message on; after a failed one it still belongs to this
        // handler and has to be released here.
        if (tazu_channel_slot_send_message(slot, msg, TAZU_CHANNEL_DIR_WRITE) != 0) {
            tazu_mem_release(msg->allocator, msg);
        }
    }
    void ping() {
        uint8_t payload[kMessageSize];
        std::memset(payload, 'p', sizeof(payload));
        send(payload, sizeof(payload));
    }
    static int processRead(tazu_channel_handler *h, tazu_channel_slot *, tazu_io_message *msg) {
        AppHandler *t = self(h);
        if (t->echo) {
            // send() copies the bytes into a fresh message, so the incoming one can be released
            // below whichever branch ran.
            t->send(msg->message_data.buffer, msg->message_data.len);
        } else {
            t->received += msg->message_data.len;
            // TCP keeps no message boundaries, so bytes are counted rather than reads: a reply
            // arriving as 40 and then 24 bytes completes one trip on the second read.
            while (t->received >= kMessageSize) {
                t->received -= kMessageSize;
                // The batch's first ping comes from runBatch(), so with remaining at 2000 the
                // first 1999 replies each send another ping and the 2000th sets the latch. That
                // makes 2000 pings in all, with one in flight at a time.
                if (--t->remaining > 0) {
                    t->ping();
                } else {
                    t->batch_done->set();
                }
            }
        }
        tazu_mem_release(msg->allocator, msg);
        return 0;
    }
    // This handler sits at the end of the channel and is where writes begin, so a write message
    // reaching it is refused.
    static int processWrite(tazu_channel_handler *, tazu_channel_slot *, tazu_io_message *) { return -1; }
    static int incrementWindow(tazu_channel_handler *, tazu_channel_slot *, size_t) { return 0; }
    static int
    shutdown(tazu_channel_handler *, tazu_channel_slot *slot, tazu_channel_direction dir, int err, bool now) {
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, err, now);
    }
    // Reading is never held back by flow control here, which is why incrementWindow has nothing to
    // do.
    static size_t window(tazu_channel_handler *) { return SIZE_MAX; }
    static size_t overhead(tazu_channel_handler *) { return 0; }
    // The handler is freed along with its channel, so pointers returned by install() must not be
    // used after the channel is gone.
    static void destroy(tazu_channel_handler *h) { delete self(h); }
    static constexpr tazu_channel_handler_vtable kVtable = {
        processRead, processWrite, incrementWindow, shutdown, window, overhead, destroy, nullptr, nullptr, nullptr};

    static AppHandler *install(tazu_channel *channel, bool echo) {
        auto *handler = new AppHandler();
        handler->base.vtable = &kVtable;
        handler->base.alloc = tazu_default_allocator();
        // The callbacks receive only the base pointer; self() gets back to the whole object
        // through this field.
        handler->base.impl = handler;
        handler->echo = echo;
        handler->slot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_end(channel, handler->slot);
        tazu_channel_slot_set_handler(handler->slot, &handler->base);
        return handler;
    }
};

// Owns one event loop with both ends of a loopback connection on it. The constructor returns once
// the client channel is up, runBatch() may then be called repeatedly, and the destructor takes
// everything down in dependency order.
class TazuEcho {
public:
    TazuEcho() {
        tazu_io_library_init(tazu_default_allocator());
        // One loop thread serves client and server alike, matching the single loop on the libuv
        // side.
        group_ = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, &group_shutdown_);
        tazu_host_resolver_default_options resolver_options{4, group_, &resolver_shutdown_, nullptr};
        resolver_ = tazu_host_resolver_new_default(tazu_default_allocator(), &resolver_options);
        tazu_client_bootstrap_options client_options{};
        client_options.event_loop_group = group_;
        client_options.host_resolver = resolver_;
        client_ = tazu_client_bootstrap_new(tazu_default_allocator(), &client_options);
        server_ = tazu_server_bootstrap_new(tazu_default_allocator(), group_);

        tazu_socket_options options{};
        options.type = TAZU_SOCKET_STREAM;
        options.domain = TAZU_SOCKET_IPV4;
        options.connect_timeout_ms = 3000;
        tazu_server_socket_channel_bootstrap_options server_options{};
        server_options.bootstrap = server_;
        server_options.host_name = "127.0.0.1";
        server_options.socket_options = &options;
        server_options.incoming_callback = [](tazu_server_bootstrap *, int error, tazu_channel *channel, void *) {
            if (error == 0)
                AppHandler::install(channel, true);
        };
        server_options.shutdown_callback = [](tazu_server_bootstrap *, int, tazu_channel *, void *) {};
        // Marks the point where the listener is fully gone, which the destructor waits for before
        // it releases the server bootstrap.
        server_options.destroy_callback = [](tazu_server_bootstrap *, void *ud) { static_cast<Latch *>(ud)->set(); };
        server_options.user_data = &listener_gone_;
        listener_ = tazu_server_bootstrap_new_socket_listener(&server_options);
        if (listener_ == nullptr)
            throw std::runtime_error("listener");

        tazu_socket_channel_bootstrap_options connect{};
        connect.bootstrap = client_;
        connect.host_name = "127.0.0.1";
        // No port was requested above, so the one actually bound is read back from the listener.
        connect.port = listener_->local_endpoint.port;
        connect.socket_options = &options;
        connect.setup_callback = [](tazu_client_bootstrap *, int error, tazu_channel *channel, void *ud) {
            auto *self = static_cast<TazuEcho *>(ud);
            if (error == 0) {
                self->channel_ = channel;
                self->client_handler_ = AppHandler::install(channel, false);
                self->client_handler_->batch_done = &self->batch_done_;
            }
            // Set on failure too, so that the constructor wakes at once; a channel_ that is still
            // null then tells it that the setup failed.
            self->connected_.set();
        };
        connect.shutdown_callback = [](tazu_client_bootstrap *, int, tazu_channel *, void *ud) {
            static_cast<TazuEcho *>(ud)->channel_gone_.set();
        };
        connect.user_data = this;
        // The order of the tests matters: without a started connection no callback would set the
        // latch, and channel_ is written on the loop thread, so it is read only after the wait.
        if (tazu_client_bootstrap_new_socket_channel(&connect) != 0 || !connected_.wait() || channel_ == nullptr) {
            throw std::runtime_error("connect");
        }
    }
    ~TazuEcho() {
        // Teardown runs from the users to what they use: channel, listener, bootstraps, resolver,
        // then the loop group they all run on. Each wait gives the asynchronous shutdown time to
        // finish before the next layer goes, and the callbacks write to latches that are members
        // of this object.
        tazu_channel_shutdown(channel_, 0);
        channel_gone_.wait();
        tazu_server_bootstrap_destroy_socket_listener(server_, listener_);
        listener_gone_.wait();
        tazu_server_bootstrap_release(server_);
        tazu_client_bootstrap_release(client_);
        tazu_host_resolver_release(resolver_);
        resolver_gone_.wait();
        tazu_event_loop_group_release(group_);
        group_gone_.wait();
        tazu_io_library_clean_up();
    }
    void runBatch() {
        // Re-armed before the task is scheduled; done afterwards, it could wipe out the completion
        // of a batch that had already finished.
        batch_done_.reset();
        // The task can live on this stack frame because the latch is set only by replies to the
        // ping it sends, so a completed batch means the task has run.
        tazu_task task;
        tazu_task_init(
            &task,
            [](tazu_task *, void *arg, tazu_task_status) {
                auto *self = static_cast<TazuEcho *>(arg);
                // Runs on the loop thread, as processRead does, so the handler's counters need no
                // lock.
                self->client_handler_->remaining = kRoundTripsPerBatch;
                self->client_handler_->ping();
            },
            this,
            "bench_batch");
        tazu_event_loop_schedule_task_now(tazu_channel_get_event_loop(channel_), &task);
        if (!batch_done_.wait())
            throw std::runtime_error("batch");
    }

private:
    static void s_set(void *ud) { static_cast<Latch *>(ud)->set(); }
    Latch group_gone_;
    Latch resolver_gone_;
    Latch listener_gone_;
    Latch connected_;
    Latch channel_gone_;
    Latch batch_done_;
    tazu_shutdown_callback_options group_shutdown_{s_set, &group_gone_};
    tazu_shutdown_callback_options resolver_shutdown_{s_set, &resolver_gone_};
    tazu_event_loop_group *group_ = nullptr;
    tazu_host_resolver *resolver_ = nullptr;
    tazu_client_bootstrap *client_ = nullptr;
    tazu_server_bootstrap *server_ = nullptr;
    tazu_socket *listener_ = nullptr;
    tazu_channel *channel_ = nullptr;
    AppHandler *client_handler_ = nullptr;
};

// --- libuv -----------------------------------------------------------------------------------------------------

class UvEcho {
public:
    // Everything up to the start of the thread happens while the loop is not yet running, so the
    // handles can be set up from this thread. Later, other threads may only use uv_async_send,
    // which is why starting a batch and stopping both go through async handles.
    UvEcho() {
        uv_loop_init(&loop_);
        loop_.data = this;
        uv_async_init(&loop_, &start_, [](uv_async_t *a) {
            auto *self = static_cast<UvEcho *>(a->loop->data);
            self->remaining_ = kRoundTripsPerBatch;
            self->ping();
        });
        // uv_run returns only when no active handles are left, and the two async handles alone
        // would keep it going, so all five are closed here on the loop thread. They are members
        // rather than heap objects, so no close callback is needed to free them.
        uv_async_init(&loop_, &stop_, [](uv_async_t *a) {
            auto *self = static_cast<UvEcho *>(a->loop->data);
            uv_close(reinterpret_cast<uv_handle_t *>(&self->client_), nullptr);
            uv_close(reinterpret_cast<uv_handle_t *>(&self->server_peer_), nullptr);
            uv_close(reinterpret_cast<uv_handle_t *>(&self->listener_), nullptr);
            uv_close(reinterpret_cast<uv_handle_t *>(&self->start_), nullptr);
            uv_close(reinterpret_cast<uv_handle_t *>(&self->stop_), nullptr);
        });
        uv_tcp_init(&loop_, &listener_);
        sockaddr_in addr{};
        // Port 0 lets the system choose a free port; uv_tcp_getsockname below overwrites addr with
        // the chosen one, which the client then connects to.
        uv_ip4_addr("127.0.0.1", 0, &addr);
        uv_tcp_bind(&listener_, reinterpret_cast<const sockaddr *>(&addr), 0);
        uv_listen(reinterpret_cast<uv_stream_t *>(&listener_), 16, [](uv_stream_t *server, int status) {
            auto *self = static_cast<UvEcho *>(server->loop->data);
            if (status < 0)
                return;
            // There is a single peer handle, which is enough because just one client ever connects
            // to this listener.
            uv_tcp_init(server->loop, &self->server_peer_);
            uv_accept(server, reinterpret_cast<uv_stream_t *>(&self->server_peer_));
            uv_read_start(reinterpret_cast<uv_stream_t *>(&self->server_peer_), s_alloc, s_on_server_read);
        });
        int len = sizeof(addr);
        uv_tcp_getsockname(&listener_, reinterpret_cast<sockaddr *>(&addr), &len);
        uv_tcp_init(&loop_, &client_);
        // This only queues the connection; its callback, like the accept above, runs once the
        // thread below enters uv_run.
        uv_tcp_connect(
            &connect_, &client_, reinterpret_cast<const sockaddr *>(&addr), [](uv_connect_t *req, int status) {
                auto *self = static_cast<UvEcho *>(req->handle->loop->data);
                if (status == 0) {
                    uv_read_start(reinterpret_cast<uv_stream_t *>(&self->client_), s_alloc, s_on_client_read);
                }
                self->connected_.set();
            });
        thread_ = std::thread([this] { uv_run(&loop_, UV_RUN_DEFAULT); });
        if (!connected_.wait())
            throw std::runtime_error("uv connect");
    }
    ~UvEcho() {
        uv_async_send(&stop_);
        // uv_loop_close needs a loop that has stopped and has no open handles, so the thread must
        // have finished first.
        thread_.join();
        uv_loop_close(&loop_);
    }
    void runBatch() {
        batch_done_.reset();
        uv_async_send(&start_);
        if (!batch_done_.wait())
            throw std::runtime_error("uv batch");
    }

private:
    // libuv does not copy the data of a write, so the bytes have to live until its callback.
    // Keeping them beside the request gives both one lifetime, and req must stay the first member
    // because the callback casts its address back to WriteReq.
    struct WriteReq {
        uv_write_t req;
        char data[kMessageSize * 4];
    };
    // Each buffer handed out here is freed at the end of the read callback that receives it,
    // including when nread reports an error or end of stream.
    static void s_alloc(uv_handle_t *, size_t suggested, uv_buf_t *buf) {
        buf->base = static_cast<char *>(std::malloc(suggested));
        buf->len = suggested;
    }
    static void s_write(uv_stream_t *stream, const char *data, size_t len) {
        // Reads can be larger than a request's 256 bytes, so the data is split: 600 bytes go out
        // as writes of 256, 256 and 88, which libuv sends in the order they were queued.
        while (len > 0) {
            auto *w = new WriteReq();
            size_t chunk = len < sizeof(w->data) ? len : sizeof(w->data);
            std::memcpy(w->data, data, chunk);
            uv_buf_t buf = uv_buf_init(w->data, static_cast<unsigned>(chunk));
            uv_write(&w->req, stream, &buf, 1, [](uv_write_t *req, int) { delete reinterpret_cast<WriteReq *>(req); });
            data += chunk;
            len -= chunk;
        }
    }
    static void s_on_server_read(uv_stream_t *stream, ssize_t nread, const uv_buf_t *buf) {
        if (nread > 0)
            s_write(stream, buf->base, static_cast<size_t>(nread));
        std::free(buf->base);
    }
    static void s_on_client_read(uv_stream_t *stream, ssize_t nread, const uv_buf_t *buf) {
        auto *self = static_cast<UvEcho *>(stream->loop->data);
        if (nread > 0) {
            self->received_ += static_cast<size_t>(nread);
            // Same counting as AppHandler::processRead, so that both stacks do the same number of
            // pings and replies per batch.
            while (self->received_ >= kMessageSize) {
                self->received_ -= kMessageSize;
                if (--self->remaining_ > 0) {
                    self->ping();
                } else {
                    self->batch_done_.set();
                }
            }
        }
        std::free(buf->base);
    }
    void ping() {
        char payload[kMessageSize];
        std::memset(payload, 'p', sizeof(payload));
        // The payload may sit on the stack because s_write copies it before returning.
        s_write(reinterpret_cast<uv_stream_t *>(&client_), payload, sizeof(payload));
    }

    uv_loop_t loop_{};
    uv_async_t start_{};
    uv_async_t stop_{};
    uv_tcp_t listener_{};
    uv_tcp_t server_peer_{};
    uv_tcp_t client_{};
    uv_connect_t connect_{};
    std::thread thread_;
    Latch connected_;
    Latch batch_done_;
    // This and remaining_ are touched only by callbacks on the loop thread; the latches are what
    // cross between threads.
    size_t received_ = 0;
    int remaining_ = 0;
};

template <typename Echo> void s_bench_echo(benchmark::State &state) {
    // Connecting happens before the timed loop and teardown after it, so neither counts towards
    // the result.
    Echo echo;
    for (auto _ : state) {
        echo.runBatch();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTripsPerBatch);
    // kIsRate divides the total by the elapsed time: 5 iterations are 10000 trips, which over 0.1
    // s gives 100000 per second.
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRoundTripsPerBatch), benchmark::Counter::kIsRate);
}

void BM_EchoTazu(benchmark::State &state) {
    s_bench_echo<TazuEcho>(state);
}
void BM_EchoLibuv(benchmark::State &state) {
    s_bench_echo<UvEcho>(state);
}

// Both stacks alternately in one benchmark, so that machine noise hits both alike.
void BM_EchoRatio(benchmark::State &state) {
    // Both connections stay open throughout; while one stack runs its batch, the other's loop has
    // nothing to do.
    TazuEcho tazu;
    UvEcho uv;
    double tazu_seconds = 0;
    double uv_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        tazu.runBatch();
        auto t1 = std::chrono::steady_clock::now();
        uv.runBatch();
        auto t2 = std::chrono::steady_clock::now();
        tazu_seconds += std::chrono::duration<double>(t1 - t0).count();
        uv_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double trips = static_cast<double>(state.iterations()) * kRoundTripsPerBatch;
    // Plain values rather than kIsRate counters, since the benchmark's own time covers both stacks
    // and each rate needs only its own share.
    state.counters["tazu_round_trips_per_s"] = trips / tazu_seconds;
    state.counters["libuv_round_trips_per_s"] = trips / uv_seconds;
    // Both did the same number of trips, so the count cancels out and the times are divided the
    // other way round: 12 ms for libuv against 10 ms for tazu gives 1.2.
    state.counters["ratio"] = uv_seconds / tazu_seconds; // tazu throughput / libuv throughput
}

// The work is done on the loop thread while the benchmark thread sleeps in a latch, so wall time
// is measured instead of that thread's CPU time.
BENCHMARK(BM_EchoTazu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoLibuv)->Unit(benchmark::kMillisecond)->UseRealTime();
// The longer minimum time gathers many alternating batches for a steadier ratio; a smoke run only
// has to show that the benchmark works.
BENCHMARK(BM_EchoRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(QUORVEL_BENCH_SMOKE ? 0.001 : 2.0);

} // namespace
