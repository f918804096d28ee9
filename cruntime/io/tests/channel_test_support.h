/*
 * Runs a real channel on its own event loop and fills it with scripted handlers whose records the
 * tests can inspect. TestHandler plugs a C++ object into the C handler interface: the channel
 * calls the static functions in its vtable, and these find the object again through the impl
 * pointer. ChannelFixture owns the loop, the channel and the handlers. A test calls startChannel
 * first, creates handlers with make, and links them with addHandler inside onLoop; TearDown then
 * takes everything apart in reverse.
 */
#pragma once

#include "io_test_support.h"

#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <memory>
#include <string>
#include <vector>

namespace iotest {

// A scriptable handler: passes messages on when it has a neighbour in that direction, else keeps them.
struct TestHandler {
    // The constructor points base.impl at this object, so a TestHandler must stay at one address:
    // a copy would still lead back to the original.
    tazu_channel_handler base{};
    std::string name;
    std::vector<std::string> *journal = nullptr; // shared record of shutdown calls, "name:read" / "name:write"
    size_t initial_window = SIZE_MAX;
    size_t overhead = 0;
    // When false, messages and window increments stop at this handler, which lets a test hold a
    // window closed.
    bool pass_through = true;
    bool echo = false; // answers what it reads with the same bytes, toward the socket
    std::string read_data;
    std::string write_data;
    // Sizes announced by the slot to the right, in order of arrival, including its initial window.
    std::vector<size_t> increments;
    bool destroyed = false;

    TestHandler(std::string n, std::vector<std::string> *j, size_t window = SIZE_MAX, bool pass = true)
        : name(std::move(n)), journal(j), initial_window(window), pass_through(pass) {
        base.vtable = &kVtable;
        base.alloc = tazu_default_allocator();
        base.impl = this;
    }

    static TestHandler *self(tazu_channel_handler *h) { return static_cast<TestHandler *>(h->impl); }

    // Records the bytes, then does one of three things: echo, pass on to the right, or keep. Echo
    // is checked first and so wins over pass_through. The incoming message is either sent on or
    // released here.
    static int processRead(tazu_channel_handler *h, tazu_channel_slot *slot, tazu_io_message *msg) {
        TestHandler *t = self(h);
        t->read_data.append(reinterpret_cast<const char *>(msg->message_data.buffer), msg->message_data.len);
        if (t->echo) {
            tazu_io_message *answer = tazu_channel_acquire_message_from_pool(
                slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, msg->message_data.len);
            tazu_byte_cursor bytes = tazu_byte_cursor_from_buf(&msg->message_data);
            EXPECT_EQ(tazu_byte_buf_append(&answer->message_data, &bytes), 0);
            // The cursor points into msg, so the release has to come after the copy.
            tazu_mem_release(msg->allocator, msg);
            return tazu_channel_slot_send_message(slot, answer, TAZU_CHANNEL_DIR_WRITE);
        }
        if (t->pass_through && slot->adj_right != nullptr) {
            return tazu_channel_slot_send_message(slot, msg, TAZU_CHANNEL_DIR_READ);
        }
        tazu_mem_release(msg->allocator, msg);
        return 0;
    }
    static int processWrite(tazu_channel_handler *h, tazu_channel_slot *slot, tazu_io_message *msg) {
        TestHandler *t = self(h);
        t->write_data.append(reinterpret_cast<const char *>(msg->message_data.buffer), msg->message_data.len);
        if (t->pass_through && slot->adj_left != nullptr) {
            return tazu_channel_slot_send_message(slot, msg, TAZU_CHANNEL_DIR_WRITE);
        }
        // The end of the line plays the socket: a message it takes is written, and its writer told so.
        if (msg->on_completion != nullptr)
            msg->on_completion(slot->channel, msg, 0, msg->user_data);
        tazu_mem_release(msg->allocator, msg);
        return 0;
    }
    // Called when the slot to the right opens its window. Opening this slot's own window by the
    // same size carries the increment one step further left; at the leftmost slot it ends here.
    static int incrementWindow(tazu_channel_handler *h, tazu_channel_slot *slot, size_t size) {
        TestHandler *t = self(h);
        t->increments.push_back(size);
        if (t->pass_through && slot->adj_left != nullptr) {
            return tazu_channel_slot_increment_read_window(slot, size);
        }
        return 0;
    }
    // Notes the call and reports completion at once with the same error, which lets the channel
    // move on to the next slot. The journal therefore shows the order in which the slots were
    // visited.
    static int
    shutdown(tazu_channel_handler *h, tazu_channel_slot *slot, tazu_channel_direction dir, int err, bool now) {
        TestHandler *t = self(h);
        if (t->journal != nullptr)
            t->journal->push_back(t->name + (dir == TAZU_CHANNEL_DIR_READ ? ":read" : ":write"));
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, err, now);
    }
    static size_t initialWindow(tazu_channel_handler *h) { return self(h)->initial_window; }
    static size_t messageOverhead(tazu_channel_handler *h) { return self(h)->overhead; }
    // Only sets a flag. The memory belongs to the fixture, so tests can still look at a handler
    // after its slot is gone.
    static void destroy(tazu_channel_handler *h) { self(h)->destroyed = true; }

    // The entries are matched by position and must follow the field order of the C struct.
    static constexpr tazu_channel_handler_vtable kVtable = {
        processRead,
        processWrite,
        incrementWindow,
        shutdown,
        initialWindow,
        messageOverhead,
        destroy,
        nullptr,
        nullptr,
        nullptr,
    };
};

// A running loop and one channel on it.
class ChannelFixture : public IoLibrary {
protected:
    void startChannel(bool back_pressure) {
        loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(tazu_event_loop_run(loop), 0);
        tazu_channel_options options{};
        options.event_loop = loop;
        options.on_setup_completed = [](tazu_channel *, int error, void *ud) {
            // The callbacks are plain function pointers and cannot capture, so the fixture comes
            // in through the user data. Each one stores its results before setting the signal that
            // the test thread waits on.
            auto *self = static_cast<ChannelFixture *>(ud);
            self->setup_error = error;
            self->setup_done.set();
        };
        options.on_shutdown_completed = [](tazu_channel *, int error, void *ud) {
            auto *self = static_cast<ChannelFixture *>(ud);
            self->shutdown_error = error;
            self->shutdown_calls++;
            self->shutdown_done.set();
        };
        options.setup_user_data = this;
        options.shutdown_user_data = this;
        options.enable_read_back_pressure = back_pressure;
        channel = tazu_channel_new(tazu_default_allocator(), &options);
        ASSERT_NE(channel, nullptr);
        // Setup is reported through the callback, so the channel is not used until this signal
        // arrives.
        ASSERT_TRUE(setup_done.wait());
        ASSERT_EQ(setup_error, 0);
    }
    // Takes things down from the inside out: channel, loop, library. A test that has already seen
    // its shutdown complete has a nonzero shutdown_calls and skips that step.
    void TearDown() override {
        if (channel != nullptr) {
            // A channel is shut down before it is destroyed: shutdown cancels its pending tasks.
            if (shutdown_calls == 0) {
                tazu_channel_shutdown(channel, 0);
                EXPECT_TRUE(shutdown_done.wait());
            }
            // Destroying the channel also calls destroy on the remaining handlers; they still
            // exist, because owned outlives TearDown.
            runOnLoop(loop, [this] { tazu_channel_destroy(channel); });
        }
        tazu_event_loop_destroy(loop);
        IoLibrary::TearDown();
    }
    // Tests pass lambdas that capture locals by reference and read the results on the next line,
    // so this must return only after fn has run.
    void onLoop(const std::function<void()> &fn) { runOnLoop(loop, fn); }
    // Appends a slot at the right end and gives it the handler, so the order of calls is the order
    // from left to right.
    tazu_channel_slot *addHandler(TestHandler &handler) {
        tazu_channel_slot *slot = tazu_channel_slot_new(channel);
        EXPECT_NE(slot, nullptr);
        // In an empty channel the new slot is already the first one, and insert_end would fail
        // with INVALID_STATE.
        if (tazu_channel_get_first_slot(channel) != slot) {
            EXPECT_EQ(tazu_channel_slot_insert_end(channel, slot), 0);
        }
        EXPECT_EQ(tazu_channel_slot_set_handler(slot, &handler.base), 0);
        return slot;
    }
    // The message belongs to the caller until a send succeeds.
    tazu_io_message *message(const std::string &text) {
        tazu_io_message *msg =
            tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, text.size());
        EXPECT_NE(msg, nullptr);
        tazu_byte_cursor cur = tazu_byte_cursor_from_array(text.data(), text.size());
        EXPECT_EQ(tazu_byte_buf_append(&msg->message_data, &cur), 0);
        return msg;
    }

    // Handlers live as long as the fixture: the channel destroys them in TearDown.
    template <typename... Args> TestHandler &make(Args &&...args) {
        // Each handler is allocated separately, so the references given out and the pointers held
        // by slots stay valid when the vector grows.
        owned.push_back(std::make_unique<TestHandler>(std::forward<Args>(args)...));
        return *owned.back();
    }

    std::vector<std::unique_ptr<TestHandler>> owned;
    tazu_event_loop *loop = nullptr;
    tazu_channel *channel = nullptr;
    Signal setup_done;
    Signal shutdown_done;
    // Starts at -2 rather than 0, so a check for success cannot pass unless the callback has run.
    int setup_error = -2;
    int shutdown_error = -2;
    // Tells TearDown whether a shutdown is still needed, and lets a test check that completion was
    // reported just once.
    int shutdown_calls = 0;
};

} // namespace iotest
