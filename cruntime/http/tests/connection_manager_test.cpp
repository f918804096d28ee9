// The connection manager: its bookkeeping through a system table of the test's own (connections that are only
// tokens, a clock the test moves), and a pool of real connections against our server on loopback.
#include "support/h1_harness.h"
#include "support/h1_server_harness.h"

#include "private/connection_manager_impl.h"

#include <tazu/http/connection_manager.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

using httptest::CapturingLogger;
using httptest::cursor;
using iotest::Signal;

// Upper bound for a wait that should succeed much sooner; only a failing test uses it up.
constexpr auto kWait = std::chrono::milliseconds(10000);

// ---- a system table of the test's own ----

struct FakeConnection {
    // Set to false by a test to make the manager see a connection that takes no further requests.
    bool available = true;
    tazu_http_version version = TAZU_HTTP_VERSION_1_1;
    // A count, not a flag, so that a test comparing it with 1 also catches a second release.
    int released = 0;
};

// Its members are static because the table holds plain function pointers with no user data. State
// therefore carries over between tests unless SetUp resets it.
struct FakeSystem {
    // The manager may call in from the test's thread or from a loop's timed task, so the functions
    // that change the records lock this.
    static inline std::mutex mutex;
    // In nanoseconds, starting at one second. Atomic because the loop's thread reads it while the
    // test moves it.
    static inline std::atomic<uint64_t> now{1000000000ULL};
    // One entry for each attempt that started, in order; create calls made to fail leave none.
    // setUp picks an attempt by its index here.
    static inline std::vector<tazu_http_client_connection_options> attempts;
    static inline std::deque<int> createFailures; // errors of the next create calls, 0 for success
    static inline std::vector<FakeConnection *> releasedOrder;
    static inline tazu_http2_on_change_settings_complete_fn *onSettings = nullptr;

    // Only records the attempt and returns; on_setup is called when the test decides, through
    // setUp. That gap lets tests look at the manager while connections are pending.
    static int create(const tazu_http_client_connection_options *options) {
        std::lock_guard<std::mutex> lock(mutex);
        // Each call uses up one entry, and an empty list means success: {0, error, 0} lets the
        // first and third calls start and fails the second.
        if (!createFailures.empty()) {
            int error = createFailures.front();
            createFailures.pop_front();
            if (error != 0)
                return tazu_raise_error(error);
        }
        // Only the callbacks and user data outlive the call.
        attempts.push_back(*options);
        onSettings = options->http2_options->on_initial_settings_completed;
        return 0;
    }
    static void release(tazu_http_connection *connection) {
        auto *fake = reinterpret_cast<FakeConnection *>(connection);
        tazu_http_on_client_connection_shutdown_fn *onShutdown = nullptr;
        void *userData = nullptr;
        {
            // The lock ends before onShutdown is called: the manager may answer by calling back
            // into this table, and std::mutex can't be locked twice by one thread.
            std::lock_guard<std::mutex> lock(mutex);
            fake->released++;
            releasedOrder.push_back(fake);
            // The first attempt stands for all of them, which holds as long as a test has one
            // manager handing the same callback and user data to each attempt.
            onShutdown = attempts.front().on_shutdown;
            userData = attempts.front().user_data;
        }
        // The channel goes down at once.
        onShutdown(connection, 0, userData);
    }
    static void close(tazu_http_connection *) {}
    static bool available(const tazu_http_connection *connection) {
        return reinterpret_cast<const FakeConnection *>(connection)->available;
    }
    static int clock(uint64_t *out) {
        *out = now;
        return 0;
    }
    // True for any caller, since the tests run the callbacks from their own thread and there is no
    // real channel.
    static bool onThread(tazu_channel *) { return true; }
    static tazu_channel *channel(tazu_http_connection *) { return nullptr; }
    static tazu_http_version version(const tazu_http_connection *connection) {
        return reinterpret_cast<const FakeConnection *>(connection)->version;
    }
    // The entries are matched by position, so they must follow the table's field order: close
    // comes before release, and both take a connection, so swapping them would still compile.
    static inline const tazu_http_connection_manager_system_vtable kTable = {
        create, close, release, available, clock, onThread, channel, version};
};

// Every answer an acquisition got.
struct Acquired {
    std::mutex mutex;
    // In order of arrival; a failed acquisition is stored as a null connection with its error.
    std::vector<std::pair<tazu_http_connection *, int>> answers;
    static void callback(tazu_http_connection *connection, int error, void *ud) {
        auto *self = static_cast<Acquired *>(ud);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->answers.emplace_back(connection, error);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return answers.size();
    }
    // Copies the errors in order of arrival, 0 for a success, so that a test can compare the whole
    // sequence.
    std::vector<int> errors() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        for (auto &[c, e] : answers)
            out.push_back(e);
        return out;
    }
};

class ConnectionManagerBookkeeping : public ::testing::Test {
protected:
    void SetUp() override {
        tazu_http_library_init(tazu_default_allocator());
        // The fake system's state is static and would otherwise still hold the previous test's
        // attempts and time.
        FakeSystem::attempts.clear();
        FakeSystem::createFailures.clear();
        FakeSystem::releasedOrder.clear();
        FakeSystem::now = 1000000000ULL;
        // Installed before any manager is made, and process-wide, which is why TearDown takes it
        // out again.
        tazu_http_connection_manager_set_default_system_vtable(&FakeSystem::kTable);
        groupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &groupGone};
        tazu_event_loop_group_options o{};
        // A single loop, so advanceMs knows which one to wake.
        o.loop_count = 1;
        o.shutdown_options = &groupShutdown;
        // The loop runs on the same clock as the manager, so its timed tasks come due when the
        // test moves the time.
        o.clock_override = FakeSystem::clock;
        group = tazu_event_loop_group_new(tazu_default_allocator(), &o);
        tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
        tazu_client_bootstrap_options bootstrapOptions{};
        bootstrapOptions.event_loop_group = group;
        bootstrapOptions.host_resolver = resolver;
        bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
        options.bootstrap = bootstrap;
        options.socket_options = &socketOptions;
        // No connection is ever opened to this name, because the fake create only records its
        // options.
        options.host = cursor("example.com");
        options.port = 80;
        options.max_connections = 2;
        options.shutdown_complete_callback = [](void *ud) { static_cast<Signal *>(ud)->set(); };
        options.shutdown_complete_user_data = &managerGone;
    }
    // A manager the test left standing goes first, while the table and the loop it uses are still
    // there. The library is cleaned up only after the loop group has reported its end.
    void TearDown() override {
        if (manager != nullptr)
            releaseManager();
        for (auto *c : fakes)
            delete c;
        tazu_client_bootstrap_release(bootstrap);
        tazu_host_resolver_release(resolver);
        tazu_event_loop_group_release(group);
        EXPECT_TRUE(groupGone.wait(kWait));
        tazu_http_connection_manager_set_default_system_vtable(nullptr);
        tazu_http_library_clean_up();
    }
    // Separate from SetUp so that a test can adjust options first.
    void create() {
        manager = tazu_http_connection_manager_new(tazu_default_allocator(), &options);
        ASSERT_NE(manager, nullptr);
    }
    void acquire(int n) {
        for (int i = 0; i < n; ++i)
            tazu_http_connection_manager_acquire_connection(manager, Acquired::callback, &acquired);
    }
    // Plays the HTTP layer: attempt |index| has set up (or failed with |error|).
    FakeConnection *setUp(size_t index, int error = 0, tazu_http_version version = TAZU_HTTP_VERSION_1_1) {
        tazu_http_client_connection_options attempt;
        {
            // Copied under the lock and used outside it: on_setup may make the manager start
            // another attempt, which locks again and may move the vector's elements.
            std::lock_guard<std::mutex> lock(FakeSystem::mutex);
            attempt = FakeSystem::attempts.at(index);
        }
        FakeConnection *fake = nullptr;
        // A failed attempt reports a null connection with its error.
        if (error == 0) {
            fake = new FakeConnection();
            fake->version = version;
            // Kept until TearDown, so that tests can still read released after the manager has let
            // the connection go.
            fakes.push_back(fake);
        }
        attempt.on_setup(reinterpret_cast<tazu_http_connection *>(fake), error, attempt.user_data);
        return fake;
    }
    tazu_http_connection *as(FakeConnection *fake) { return reinterpret_cast<tazu_http_connection *>(fake); }
    tazu_http_manager_metrics metrics() {
        tazu_http_manager_metrics m{};
        tazu_http_connection_manager_fetch_metrics(manager, &m);
        return m;
    }
    void releaseManager() {
        tazu_http_connection_manager_release(manager);
        // Nulled so that TearDown does not release the manager a second time.
        manager = nullptr;
    }
    // Moves the injected clock and wakes the loop so that timed tasks see it.
    void advanceMs(uint64_t ms) {
        // Milliseconds to nanoseconds: 400 adds 400,000,000. Tests that expect a timed effect
        // still wait for it with Signal::waitFor.
        FakeSystem::now += ms * 1000000ULL;
        iotest::runOnLoop(tazu_event_loop_group_get_next_loop(group), [] {});
        iotest::runOnLoop(tazu_event_loop_group_get_next_loop(group), [] {});
    }

    std::unique_ptr<CapturingLogger> logger; // outlives the loop threads
    tazu_shutdown_callback_options groupShutdown{};
    Signal groupGone;
    Signal managerGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *bootstrap = nullptr;
    tazu_socket_options socketOptions{};
    tazu_http_connection_manager_options options{};
    tazu_http_connection_manager *manager = nullptr;
    Acquired acquired;
    std::vector<FakeConnection *> fakes;
};

TEST_F(ConnectionManagerBookkeeping, InvalidOptionsAreRefusedWithTheirReason) {
    tazu_tls_connection_options tls{};
    tazu_socket_options named = socketOptions;
    std::strcpy(named.network_interface_name, "lo");
    tazu_byte_cursor names[] = {cursor("lo")};
    // Each case breaks a valid set of options in one way and names the log text that must explain
    // the refusal.
    struct Case {
        const char *name;
        std::function<void(tazu_http_connection_manager_options &)> change;
        const char *wantLog;
    } cases[] = {
        {"no socket options", [](auto &o) { o.socket_options = nullptr; }, "Invalid options - socket_options is null"},
        {"no connections", [](auto &o) { o.max_connections = 0; }, "max_connections cannot be 0"},
        {"prior knowledge with TLS",
         [&](auto &o) {
             o.tls_connection_options = &tls;
             o.http2_prior_knowledge = true;
         },
         "HTTP/2 prior knowledge cannot be set when TLS is used"},
        {"two ways to name interfaces",
         [&](auto &o) {
             o.socket_options = &named;
             o.network_interface_names_array = names;
             o.num_network_interface_names = 1;
         },
         "cannot be both set"},
    };
    // One capture for every case, the fixture's: the loop's thread reads the process logger while it runs, so a
    // capture may not end before it (each case's reason is its own text).
    logger = std::make_unique<CapturingLogger>(TAZU_LL_ERROR);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one case's change can't be the reason for the next
        // one's refusal.
        auto o = options;
        c.change(o);
        EXPECT_EQ(tazu_http_connection_manager_new(tazu_default_allocator(), &o), nullptr);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
        EXPECT_TRUE(logger->contains(c.wantLog)) << logger->joined();
    }
    EXPECT_EQ(tazu_http_connection_manager_new(tazu_default_allocator(), nullptr), nullptr);
}

TEST_F(ConnectionManagerBookkeeping, ConnectionsAreCappedAndWaitersServedByReleases) {
    create();
    // Five requests against the limit of two: two attempts start, and all five count as pending
    // until one has set up.
    acquire(5);
    ASSERT_EQ(FakeSystem::attempts.size(), 2u) << "no more connections than the limit";
    EXPECT_EQ(metrics().pending_concurrency_acquires, 5u);
    FakeConnection *a = setUp(0);
    FakeConnection *b = setUp(1);
    EXPECT_EQ(acquired.count(), 2u);
    EXPECT_EQ(metrics().leased_concurrency, 2u);
    EXPECT_EQ(metrics().pending_concurrency_acquires, 3u);
    // Hands back a, b and a again. Each release goes straight to a waiter, so the three waiting
    // requests are served by the same two connections and no new attempt starts.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tazu_http_connection_manager_release_connection(manager, as(i % 2 ? b : a)), 0);
    }
    EXPECT_EQ(acquired.count(), 5u);
    EXPECT_EQ(FakeSystem::attempts.size(), 2u);
    for (auto &[connection, error] : acquired.answers) {
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(connection == as(a) || connection == as(b));
    }
    // Back to the pool: two idle, nothing leased or waiting.
    ASSERT_EQ(tazu_http_connection_manager_release_connection(manager, as(a)), 0);
    ASSERT_EQ(tazu_http_connection_manager_release_connection(manager, as(b)), 0);
    // Both waited-for counts are down to zero and the two connections sit idle in the pool.
    auto m = metrics();
    EXPECT_EQ(m.available_concurrency, 2u);
    EXPECT_EQ(m.leased_concurrency, 0u);
    EXPECT_EQ(m.pending_concurrency_acquires, 0u);

    // Releasing one more than was vended.
    EXPECT_EQ(tazu_http_connection_manager_release_connection(manager, as(a)), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW);
    // The manager can go at once since nothing is vended; each idle connection must have been
    // released exactly once.
    releaseManager();
    EXPECT_TRUE(managerGone.wait(kWait)) << "idle connections are released and the manager goes";
    EXPECT_EQ(a->released, 1);
    EXPECT_EQ(b->released, 1);
}

TEST_F(ConnectionManagerBookkeeping, PendingLimitFailsTheAcquisitionBeyondIt) {
    options.max_connections = 1;
    options.max_pending_connection_acquisitions = 1;
    create();
    // Two of the three are accepted, one for the connection being opened and one allowed to wait;
    // the third fails at once, before any connection is up.
    acquire(3);
    ASSERT_EQ(acquired.count(), 1u);
    EXPECT_EQ(acquired.errors()[0], TAZU_ERROR_HTTP_CONNECTION_MANAGER_MAX_PENDING_ACQUISITIONS_EXCEEDED);
    FakeConnection *a = setUp(0);
    ASSERT_EQ(acquired.count(), 2u);
    // The connection goes directly to the one accepted waiter, which brings the answers to three.
    tazu_http_connection_manager_release_connection(manager, as(a));
    ASSERT_EQ(acquired.count(), 3u);
    // Gives back the last lease, so that the manager has nothing vended when TearDown releases it.
    tazu_http_connection_manager_release_connection(manager, as(a));
}

TEST_F(ConnectionManagerBookkeeping, PoolHandsOutTheNewestAndClosesWhatCannotBeReused) {
    options.max_connections = 3;
    create();
    acquire(3);
    FakeConnection *a = setUp(0);
    FakeConnection *b = setUp(1);
    FakeConnection *c = setUp(2);
    // Changed while b is leased; the manager asks about it when b is given back.
    b->available = false;
    tazu_http_connection_manager_release_connection(manager, as(a));
    tazu_http_connection_manager_release_connection(manager, as(b));
    tazu_http_connection_manager_release_connection(manager, as(c));
    EXPECT_EQ(b->released, 1) << "a connection that takes no more requests is closed, not pooled";
    EXPECT_EQ(metrics().available_concurrency, 2u);
    // The pool holds a and c, released in that order, so the newest is c.
    acquire(1);
    ASSERT_EQ(acquired.count(), 4u);
    EXPECT_EQ(acquired.answers.back().first, as(c)) << "the most recently released goes first";
    tazu_http_connection_manager_release_connection(manager, as(c));
}

TEST_F(ConnectionManagerBookkeeping, CullingClosesIdleConnectionsOldestFirst) {
    options.max_connections = 2;
    options.max_connection_idle_in_milliseconds = 1000;
    create();
    acquire(2);
    FakeConnection *a = setUp(0);
    FakeConnection *b = setUp(1);
    // Timeline in ms from here: a turns idle at 0 and b at 400. At 1100 a has been idle for 1100,
    // past the limit of 1000, and b for 700. At 1500 b has reached 1100 and goes too.
    tazu_http_connection_manager_release_connection(manager, as(a));
    advanceMs(400);
    tazu_http_connection_manager_release_connection(manager, as(b));
    advanceMs(700);
    // The culling runs as a task on the loop's thread, so its effect is awaited and not read
    // straight away.
    ASSERT_TRUE(Signal::waitFor([&] { return a->released == 1; }, kWait));
    EXPECT_EQ(b->released, 0) << "b has been idle for 700 ms only";
    EXPECT_EQ(metrics().available_concurrency, 1u);
    advanceMs(400);
    ASSERT_TRUE(Signal::waitFor([&] { return b->released == 1; }, kWait));
    EXPECT_EQ(metrics().available_concurrency, 0u);
}

TEST_F(ConnectionManagerBookkeeping, AcquisitionTimesOutOnTheManagersClock) {
    options.max_connections = 1;
    options.connection_acquisition_timeout_ms = 1000;
    create();
    acquire(1);
    FakeConnection *a = setUp(0);
    // The only connection is leased, so this request has to wait and its time starts to run.
    acquire(1);
    advanceMs(999);
    EXPECT_EQ(acquired.count(), 1u) << "not yet";
    // The limit is reached at exactly 1000 ms, not one step after it.
    advanceMs(1);
    ASSERT_TRUE(Signal::waitFor([&] { return acquired.count() == 2; }, kWait));
    EXPECT_EQ(acquired.errors()[1], TAZU_ERROR_HTTP_CONNECTION_MANAGER_ACQUISITION_TIMEOUT);
    tazu_http_connection_manager_release_connection(manager, as(a));
}

TEST_F(ConnectionManagerBookkeeping, ShutdownFailsWaitersAndWaitsForVendedConnections) {
    options.max_connections = 1;
    create();
    // With one connection allowed, one request gets it and two are left waiting when the manager
    // is released.
    acquire(3);
    FakeConnection *a = setUp(0);
    // Made after setup and at info level, the level this test needs to catch the message about the
    // release.
    logger = std::make_unique<CapturingLogger>(TAZU_LL_INFO);
    releaseManager();
    ASSERT_EQ(acquired.count(), 3u);
    EXPECT_EQ(
        acquired.errors(),
        (std::vector<int>{
            0, TAZU_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN, TAZU_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN}));
    EXPECT_TRUE(logger->contains("manager release, failing 2 pending acquisitions")) << logger->joined();
    // A wait of zero only asks for the signal's state.
    EXPECT_FALSE(managerGone.wait(std::chrono::milliseconds(0))) << "a connection is still vended";
    // releaseManager has nulled the fixture's pointer, but the manager is still alive because of
    // the vended connection. Its address is taken from the user data it passed along with the
    // attempt.
    tazu_http_connection_manager *m =
        reinterpret_cast<tazu_http_connection_manager *>(FakeSystem::attempts[0].user_data);
    tazu_http_connection_manager_release_connection(m, as(a));
    EXPECT_TRUE(managerGone.wait(kWait));
    // Closed on return, not pooled, since the manager is shutting down.
    EXPECT_EQ(a->released, 1);
}

TEST_F(ConnectionManagerBookkeeping, FailedAttemptsFailOnlyTheWaitersNoOtherAttemptServes) {
    options.max_connections = 3;
    // The second create call fails. At that point two requests wait and one attempt is under way,
    // so one of them fails and the other is kept for that attempt.
    FakeSystem::createFailures = {0, TAZU_IO_SOCKET_NO_ROUTE_TO_HOST, 0};
    create();
    acquire(3);
    ASSERT_EQ(acquired.count(), 1u) << "one attempt could not start";
    EXPECT_EQ(acquired.errors()[0], TAZU_IO_SOCKET_NO_ROUTE_TO_HOST);
    ASSERT_EQ(FakeSystem::attempts.size(), 2u);
    // Two requests wait and two attempts are under way; when this one fails, the remaining attempt
    // can serve one request, so the other gets the error.
    setUp(0, TAZU_IO_SOCKET_CONNECTION_REFUSED);
    ASSERT_EQ(acquired.count(), 2u) << "one waiter is still served by the other attempt";
    EXPECT_EQ(acquired.errors()[1], TAZU_IO_SOCKET_CONNECTION_REFUSED);
    // Index 1 is the third create call, as the failed second one was not recorded.
    FakeConnection *b = setUp(1);
    ASSERT_EQ(acquired.count(), 3u);
    EXPECT_EQ(acquired.answers[2].first, as(b));
    tazu_http_connection_manager_release_connection(manager, as(b));
}

TEST_F(ConnectionManagerBookkeeping, Http2ConnectionWaitsForItsInitialSettings) {
    options.max_connections = 2;
    create();
    acquire(3);
    ASSERT_EQ(FakeSystem::attempts.size(), 2u);
    // on_setup alone makes an HTTP/2 connection known but not ready: no request is answered until
    // its settings callback has come.
    FakeConnection *a = setUp(0, 0, TAZU_HTTP_VERSION_2);
    FakeConnection *b = setUp(1, 0, TAZU_HTTP_VERSION_2);
    EXPECT_EQ(acquired.count(), 0u) << "not before the settings exchange";
    tazu_http2_on_change_settings_complete_fn *onSettings = FakeSystem::onSettings;
    ASSERT_NE(onSettings, nullptr);
    // Plays the end of the settings exchange for a, which serves the first of the three requests.
    onSettings(as(a), 0, FakeSystem::attempts[0].user_data);
    ASSERT_EQ(acquired.count(), 1u);
    EXPECT_EQ(acquired.answers[0].first, as(a));
    // Now b fails with two requests waiting and no attempt left, so both get its error, although a
    // is still leased and might come back.
    onSettings(as(b), TAZU_ERROR_HTTP_PROTOCOL_ERROR, FakeSystem::attempts[1].user_data);
    ASSERT_EQ(acquired.count(), 3u) << "the settings failure fails the waiters no attempt is left for";
    EXPECT_EQ(acquired.errors()[1], TAZU_ERROR_HTTP_PROTOCOL_ERROR);
    EXPECT_EQ(acquired.errors()[2], TAZU_ERROR_HTTP_PROTOCOL_ERROR);
    // b had set up successfully, so the manager holds it and has to release it when its settings
    // fail.
    EXPECT_EQ(b->released, 1);
    tazu_http_connection_manager_release_connection(manager, as(a));
}

} // namespace

namespace {

// A pool of real connections: every acquisition sends one request and gives the connection back when it completes.
class ConnectionManagerPool : public httptest::ClientLoops {
protected:
    void SetUp() override {
        loopCount = 2; // acquisitions then reach connections on other threads too
        // Called after loopCount is changed, since the base class's SetUp is what puts the loops
        // to use.
        ClientLoops::SetUp();
    }
    struct Run {
        tazu_http_connection_manager *manager = nullptr;
        // The counters are atomic because callbacks of different jobs can run on two loop threads
        // at once.
        std::atomic<int> answered{0};
        std::atomic<int> failed{0};
        std::atomic<int> completed{0};
        std::atomic<int> completedWithError{0};
        Signal allDone;
        // Not atomic: it is set before the first acquisition and only read afterwards.
        int total = 0;
    };
    struct Job {
        Run *run = nullptr;
        tazu_http_message *request = nullptr;
        tazu_http_connection *connection = nullptr;
        // Ends at exactly 1 for a request that completed once; the test reads it after allDone.
        int completions = 0;
    };

    static void onAcquired(tazu_http_connection *connection, int error, void *ud) {
        auto *job = static_cast<Job *>(ud);
        job->run->answered++;
        // No connection means there is nothing to give back, so the job ends here with its error.
        if (connection == nullptr) {
            job->run->failed++;
            finish(job, error);
            return;
        }
        job->connection = connection;
        tazu_http_make_request_options o{};
        o.self_size = sizeof(o);
        o.request = job->request;
        o.user_data = job;
        o.on_complete = [](tazu_http_stream *stream, int error, void *ud) {
            auto *job = static_cast<Job *>(ud);
            job->completions++;
            tazu_http_stream_release(stream);
            // Giving the connection back may serve the next waiting job right away. It comes
            // before finish, so that after the last job's finish no connection is still leased.
            tazu_http_connection_manager_release_connection(job->run->manager, job->connection);
            finish(job, error);
        };
        tazu_http_stream *stream = tazu_http_connection_make_request(connection, &o);
        if (stream == nullptr || tazu_http_stream_activate(stream) != 0) {
            tazu_http_stream_release(stream);
            // Returned on this path too; a lease kept here would leave one connection fewer for
            // the waiting jobs and hold up the manager's shutdown.
            tazu_http_connection_manager_release_connection(job->run->manager, connection);
            finish(job, -1);
        }
    }
    static void finish(Job *job, int error) {
        Run *run = job->run;
        // Counted before completed goes up, so the test sees every error once allDone is set.
        if (error != 0)
            run->completedWithError++;
        // The atomic increment gives each job its own number, so only the one that reaches total,
        // 200 here, sets the signal.
        if (++run->completed == run->total)
            run->allDone.set();
    }
};

TEST_F(ConnectionManagerPool, TwoHundredRequestsOverEightConnections) {
    // The server gets a loop group of its own, whose life this test controls apart from the
    // client's loops.
    tazu_shutdown_callback_options serverGroupShutdown{};
    Signal serverGroupGone;
    serverGroupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &serverGroupGone};
    tazu_event_loop_group_options serverLoops{};
    serverLoops.loop_count = 1;
    serverLoops.shutdown_options = &serverGroupShutdown;
    tazu_event_loop_group *serverGroup = tazu_event_loop_group_new(tazu_default_allocator(), &serverLoops);
    {
        // The enclosing block ends the server's life before its loop group is released below.
        httptest::TestServer server(serverGroup);
        ASSERT_NE(server.server, nullptr);

        Signal managerGone;
        tazu_http_connection_manager_options o{};
        o.bootstrap = bootstrap;
        o.socket_options = &socketOptions;
        o.host = cursor("127.0.0.1");
        o.port = server.port;
        o.max_connections = 8;
        o.shutdown_complete_callback = [](void *ud) { static_cast<Signal *>(ud)->set(); };
        o.shutdown_complete_user_data = &managerGone;
        Run run;
        // Must be set before any job can finish, since finish compares against it.
        run.total = 200;
        run.manager = tazu_http_connection_manager_new(tazu_default_allocator(), &o);
        ASSERT_NE(run.manager, nullptr);

        // Sized once and not grown afterwards: the address of each job is handed out as user data
        // and has to stay valid.
        std::vector<Job> jobs(run.total);
        for (auto &job : jobs) {
            job.run = &run;
            job.request = tazu_http_message_new_request(tazu_default_allocator());
            tazu_http_message_set_request_method(job.request, cursor("GET"));
            tazu_http_message_set_request_path(job.request, cursor("/hello"));
            tazu_http_message_add_header(
                job.request, {cursor("Host"), cursor("127.0.0.1"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
        }
        // A second loop, so that every job is fully prepared before the first acquisition can call
        // back.
        for (auto &job : jobs)
            tazu_http_connection_manager_acquire_connection(run.manager, onAcquired, &job);
        ASSERT_TRUE(run.allDone.wait(std::chrono::milliseconds(30000)));
        EXPECT_EQ(run.answered, 200);
        EXPECT_EQ(run.failed, 0);
        EXPECT_EQ(run.completedWithError, 0);
        for (auto &job : jobs)
            EXPECT_EQ(job.completions, 1);
        EXPECT_EQ(server.requestsDone, 200);
        // Far fewer connections than requests shows that they are reused, and the next check that
        // the limit holds at every moment.
        EXPECT_LE(server.connections, 8);
        EXPECT_LE(server.maxOpenConnections, 8);
        tazu_http_manager_metrics m{};
        tazu_http_connection_manager_fetch_metrics(run.manager, &m);
        // Can be checked without waiting, because each job returns its connection before it counts
        // as done.
        EXPECT_EQ(m.leased_concurrency, 0u);
        EXPECT_EQ(m.pending_concurrency_acquires, 0u);
        // At most 8, not exactly 8: a connection may have closed in the meantime.
        EXPECT_LE(m.available_concurrency, 8u);
        tazu_http_connection_manager_release(run.manager);
        // Awaited inside the block, so the manager is gone before the server, run and managerGone
        // are destroyed.
        EXPECT_TRUE(managerGone.wait(kWait));
        for (auto &job : jobs)
            tazu_http_message_release(job.request);
    }
    tazu_event_loop_group_release(serverGroup);
    EXPECT_TRUE(serverGroupGone.wait(kWait));
}

} // namespace
