/*
 * Tests an allocator wrapper that forwards requests to another allocator while keeping account of
 * what is still outstanding, in bytes and blocks and optionally with call stacks. The counting
 * tests allocate and release through the tracer and compare its totals with the wrapped
 * allocator's own count. The dump tests install a capturing logger, leak on purpose, and read the
 * report back as text. Blocks must be released before the tracer is destroyed, since it is the
 * allocator they are returned through.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>
#include <tazu/common/mem_trace.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TracerCase {
    const char *name;
    tazu_mem_trace_level level;
};

// Counting must not depend on whether stacks are also recorded, so the same test runs at both
// levels.
const TracerCase kLevels[] = {{"bytes", TAZU_MEMTRACE_BYTES}, {"stacks", TAZU_MEMTRACE_STACKS}};

TEST(MemTracer, CountsOutstandingBlocksAndBytes) {
    for (const auto &c : kLevels) {
        SCOPED_TRACE(c.name);
        commontest::CountingAllocator traced;
        // The tracer has no record of this block, yet it is released through the tracer further
        // down.
        void *before = tazu_mem_acquire(traced.get(), 10); // allocated before tracing
        tazu_allocator *tracer = tazu_mem_tracer_new(traced.get(), nullptr, c.level, 0);
        void *a = tazu_mem_acquire(tracer, 100);
        void *b = tazu_mem_calloc(tracer, 5, 10);
        // 100 from the acquire plus 5 * 10 from the calloc.
        EXPECT_EQ(150u, tazu_mem_tracer_bytes(tracer));
        EXPECT_EQ(2u, tazu_mem_tracer_count(tracer));
        tazu_mem_release(tracer, a);
        EXPECT_EQ(50u, tazu_mem_tracer_bytes(tracer));
        EXPECT_EQ(1u, tazu_mem_tracer_count(tracer));
        // An unknown block is passed on to the wrapped allocator but leaves the totals at 50 bytes
        // in 1 block; subtracting it would corrupt the count.
        tazu_mem_release(tracer, before);
        EXPECT_EQ(50u, tazu_mem_tracer_bytes(tracer));
        EXPECT_EQ(1u, tazu_mem_tracer_count(tracer));
        // The resized block replaces its old entry: 50 bytes become 400 and the count stays 1. The
        // pointer is passed by address because the block may move.
        ASSERT_EQ(0, tazu_mem_realloc(tracer, &b, 50, 400));
        EXPECT_EQ(400u, tazu_mem_tracer_bytes(tracer));
        EXPECT_EQ(1u, tazu_mem_tracer_count(tracer));
        tazu_mem_release(tracer, b);
        EXPECT_EQ(0u, tazu_mem_tracer_bytes(tracer));
        // Destroying the tracer hands back the allocator it wrapped, which remains usable.
        EXPECT_EQ(traced.get(), tazu_mem_tracer_destroy(tracer));
        EXPECT_EQ(0u, traced.outstanding);
    }
}

TEST(MemTracer, LevelNonePassesThrough) {
    commontest::CountingAllocator traced;
    tazu_allocator *tracer = tazu_mem_tracer_new(traced.get(), nullptr, TAZU_MEMTRACE_NONE, 0);
    void *a = tazu_mem_acquire(tracer, 64);
    // Exactly one block is outstanding, so at this level the tracer's own storage does not come
    // from the allocator it wraps.
    EXPECT_EQ(1u, traced.outstanding);
    EXPECT_EQ(0u, tazu_mem_tracer_bytes(tracer));
    EXPECT_EQ(0u, tazu_mem_tracer_count(tracer));
    tazu_mem_release(tracer, a);
    EXPECT_EQ(0u, traced.outstanding);
    tazu_mem_tracer_destroy(tracer);
}

TEST(MemTracer, TracksFromManyThreads) {
    tazu_allocator *tracer = tazu_mem_tracer_new(tazu_default_allocator(), nullptr, TAZU_MEMTRACE_STACKS, 500);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([tracer] {
            std::vector<void *> held;
            for (int i = 0; i < 2000; ++i) {
                // Sizes cycle from 1 to 100 bytes and each thread keeps at most 50 blocks, so
                // acquires and releases from six threads overlap constantly.
                held.push_back(tazu_mem_acquire(tracer, 1 + i % 100));
                if (held.size() > 50) {
                    tazu_mem_release(tracer, held.front());
                    held.erase(held.begin());
                }
            }
            for (void *p : held) {
                tazu_mem_release(tracer, p);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    // Checked after the joins; a lost update in any thread would leave a total other than zero.
    EXPECT_EQ(0u, tazu_mem_tracer_bytes(tracer));
    EXPECT_EQ(0u, tazu_mem_tracer_count(tracer));
    tazu_mem_tracer_destroy(tracer);
}

struct CapturedLog {
    // Initialised before the constructor body runs, which passes the stream to the logger.
    FILE *file = tmpfile();
    tazu_logger logger{};
    CapturedLog() {
        tazu_logger_standard_options options{TAZU_LL_TRACE, nullptr, file};
        EXPECT_EQ(0, tazu_logger_init_noalloc(&logger, tazu_default_allocator(), &options));
        tazu_logger_set(&logger);
    }
    ~CapturedLog() {
        // Order matters: uninstall the logger so nothing else logs, clean it up, and only then
        // close the stream it writes to.
        tazu_logger_set(nullptr);
        tazu_logger_clean_up(&logger);
        fclose(file);
    }
    // Returns the whole log from its beginning on each call. Reading to the end also leaves the
    // position there, so later lines are appended.
    std::string text() {
        fflush(file);
        rewind(file);
        std::string out;
        int c = 0;
        while ((c = fgetc(file)) != EOF) {
            out.push_back(static_cast<char>(c));
        }
        return out;
    }
};

void *leakFromHere(tazu_allocator *tracer, size_t size) {
    return tazu_mem_acquire(tracer, size);
}

TEST(MemTracer, DumpReportsLeaksByAllocationAndByStack) {
    commontest::CommonTables tables;
    CapturedLog log;
    tazu_allocator *tracer = tazu_mem_tracer_new(tazu_default_allocator(), nullptr, TAZU_MEMTRACE_STACKS, 8);
    tazu_mem_tracer_dump(tracer);
    EXPECT_EQ("", log.text()) << "nothing outstanding: nothing logged";

    void *first = leakFromHere(tracer, 100);
    void *second = leakFromHere(tracer, 50);
    tazu_mem_tracer_dump(tracer);
    std::string text = log.text();
    // The banner lines are 80 characters wide. "#  BEGIN MEMTRACE DUMP" takes 22, so 79 - 22 = 57
    // spaces and a closing # fill the rest; the END line has 20 and gets 59 spaces.
    const std::string hashes(80, '#');
    const std::string tildes(50, '~');
    std::vector<std::string> expected_in_order = {
        hashes,
        "#  BEGIN MEMTRACE DUMP" + std::string(79 - 22, ' ') + "#",
        "tracer: 150 bytes still allocated in 2 allocations",
        tildes,
        "Leaks in order of allocation:",
        "ALLOC 100 bytes, stacktrace:",
        "ALLOC 50 bytes, stacktrace:",
        "Stacks by bytes leaked:",
        "Stacks by number of leaks:",
        "#  END MEMTRACE DUMP" + std::string(79 - 20, ' ') + "#",
    };
    size_t at = 0;
    for (const auto &piece : expected_in_order) {
        // Each search starts where the previous match ended, so the pieces must appear in this
        // order, though other text may stand between them.
        size_t found = text.find(piece, at);
        ASSERT_NE(std::string::npos, found) << "missing in order: " << piece << "\n" << text;
        at = found + piece.size();
    }
    EXPECT_NE(std::string::npos, text.find("[memtrace]"));
    tazu_mem_release(tracer, first);
    tazu_mem_release(tracer, second);
    tazu_mem_tracer_destroy(tracer);
}

// Allocates at the bottom of a recursion, giving a stack at least depth + 1 calls deep.
void *deepLeak(tazu_allocator *tracer, int depth) {
    if (depth == 0) {
        return tazu_mem_acquire(tracer, 7);
    }
    void *p = deepLeak(tracer, depth - 1);
    asm volatile("" ::: "memory"); // keep the recursion out of tail position
    return p;
}

TEST(MemTracer, ZeroFramesPerStackKeepsEight) {
    commontest::CommonTables tables;
    CapturedLog log;
    tazu_allocator *tracer = tazu_mem_tracer_new(tazu_default_allocator(), nullptr, TAZU_MEMTRACE_STACKS, 0);
    // Thirty levels are far more than eight, so the stack length found below comes from the limit
    // and not from a shallow call chain.
    void *p = deepLeak(tracer, 30);
    tazu_mem_tracer_dump(tracer);
    std::string text = log.text();
    const std::string head = "ALLOC 7 bytes, stacktrace:\n";
    size_t start = text.find(head);
    ASSERT_NE(std::string::npos, start) << text;
    start += head.size();
    // A blank line ends the block's stack, and the text before it holds one frame per line.
    size_t end = text.find("\n\n", start);
    ASSERT_NE(std::string::npos, end);
    std::string stack = text.substr(start, end - start);
    // The last frame's line feed lies outside the cut, hence the + 1: seven line feeds mean eight
    // frames.
    EXPECT_EQ(8, std::count(stack.begin(), stack.end(), '\n') + 1) << stack;
    tazu_mem_release(tracer, p);
    tazu_mem_tracer_destroy(tracer);
}

} // namespace
