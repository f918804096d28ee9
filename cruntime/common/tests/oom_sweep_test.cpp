// Out of memory is never returned to a caller in this runtime: every allocation that cannot be had ends the process
// with one line, except the byte buffer's growth, which retries with exactly the bytes it needs. This sweep fails the
// Nth allocation of a mixed workload for every N and checks that each run either stops with the one line or finishes
// with nothing leaked.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <tazu/common/array_list.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/string.h>

#include "test_support.h"

namespace {

using commontest::CountingAllocator;
using commontest::Cursor;

void Workload(CountingAllocator &counting) {
    tazu_byte_buf buf{};
    tazu_byte_buf_init(&buf, counting.get(), 4);
    for (int i = 0; i < 6; ++i) {
        tazu_byte_cursor chunk = Cursor("0123456789");
        if (tazu_byte_buf_append_dynamic(&buf, &chunk) != 0) {
            std::fputs("append failed\n", stderr);
        }
    }
    tazu_array_list list{};
    tazu_array_list_init_dynamic(&list, counting.get(), 0, sizeof(tazu_byte_cursor));
    tazu_byte_cursor all = tazu_byte_cursor_from_buf(&buf);
    tazu_byte_cursor_split_on_char(&all, '5', &list);
    tazu_string *text = tazu_string_new_from_buf(counting.get(), &buf);
    tazu_string_destroy(text);
    tazu_array_list_clean_up(&list);
    tazu_byte_buf_clean_up(&buf);
}

bool AbortedOrExitedCleanly(int status) {
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}

TEST(OutOfMemorySweep, EveryFailurePointStopsWithOneLineOrRecoversWithoutLeaks) {
    size_t total = 0;
    {
        CountingAllocator counting;
        Workload(counting);
        ASSERT_EQ(counting.outstanding, 0u);
        total = counting.acquires;
    }
    ASSERT_GT(total, 5u);
    for (size_t n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EXIT(
            {
                CountingAllocator counting;
                counting.fail_at = n;
                Workload(counting);
                if (counting.outstanding != 0) {
                    std::fputs("leaked\n", stderr);
                    _exit(1);
                }
                std::fputs("recovered\n", stderr);
                _exit(0);
            },
            AbortedOrExitedCleanly,
            "^(recovered\n|Unhandled OOM encountered in tazu_mem_acquire with allocator)$");
    }
}

} // namespace
