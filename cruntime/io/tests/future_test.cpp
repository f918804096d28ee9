/*
 * Checks futures (completion, waiting, callbacks and who disposes of a result) and then the
 * asynchronous input streams built on them. The stream tests drive a FakeStream that hands out a
 * string in small pieces, each read returning a future that completes within the call or on a
 * helper thread. Read-to-fill chains such reads until the buffer is full, the stream ends or a
 * read fails. Streams, buffers and counters are locals, so helper threads are joined before these
 * go away.
 */
#include "io_test_support.h"

#include <tazu/common/clock.h>
#include <tazu/common/error.h>
#include <tazu/io/async_stream.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/future.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using iotest::IoLibrary;
using iotest::Signal;

class Future : public IoLibrary {};

// The atomic count is raised after the thread id is stored, so a reader that sees the new count
// also sees the id.
struct Counter {
    std::atomic<int> calls{0};
    std::thread::id thread;
    static void fn(void *p) {
        auto *c = static_cast<Counter *>(p);
        c->thread = std::this_thread::get_id();
        c->calls++;
    }
};

TEST_F(Future, CallbackOnAFinishedFutureRunsAtOnceUnlessOnlyIfNotDone) {
    tazu_future_bool *f = tazu_future_bool_new(tazu_default_allocator());
    tazu_future_bool_set_result(f, true);
    Counter c;
    // A false return means that the future was already finished and the callback will not run; the
    // caller has to go on by itself.
    EXPECT_FALSE(tazu_future_bool_register_callback_if_not_done(f, Counter::fn, &c));
    EXPECT_EQ(c.calls, 0);
    tazu_future_bool_register_callback(f, Counter::fn, &c);
    EXPECT_EQ(c.calls, 1);
    // The callback ran on the registering thread before the call returned, so a caller must not
    // hold a lock that its own callback needs.
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_TRUE(tazu_future_bool_get_result(f));
    tazu_future_bool_release(f);
}

TEST_F(Future, CompletionFromAnotherThreadWakesWaiterAndRunsCallbackOnce) {
    tazu_future_size *f = tazu_future_size_new(tazu_default_allocator());
    Counter c;
    EXPECT_TRUE(tazu_future_size_register_callback_if_not_done(f, Counter::fn, &c));
    // A time-out of zero only asks for the current state and returns false while there is no
    // result.
    EXPECT_FALSE(tazu_future_size_wait(f, 0));
    // The first completion wins: 42 stays, while the later 7 and error 5 are dropped and do not
    // run the callback again.
    std::thread t([&] {
        tazu_future_size_set_result(f, 42);
        tazu_future_size_set_result(f, 7);
        tazu_future_size_set_error(f, 5);
    });
    EXPECT_TRUE(tazu_future_size_wait(f, UINT64_MAX));
    // The waiter may wake while the helper is still running, so the join lets the callback and
    // both late completions finish before anything is checked.
    t.join();
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(tazu_future_size_get_error(f), 0);
    EXPECT_EQ(tazu_future_size_get_result(f), 42u);
    tazu_future_size_release(f);
}

TEST_F(Future, ErrorZeroBecomesUnknown) {
    tazu_future_void *f = tazu_future_void_new(tazu_default_allocator());
    // Error 0 would read as success on a future that has no result, so it is stored as an unknown
    // error.
    tazu_future_void_set_error(f, 0);
    EXPECT_TRUE(tazu_future_void_is_done(f));
    EXPECT_EQ(tazu_future_void_get_error(f), TAZU_ERROR_UNKNOWN);
    tazu_future_void_release(f);
}

// The release and clean-up functions receive only the value, with no user pointer, so they report
// through globals that the test resets before each use.
std::vector<void *> g_released;
void recordRelease(void *p) {
    g_released.push_back(p);
}
int g_cleaned = 0;
void cleanInt(void *addr) {
    // Adds the value where a plain count would hide it: cleaning up 9 once gives 9, twice would
    // give 18 and never leaves 0.
    g_cleaned += *static_cast<int *>(addr);
}

TEST_F(Future, ResultsAreDisposedOfByKind) {
    g_released.clear();
    int a = 0, b = 0;
    tazu_future_impl *f = tazu_future_impl_new_pointer_with_release(tazu_default_allocator(), recordRelease);
    void *pa = &a;
    void *pb = &b;
    // Takes the address of the pointer, so that it can clear the caller's copy when ownership
    // passes to the future.
    tazu_future_impl_set_result_by_move(f, &pa);
    EXPECT_EQ(pa, nullptr); // moved in
    tazu_future_impl_set_result_by_move(f, &pb);
    ASSERT_EQ(g_released.size(), 1u); // the second result is released at once
    EXPECT_EQ(g_released[0], &b);
    void *out = nullptr;
    // Moving the result out makes the caller its owner and leaves the future with nothing to
    // release.
    tazu_future_impl_get_result_by_move(f, &out);
    EXPECT_EQ(out, &a);
    tazu_future_impl_release(f); // moved out: nothing more released
    EXPECT_EQ(g_released.size(), 1u);

    g_cleaned = 0;
    f = tazu_future_impl_new_by_value_with_clean_up(tazu_default_allocator(), sizeof(int), cleanInt);
    int v = 9;
    tazu_future_impl_set_result_by_move(f, &v);
    // The by-value kind copies sizeof(int) bytes and zeroes the source, so the caller's variable
    // no longer holds the value.
    EXPECT_EQ(v, 0);
    // Nobody took the result out, so the last release has to clean it up.
    tazu_future_impl_release(f);
    EXPECT_EQ(g_cleaned, 9);

    // A failed future owns nothing.
    g_released.clear();
    f = tazu_future_impl_new_pointer_with_release(tazu_default_allocator(), recordRelease);
    tazu_future_impl_set_error(f, TAZU_ERROR_SHORT_BUFFER);
    tazu_future_impl_release(f);
    EXPECT_TRUE(g_released.empty());
}

TEST_F(Future, EventLoopCallbackRunsOnTheLoopThread) {
    tazu_event_loop *loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    struct Ctx {
        tazu_event_loop *loop;
        bool onLoop = false;
        Signal done;
    } ctx{loop, false, {}};
    tazu_future_bool *f = tazu_future_bool_new(tazu_default_allocator());
    tazu_future_bool_register_event_loop_callback(
        f,
        loop,
        [](void *p) {
            auto *c = static_cast<Ctx *>(p);
            c->onLoop = tazu_event_loop_thread_is_callers_thread(c->loop);
            c->done.set();
        },
        &ctx);
    // Completes the future from the test thread, so the callback has to be carried over to the
    // loop thread and not run here.
    tazu_future_bool_set_result(f, false);
    // The flag is a plain bool, written before done is set and read after this wait. The loop may
    // be destroyed only after that too, since the callback uses it.
    ASSERT_TRUE(ctx.done.wait());
    EXPECT_TRUE(ctx.onLoop);
    tazu_future_bool_release(f);
    tazu_event_loop_destroy(loop);
}

// ---- asynchronous input streams ----

// Delivers |chunk| bytes per read from |source|; reads complete on a helper thread or at once.
struct FakeStream {
    tazu_async_input_stream base;
    std::string source;
    size_t pos = 0;
    size_t chunk = 10;
    int reads = 0;
    int failOnRead = 0; // 1-based read that fails
    // Chooses how the end is reported: together with the final bytes, or by one more read that
    // returns none.
    bool eofWithLastBytes = false;
    bool async = false;
    // Destroying only sets this flag and frees nothing, because the stream lives on the test's
    // stack.
    bool destroyed = false;
    std::vector<std::thread> threads;

    static tazu_future_bool *read(tazu_async_input_stream *s, tazu_byte_buf *dest) {
        auto *self = static_cast<FakeStream *>(s->impl);
        tazu_future_bool *f = tazu_future_bool_new(tazu_default_allocator());
        // The read's number is fixed here, so a completion on another thread compares its own
        // number with failOnRead even if the counter has moved on.
        int n = ++self->reads;
        auto complete = [self, f, dest, n] {
            if (n == self->failOnRead) {
                tazu_future_bool_set_error(f, TAZU_IO_STREAM_READ_FAILED);
                return;
            }
            size_t room = dest->capacity - dest->len;
            // With 40 source bytes and a 25-byte buffer, three reads take 10, 10 and 5, the last
            // limited by the room left. The position never passes the end, so the subtraction
            // cannot wrap.
            size_t take = std::min({self->chunk, room, self->source.size() - self->pos});
            std::memcpy(dest->buffer + dest->len, self->source.data() + self->pos, take);
            dest->len += take;
            self->pos += take;
            // With 15 bytes and the flag off, the reads take 10, 5 and 0, and only the empty one
            // reports the end. With 25 bytes and the flag on, the third read takes 5 and reports
            // it at once.
            bool eof = self->pos == self->source.size() && (self->eofWithLastBytes || take == 0);
            tazu_future_bool_set_result(f, eof);
        };
        if (self->async) {
            // The helper needs its own reference, taken before it starts: the reader may release
            // the future as soon as it completes, while the helper is still inside the completing
            // call.
            tazu_future_bool_acquire(f);
            self->threads.emplace_back([complete, f] {
                complete();
                tazu_future_bool_release(f);
            });
        } else {
            complete();
        }
        return f;
    }
    static void destroy(tazu_async_input_stream *s) { static_cast<FakeStream *>(s->impl)->destroyed = true; }
    static constexpr tazu_async_input_stream_vtable vtable{destroy, read};

    // Stores this as the implementation pointer, from which the static functions find the object
    // again, so a FakeStream must not be copied or moved.
    FakeStream() { tazu_async_input_stream_init_base(&base, tazu_default_allocator(), &vtable, this); }
    ~FakeStream() {
        for (auto &t : threads)
            t.join();
    }
};

TEST_F(Future, ReadToFillStopsWhenFullOrAtEndOfStream) {
    // Every case reads 10 bytes at a time into a 25-byte buffer and needs three reads. A full
    // buffer alone is not the end of the stream: the first case stops at 25 of 40 bytes and
    // reports false.
    struct Case {
        const char *name;
        size_t sourceLen;
        bool eofWithLastBytes;
        bool async;
        bool expectEof;
        size_t expectLen;
        int expectReads;
    } cases[] = {
        {"full first", 40, false, false, false, 25, 3},
        {"ends with the third read", 25, true, false, true, 25, 3},
        {"ends with an empty read", 15, false, false, true, 15, 3},
        {"threads complete the reads", 40, false, true, false, 25, 3},
        {"threads, end of stream", 25, true, true, true, 25, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStream s;
        s.source = std::string(c.sourceLen, 'x');
        s.eofWithLastBytes = c.eofWithLastBytes;
        s.async = c.async;
        char storage[25];
        tazu_byte_buf dest = tazu_byte_buf_from_empty_array(storage, sizeof storage);
        tazu_future_bool *f = tazu_async_input_stream_read_to_fill(&s.base, &dest);
        ASSERT_TRUE(tazu_future_bool_wait(f, 5'000'000'000ull));
        ASSERT_EQ(tazu_future_bool_get_error(f), 0);
        EXPECT_EQ(tazu_future_bool_get_result(f), c.expectEof);
        EXPECT_EQ(dest.len, c.expectLen);
        EXPECT_EQ(s.reads, c.expectReads);
        tazu_future_bool_release(f);
        // The future can be done while a helper is still letting go of its references, so the
        // helpers are joined before the stream's lifetime is checked. The list is then cleared,
        // because the destructor would join them again.
        for (auto &t : s.threads)
            t.join();
        s.threads.clear();
        EXPECT_FALSE(s.destroyed);
        tazu_async_input_stream_release(&s.base);
        EXPECT_TRUE(s.destroyed); // the fill released its reference
    }
}

TEST_F(Future, ReadToFillReportsTheFirstErrorAndKeepsEarlierBytes) {
    FakeStream s;
    s.source = std::string(40, 'y');
    s.failOnRead = 2;
    char storage[25];
    tazu_byte_buf dest = tazu_byte_buf_from_empty_array(storage, sizeof storage);
    tazu_future_bool *f = tazu_async_input_stream_read_to_fill(&s.base, &dest);
    // This stream completes each read within the call, so the fill has run to its end before
    // returning and needs no wait.
    ASSERT_TRUE(tazu_future_bool_is_done(f));
    EXPECT_EQ(tazu_future_bool_get_error(f), TAZU_IO_STREAM_READ_FAILED);
    // The first read delivered 10 bytes and the second failed, so those 10 stay and no third read
    // is made.
    EXPECT_EQ(dest.len, 10u);
    tazu_future_bool_release(f);
    tazu_async_input_stream_release(&s.base);
}

TEST_F(Future, FullDestinationFailsWithoutCallingTheStream) {
    FakeStream s;
    char storage[4];
    // This buffer starts with its length equal to its capacity of 4, so there is no room at all,
    // unlike the empty-array form used above.
    tazu_byte_buf dest = tazu_byte_buf_from_array(storage, sizeof storage);
    // The first pass makes a single read, the second a fill; both must refuse the full buffer.
    for (int fill = 0; fill < 2; ++fill) {
        tazu_future_bool *f =
            fill ? tazu_async_input_stream_read_to_fill(&s.base, &dest) : tazu_async_input_stream_read(&s.base, &dest);
        ASSERT_TRUE(tazu_future_bool_is_done(f));
        EXPECT_EQ(tazu_future_bool_get_error(f), TAZU_ERROR_SHORT_BUFFER);
        tazu_future_bool_release(f);
    }
    EXPECT_EQ(s.reads, 0);
    tazu_async_input_stream_release(&s.base);
}

} // namespace
