#ifndef TAZU_COMMON_SYSTEM_INFO_H
#define TAZU_COMMON_SYSTEM_INFO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

enum tazu_platform_os {
    TAZU_PLATFORM_OS_WINDOWS = 0,
    TAZU_PLATFORM_OS_DESKTOP = 1,
    TAZU_PLATFORM_OS_UNIX = 2,
};

struct tazu_cpu_info {
    int32_t cpu_id; /* -1 when unknown */
    bool suspected_hyper_thread;
};

struct tazu_memory_usage_stats {
    size_t maxrss;      /* peak resident set size, KiB */
    size_t page_faults; /* major page faults */
    size_t _reserved[8];
};

struct tazu_system_environment;

/* Online processors (at least 1). */
size_t tazu_system_info_processor_count(void);
/* Processor groups: 1, no NUMA information is used here. */
uint16_t tazu_get_cpu_group_count(void);
size_t tazu_get_cpu_count_for_group(uint16_t group_idx);
/* Record i gets cpu id i; the upper half of the array is marked as suspected hyper-threads. */
void tazu_get_cpu_ids_for_group(uint16_t group_idx, struct tazu_cpu_info *cpu_ids_array, size_t cpu_ids_array_length);

enum tazu_platform_os tazu_get_platform_build_os(void);

/* Reference-counted bundle of the facts above (count 1). */
struct tazu_system_environment *tazu_system_environment_load(struct tazu_allocator *allocator);
struct tazu_system_environment *tazu_system_environment_acquire(struct tazu_system_environment *env);
void tazu_system_environment_release(struct tazu_system_environment *env);
struct tazu_byte_cursor tazu_system_environment_get_virtualization_vendor(const struct tazu_system_environment *env);
struct tazu_byte_cursor
tazu_system_environment_get_virtualization_product_name(const struct tazu_system_environment *env);
size_t tazu_system_environment_get_processor_count(struct tazu_system_environment *env);
size_t tazu_system_environment_get_cpu_group_count(const struct tazu_system_environment *env);

int tazu_get_pid(void);

size_t tazu_get_soft_limit_io_handles(void);
size_t tazu_get_hard_limit_io_handles(void);
/* Above the hard limit or refused: -1 with TAZU_ERROR_INVALID_ARGUMENT, the limit unchanged. */
int tazu_set_soft_limit_io_handles(size_t max_handles);

/* Peak resident size (KiB) and major faults of this process; -1 with TAZU_ERROR_SYS_CALL_FAILURE. */
int tazu_init_memory_usage_for_current_process(struct tazu_memory_usage_stats *memory_usage);

/* Whether a tracer is attached (TracerPid in /proc/self/status). */
bool tazu_is_debugger_present(void);

#ifdef __cplusplus
}
#endif

#endif
