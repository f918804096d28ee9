/*
 * Runs a real event loop against threads, socket pairs and /proc to pin down task order, wake-ups,
 * cancellation, I/O subscriptions, local objects, loop groups and library registration. The
 * fixture creates a loop without starting it, so a test that needs the loop thread calls run
 * first. Work then goes in as scheduled tasks or through onLoop, and results come back in a
 * Recorder, an IoCtx or a Signal that the test thread reads afterwards. Tasks, contexts and
 * sockets live on the test's stack, so a test must see its callbacks finish, unsubscribe its
 * handles or destroy the loop before it returns.
 */
#include "epoll_event_loop_private.h"
#include "io_test_support.h"

#include <tazu/io/event_loop.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using iotest::IoLibrary;
using iotest::Signal;

class EventLoop : public IoLibrary {
protected:
    // The base fixture is set up before the loop is created and torn down after it is destroyed,
    // so what it provides spans the loop's whole life.
    void SetUp() override {
        IoLibrary::SetUp();
        loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
        ASSERT_NE(loop, nullptr);
    }
    void TearDown() override {
        // Reached with null when a test has destroyed the loop itself and cleared the pointer.
        tazu_event_loop_destroy(loop);
        IoLibrary::TearDown();
    }
    // Callers pass lambdas that capture locals by reference and read the results on the next line,
    // so this must not return before fn has run on the loop thread.
    void onLoop(const std::function<void()> &fn) { iotest::runOnLoop(loop, fn); }
    tazu_event_loop *loop = nullptr;
};

// Filled by s_record, possibly on the loop thread. Both vectors grow under one lock in the same
// call, so index i in each belongs to the same task.
struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<tazu_task_status> statuses;
};

void s_record(tazu_task *task, void *arg, tazu_task_status status) {
    auto *rec = static_cast<Recorder *>(arg);
    std::lock_guard<std::mutex> lock(rec->mutex);
    // The tag is a number stored in a pointer, not text to be read. A task scheduled to run now
    // has timestamp 0 and records its tag, so the sixth task below records 5; a task with any
    // other timestamp records -1.
    rec->order.push_back(static_cast<int>(task->timestamp == 0 ? reinterpret_cast<intptr_t>(task->type_tag) : -1));
    rec->statuses.push_back(status);
}

TEST_F(EventLoop, ThousandCrossThreadTasksCostOneWakeUpAndRunInOrder) {
    // Hold the loop thread inside a task so that all 1,000 hand-overs land before it wakes again.
    Signal blocked;
    Signal release;
    tazu_task blocker;
    struct BlockCtx {
        Signal *blocked;
        Signal *release;
    } block_ctx{&blocked, &release};
    // The task signals that the loop thread is inside it, then parks there until the test sets
    // release. Both signals are locals reached through block_ctx, which therefore has to outlive
    // the task.
    tazu_task_init(
        &blocker,
        [](tazu_task *, void *arg, tazu_task_status) {
            auto *c = static_cast<BlockCtx *>(arg);
            c->blocked->set();
            (void)c->release->wait();
        },
        &block_ctx,
        "blocker");
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    tazu_event_loop_schedule_task_now(loop, &blocker);
    ASSERT_TRUE(blocked.wait());
    // Taken once the loop is known to be inside the blocker, so the wake-up that delivered the
    // blocker itself is already counted and drops out of the difference.
    size_t writes_before = tazu_epoll_event_loop_wakeup_write_count(loop);

    Recorder rec;
    // Sized up front because the loop is handed the address of each element; growing the vector
    // later would move tasks that are already queued.
    std::vector<tazu_task> tasks(1000);
    for (size_t i = 0; i < tasks.size(); ++i) {
        tazu_task_init(&tasks[i], s_record, &rec, reinterpret_cast<const char *>(static_cast<intptr_t>(i)));
        tazu_event_loop_schedule_task_now(loop, &tasks[i]);
    }
    // Checked while the loop is still parked, so no drain can split the batch: if the count was 1
    // before, it must be 2 after all 1,000 hand-overs.
    EXPECT_EQ(tazu_epoll_event_loop_wakeup_write_count(loop) - writes_before, 1u);
    release.set();
    // Polls under the recorder's mutex, since the loop thread is still appending. Once order has
    // 1,000 entries, statuses has them too.
    ASSERT_TRUE(Signal::waitFor([&] {
        std::lock_guard<std::mutex> lock(rec.mutex);
        return rec.order.size() == tasks.size();
    }));
    std::lock_guard<std::mutex> lock(rec.mutex);
    for (size_t i = 0; i < rec.order.size(); ++i) {
        ASSERT_EQ(rec.order[i], static_cast<int>(i));
        ASSERT_EQ(rec.statuses[i], TAZU_TASK_STATUS_RUN_READY);
    }
}

TEST_F(EventLoop, FutureTaskWakesTheLoopWhenDue) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    Signal ran;
    uint64_t now = 0;
    // Future tasks take an absolute time on the loop's own clock, so the due time is built from
    // this reading and not from steady_clock.
    ASSERT_EQ(tazu_event_loop_current_clock_time(loop, &now), 0);
    tazu_task task;
    tazu_task_init(
        &task, [](tazu_task *, void *arg, tazu_task_status) { static_cast<Signal *>(arg)->set(); }, &ran, "future");
    auto start = std::chrono::steady_clock::now();
    tazu_event_loop_schedule_task_future(loop, &task, now + 50'000'000ULL);
    ASSERT_TRUE(ran.wait());
    // The delay is 50,000,000 ns, or 50 ms, counted from a clock reading taken slightly before
    // start, so the measured time may fall a little short; 45 ms leaves room for that. There is no
    // tight upper bound, because a busy machine may run the task late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST_F(EventLoop, StopJoinAndDestroyRunPendingTasksAsCancelled) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    Recorder rec;
    uint64_t now = 0;
    ASSERT_EQ(tazu_event_loop_current_clock_time(loop, &now), 0);
    tazu_task far_future;
    tazu_task_init(&far_future, s_record, &rec, nullptr);
    // 3600 times 1,000,000,000 ns is one hour ahead, so the task cannot come due during the test
    // and can only end by cancellation.
    tazu_event_loop_schedule_task_future(loop, &far_future, now + 3600ULL * 1000000000ULL);
    ASSERT_EQ(tazu_event_loop_stop(loop), 0);
    ASSERT_EQ(tazu_event_loop_wait_for_stop_completion(loop), 0);
    // Handed over after the thread stopped: never pulled in, so destroy must cancel it too.
    tazu_task late;
    tazu_task_init(&late, s_record, &rec, nullptr);
    tazu_event_loop_schedule_task_now(loop, &late);
    tazu_event_loop_destroy(loop);
    // Cleared so that TearDown does not destroy the same loop a second time.
    loop = nullptr;
    // Both tasks must have been called back by the time destroy returns, and the loop thread is
    // gone, so the recorder is read without its mutex. Which of the two came first is not checked.
    ASSERT_EQ(rec.statuses.size(), 2u);
    EXPECT_EQ(rec.statuses[0], TAZU_TASK_STATUS_CANCELED);
    EXPECT_EQ(rec.statuses[1], TAZU_TASK_STATUS_CANCELED);
}

TEST_F(EventLoop, IsOnCallersThreadOnlyInsideTheLoop) {
    // Before run there is no loop thread, so the answer has to be false and not an accidental
    // match with the creating thread.
    EXPECT_FALSE(tazu_event_loop_thread_is_callers_thread(loop));
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    bool inside = false;
    onLoop([&] { inside = tazu_event_loop_thread_is_callers_thread(loop); });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(tazu_event_loop_thread_is_callers_thread(loop));
}

// A connected, non-blocking socket pair: tests subscribe fds[0] and write to fds[1]. The -1
// defaults let the destructor skip the closes when socketpair failed. The destructor does not
// unsubscribe, so a test does that first.
struct Pair {
    int fds[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }
    ~Pair() {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
};

// The counters are atomic because the loop thread updates them while the test thread polls. The
// pointer to the other handle is plain, so it is set and read on the loop thread only.
struct IoCtx {
    tazu_event_loop *loop = nullptr;
    tazu_io_handle *other = nullptr; // unsubscribed by the first callback that runs
    std::atomic<int> calls{0};
    std::atomic<int> last_events{0};
    Signal signal;
};

// Stores the latest event mask and does not add to it, so a mask with several bits proves that
// they arrived together in one call. The other handle is unsubscribed once and then forgotten,
// since a second unsubscribe would act on a handle that is no longer subscribed.
void s_on_event(tazu_event_loop *loop, tazu_io_handle *handle, int events, void *user_data) {
    auto *ctx = static_cast<IoCtx *>(user_data);
    ctx->calls++;
    ctx->last_events = events;
    if (ctx->other != nullptr && ctx->other != handle) {
        tazu_event_loop_unsubscribe_from_io_events(loop, ctx->other);
        ctx->other = nullptr;
    }
    ctx->signal.set();
}

TEST_F(EventLoop, HandleUnsubscribedInACallbackGetsNothingMoreFromThatWakeUp) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    Pair a;
    Pair b;
    tazu_io_handle ha{};
    ha.data.fd = a.fds[0];
    tazu_io_handle hb{};
    hb.data.fd = b.fds[0];
    IoCtx ctx_a;
    IoCtx ctx_b;
    onLoop([&] {
        ASSERT_EQ(
            tazu_event_loop_subscribe_to_io_events(loop, &ha, TAZU_IO_EVENT_TYPE_READABLE, s_on_event, &ctx_a), 0);
        ASSERT_EQ(
            tazu_event_loop_subscribe_to_io_events(loop, &hb, TAZU_IO_EVENT_TYPE_READABLE, s_on_event, &ctx_b), 0);
    });
    // Each callback unsubscribes the other handle; whichever runs first, the second must not run.
    onLoop([&] {
        // Set in a loop task because s_on_event reads these pointers on the loop thread without a
        // lock.
        ctx_a.other = &hb;
        ctx_b.other = &ha;
    });
    // Make both readable before the loop can wake: write from inside a loop task.
    onLoop([&] {
        ASSERT_EQ(write(a.fds[1], "x", 1), 1);
        ASSERT_EQ(write(b.fds[1], "y", 1), 1);
    });
    ASSERT_TRUE(Signal::waitFor([&] { return ctx_a.calls + ctx_b.calls >= 1; }));
    // Let the loop finish the tick, then check that exactly one callback ran.
    onLoop([] {});
    EXPECT_EQ(ctx_a.calls + ctx_b.calls, 1);
    onLoop([&] {
        // Unsubscribing leaves additional_data null, so this test picks out the handle that is
        // still subscribed. If a's callback ran, hb is already off and only ha is removed here,
        // before the contexts and sockets go out of scope.
        if (ha.additional_data != nullptr)
            tazu_event_loop_unsubscribe_from_io_events(loop, &ha);
        if (hb.additional_data != nullptr)
            tazu_event_loop_unsubscribe_from_io_events(loop, &hb);
    });
}

TEST_F(EventLoop, ReadAndHangUpOfOneWakeUpMergeIntoOneCallback) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    Pair p;
    tazu_io_handle h{};
    h.data.fd = p.fds[0];
    IoCtx ctx;
    onLoop([&] {
        ASSERT_EQ(
            tazu_event_loop_subscribe_to_io_events(
                loop, &h, TAZU_IO_EVENT_TYPE_READABLE | TAZU_IO_EVENT_TYPE_WRITABLE, s_on_event, &ctx),
            0);
    });
    ASSERT_TRUE(Signal::waitFor([&] { return ctx.calls >= 1; })); // initial writable edge
    onLoop([&] {
        // Resetting the count, writing and shutting down inside one task keeps the loop from
        // polling in between. Both conditions are then pending at its next wait, and the earlier
        // writable callback no longer counts.
        ctx.calls = 0;
        ASSERT_EQ(write(p.fds[1], "x", 1), 1);
        shutdown(p.fds[1], SHUT_WR);
    });
    // An empty task takes the loop through one more round, so the events raised by the previous
    // task have been delivered before the count is read.
    onLoop([] {});
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_TRUE(ctx.last_events & TAZU_IO_EVENT_TYPE_READABLE);
    EXPECT_TRUE(ctx.last_events & TAZU_IO_EVENT_TYPE_REMOTE_HANG_UP);
    onLoop([&] { tazu_event_loop_unsubscribe_from_io_events(loop, &h); });
}

TEST_F(EventLoop, SubscribingABadDescriptorReportsErrorThroughTheCallback) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    tazu_io_handle h{};
    h.data.fd = 1 << 20; // not open
    IoCtx ctx;
    onLoop([&] {
        // Subscribing succeeds even for a descriptor that is not open, so a caller cannot rely on
        // the return value alone and must handle an error event.
        ASSERT_EQ(tazu_event_loop_subscribe_to_io_events(loop, &h, TAZU_IO_EVENT_TYPE_READABLE, s_on_event, &ctx), 0);
        EXPECT_EQ(ctx.calls, 0); // never synchronously
    });
    onLoop([] {});
    EXPECT_EQ(ctx.calls, 1);
    // Compared for equality, not as a mask: the error comes alone, without a readable bit.
    EXPECT_EQ(ctx.last_events, TAZU_IO_EVENT_TYPE_ERROR);
    // A subscription that failed this way still holds its handle and must be removed like a
    // working one.
    onLoop([&] { tazu_event_loop_unsubscribe_from_io_events(loop, &h); });
}

TEST_F(EventLoop, UnsubscribingBeforeTheSubscriptionTookEffectDeliversNothing) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    Pair p;
    tazu_io_handle h{};
    h.data.fd = p.fds[0];
    IoCtx ctx;
    onLoop([&] {
        ASSERT_EQ(tazu_event_loop_subscribe_to_io_events(loop, &h, TAZU_IO_EVENT_TYPE_READABLE, s_on_event, &ctx), 0);
        // Subscribe and unsubscribe share one task, so the loop gets no chance to deliver anything
        // between them.
        ASSERT_EQ(tazu_event_loop_unsubscribe_from_io_events(loop, &h), 0);
        EXPECT_EQ(h.additional_data, nullptr);
        // Makes the descriptor readable after the unsubscribe, so a subscription left behind would
        // show up as a call.
        ASSERT_EQ(write(p.fds[1], "x", 1), 1);
    });
    // Two rounds give a stray callback time to arrive; with one, a late delivery could be missed.
    onLoop([] {});
    onLoop([] {});
    EXPECT_EQ(ctx.calls, 0);
}

TEST_F(EventLoop, LocalObjectsReplaceSilentlyAndRemoveCallsBack) {
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    // The callbacks are plain function pointers, so their lambdas cannot capture and need a static
    // to report to. It is reset because a static keeps its value when the test is repeated.
    static int removed;
    removed = 0;
    // Only the address serves as the key; the value is never read.
    int key = 0;
    // The weights 1 and 10 show which callback ran: 1 means the first object, 10 the second and 11
    // both.
    tazu_event_loop_local_object first{&key, nullptr, [](tazu_event_loop_local_object *) { removed += 1; }};
    tazu_event_loop_local_object second{&key, &key, [](tazu_event_loop_local_object *) { removed += 10; }};
    onLoop([&] {
        ASSERT_EQ(tazu_event_loop_put_local_object(loop, &first), 0);
        // The same key replaces the first object without calling its removal callback, so whoever
        // replaces an object still has to deal with the old one.
        ASSERT_EQ(tazu_event_loop_put_local_object(loop, &second), 0);
        EXPECT_EQ(removed, 0);
        tazu_event_loop_local_object out{};
        ASSERT_EQ(tazu_event_loop_fetch_local_object(loop, &key, &out), 0);
        EXPECT_EQ(out.object, &key);
        ASSERT_EQ(tazu_event_loop_remove_local_object(loop, &key, nullptr), 0);
        EXPECT_EQ(removed, 10);
        EXPECT_EQ(tazu_event_loop_fetch_local_object(loop, &key, &out), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    });
}

TEST(EventLoopType, EpollIsTheDefaultAndOthersAreRefused) {
    tazu_io_library_init(tazu_default_allocator());
    struct Case {
        const char *name;
        tazu_event_loop_type type;
        int error;
    };
    const Case cases[] = {
        {"kqueue", TAZU_EVENT_LOOP_KQUEUE, TAZU_ERROR_PLATFORM_NOT_SUPPORTED},
        {"iocp", TAZU_EVENT_LOOP_IOCP, TAZU_ERROR_PLATFORM_NOT_SUPPORTED},
        {"dispatch", TAZU_EVENT_LOOP_DISPATCH_QUEUE, TAZU_ERROR_PLATFORM_NOT_SUPPORTED},
        {"unknown", static_cast<tazu_event_loop_type>(7), TAZU_ERROR_UNSUPPORTED_OPERATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_event_loop_options options{tazu_high_res_clock_get_ticks, nullptr, c.type};
        EXPECT_EQ(tazu_event_loop_new(tazu_default_allocator(), &options), nullptr);
        EXPECT_EQ(tazu_last_error(), c.error);
        // Overriding the default must be refused for the same types; otherwise later loops created
        // with the default type would fail.
        EXPECT_EQ(tazu_event_loop_override_default_type(c.type), -1);
    }
    tazu_event_loop_options options{tazu_high_res_clock_get_ticks, nullptr, TAZU_EVENT_LOOP_EPOLL};
    tazu_event_loop *loop = tazu_event_loop_new(tazu_default_allocator(), &options);
    EXPECT_NE(loop, nullptr);
    tazu_event_loop_destroy(loop);
    tazu_io_library_clean_up();
}

TEST(EventLoopGroup, RunsLoopsAndCallsShutdownCallbackAfterLastRelease) {
    tazu_io_library_init(tazu_default_allocator());
    Signal shut;
    tazu_shutdown_callback_options shutdown{[](void *ud) { static_cast<Signal *>(ud)->set(); }, &shut};
    tazu_event_loop_group *group = tazu_event_loop_group_new_default(tazu_default_allocator(), 3, &shutdown);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(tazu_event_loop_group_get_loop_count(group), 3u);
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(tazu_event_loop_group_get_loop_at(group, 3), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    for (int i = 0; i < 10; ++i) {
        // Checks only that the loop belongs to the group, so the way the next loop is chosen may
        // change without breaking the test.
        tazu_event_loop *next = tazu_event_loop_group_get_next_loop(group);
        bool member = false;
        for (size_t j = 0; j < 3; ++j)
            member |= next == tazu_event_loop_group_get_loop_at(group, j);
        EXPECT_TRUE(member);
    }
    tazu_event_loop_group_release(group);
    // Library clean-up must wait until the group reports its shutdown, and the callback writes to
    // a Signal on this stack.
    EXPECT_TRUE(shut.wait());
    tazu_io_library_clean_up();
}

// Thread names as the kernel keeps them (15 characters at most).
std::vector<std::string> s_thread_names() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread may end between the directory listing and this open; the read then fails and
        // leaves an empty name, which matches nothing below.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// "TazuEventLoop" has 13 characters, so " 1" to " 9" reach exactly 15, while " 10" would make 16.
// Of ten threads, nine therefore carry a number and one keeps the bare name.
TEST(EventLoopGroup, NamesLoopThreadsByNumberUntilTheNameWouldNotFit) {
    tazu_io_library_init(tazu_default_allocator());
    Signal shut;
    tazu_shutdown_callback_options shutdown{[](void *ud) { static_cast<Signal *>(ud)->set(); }, &shut};
    tazu_event_loop_group *group = tazu_event_loop_group_new_default(tazu_default_allocator(), 10, &shutdown);
    ASSERT_NE(group, nullptr);
    std::vector<std::string> names;
    ASSERT_TRUE(Signal::waitFor([&] {
        names = s_thread_names();
        // Each thread names itself once it runs.
        return std::count_if(names.begin(), names.end(), [](const std::string &n) {
                   // rfind with position 0 can match only at the start, so this is a prefix test
                   // that counts bare and numbered names alike.
                   return n.rfind("TazuEventLoop", 0) == 0;
               }) == 10;
    }));
    EXPECT_EQ(std::count(names.begin(), names.end(), "TazuEventLoop"), 1);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(std::count(names.begin(), names.end(), "TazuEventLoop " + std::to_string(i)), 1) << i;
    }
    tazu_event_loop_group_release(group);
    EXPECT_TRUE(shut.wait());
    tazu_io_library_clean_up();
}

TEST(IoLibraryInit, RegistersErrorsAndSubjectsOnceAndCleanUpRemovesThem) {
    tazu_io_library_init(tazu_default_allocator());
    // A repeated init must not register anything twice, and it is not counted either: the first
    // clean-up below already removes everything.
    tazu_io_library_init(tazu_default_allocator());
    EXPECT_STREQ(tazu_error_debug_str(TAZU_IO_SOCKET_CLOSED), "tazu-c-io: TAZU_IO_SOCKET_CLOSED, socket is closed.");
    // Raw numbers, not constants, so a change that shifts the numbering is caught even when the
    // constants shift along with it.
    EXPECT_STREQ(tazu_error_name(0x436), "TAZU_ERROR_PKCS11_CKR_CANCEL");
    EXPECT_STREQ(tazu_error_name(0x49B), "TAZU_ERROR_PEM_MALFORMED");
    EXPECT_STREQ(tazu_log_subject_name(0x40F), "pem");
    tazu_io_library_clean_up();
    EXPECT_STREQ(tazu_error_str(TAZU_IO_SOCKET_CLOSED), "Unknown Error Code");
    // A further clean-up with nothing left to remove has to be harmless.
    tazu_io_library_clean_up();
}

} // namespace
