/*
 * Answers questions about the machine and the current process: processors, file handle limits,
 * memory use and an attached tracer. Most functions ask the system anew on each call. The
 * environment object instead takes its processor figures once at load time and shares them through
 * a reference count, with s_destroy_env as the registered destructor.
 */
#include <tazu/common/system_info.h>

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/ref_count.h>

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

struct tazu_system_environment {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_byte_buf virtualization_vendor;
    struct tazu_byte_buf product_name;
    enum tazu_platform_os os;
    size_t cpu_count;
    size_t cpu_group_count;
    void *impl;
};

size_t tazu_system_info_processor_count(void) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    /* sysconf returns -1 on failure, so callers get at least 1 and can divide by it or size arrays
       with it. */
    return count > 0 ? (size_t)count : 1;
}

uint16_t tazu_get_cpu_group_count(void) {
    return 1;
}

size_t tazu_get_cpu_count_for_group(uint16_t group_idx) {
    (void)group_idx;
    /* There is a single group, so any index gives the count of the whole machine. */
    return tazu_system_info_processor_count();
}

void tazu_get_cpu_ids_for_group(uint16_t group_idx, struct tazu_cpu_info *cpu_ids_array, size_t cpu_ids_array_length) {
    (void)group_idx;
    for (size_t i = 0; i < cpu_ids_array_length; ++i) {
        cpu_ids_array[i].cpu_id = -1;
        cpu_ids_array[i].suspected_hyper_thread = false;
    }
    /* Ids are simply the array positions. With 8 entries, 4 to 7 are marked as suspected
       hyper-threads; with 5 entries, 2 to 4 are. */
    for (size_t i = 0; i < cpu_ids_array_length; ++i) {
        cpu_ids_array[i].cpu_id = (int32_t)i;
        /* The upper half: i > count / 2 - 1, written without the unsigned wrap of count / 2 - 1 at count 1. */
        cpu_ids_array[i].suspected_hyper_thread = i + 1 > cpu_ids_array_length / 2;
    }
}

enum tazu_platform_os tazu_get_platform_build_os(void) {
    return TAZU_PLATFORM_OS_DESKTOP;
}

static void s_destroy_env(void *arg) {
    struct tazu_system_environment *env = arg;
    /* The buffers go first, because they and the allocator pointer are stored inside env. */
    tazu_byte_buf_clean_up(&env->virtualization_vendor);
    tazu_byte_buf_clean_up(&env->product_name);
    tazu_mem_release(env->allocator, env);
}

static bool s_is_space(uint8_t c) {
    /* 9 to 13 are the ASCII controls from tab to carriage return. */
    return (c >= 9 && c <= 13) || c == ' ';
}

/* Narrows a view without changing the buffer: " abc\n" gives the 3 bytes "abc". The length is
   tested before each read, so blank or empty input ends at length 0. The view must not outlive the
   buffer. */
static struct tazu_byte_cursor s_trimmed(const struct tazu_byte_buf *buf) {
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(buf);
    while (cursor.len > 0 && s_is_space(cursor.ptr[0])) {
        cursor.ptr++;
        cursor.len--;
    }
    while (cursor.len > 0 && s_is_space(cursor.ptr[cursor.len - 1])) {
        cursor.len--;
    }
    return cursor;
}

struct tazu_system_environment *tazu_system_environment_load(struct tazu_allocator *allocator) {
    /* Zeroed memory leaves both name buffers empty, and nothing below fills them, so the two name
       getters return empty cursors. */
    struct tazu_system_environment *env = tazu_mem_calloc(allocator, 1, sizeof(*env));
    env->allocator = allocator;
    tazu_ref_count_init(&env->ref_count, env, s_destroy_env);
    TAZU_LOGF_DEBUG(
        TAZU_LS_COMMON_GENERAL,
        "id=%p: platform specific environment loading is not implemented for this platform.",
        (void *)env);
    struct tazu_byte_cursor vendor = s_trimmed(&env->virtualization_vendor);
    struct tazu_byte_cursor product = s_trimmed(&env->product_name);
    /* A cursor has no terminator, so the length is passed as the precision, which printf formats
       expect as an int. */
    TAZU_LOGF_TRACE(
        TAZU_LS_COMMON_GENERAL,
        "id=%p: virtualization vendor detected as \"%.*s\"",
        (void *)env,
        (int)vendor.len,
        (const char *)vendor.ptr);
    TAZU_LOGF_TRACE(
        TAZU_LS_COMMON_GENERAL,
        "id=%p: virtualization product name detected as \"%.*s \"",
        (void *)env,
        (int)product.len,
        (const char *)product.ptr);
    env->os = tazu_get_platform_build_os();
    /* Stored once, so processors that go online or offline later do not change what the getters
       report. */
    env->cpu_count = tazu_system_info_processor_count();
    env->cpu_group_count = tazu_get_cpu_group_count();
    return env;
}

struct tazu_system_environment *tazu_system_environment_acquire(struct tazu_system_environment *env) {
    tazu_ref_count_acquire(&env->ref_count);
    return env;
}

void tazu_system_environment_release(struct tazu_system_environment *env) {
    tazu_ref_count_release(&env->ref_count);
}

struct tazu_byte_cursor tazu_system_environment_get_virtualization_vendor(const struct tazu_system_environment *env) {
    return s_trimmed(&env->virtualization_vendor);
}

struct tazu_byte_cursor
tazu_system_environment_get_virtualization_product_name(const struct tazu_system_environment *env) {
    return s_trimmed(&env->product_name);
}

size_t tazu_system_environment_get_processor_count(struct tazu_system_environment *env) {
    return env->cpu_count;
}

size_t tazu_system_environment_get_cpu_group_count(const struct tazu_system_environment *env) {
    return env->cpu_group_count;
}

int tazu_get_pid(void) {
    return (int)getpid();
}

static struct rlimit s_nofile_limits(void) {
    struct rlimit rlimit;
    memset(&rlimit, 0, sizeof(rlimit));
    /* The system call is made inside the assertion, so this macro has to evaluate its argument in
       every build. */
    TAZU_FATAL_ASSERT(
        !getrlimit(RLIMIT_NOFILE, &rlimit) &&
        "getrlimit() should never fail for RLIMIT_NOFILE regardless of user permissions");
    return rlimit;
}

size_t tazu_get_soft_limit_io_handles(void) {
    /* An unlimited setting is not reported separately; it comes back as RLIM_INFINITY converted to
       size_t. */
    return (size_t)s_nofile_limits().rlim_cur;
}

size_t tazu_get_hard_limit_io_handles(void) {
    return (size_t)s_nofile_limits().rlim_max;
}

int tazu_set_soft_limit_io_handles(size_t max_handles) {
    /* setrlimit writes both limits, so the current pair is read first and the hard limit goes back
       unchanged. */
    struct rlimit rlimit = s_nofile_limits();
    /* With a hard limit of 4096, a request for 5000 is rejected here without a system call. */
    if (rlimit.rlim_max != RLIM_INFINITY && max_handles > (size_t)rlimit.rlim_max) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    rlimit.rlim_cur = (rlim_t)max_handles;
    if (setrlimit(RLIMIT_NOFILE, &rlimit) != 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return 0;
}

int tazu_init_memory_usage_for_current_process(struct tazu_memory_usage_stats *memory_usage) {
    /* Cleared first, so the caller sees zeros if the query fails. */
    memset(memory_usage, 0, sizeof(*memory_usage));
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
    }
    /* Linux reports ru_maxrss in KiB already. */
    memory_usage->maxrss = (size_t)usage.ru_maxrss;
    /* Counts major faults only, those that needed I/O. */
    memory_usage->page_faults = (size_t)usage.ru_majflt;
    return 0;
}

bool tazu_is_debugger_present(void) {
    /* The "e" flag closes the descriptor on exec. If the file cannot be opened, the answer is
       false. */
    FILE *status = fopen("/proc/self/status", "re");
    if (status == NULL) {
        return false;
    }
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof(line), status) != NULL) {
        if (strncmp(line, "TracerPid:", 10) == 0) {
            /* The value starts after the 10 characters of "TracerPid:" and some blanks. */
            const char *value = line + 10;
            while (*value == ' ' || *value == '\t') {
                value++;
            }
            /* The kernel writes 0 when no tracer is attached, and a real process id does not begin
               with 0, so the first character decides. */
            traced = *value != '0' && *value != '\0' && *value != '\n';
            break;
        }
    }
    fclose(status);
    return traced;
}
