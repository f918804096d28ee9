#ifndef TAZU_COMMON_MEM_TRACE_H
#define TAZU_COMMON_MEM_TRACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

enum tazu_mem_trace_level {
    TAZU_MEMTRACE_NONE = 0,   /* pass-through */
    TAZU_MEMTRACE_BYTES = 1,  /* sizes and times */
    TAZU_MEMTRACE_STACKS = 2, /* also call stacks */
};

/* An allocator that records every live block of |traced| (bookkeeping on the default allocator). |frames_per_stack|
 * of 0 means 8, more than 128 means 128. */
struct tazu_allocator *tazu_mem_tracer_new(
    struct tazu_allocator *traced,
    struct tazu_allocator *unused,
    enum tazu_mem_trace_level level,
    size_t frames_per_stack);

/* Frees the bookkeeping; returns the traced allocator. */
struct tazu_allocator *tazu_mem_tracer_destroy(struct tazu_allocator *trace_allocator);

/* Logs the outstanding blocks (subject "memtrace", TRACE level). */
void tazu_mem_tracer_dump(struct tazu_allocator *trace_allocator);

size_t tazu_mem_tracer_bytes(struct tazu_allocator *trace_allocator);
size_t tazu_mem_tracer_count(struct tazu_allocator *trace_allocator);

#ifdef __cplusplus
}
#endif

#endif
