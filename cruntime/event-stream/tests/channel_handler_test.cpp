/*
 * Tests the event-stream channel handler on a running event loop, with a fake transport at the
 * other end of the channel. A Pipeline feeds bytes from its Wire to the handler and records the
 * messages or errors that come out; writes go the other way and end in the Wire. What the Wire
 * collects belongs to the loop thread, so tests read it through runOnLoop, while received messages
 * sit behind a mutex and completions are awaited through Signals. The Pipeline's destructor shuts
 * down and destroys the channel, which must happen before the fixture destroys the loop.
 */
#include "event_stream_test_support.h"
#include "io_test_support.h"

#include <tazu/common/clock.h>
#include <tazu/event-stream/channel_handler.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using eventstreamtest::alloc;
using eventstreamtest::be32;
using eventstreamtest::frame;
using eventstreamtest::Headers;
using eventstreamtest::Message;
using eventstreamtest::zcrc;
using iotest::runOnLoop;
using iotest::Signal;

// The transport end of the channel: keeps what is written (completing it with |completionError|, or refusing it
// when |refuseWrites|) and the read-window increments it is given.
struct Wire {
    tazu_channel_handler base{};
    std::string written;
    size_t writes = 0;
    std::vector<size_t> increments;
    int completionError = 0;
    bool refuseWrites = false;

    Wire() {
        base.vtable = &kVtable;
        base.alloc = tazu_default_allocator();
        base.impl = this;
    }
    static Wire *self(tazu_channel_handler *h) { return static_cast<Wire *>(h->impl); }
    // Reads start at the wire, so none is expected to arrive here; one that did would be released.
    static int processRead(tazu_channel_handler *, tazu_channel_slot *, tazu_io_message *msg) {
        tazu_mem_release(msg->allocator, msg);
        return 0;
    }
    static int processWrite(tazu_channel_handler *h, tazu_channel_slot *slot, tazu_io_message *msg) {
        Wire *w = self(h);
        // A refused message is neither released nor completed here, so it stays with the sender.
        if (w->refuseWrites)
            return tazu_raise_error(TAZU_IO_SOCKET_CLOSED);
        w->written.append(reinterpret_cast<const char *>(msg->message_data.buffer), msg->message_data.len);
        w->writes++;
        // Completes at once, within the write call, and before the release because the callback is
        // given msg.
        if (msg->on_completion != nullptr)
            msg->on_completion(slot->channel, msg, w->completionError, msg->user_data);
        tazu_mem_release(msg->allocator, msg);
        return 0;
    }
    static int incrementWindow(tazu_channel_handler *h, tazu_channel_slot *, size_t size) {
        self(h)->increments.push_back(size);
        return 0;
    }
    static int
    shutdown(tazu_channel_handler *, tazu_channel_slot *slot, tazu_channel_direction dir, int err, bool now) {
        // The wire has nothing to flush, so either direction finishes shutting down immediately.
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, err, now);
    }
    static size_t initialWindow(tazu_channel_handler *) { return SIZE_MAX; }
    static size_t overhead(tazu_channel_handler *) { return 0; }
    // The Wire is a member of Pipeline and not allocated for the channel, so there is nothing to
    // free.
    static void destroy(tazu_channel_handler *) {}
    // Filled by position, so the order must match the declaration of the vtable struct.
    static constexpr tazu_channel_handler_vtable kVtable = {
        processRead,
        processWrite,
        incrementWindow,
        shutdown,
        initialWindow,
        overhead,
        destroy,
        nullptr,
        nullptr,
        nullptr,
    };
};

// A channel of a wire and an event-stream handler on |loop|.
struct Pipeline {
    tazu_event_loop *loop;
    tazu_channel *channel = nullptr;
    Wire wire;
    tazu_channel_slot *wireSlot = nullptr;
    tazu_channel_handler *handler = nullptr;
    // Guards received, which the handler's callback fills while the test thread may read it.
    std::mutex mutex;
    std::vector<std::string> received; // each message's bytes, or "error <code>"
    Signal setupDone;
    Signal shutDown;
    // Starts at -1 so that a shutdown not yet reported differs from one that ended with error 0.
    std::atomic<int> shutdownError{-1};
    std::atomic<int> shutdownCalls{0};

    // Creates the channel, waits for its setup, then adds the slots on the loop thread, the wire
    // first and the handler after it, so reads run from wire to handler and writes run back.
    // window is the handler's initial read window; manual leaves growing it to the test.
    Pipeline(tazu_event_loop *l, bool backPressure, size_t window = 0, bool manual = false) : loop(l) {
        tazu_channel_options options{};
        options.event_loop = loop;
        options.on_setup_completed = [](tazu_channel *, int, void *ud) {
            static_cast<Pipeline *>(ud)->setupDone.set();
        };
        options.on_shutdown_completed = [](tazu_channel *, int error, void *ud) {
            auto *p = static_cast<Pipeline *>(ud);
            // Both values are stored before the signal, so a test that has waited on shutDown
            // reads the final ones.
            p->shutdownError = error;
            p->shutdownCalls++;
            p->shutDown.set();
        };
        options.setup_user_data = this;
        options.shutdown_user_data = this;
        options.enable_read_back_pressure = backPressure;
        channel = tazu_channel_new(alloc(), &options);
        EXPECT_TRUE(setupDone.wait());
        tazu_event_stream_channel_handler_options handlerOptions{};
        handlerOptions.on_message_received = [](tazu_event_stream_message *message, int error, void *ud) {
            auto *p = static_cast<Pipeline *>(ud);
            std::lock_guard<std::mutex> lock(p->mutex);
            if (message == nullptr) {
                p->received.push_back("error " + std::to_string(error));
            } else {
                p->received.emplace_back(
                    reinterpret_cast<const char *>(tazu_event_stream_message_buffer(message)),
                    tazu_event_stream_message_total_length(message));
            }
        };
        handlerOptions.user_data = this;
        handlerOptions.initial_window_size = window;
        handlerOptions.manual_window_management = manual;
        // The fatal ASSERT macros need a function returning void, which a constructor is not, so
        // they stand in this lambda. A failure ends the lambda, not the constructor.
        runOnLoop(loop, [&] {
            wireSlot = tazu_channel_slot_new(channel);
            ASSERT_EQ(tazu_channel_slot_set_handler(wireSlot, &wire.base), 0);
            handler = tazu_event_stream_channel_handler_new(alloc(), &handlerOptions);
            ASSERT_NE(handler, nullptr);
            tazu_channel_slot *slot = tazu_channel_slot_new(channel);
            ASSERT_EQ(tazu_channel_slot_insert_end(channel, slot), 0);
            ASSERT_EQ(tazu_channel_slot_set_handler(slot, handler), 0);
        });
    }
    ~Pipeline() {
        // A read failure or the test itself may already have shut the channel down; otherwise it
        // is done here, since shutdown has to finish before the channel is destroyed. The wire is
        // still alive at that point, as members are destroyed after this body.
        if (shutdownCalls == 0) {
            tazu_channel_shutdown(channel, 0);
            EXPECT_TRUE(shutDown.wait());
        }
        runOnLoop(loop, [this] { tazu_channel_destroy(channel); });
    }

    // Hands |bytes| to the handler as one read per piece of at most a pool message.
    void feed(const std::string &bytes) {
        runOnLoop(loop, [&] {
            size_t offset = 0;
            while (offset < bytes.size()) {
                tazu_io_message *msg = tazu_channel_acquire_message_from_pool(
                    channel, TAZU_IO_MESSAGE_APPLICATION_DATA, bytes.size() - offset);
                ASSERT_NE(msg, nullptr);
                // The pool may hand out less capacity than asked for, so a long input goes out as
                // several reads.
                size_t take = std::min(msg->message_data.capacity, bytes.size() - offset);
                tazu_byte_buf_write(&msg->message_data, reinterpret_cast<const uint8_t *>(bytes.data()) + offset, take);
                offset += take;
                ASSERT_EQ(tazu_channel_slot_send_message(wireSlot, msg, TAZU_CHANNEL_DIR_READ), 0);
            }
        });
    }
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    // Copies the list on the loop thread, where the wire appends to it, so the test can compare it
    // without a lock.
    std::vector<size_t> increments() {
        std::vector<size_t> out;
        runOnLoop(loop, [&] { out = wire.increments; });
        return out;
    }
};

// What one write reported.
struct Written {
    Message message;
    std::atomic<int> calls{0};
    // Starts at -1, which tells a write not yet reported from one that succeeded with 0.
    std::atomic<int> error{-1};
    Signal done;
    // Signals last, so the waiting test finds error and calls already set. Counting the calls
    // exposes a write reported twice.
    static void callback(tazu_event_stream_message *, int error_code, void *ud) {
        auto *w = static_cast<Written *>(ud);
        w->error = error_code;
        w->calls++;
        w->done.set();
    }
};

// Encodes a message with one string header and a patterned payload. Five characters of event are
// used as the value, so callers pass names of that length. The size is the payload plus 36: 12 for
// the prelude, 20 for the header (1 + 11 + 1 + 2 + 5) and 4 for the trailer, so a 30-byte payload
// gives 66.
std::string makeMessage(const std::string &event, size_t payloadSize) {
    Headers headers;
    EXPECT_EQ(tazu_event_stream_add_string_header(&headers.list, ":event-type", 11, event.data(), 5, 1), 0);
    std::string payload(payloadSize, '\0');
    // The bytes run 3, 10, 17 and so on and repeat after 256, so lost, doubled or shifted bytes
    // show up in a comparison.
    for (size_t i = 0; i < payloadSize; ++i)
        payload[i] = static_cast<char>(i * 7 + 3);
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    Message message;
    EXPECT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, &body), 0);
    return message.bytes();
}

class EventStreamChannelHandler : public eventstreamtest::EventStreamLibrary {
protected:
    void SetUp() override {
        EventStreamLibrary::SetUp();
        loop = tazu_event_loop_new_default(alloc(), tazu_high_res_clock_get_ticks);
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(tazu_event_loop_run(loop), 0);
    }
    // The loop goes before the library it was created under. Pipelines are locals of the test
    // bodies, so their channels are already gone.
    void TearDown() override {
        tazu_event_loop_destroy(loop);
        EventStreamLibrary::TearDown();
    }
    tazu_event_loop *loop = nullptr;
};

// Message boundaries must come from the bytes and not from the reads. The test expects 70 messages
// in all: 65 from the cuts, four from the two packed rounds and the large one.
TEST_F(EventStreamChannelHandler, DeliversEachMessageOnceAndWholeHoweverTheReadsCutIt) {
    Pipeline pipe(loop, false);
    std::string first = makeMessage("first", 30);
    std::string second = makeMessage("secnd", 0);
    // Larger than one pool message (16 KiB): it arrives in three reads.
    std::string large = makeMessage("large", 40000);
    std::vector<std::string> expected;

    // Cuts the 66-byte message at each inner position, 1 to 65, so the break falls everywhere in
    // the prelude, header, payload and trailer.
    for (size_t at = 1; at < first.size(); ++at) {
        pipe.feed(first.substr(0, at));
        pipe.feed(first.substr(at));
        expected.push_back(first);
    }
    pipe.feed(first + second);
    expected.push_back(first);
    expected.push_back(second);
    // Packed with the start of the next message, whose rest comes later.
    pipe.feed(second + first.substr(0, 5));
    pipe.feed(first.substr(5));
    expected.push_back(second);
    expected.push_back(first);
    pipe.feed(large);
    expected.push_back(large);
    // Compared inside EXPECT_TRUE, so a failure prints the message count and not byte strings of
    // up to 40036 bytes.
    EXPECT_TRUE(pipe.messages() == expected) << pipe.messages().size() << " messages";
    EXPECT_EQ(pipe.shutdownCalls, 0);
}

// Each case feeds a bad message followed by a good one. The error must come out once, be the
// reason for the shutdown, and be the last thing delivered, so the good message must not appear.
TEST_F(EventStreamChannelHandler, ReadFailuresAreReportedOnceAndShutTheChannelDown) {
    std::string good = makeMessage("event", 10);
    // Builds a 12-byte prelude with a matching checksum, so that a case fails on its lengths and
    // not on the checksum.
    auto prelude = [](uint32_t total, uint32_t headers) {
        std::string p = be32(total) + be32(headers);
        return p + be32(zcrc(p));
    };
    std::string badPayloadCrc = good;
    // Flips one bit in the trailer, the last four bytes, and leaves the content intact.
    badPayloadCrc[good.size() - 1] ^= 0x40;
    std::string badPreludeCrc = good;
    // Byte 9 lies in the prelude's checksum field, bytes 8 to 11, so the lengths themselves stay
    // valid.
    badPreludeCrc[9] ^= 0x01;
    struct Case {
        const char *name;
        std::string bytes;
        int error;
    } cases[] = {
        // Shorter than its own prelude: without a check the handler would wait for bytes it has already taken.
        {"a prelude announcing 8 bytes", prelude(8, 0) + good, TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH},
        {"a prelude announcing 0 bytes", prelude(0, 0) + good, TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH},
        {"a prelude announcing 15 bytes",
         prelude(15, 0) + "abc" + good,
         TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH},
        {"a length above the maximum", prelude(0x1800001, 0), TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED},
        {"a wrong prelude checksum", badPreludeCrc, TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE},
        {"a wrong payload checksum", badPayloadCrc, TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE},
        {"headers past total - 16", frame(20, 5, "abcd"), TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipe(loop, false);
        pipe.feed(c.bytes + good);
        ASSERT_TRUE(pipe.shutDown.wait());
        EXPECT_EQ(pipe.shutdownError, c.error);
        EXPECT_EQ(pipe.messages(), std::vector<std::string>{"error " + std::to_string(c.error)});
    }
}

// With back pressure on, the handler first opens the window by its initial 1000. It then gives
// back the size of each delivered message, 86 bytes here (36 + 50), unless the window is managed
// by hand. The increments recorded by the wire show each step.
TEST_F(EventStreamChannelHandler, ReadWindowGrowsBackByEachMessageUnlessManagedByHand) {
    std::string message = makeMessage("event", 50);
    {
        SCOPED_TRACE("automatic");
        Pipeline pipe(loop, true, 1000);
        EXPECT_EQ(pipe.increments(), std::vector<size_t>{1000});
        pipe.feed(message);
        ASSERT_EQ(pipe.messages().size(), 1u);
        EXPECT_EQ(pipe.increments(), (std::vector<size_t>{1000, message.size()}));
        // Only a hand-managed window takes explicit increments.
        tazu_event_stream_channel_handler_increment_read_window(pipe.handler, 10);
        EXPECT_EQ(pipe.increments(), (std::vector<size_t>{1000, message.size()}));
    }
    {
        SCOPED_TRACE("by hand");
        Pipeline pipe(loop, true, 1000, true);
        pipe.feed(message);
        ASSERT_EQ(pipe.messages().size(), 1u);
        // The message was delivered, but its 86 bytes are not given back until the test asks.
        EXPECT_EQ(pipe.increments(), std::vector<size_t>{1000});
        // From another thread the increment goes through a channel task, and counts once.
        tazu_event_stream_channel_handler_increment_read_window(pipe.handler, 50);
        // The task runs at some later point on the loop, so the test polls for its effect.
        ASSERT_TRUE(Signal::waitFor([&] { return pipe.increments().size() == 2; }));
        // On the loop thread the increment is applied directly, so the third entry is there as
        // soon as runOnLoop returns.
        runOnLoop(loop, [&] { tazu_event_stream_channel_handler_increment_read_window(pipe.handler, 70); });
        EXPECT_EQ(pipe.increments(), (std::vector<size_t>{1000, 50, 70}));
    }
}

// Queues 40 messages from the test thread without waiting in between, then checks that the wire
// received their bytes joined in call order, with no message split by another.
TEST_F(EventStreamChannelHandler, WritesWholeMessagesInOrderAndReportsEachOnce) {
    Pipeline pipe(loop, false);
    // This makes 40036 bytes, more than two pool messages of 16384 hold, so the first write is
    // still in pieces when others may be queued behind it.
    std::string large = makeMessage("large", 40000);
    // Held by pointer because the handler keeps each Written's address as user data, and that
    // address must not change while the vector grows.
    std::vector<std::unique_ptr<Written>> writes;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        writes.push_back(std::make_unique<Written>());
        std::string bytes = i == 0 ? large : makeMessage("small", static_cast<size_t>(i));
        tazu_byte_buf buf = tazu_byte_buf_from_array(bytes.data(), bytes.size());
        // The message needs its own copy, since bytes ends with this iteration while the write may
        // still be pending.
        ASSERT_EQ(tazu_event_stream_message_from_buffer_copy(&writes.back()->message.m, alloc(), &buf), 0);
        expected += bytes;
        ASSERT_EQ(
            tazu_event_stream_channel_handler_write_message(
                pipe.handler, &writes.back()->message.m, Written::callback, writes.back().get()),
            0);
    }
    for (auto &w : writes)
        ASSERT_TRUE(w->done.wait());
    std::string written;
    size_t chunks = 0;
    runOnLoop(loop, [&] {
        written = pipe.wire.written;
        chunks = pipe.wire.writes;
    });
    EXPECT_TRUE(written == expected);
    // The large message took three pool messages, each of the others one.
    EXPECT_EQ(chunks, 42u);
    for (auto &w : writes) {
        EXPECT_EQ(w->calls, 1);
        EXPECT_EQ(w->error, 0);
    }
}

// In each case the write call itself returns 0, and the failure arrives through the callback,
// exactly once. The message is 20036 bytes, so it does not fit one pool message.
TEST_F(EventStreamChannelHandler, WriteErrorsReachTheCallerAndCancelledWritesSaySo) {
    std::string bytes = makeMessage("event", 20000);
    tazu_byte_buf buf = tazu_byte_buf_from_array(bytes.data(), bytes.size());
    struct Case {
        const char *name;
        void (*arrange)(Pipeline &);
        int error;
        // When false, the test makes no claim about the channel's state after the write.
        bool shutsDown;
    } cases[] = {
        {"the last chunk completes with an error",
         [](Pipeline &p) { p.wire.completionError = TAZU_IO_SOCKET_CLOSED; },
         TAZU_IO_SOCKET_CLOSED,
         false},
        {"the transport refuses the write",
         [](Pipeline &p) { p.wire.refuseWrites = true; },
         TAZU_IO_SOCKET_CLOSED,
         true},
        {"the channel has shut down",
         [](Pipeline &p) {
             // Waits until the shutdown is over, so the write meets a channel that is down and not
             // one still going down.
             tazu_channel_shutdown(p.channel, 0);
             EXPECT_TRUE(p.shutDown.wait());
         },
         TAZU_ERROR_IO_OPERATION_CANCELLED,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipe(loop, false);
        // Must precede the write, so that the wire or channel is already in its failing state when
        // the message is handed over.
        c.arrange(pipe);
        Written written;
        ASSERT_EQ(tazu_event_stream_message_from_buffer_copy(&written.message.m, alloc(), &buf), 0);
        ASSERT_EQ(
            tazu_event_stream_channel_handler_write_message(
                pipe.handler, &written.message.m, Written::callback, &written),
            0);
        ASSERT_TRUE(written.done.wait());
        EXPECT_EQ(written.error, c.error);
        if (c.shutsDown) {
            ASSERT_TRUE(pipe.shutDown.wait());
        }
        // An empty task that passes through the loop, giving a second completion already queued
        // there the chance to run before calls is checked.
        runOnLoop(loop, [] {});
        EXPECT_EQ(written.calls, 1);
    }
}

} // namespace
