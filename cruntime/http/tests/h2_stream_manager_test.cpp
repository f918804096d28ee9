// The HTTP/2 stream manager against nghttpd and the scripted peer: streams spread over a bounded number of connections
// within each connection's limits, retirement after server errors, shutdown with waiters, the ping settings.

#include "support/h2_harness.h"

#include <tazu/http/http2_stream_manager.h>

#include <algorithm>
#include <map>
#include <set>

namespace httptest::h2streammanager {

using httptest::kH2Wait;
using httptest::NghttpdKind;

// One acquisition and what its stream reported.
struct Acquired {
    // Guards stream and connection, which onAcquired writes while the test thread may be reading
    // them in connectionsUsed().
    std::mutex mutex;
    tazu_http_stream *stream = nullptr;
    tazu_http_connection *connection = nullptr;
    // The values of -1 mean nothing reported yet, since 0 stands for success. The call counters
    // beside them catch a callback that runs twice.
    std::atomic<int> acquireError{-1};
    std::atomic<int> acquireCalls{0};
    std::atomic<int> completeError{-1};
    std::atomic<int> completions{0};
    std::atomic<int> status{-1};
    // Both counters belong to the fixture and are shared by its acquisitions. They have to be set
    // before the acquisition is handed to the manager, because the callbacks read them without a
    // lock. Null turns the counting off.
    std::atomic<int> *inFlight = nullptr;
    std::atomic<int> *maxInFlight = nullptr;
    // Set once the acquisition has nothing more to report: by onComplete for a stream that was
    // handed out, by onAcquired when there was none.
    iotest::Signal done;
    ~Acquired() { tazu_http_stream_release(stream); }

    static void onAcquired(tazu_http_stream *stream, int error, void *ud) {
        auto *self = static_cast<Acquired *>(ud);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->stream = stream;
            self->connection = stream != nullptr ? tazu_http_stream_get_connection(stream) : nullptr;
        }
        self->acquireError = error;
        self->acquireCalls++;
        // Raises the shared high-water mark without a lock. With now = 3 and seen = 2 the exchange
        // stores 3. If another thread stored 4 in between, the exchange fails and reloads seen as
        // 4, and the loop ends since 3 is not above it. A spurious failure of the weak exchange
        // just goes round again.
        if (stream != nullptr && self->inFlight != nullptr) {
            int now = ++*self->inFlight;
            int seen = self->maxInFlight->load();
            while (now > seen && !self->maxInFlight->compare_exchange_weak(seen, now)) {
            }
        }
        // Without a stream there will be no onComplete, so a waiter would run into its time limit
        // if the signal were not set here.
        if (error != 0)
            self->done.set();
    }
    static int onHeaders(tazu_http_stream *stream, tazu_http_header_block, const tazu_http_header *, size_t, void *ud) {
        int status = 0;
        // The status is stored when the stream can already tell it, and returning 0 lets the
        // stream carry on.
        if (tazu_http_stream_get_incoming_response_status(stream, &status) == 0)
            static_cast<Acquired *>(ud)->status = status;
        return 0;
    }
    // The signal comes last, so a test that has waited on done finds the error, the count of
    // completions and the lowered in-flight number in place.
    static void onComplete(tazu_http_stream *, int error, void *ud) {
        auto *self = static_cast<Acquired *>(ud);
        if (self->inFlight != nullptr)
            --*self->inFlight;
        self->completeError = error;
        self->completions++;
        self->done.set();
    }
};

class Http2StreamManager : public httptest::ClientLoops {
protected:
    void SetUp() override {
        loopCount = 2;
        httptest::ClientLoops::SetUp();
        request = tazu_http2_message_new_request(tazu_default_allocator());
    }
    void TearDown() override {
        // Destroys the objects the stream callbacks point at, so a test has to wait for its
        // acquisitions before it ends. Their streams are given back here too, so none is still
        // held while release() waits for the manager. The logger goes last and can still take
        // messages from the steps before it.
        acquired.clear();
        release();
        tazu_http_message_release(request);
        httptest::ClientLoops::TearDown();
        logger.reset();
    }
    // The common starting point: cleartext HTTP/2 to a local port over at most four connections.
    // Tests change single fields before start(). The shutdown callback gets a pointer to
    // managerGone, so the fixture has to outlive the manager, which release() ensures by waiting.
    tazu_http2_stream_manager_options optionsFor(uint32_t port) {
        tazu_http2_stream_manager_options o{};
        o.bootstrap = bootstrap;
        o.socket_options = &socketOptions;
        o.http2_prior_knowledge = true;
        o.host = httptest::cursor("127.0.0.1");
        o.port = port;
        o.max_connections = 4;
        o.shutdown_complete_callback = [](void *ud) { static_cast<iotest::Signal *>(ud)->set(); };
        o.shutdown_complete_user_data = &managerGone;
        return o;
    }
    void start(const tazu_http2_stream_manager_options &o) {
        manager = tazu_http2_stream_manager_new(tazu_default_allocator(), &o);
        ASSERT_NE(manager, nullptr);
    }
    // Safe to call twice: the pointer is cleared, so TearDown does nothing more after a test that
    // released the manager itself. Clearing it before the wait also keeps a failed wait from
    // leading to a second release.
    void release() {
        if (manager != nullptr) {
            tazu_http2_stream_manager_release(manager);
            manager = nullptr;
            EXPECT_TRUE(managerGone.wait(kH2Wait));
        }
    }
    // The reference stays valid while later acquisitions are added: the vector holds unique_ptrs,
    // so growing it moves the pointers and not the Acquired objects.
    Acquired &acquire(const std::string &path) { return *acquireBatch(path, 1).front(); }
    // |count| acquisitions handed to the manager in one call (one at a time when 1).
    std::vector<Acquired *> acquireBatch(const std::string &path, size_t count) {
        std::vector<Acquired *> made;
        std::vector<tazu_http_message *> messages;
        // Both arrays get their full size before the loop, because acquireOptions[i] keeps the
        // address of options[i], which a growing vector would invalidate.
        std::vector<tazu_http_make_request_options> options(count);
        std::vector<tazu_http2_stream_manager_acquire_stream_options> acquireOptions(count);
        for (size_t i = 0; i < count; ++i) {
            acquired.push_back(std::make_unique<Acquired>());
            Acquired &a = *acquired.back();
            a.inFlight = &inFlight;
            a.maxInFlight = &maxInFlight;
            made.push_back(&a);
            // Each acquisition has its own message: the path differs.
            tazu_http_message *message = tazu_http2_message_new_request(tazu_default_allocator());
            tazu_http_headers *headers = tazu_http_message_get_headers(message);
            tazu_http2_headers_set_request_method(headers, httptest::cursor("GET"));
            tazu_http2_headers_set_request_scheme(headers, httptest::cursor("http"));
            tazu_http2_headers_set_request_authority(headers, httptest::cursor("127.0.0.1"));
            tazu_http2_headers_set_request_path(headers, httptest::cursor(path));
            messages.push_back(message);
            options[i].self_size = sizeof(options[i]);
            options[i].request = message;
            options[i].user_data = &a;
            options[i].on_response_headers = Acquired::onHeaders;
            options[i].on_complete = Acquired::onComplete;
            acquireOptions[i] = {&options[i], Acquired::onAcquired, &a};
        }
        // The two entry points of the manager are both exercised this way: a count of 1 takes the
        // single call, and larger counts take the batch call.
        if (count == 1) {
            tazu_http2_stream_manager_acquire_stream(manager, acquireOptions.data());
        } else {
            tazu_http2_stream_manager_acquire_streams(manager, acquireOptions.data(), count);
        }
        // The messages are released after the hand-over, as the options point at them during the
        // call.
        for (tazu_http_message *message : messages)
            tazu_http_message_release(message);
        return made;
    }
    // The time limit applies to each acquisition in turn, not to the whole set.
    void waitAll() {
        for (auto &a : acquired)
            ASSERT_TRUE(a->done.wait(kH2Wait));
    }
    // Counts connections by address. An acquisition that failed or is still waiting has a null
    // connection and adds nothing.
    std::set<tazu_http_connection *> connectionsUsed() {
        std::set<tazu_http_connection *> used;
        for (auto &a : acquired) {
            std::lock_guard<std::mutex> lock(a->mutex);
            if (a->connection != nullptr)
                used.insert(a->connection);
        }
        return used;
    }

    std::unique_ptr<httptest::CapturingLogger> logger;
    tazu_http2_stream_manager *manager = nullptr;
    iotest::Signal managerGone;
    tazu_http_message *request = nullptr;
    // The number of streams handed out and not yet completed, over the connections of the manager
    // together, with its highest value in maxInFlight.
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::vector<std::unique_ptr<Acquired>> acquired;
};

// A thousand acquisitions handed over one at a time, or in batches of seven (the last one short) after an empty one.
class Http2StreamManagerBatches : public Http2StreamManager, public ::testing::WithParamInterface<size_t> {};

TEST_P(Http2StreamManagerBatches, ThousandStreamsOverAtMostFourConnectionsEachCompleteOnce) {
    auto o = optionsFor(httptest::nghttpd(NghttpdKind::Plain).port);
    o.ideal_concurrent_streams_per_connection = 50;
    o.max_concurrent_streams_per_connection = 100;
    start(o);
    const size_t batch = GetParam();
    // An empty batch with a null array has to be accepted and leave no trace: the checks below
    // still expect exactly 1000 acquisitions and none pending.
    if (batch > 1)
        tazu_http2_stream_manager_acquire_streams(manager, nullptr, 0);
    // With batches of 7, 142 full ones make 994 acquisitions and the last one asks for min(7, 1000
    // - 994) = 6.
    for (size_t made = 0; made < 1000; made += batch)
        acquireBatch("/size-1", std::min<size_t>(batch, 1000 - made));
    ASSERT_EQ(acquired.size(), 1000u);
    waitAll();
    for (auto &a : acquired) {
        EXPECT_EQ(a->acquireError, 0) << httptest::errorName(a->acquireError);
        EXPECT_EQ(a->acquireCalls.load(), 1);
        EXPECT_EQ(a->completions.load(), 1);
        EXPECT_EQ(a->completeError, 0) << httptest::errorName(a->completeError);
        EXPECT_EQ(a->status, 200);
    }
    EXPECT_LE(connectionsUsed().size(), 4u);
    // Four connections with at most 100 streams each give the bound of 400. The ideal count of 50
    // is a preference and does not lower it.
    EXPECT_LE(maxInFlight.load(), 400);
    // The books close just after the last completion callback.
    tazu_http_manager_metrics metrics{};
    EXPECT_TRUE(iotest::Signal::waitFor([&] {
        tazu_http2_stream_manager_fetch_metrics(manager, &metrics);
        return metrics.leased_concurrency == 0;
    }));
    EXPECT_EQ(metrics.pending_concurrency_acquires, 0u);
}
INSTANTIATE_TEST_SUITE_P(OneAtATimeAndInBatches, Http2StreamManagerBatches, ::testing::Values(size_t{1}, size_t{7}));

TEST_F(Http2StreamManager, IdealCountOpensConnectionsBeforeSharingThem) {
    // Ideal 1, max 10, two connections: three acquisitions at once open both, and the third shares one.
    auto o = optionsFor(httptest::nghttpd(NghttpdKind::Plain).port);
    o.ideal_concurrent_streams_per_connection = 1;
    o.max_concurrent_streams_per_connection = 10;
    o.max_connections = 2;
    // Each response stops at a 1 KiB window until the three are handed out: a stream completing early would free its
    // connection for the next acquisition before the second connection is up, however fast the machine.
    const tazu_http2_setting window{TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1024};
    o.initial_settings_array = &window;
    o.num_initial_settings = 1;
    // With back pressure on, the stream windows are not reopened automatically, so the responses
    // stay stalled until the test updates the windows itself.
    o.enable_read_back_pressure = true;
    start(o);
    for (int i = 0; i < 3; ++i)
        acquire("/size-65536");
    ASSERT_TRUE(iotest::Signal::waitFor(
        [&] {
            // Waits for the hand-out and not for done, which cannot be set yet: the stalled
            // responses complete after the window updates below.
            return std::all_of(acquired.begin(), acquired.end(), [](auto &a) { return a->acquireCalls.load() == 1; });
        },
        kH2Wait));
    EXPECT_EQ(connectionsUsed().size(), 2u);
    for (auto &a : acquired) {
        std::lock_guard<std::mutex> lock(a->mutex);
        ASSERT_NE(a->stream, nullptr) << httptest::errorName(a->acquireError);
        // The body is 65536 bytes and the window began at 1024. Adding 65536 allows 66560 in
        // total, enough for the rest without a further update.
        tazu_http_stream_update_window(a->stream, 65536);
    }
    waitAll();
    for (auto &a : acquired) {
        EXPECT_EQ(a->acquireError, 0);
        EXPECT_EQ(a->completeError, 0) << httptest::errorName(a->completeError);
        EXPECT_EQ(a->status, 200);
    }
}

// Eight acquisitions compete for one connection whose server allows one stream at a time. They
// have to queue in the manager and run one after another, where opening a second stream early
// would show as 2 in maxInFlight.
TEST_F(Http2StreamManager, PeerLimitOfOneNeverGetsASecondStreamAtOnce) {
    auto o = optionsFor(httptest::nghttpd(NghttpdKind::PeerLimitOne).port);
    o.max_connections = 1;
    start(o);
    for (int i = 0; i < 8; ++i)
        acquire("/size-65536");
    waitAll();
    for (auto &a : acquired) {
        EXPECT_EQ(a->acquireError, 0) << httptest::errorName(a->acquireError);
        EXPECT_EQ(a->completeError, 0) << httptest::errorName(a->completeError);
    }
    EXPECT_EQ(maxInFlight.load(), 1);
}

TEST_F(Http2StreamManager, ServerErrorRetiresTheConnectionWhenAsked) {
    ASSERT_NE(httptest::h2Peer().port, 0u);
    auto o = optionsFor(httptest::h2Peer().port);
    o.close_connection_on_server_error = true;
    // With room for a single connection, the second request can get a new one just when the
    // connection that answered 503 has given up its place.
    o.max_connections = 1;
    start(o);
    Acquired &failing = acquire("/status/503");
    ASSERT_TRUE(failing.done.wait(kH2Wait));
    EXPECT_EQ(failing.status, 503);
    // A 503 is a complete response, so the stream itself ends without an error. The status alone
    // is what retires the connection.
    EXPECT_EQ(failing.completeError, 0);
    Acquired &next = acquire("/status/200");
    ASSERT_TRUE(next.done.wait(kH2Wait));
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(connectionsUsed().size(), 2u) << "the connection that answered 503 took no new stream";
    EXPECT_FALSE(tazu_http_connection_new_requests_allowed(failing.connection));
}

TEST_F(Http2StreamManager, ReleaseWithWaitersFailsEachOnceAndFinishes) {
    start(optionsFor(httptest::nghttpd(NghttpdKind::Plain).port));
    for (int i = 0; i < 5; ++i)
        acquire("/size-1");
    // Released before any connection exists: the waiters fail, the manager still goes.
    release();
    for (auto &a : acquired) {
        ASSERT_TRUE(a->done.wait(kH2Wait));
        EXPECT_EQ(a->acquireCalls.load(), 1);
        EXPECT_EQ(a->acquireError, TAZU_ERROR_HTTP_STREAM_MANAGER_SHUTTING_DOWN)
            << httptest::errorName(a->acquireError);
    }
}

TEST_F(Http2StreamManager, OptionsAreCheckedAndThePingTimeoutClampedToThePeriod) {
    auto plain = optionsFor(httptest::nghttpd(NghttpdKind::Plain).port);
    // Without TLS options there is no ALPN to agree on HTTP/2, so a cleartext manager needs prior
    // knowledge and creation is refused.
    plain.http2_prior_knowledge = false;
    EXPECT_EQ(tazu_http2_stream_manager_new(tazu_default_allocator(), &plain), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    // Installed before start(), since the warning is looked for right after the manager has been
    // created.
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_WARN);
    auto o = optionsFor(httptest::nghttpd(NghttpdKind::Plain).port);
    o.connection_ping_period_ms = 1000;
    o.connection_ping_timeout_ms = 5000;
    start(o);
    EXPECT_TRUE(
        logger->contains("connection_ping_period_ms: 1000 is shorter than connection_ping_timeout_ms: 5000. Clapping "
                         "connection_ping_timeout_ms to 1000"))
        << logger->joined();
    // The manager with the clamped timeout still has to serve an ordinary request.
    Acquired &a = acquire("/size-1");
    ASSERT_TRUE(a.done.wait(kH2Wait));
    EXPECT_EQ(a.completeError, 0);
}

} // namespace httptest::h2streammanager
