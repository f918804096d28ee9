/* posix_memalign, sysconf and siginfo_t are POSIX, outside strict C11. */
#define _POSIX_C_SOURCE 200809L

#include <tazu/common/backtrace.h>

#include <execinfo.h>
#include <signal.h>
#include <stdlib.h>

/* Renders the stack with what the C library offers (backtrace(3), backtrace_symbols(3)); no external tools. */

enum { S_MAX_FRAMES = 128 };

void tazu_backtrace_print(FILE *fp, void *call_site_data) {
    if (call_site_data != NULL) {
        const siginfo_t *info = call_site_data;
        fprintf(fp, "Signal received: %d, errno: %d\n", info->si_signo, info->si_errno);
        if (info->si_signo == SIGSEGV) {
            fprintf(fp, "  SIGSEGV @ 0x%p\n", info->si_addr);
        }
    }

    void *frames[S_MAX_FRAMES];
    const int count = backtrace(frames, S_MAX_FRAMES);
    /* backtrace_symbols allocates with the C library's malloc; it is freed the same way, outside any allocator. */
    char **symbols = backtrace_symbols(frames, count);
    if (symbols == NULL) {
        fprintf(fp, "Unable to decode backtrace via backtrace_symbols\n");
        fflush(fp);
        return;
    }
    static const char s_banner[] = "################################################################################";
    fprintf(fp, "%s\nStack trace:\n%s\n", s_banner, s_banner);
    /* Frame 0 is this function. */
    for (int i = 1; i < count; ++i) {
        fprintf(fp, "%s\n", symbols[i]);
    }
    fflush(fp);
    free(symbols);
}
