/*
 * Drives a channel on a live event loop and checks how messages, shutdown, tasks, slot changes and
 * read windows travel through its slots. A typical test starts the channel, makes scripted
 * handlers on the test thread, links them into slots from left to right on the loop thread, and
 * then compares what the handlers and callbacks recorded. Where the channel finishes work in a
 * later loop task, an empty onLoop call lets that task run before the results are read. The window
 * rules are covered by one hand-written batching scenario and by a table of cases run through a
 * parameterised test.
 */
#include "channel_test_support.h"

#include <thread>

namespace {

using iotest::ChannelFixture;
using iotest::Signal;
using iotest::TestHandler;

class Channel : public ChannelFixture {};

TEST_F(Channel, MessagesPassThroughTheStackInBothDirections) {
    startChannel(false);
    TestHandler &left = make("left", nullptr);
    TestHandler &middle = make("middle", nullptr);
    TestHandler &right = make("right", nullptr);
    onLoop([&] {
        // A message sent from a slot goes to the neighbour's handler, not to the sender's own, so
        // left records no "upwards" and right no "downwards". Middle passes both on, and the
        // handlers at the ends release them.
        tazu_channel_slot *s_left = addHandler(left);
        addHandler(middle);
        tazu_channel_slot *s_right = addHandler(right);
        ASSERT_EQ(tazu_channel_slot_send_message(s_left, message("upwards"), TAZU_CHANNEL_DIR_READ), 0);
        ASSERT_EQ(tazu_channel_slot_send_message(s_right, message("downwards"), TAZU_CHANNEL_DIR_WRITE), 0);
    });
    EXPECT_EQ(left.read_data, "");
    EXPECT_EQ(middle.read_data, "upwards");
    EXPECT_EQ(right.read_data, "upwards");
    EXPECT_EQ(middle.write_data, "downwards");
    EXPECT_EQ(left.write_data, "downwards");
    EXPECT_EQ(right.write_data, "");
}

TEST_F(Channel, ShutdownRunsReadLeftToRightThenWriteRightToLeftAndReportsTheFirstError) {
    startChannel(false);
    // The handlers keep a pointer to this local vector, which is gone by TearDown, so the shutdown
    // has to finish inside the test body.
    std::vector<std::string> journal;
    TestHandler &a = make("a", &journal);
    TestHandler &b = make("b", &journal);
    TestHandler &c = make("c", &journal);
    onLoop([&] {
        addHandler(a);
        addHandler(b);
        addHandler(c);
    });
    tazu_channel_shutdown(channel, TAZU_IO_SOCKET_CLOSED);
    // The second call comes after a shutdown was already requested: it must neither replace the
    // first error nor cause a second completion callback.
    tazu_channel_shutdown(channel, TAZU_IO_SOCKET_TIMEOUT);
    ASSERT_TRUE(shutdown_done.wait());
    // One more pass through the loop gives a second completion, if one were queued, the chance to
    // raise shutdown_calls before it is compared with 1.
    onLoop([] {});
    EXPECT_EQ(journal, (std::vector<std::string>{"a:read", "b:read", "c:read", "c:write", "b:write", "a:write"}));
    EXPECT_EQ(shutdown_error, TAZU_IO_SOCKET_CLOSED);
    EXPECT_EQ(shutdown_calls, 1);
}

TEST_F(Channel, WithoutSlotsShutdownCompletesAtOnce) {
    startChannel(false);
    // With no handler to visit, the error has to come back unchanged; 42 also differs from the
    // fixture's starting value of -2.
    tazu_channel_shutdown(channel, 42);
    ASSERT_TRUE(shutdown_done.wait());
    EXPECT_EQ(shutdown_error, 42);
}

// Record of one task run, shared by the thread that runs the task and the test. The status starts
// as RUN_READY, so a CANCELED result can only come from the callback.
struct TaskCtx {
    Signal ran;
    tazu_task_status status = TAZU_TASK_STATUS_RUN_READY;
    std::thread::id thread;
};

void s_task_fn(tazu_channel_task *, void *arg, tazu_task_status status) {
    auto *ctx = static_cast<TaskCtx *>(arg);
    ctx->status = status;
    ctx->thread = std::this_thread::get_id();
    // Set last, because a waiter woken by this signal goes straight on to read status and thread.
    ctx->ran.set();
}

TEST_F(Channel, TaskFromAnotherThreadAfterShutdownRunsAtOnceAsCancelled) {
    startChannel(false);
    tazu_channel_shutdown(channel, 0);
    ASSERT_TRUE(shutdown_done.wait());
    TaskCtx ctx;
    tazu_channel_task task;
    tazu_channel_task_init(&task, s_task_fn, &ctx, "late");
    tazu_channel_schedule_task_now(channel, &task);
    // A zero timeout leaves no time to wait: the callback must already have run inside the
    // schedule call, on this same thread.
    ASSERT_TRUE(ctx.ran.wait(std::chrono::milliseconds(0)));
    EXPECT_EQ(ctx.status, TAZU_TASK_STATUS_CANCELED);
    EXPECT_EQ(ctx.thread, std::this_thread::get_id());
}

TEST_F(Channel, PendingFutureTaskIsCancelledByShutdown) {
    startChannel(false);
    TaskCtx ctx;
    // Both the task and its context are locals, so the channel must be done with them before the
    // test returns; waiting for the cancelled run ensures that.
    tazu_channel_task task;
    tazu_channel_task_init(&task, s_task_fn, &ctx, "future");
    onLoop([&] {
        uint64_t now = 0;
        ASSERT_EQ(tazu_channel_current_clock_time(channel, &now), 0);
        // 3600 * 1000000000 is an hour on a nanosecond clock, so the wait below can succeed only
        // through cancellation.
        tazu_channel_schedule_task_future(channel, &task, now + 3600ULL * 1000000000ULL);
    });
    tazu_channel_shutdown(channel, 0);
    ASSERT_TRUE(ctx.ran.wait());
    EXPECT_EQ(ctx.status, TAZU_TASK_STATUS_CANCELED);
}

TEST_F(Channel, ReplacingAndRemovingKeepTheFirstSlotRight) {
    startChannel(false);
    TestHandler &a = make("a", nullptr);
    TestHandler &b = make("b", nullptr);
    onLoop([&] {
        tazu_channel_slot *first = addHandler(a);
        tazu_channel_slot *replacement = tazu_channel_slot_new(channel);
        // Replacing destroys the handler of the slot that goes; the replacement has none until
        // set_handler gives it b.
        ASSERT_EQ(tazu_channel_slot_replace(first, replacement), 0);
        EXPECT_TRUE(a.destroyed);
        EXPECT_EQ(tazu_channel_get_first_slot(channel), replacement);
        ASSERT_EQ(tazu_channel_slot_set_handler(replacement, &b.base), 0);
        ASSERT_EQ(tazu_channel_slot_remove(replacement), 0);
        EXPECT_TRUE(b.destroyed);
        EXPECT_EQ(tazu_channel_get_first_slot(channel), nullptr);
        tazu_channel_slot *orphan = tazu_channel_slot_new(channel);
        // The channel was empty when this slot was made, so there is no other slot to append it to
        // and the call is refused. addHandler avoids this by checking for the first slot.
        EXPECT_EQ(tazu_channel_slot_insert_end(channel, orphan), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    });
}

// An increment batched on the right while a slot between has no window left: nothing can reach the right to use its
// room, so the batch goes out although that room is above the threshold.
TEST_F(Channel, BatchedIncrementGoesLeftWhileASlotLeftOfItIsClosed) {
    startChannel(true);
    TestHandler &left = make("left", nullptr, SIZE_MAX);
    // Middle and right do not pass on. Middle keeps the bytes it reads, so right's window is not
    // used up, and an increment that reaches middle is only recorded and does not reopen middle's
    // own window.
    TestHandler &middle = make("middle", nullptr, 100, false);
    TestHandler &right = make("right", nullptr, 100000, false);
    tazu_channel_slot *s_left = nullptr;
    tazu_channel_slot *s_middle = nullptr;
    tazu_channel_slot *s_right = nullptr;
    onLoop([&] {
        s_left = addHandler(left);
        s_middle = addHandler(middle);
        s_right = addHandler(right);
    });
    onLoop([] {}); // the window update task
    // Drops the 100000 that right announced as its initial window, leaving only the increments
    // made below.
    middle.increments.clear();

    // While the middle slot is open, the right's increment waits for its own window to fall to the threshold.
    onLoop([&] { tazu_channel_slot_increment_read_window(s_right, 10); });
    onLoop([] {});
    EXPECT_TRUE(middle.increments.empty());

    // The middle window closes: the batch goes.
    onLoop([&] {
        ASSERT_EQ(tazu_channel_slot_send_message(s_left, message(std::string(100, 'x')), TAZU_CHANNEL_DIR_READ), 0);
    });
    onLoop([] {});
    EXPECT_EQ(s_middle->window_size, 0u);
    EXPECT_EQ(middle.increments, (std::vector<size_t>{10}));

    // Still closed: a new increment goes at once.
    onLoop([&] { tazu_channel_slot_increment_read_window(s_right, 7); });
    onLoop([] {});
    EXPECT_EQ(middle.increments, (std::vector<size_t>{10, 7}));
    // Right received no data, so both increments simply add up: 100000 + 10 + 7.
    EXPECT_EQ(s_right->window_size, 100017u);
}

// Window updates and back-pressure: the right handler opens |right_window|; a read of |len| bytes is sent from the
// left; then the right handler opens |increment| more.
struct WindowCase {
    const char *name;
    bool back_pressure;
    size_t right_window;
    size_t len;
    int send_result;
    // Compared only when send_result is not 0.
    int send_error;
    // Room the left slot sees to its right after the send, before the increment is applied.
    size_t window_after_send;
    size_t increment;
    size_t left_increments_total; // what reaches the leftmost handler, initial window included
};

class ChannelWindow : public ChannelFixture, public ::testing::WithParamInterface<WindowCase> {};

// For "increment reopens the window", right opens 10, the 10 bytes bring the window to 0, and the
// increment of 5 then reaches left, whose total is 10 + 5 = 15.
TEST_P(ChannelWindow, FollowsTheCase) {
    const WindowCase &c = GetParam();
    startChannel(c.back_pressure);
    TestHandler &left = make("left", nullptr, SIZE_MAX);
    TestHandler &right = make("right", nullptr, c.right_window, false);
    tazu_channel_slot *s_left = nullptr;
    tazu_channel_slot *s_right = nullptr;
    onLoop([&] {
        s_left = addHandler(left);
        s_right = addHandler(right);
    });
    onLoop([] {}); // the window update task
    onLoop([&] {
        EXPECT_EQ(tazu_channel_slot_downstream_read_window(s_left), c.back_pressure ? c.right_window : SIZE_MAX);
        tazu_io_message *msg = message(std::string(c.len, 'x'));
        int result = tazu_channel_slot_send_message(s_left, msg, TAZU_CHANNEL_DIR_READ);
        EXPECT_EQ(result, c.send_result);
        if (result != 0) {
            EXPECT_EQ(tazu_last_error(), c.send_error);
            // A refused send leaves the message with the caller, who must release it; after a
            // successful one the receiving handler does.
            tazu_mem_release(msg->allocator, msg);
        }
        EXPECT_EQ(tazu_channel_slot_downstream_read_window(s_left), c.window_after_send);
        if (c.increment > 0) {
            EXPECT_EQ(tazu_channel_slot_increment_read_window(s_right, c.increment), 0);
        }
    });
    // The increment reaches left in a later loop task, so summing without this pass could miss it.
    onLoop([] {});
    size_t total = 0;
    for (size_t inc : left.increments)
        total += inc;
    EXPECT_EQ(total, c.left_increments_total);
}

// A refused read takes nothing from the window: 11 bytes against 10 leave 10. In the batching case
// 100000 - 10 = 99990 is still far above the threshold, so the 7 is held back and left has seen
// only the initial 100000.
const WindowCase kWindowCases[] = {
    {"exact window accepted and drops to zero", true, 10, 10, 0, 0, 0, 0, 10},
    {"larger than window refused", true, 10, 11, -1, TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW, 10, 0, 10},
    {"increment reopens the window", true, 10, 10, 0, 0, 0, 5, 15},
    {"zero window refuses any data", true, 0, 1, -1, TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW, 0, 0, 0},
    {"without back-pressure windows are unlimited", false, 10, 100, 0, 0, SIZE_MAX, 5, 0},
    // Above twice the fragment size an increment is batched: it waits until the window falls to the threshold.
    {"large window batches increments", true, 100000, 10, 0, 0, 99990, 7, 100000},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelWindow, ::testing::ValuesIn(kWindowCases), [](const ::testing::TestParamInfo<WindowCase> &info) {
        // GoogleTest names may hold only letters, digits and underscores, so spaces and hyphens
        // are replaced. Case names must still differ after that.
        std::string name = info.param.name;
        for (char &ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

} // namespace
