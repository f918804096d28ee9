/*
 * Captures the current call stack and turns it into text for a stream, the log or a caller-held
 * table. It builds on backtrace and backtrace_symbols, with dladdr as a further source for the
 * table. The feature macro must precede the system headers, or dladdr may not be declared. Arrays
 * from backtrace_symbols are single malloc blocks that go to free, whereas the table comes from
 * the default allocator and has to be released through it.
 */
#define _GNU_SOURCE /* dladdr */

#include <tazu/common/backtrace.h>

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { S_MAX_FRAMES = 128, S_LINE_MAX = 1024 };

size_t tazu_backtrace(void **stack_frames, size_t size) {
    /* backtrace takes an int, and a larger size would turn into a wrong or negative count. */
    if (size > INT_MAX) {
        size = INT_MAX;
    }
    int count = backtrace(stack_frames, (int)size);
    return count > 0 ? (size_t)count : 0;
}

char **tazu_backtrace_symbols(void *const *stack_frames, size_t stack_depth) {
    if (stack_depth > INT_MAX) {
        stack_depth = INT_MAX;
    }
    return backtrace_symbols(stack_frames, (int)stack_depth);
}

/* The dynamic loader's view of a frame: "symbol+0xoff (module) [0xaddr]". Names come from the loaded images and are
 * only ever printed, never handed to a shell. Returns the length, or 0 when the loader knows nothing. */
static size_t s_describe_frame(void *frame, char *line, size_t capacity) {
    Dl_info info;
    memset(&info, 0, sizeof(info));
    if (dladdr(frame, &info) == 0 || info.dli_fname == NULL) {
        return 0;
    }
    int len = 0;
    if (info.dli_sname != NULL) {
        len = snprintf(
            line,
            capacity,
            "%s+0x%lx (%s) [%p]",
            info.dli_sname,
            (unsigned long)((uintptr_t)frame - (uintptr_t)info.dli_saddr),
            info.dli_fname,
            frame);
    } else {
        /* With no symbol name, the offset is counted from the module's load base instead of from a
           function's start. */
        len = snprintf(
            line,
            capacity,
            "(%s+0x%lx) [%p]",
            info.dli_fname,
            (unsigned long)((uintptr_t)frame - (uintptr_t)info.dli_fbase),
            frame);
    }
    if (len <= 0) {
        return 0;
    }
    /* snprintf returns the length it wanted to write: a 1500-character line in a 1024-byte buffer
       reports 1500 and is cut to the 1023 characters present. */
    return (size_t)len < capacity ? (size_t)len : capacity - 1;
}

/* Each frame gets a line from the first source that works: the loader, then backtrace_symbols,
   then the bare address. Pointers come first and text behind them, so one release frees it all. */
char **tazu_backtrace_addr2line(void *const *stack_frames, size_t stack_depth) {
    if (stack_depth == 0) {
        return NULL;
    }
    char **symbols = tazu_backtrace_symbols(stack_frames, stack_depth);
    char line[S_LINE_MAX];

    /* First pass measures, second writes: the table and its lines share one block. */
    size_t table_bytes = stack_depth * sizeof(char *);
    size_t total = table_bytes;
    for (size_t i = 0; i < stack_depth; ++i) {
        size_t len = s_describe_frame(stack_frames[i], line, sizeof(line));
        if (len == 0) {
            len = symbols ? strlen(symbols[i]) : (size_t)snprintf(line, sizeof(line), "[%p]", stack_frames[i]);
        }
        total += len + 1;
    }
    char **table = tazu_mem_acquire(tazu_default_allocator(), total);
    char *cursor = (char *)table + table_bytes;
    for (size_t i = 0; i < stack_depth; ++i) {
        /* The text is chosen by the same steps as in the measuring pass, so that the bytes written
           match the total acquired. */
        size_t len = s_describe_frame(stack_frames[i], line, sizeof(line));
        const char *text = line;
        if (len == 0) {
            if (symbols) {
                text = symbols[i];
                len = strlen(text);
            } else {
                len = (size_t)snprintf(line, sizeof(line), "[%p]", stack_frames[i]);
            }
        }
        memcpy(cursor, text, len);
        cursor[len] = '\0';
        table[i] = cursor;
        cursor += len + 1;
    }
    free(symbols);
    return table;
}

void tazu_backtrace_print(FILE *fp, void *call_site_data) {
    /* Non-NULL data is read as the siginfo_t that a signal handler receives. */
    if (call_site_data) {
        const siginfo_t *siginfo = call_site_data;
        fprintf(fp, "Signal received: %d, errno: %d\n", siginfo->si_signo, siginfo->si_errno);
        if (siginfo->si_signo == SIGSEGV) {
            fprintf(fp, "  SIGSEGV @ 0x%p\n", siginfo->si_addr);
        }
    }
    void *frames[S_MAX_FRAMES];
    size_t count = tazu_backtrace(frames, S_MAX_FRAMES);
    char **symbols = tazu_backtrace_symbols(frames, count);
    if (symbols == NULL) {
        fprintf(fp, "Unable to decode backtrace via backtrace_symbols\n");
        return;
    }
    static const char banner[] = "################################################################################\n";
    fprintf(fp, "%sStack trace:\n%s", banner, banner);
    /* Frame 0 lies in the capture call itself, so it is skipped. */
    for (size_t i = 1; i < count; ++i) {
        fprintf(fp, "%s\n", symbols[i]);
    }
    /* tazu_fatal_assert aborts straight after this call, and abort need not flush streams. */
    fflush(fp);
    free(symbols);
}

void tazu_backtrace_log(int log_level) {
    void *frames[S_MAX_FRAMES];
    size_t count = tazu_backtrace(frames, S_MAX_FRAMES);
    if (count == 0) {
        TAZU_LOGF((enum tazu_log_level)log_level, TAZU_LS_COMMON_GENERAL, "Unable to capture backtrace");
        return;
    }
    char **symbols = tazu_backtrace_symbols(frames, count);
    for (size_t i = 0; i < count; ++i) {
        /* Without symbols a question mark is logged per frame, which still shows the stack depth. */
        TAZU_LOGF((enum tazu_log_level)log_level, TAZU_LS_COMMON_GENERAL, "%s", symbols ? symbols[i] : "?");
    }
    free(symbols);
}
