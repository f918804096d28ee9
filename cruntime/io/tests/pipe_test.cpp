#include "io_test_support.h"

#include <tazu/common/clock.h>
#include <tazu/common/error.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/pipe.h>
#include <tazu/io/shared_library.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using iotest::IoLibrary;
using iotest::Signal;

TEST(SharedLibrary, RunningProgramFindsItsOwnFunctions) {
    tazu_shared_library lib;
    ASSERT_EQ(tazu_shared_library_init(&lib, nullptr), 0);
    tazu_generic_function fn = nullptr;
    ASSERT_EQ(tazu_shared_library_find_function(&lib, "dlopen", &fn), 0);
    EXPECT_NE(fn, nullptr);
    tazu_reset_error();
    EXPECT_EQ(tazu_shared_library_find_function(&lib, "tazu_no_such_symbol_here", &fn), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE);
    tazu_shared_library_clean_up(&lib);
    EXPECT_EQ(lib.library_handle, nullptr);
    tazu_reset_error();
    EXPECT_EQ(tazu_shared_library_find_function(&lib, "dlopen", &fn), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE);
}

TEST(SharedLibrary, LoadsSystemLibraryAndRefusesMissingPath) {
    tazu_shared_library lib;
    ASSERT_EQ(tazu_shared_library_init(&lib, "libz.so.1"), 0);
    tazu_generic_function fn = nullptr;
    ASSERT_EQ(tazu_shared_library_find_function(&lib, "zlibVersion", &fn), 0);
    auto version = reinterpret_cast<const char *(*)(void)>(fn);
    EXPECT_EQ(version()[0], '1');
    tazu_shared_library_clean_up(&lib);

    tazu_reset_error();
    EXPECT_EQ(tazu_shared_library_init(&lib, "/nonexistent/libnothing.so"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SHARED_LIBRARY_LOAD_FAILURE);
    EXPECT_EQ(lib.library_handle, nullptr);
}

TEST(Pipe, NonblockingPipeHasBothFlagsOnBothEnds) {
    int fds[2];
    ASSERT_EQ(tazu_open_nonblocking_posix_pipe(fds), 0);
    for (int fd : fds) {
        EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        close(fd);
    }
}

class PipeOnLoop : public IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(tazu_event_loop_run(loop), 0);
        ASSERT_EQ(tazu_pipe_init(&readEnd, loop, &writeEnd, loop, tazu_default_allocator()), 0);
    }
    void TearDown() override {
        onLoop([this] {
            if (readEnd.impl_data)
                tazu_pipe_clean_up_read_end(&readEnd);
            if (writeEnd.impl_data)
                tazu_pipe_clean_up_write_end(&writeEnd);
        });
        tazu_event_loop_destroy(loop);
        IoLibrary::TearDown();
    }
    void onLoop(const std::function<void()> &fn) { iotest::runOnLoop(loop, fn); }
    tazu_event_loop *loop = nullptr;
    tazu_pipe_read_end readEnd{};
    tazu_pipe_write_end writeEnd{};
};

struct Completion {
    std::atomic<int> calls{0};
    int error = -1;
    size_t len = 0;
    bool hadWriteEnd = false;
    std::function<void()> then;
    static void fn(tazu_pipe_write_end *end, int err, tazu_byte_cursor src, void *p) {
        auto *c = static_cast<Completion *>(p);
        c->error = err;
        c->len = src.len;
        c->hadWriteEnd = end != nullptr;
        if (c->then)
            c->then();
        c->calls++;
    }
};

TEST_F(PipeOnLoop, OneMebibyteToASlowReaderCompletesOnceWithTheWholeRange) {
    std::string payload(1 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + 3);
    Completion done;
    std::string received;
    Signal allRead;
    struct Reader {
        std::string *received;
        size_t want;
        Signal *allRead;
    } reader{&received, payload.size(), &allRead};

    onLoop([&] {
        ASSERT_EQ(
            tazu_pipe_write(
                &writeEnd, tazu_byte_cursor_from_array(payload.data(), payload.size()), Completion::fn, &done),
            0);
        EXPECT_EQ(done.calls, 0); // the pipe holds far less than 1 MiB
        ASSERT_EQ(
            tazu_pipe_subscribe_to_readable_events(
                &readEnd,
                [](tazu_pipe_read_end *end, int err, void *p) {
                    auto *r = static_cast<Reader *>(p);
                    if (err)
                        return;
                    // Slow reader: at most 4 KiB per readable event, until the pipe is drained.
                    for (;;) {
                        char chunk[4096];
                        tazu_byte_buf buf = tazu_byte_buf_from_empty_array(chunk, sizeof chunk);
                        size_t n = 0;
                        if (tazu_pipe_read(end, &buf, &n))
                            break;
                        r->received->append(chunk, n);
                        if (n == 0)
                            break;
                    }
                    if (r->received->size() == r->want)
                        r->allRead->set();
                },
                &reader),
            0);
        tazu_reset_error();
        EXPECT_EQ(
            tazu_pipe_subscribe_to_readable_events(
                &readEnd, [](tazu_pipe_read_end *, int, void *) {}, nullptr),
            -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_IO_ALREADY_SUBSCRIBED);
    });
    ASSERT_TRUE(allRead.wait());
    ASSERT_TRUE(Signal::waitFor([&] { return done.calls.load() == 1; }));
    EXPECT_EQ(done.error, 0);
    EXPECT_EQ(done.len, payload.size());
    EXPECT_TRUE(received == payload);
}

TEST_F(PipeOnLoop, ReadOfAnEmptyPipeWouldBlockAndCallsOffTheLoopAreRefused) {
    char c;
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(&c, 1);
    tazu_reset_error();
    EXPECT_EQ(tazu_pipe_read(&readEnd, &buf, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_READ_WOULD_BLOCK);
    Completion done;
    EXPECT_EQ(tazu_pipe_write(&writeEnd, tazu_byte_cursor_from_c_str("x"), Completion::fn, &done), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    EXPECT_EQ(tazu_pipe_get_read_end_event_loop(&readEnd), loop);
    EXPECT_EQ(tazu_pipe_get_write_end_event_loop(&writeEnd), loop);
}

TEST_F(PipeOnLoop, CleaningUpWithQueuedWritesCompletesEachWithBrokenPipe) {
    std::string big(1 << 20, 'z');
    Completion first, second, third;
    onLoop([&] {
        ASSERT_EQ(
            tazu_pipe_write(&writeEnd, tazu_byte_cursor_from_array(big.data(), big.size()), Completion::fn, &first), 0);
        ASSERT_EQ(tazu_pipe_write(&writeEnd, tazu_byte_cursor_from_c_str("ab"), Completion::fn, &second), 0);
        ASSERT_EQ(tazu_pipe_write(&writeEnd, tazu_byte_cursor_from_c_str("cde"), Completion::fn, &third), 0);
        ASSERT_EQ(tazu_pipe_clean_up_write_end(&writeEnd), 0);
        EXPECT_EQ(writeEnd.impl_data, nullptr);
        tazu_reset_error();
        EXPECT_EQ(tazu_pipe_clean_up_write_end(&writeEnd), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_IO_BROKEN_PIPE);
    });
    for (Completion *c : {&first, &second, &third}) {
        EXPECT_EQ(c->calls, 1);
        EXPECT_EQ(c->error, TAZU_IO_BROKEN_PIPE);
        EXPECT_FALSE(c->hadWriteEnd);
    }
    EXPECT_EQ(second.len, 2u);
    EXPECT_EQ(third.len, 3u);
}

TEST_F(PipeOnLoop, CleaningUpTheWriteEndInsideACompletionStopsProcessing) {
    Completion first, second;
    first.then = [&] { EXPECT_EQ(tazu_pipe_clean_up_write_end(&writeEnd), 0); };
    onLoop([&] {
        ASSERT_EQ(tazu_pipe_write(&writeEnd, tazu_byte_cursor_from_c_str("one"), Completion::fn, &first), 0);
        // The first write completed at once and cleaned the end up; nothing more may be queued.
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(first.error, 0);
        EXPECT_TRUE(first.hadWriteEnd);
        tazu_reset_error();
        EXPECT_EQ(tazu_pipe_write(&writeEnd, tazu_byte_cursor_from_c_str("two"), Completion::fn, &second), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_IO_BROKEN_PIPE);
    });
    EXPECT_EQ(second.calls, 0);
}

TEST_F(PipeOnLoop, ClosedWriteEndReadsAsZeroBytes) {
    Signal eof;
    onLoop([&] {
        ASSERT_EQ(
            tazu_pipe_subscribe_to_readable_events(
                &readEnd,
                [](tazu_pipe_read_end *end, int err, void *p) {
                    char c[8];
                    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(c, sizeof c);
                    size_t n = 99;
                    if (err == 0 && tazu_pipe_read(end, &buf, &n) == 0 && n == 0) {
                        static_cast<Signal *>(p)->set();
                    }
                    if (err)
                        static_cast<Signal *>(p)->set();
                },
                &eof),
            0);
        ASSERT_EQ(tazu_pipe_clean_up_write_end(&writeEnd), 0);
    });
    ASSERT_TRUE(eof.wait());
    onLoop([&] {
        EXPECT_EQ(tazu_pipe_unsubscribe_from_readable_events(&readEnd), 0);
        tazu_reset_error();
        EXPECT_EQ(tazu_pipe_unsubscribe_from_readable_events(&readEnd), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_IO_NOT_SUBSCRIBED);
    });
}

} // namespace
