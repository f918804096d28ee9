/*
 * Wraps an allocator so that live blocks are counted and can be reported as leaks. The wrapper's
 * four functions forward to the traced allocator and record or drop the block in a hash table,
 * along with a shared copy of its call stack at the highest level. Bookkeeping memory comes from
 * the default allocator, not from the wrapper, so recording does not trace itself. One mutex
 * guards the tables, while the byte total is atomic. tazu_mem_tracer_dump groups what is left by
 * stack and logs it; tazu_mem_tracer_destroy drops the records and hands back the traced
 * allocator.
 */
#include <tazu/common/mem_trace.h>

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/backtrace.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/clock.h>
#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/mutex.h>
#include <tazu/common/priority_queue.h>

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Limit on frames kept per stack, the number used when the caller passes 0, and the longest text
   for one symbolised stack. */
enum { S_MAX_FRAMES = 128, S_DEFAULT_FRAMES = 8, S_STACK_TEXT_MAX = 4096 };

/* At level NONE the mutex and both tables stay uninitialised, and stacks exists only at level
   STACKS, so check level before touching them. */
struct alloc_tracer {
    struct tazu_allocator *traced_allocator;
    /* The level in effect, which can be lower than the one requested; see s_alloc_tracer_init. */
    enum tazu_mem_trace_level level;
    size_t frames_per_stack;
    /* Sum of the sizes of the recorded live blocks. */
    atomic_size_t allocated;
    struct tazu_mutex mutex;
    struct tazu_hash_table allocs; /* block address -> struct alloc_info */
    struct tazu_hash_table stacks; /* stack id -> struct stack_trace */
};

struct alloc_info {
    size_t size;
    /* Clock ticks at allocation, used to list leaks oldest first. */
    uint64_t time;
    /* Key into the stacks table; stays 0 below level STACKS. */
    uint64_t stack;
};

/* One distinct call stack, shared by the allocations made from it. The block is allocated larger
   than the struct, to hold the frames and then the 64-bit table key. */
struct stack_trace {
    size_t depth;
    void *frames[];
};

/* Given to the allocs table to free its records, so it must use the same allocator that
   s_alloc_tracer_track takes them from. */
static void s_destroy_alloc_info(void *data) {
    tazu_mem_release(tazu_default_allocator(), data);
}

/* The key lies inside the same block, so this one release covers it and the table gets no separate
   key destructor. */
static void s_destroy_stack(void *data) {
    tazu_mem_release(tazu_default_allocator(), data);
}

static void s_alloc_tracer_init(
    struct alloc_tracer *tracer,
    struct tazu_allocator *traced,
    enum tazu_mem_trace_level level,
    size_t frames_per_stack) {
    void *probe[1];
    tracer->traced_allocator = traced;
    tracer->level = level;
    /* Tries to capture a single frame. Where that yields nothing, stacks cannot be recorded, so
       the tracer falls back to counting bytes instead of failing the assertion on depth later. */
    if (tracer->level >= TAZU_MEMTRACE_STACKS && tazu_backtrace(probe, 1) == 0) {
        tracer->level = TAZU_MEMTRACE_BYTES;
    }
    /* Set before the early return because tazu_mem_tracer_bytes reads it at every level. */
    atomic_init(&tracer->allocated, 0);
    if (tracer->level == TAZU_MEMTRACE_NONE) {
        return;
    }
    TAZU_FATAL_ASSERT(tazu_mutex_init(&tracer->mutex) == 0);
    TAZU_FATAL_ASSERT(
        tazu_hash_table_init(
            &tracer->allocs, tazu_default_allocator(), 1024, tazu_hash_ptr, tazu_ptr_eq, NULL, s_destroy_alloc_info) ==
        0);
    if (tracer->level == TAZU_MEMTRACE_STACKS) {
        /* Keeps the fixed frames array in s_alloc_tracer_track large enough: 500 becomes 128, and
           0 becomes 8 below. */
        if (frames_per_stack > S_MAX_FRAMES) {
            frames_per_stack = S_MAX_FRAMES;
        }
        tracer->frames_per_stack = frames_per_stack ? frames_per_stack : S_DEFAULT_FRAMES;
        /* The stack id is already a hash, so the table uses it as its own hash value. */
        TAZU_FATAL_ASSERT(
            tazu_hash_table_init(
                &tracer->stacks,
                tazu_default_allocator(),
                1024,
                tazu_hash_uint64_t_by_identity,
                tazu_hash_compare_uint64_t_eq,
                NULL,
                s_destroy_stack) == 0);
    }
}

/* Records a block that has just been allocated. The caller must not have released it yet, and the
   address must not still be recorded from an earlier use. */
static void s_alloc_tracer_track(struct alloc_tracer *tracer, void *ptr, size_t size) {
    if (tracer->level == TAZU_MEMTRACE_NONE) {
        return;
    }
    atomic_fetch_add(&tracer->allocated, size);
    struct alloc_info *alloc = tazu_mem_calloc(tazu_default_allocator(), 1, sizeof(*alloc));
    alloc->size = size;
    tazu_high_res_clock_get_ticks(&alloc->time);

    if (tracer->level == TAZU_MEMTRACE_STACKS) {
        void *frames[S_MAX_FRAMES + 2];
        /* Asks for two frames more than wanted, because the two leading ones are dropped as the
           tracer's own. With 8 frames per stack, up to 10 are captured and 8 kept; a capture of 2
           or fewer is kept whole. */
        size_t depth = tazu_backtrace(frames, tracer->frames_per_stack + 2);
        TAZU_FATAL_ASSERT(depth > 0);
        struct tazu_byte_cursor stack_cursor = tazu_byte_cursor_from_array(frames, depth * sizeof(void *));
        /* The id covers every captured frame, including the two that are not stored. */
        uint64_t stack_id = tazu_hash_byte_cursor_ptr(&stack_cursor);
        alloc->stack = stack_id;
        size_t skip = depth > 2 ? 2 : 0;

        /* Lookup and insertion share one hold of the lock, so two threads with the same new stack
           cannot both insert it. */
        tazu_mutex_lock(&tracer->mutex);
        struct tazu_hash_element *item = NULL;
        int created = 0;
        /* The key is stored behind the frames inside the record, so it lives as long as the entry. */
        tazu_hash_table_find(&tracer->stacks, &stack_id, &item);
        if (item == NULL) {
            size_t kept = depth - skip;
            /* Room for the header, the kept frames and the key: with 8-byte pointers and 8 frames,
               8 + 64 + 8 = 80 bytes. */
            struct stack_trace *stack = tazu_mem_calloc(
                tazu_default_allocator(), 1, sizeof(struct stack_trace) + sizeof(uint64_t) + sizeof(void *) * kept);
            stack->depth = kept;
            memcpy(stack->frames, frames + skip, sizeof(void *) * kept);
            uint64_t *key = (uint64_t *)(void *)&stack->frames[kept];
            *key = stack_id;
            TAZU_FATAL_ASSERT(tazu_hash_table_create(&tracer->stacks, key, &item, &created) == 0);
            item->value = stack;
        }
        tazu_mutex_unlock(&tracer->mutex);
    }

    /* The lock may be dropped between the two tables because stack entries are not removed until
       the tracer is destroyed, so alloc->stack stays resolvable. */
    tazu_mutex_lock(&tracer->mutex);
    TAZU_FATAL_ASSERT(tazu_hash_table_put(&tracer->allocs, ptr, alloc, NULL) == 0);
    tazu_mutex_unlock(&tracer->mutex);
}

/* Forgets a block. An address that is not in the table is ignored and leaves the total alone. */
static void s_alloc_tracer_untrack(struct alloc_tracer *tracer, void *ptr) {
    if (tracer->level == TAZU_MEMTRACE_NONE) {
        return;
    }
    tazu_mutex_lock(&tracer->mutex);
    struct tazu_hash_element *item = NULL;
    tazu_hash_table_find(&tracer->allocs, ptr, &item);
    if (item != NULL) {
        struct alloc_info *alloc = item->value;
        /* Subtracts the recorded size, since a release supplies only the address. This has to come
           before the removal, which ends the record's life. */
        atomic_fetch_sub(&tracer->allocated, alloc->size);
        tazu_hash_table_remove(&tracer->allocs, ptr, NULL, NULL);
    }
    tazu_mutex_unlock(&tracer->mutex);
}

static void *s_trace_mem_acquire(struct tazu_allocator *allocator, size_t size) {
    struct alloc_tracer *tracer = allocator->impl;
    void *ptr = tazu_mem_acquire(tracer->traced_allocator, size);
    s_alloc_tracer_track(tracer, ptr, size);
    return ptr;
}

static void s_trace_mem_release(struct tazu_allocator *allocator, void *ptr) {
    struct alloc_tracer *tracer = allocator->impl;
    /* Must come before the real release. Once the block is freed, another thread could be given
       the same address and record it, and a late untrack would then delete that new record. */
    s_alloc_tracer_untrack(tracer, ptr);
    tazu_mem_release(tracer->traced_allocator, ptr);
}

static void *s_trace_mem_realloc(struct tazu_allocator *allocator, void *old_ptr, size_t old_size, size_t new_size) {
    struct alloc_tracer *tracer = allocator->impl;
    void *new_ptr = old_ptr;
    /* The old record goes first for the same reason as in s_trace_mem_release: the old address may
       be reused as soon as the block moves. */
    s_alloc_tracer_untrack(tracer, old_ptr);
    if (tazu_mem_realloc(tracer->traced_allocator, &new_ptr, old_size, new_size)) {
        return NULL;
    }
    /* A resize that ends with no block leaves nothing to record. */
    if (new_ptr) {
        s_alloc_tracer_track(tracer, new_ptr, new_size);
    }
    return new_ptr;
}

static void *s_trace_mem_calloc(struct tazu_allocator *allocator, size_t num, size_t size) {
    struct alloc_tracer *tracer = allocator->impl;
    void *ptr = tazu_mem_calloc(tracer->traced_allocator, num, size);
    /* Recorded as one block of the total size, so 4 elements of 16 bytes count as 64 bytes and one
       allocation. */
    s_alloc_tracer_track(tracer, ptr, num * size);
    return ptr;
}

/* Returns a new allocator that forwards to traced, which is borrowed and must outlive it. The
   second parameter is ignored. Pass the result to tazu_mem_tracer_destroy when done. */
struct tazu_allocator *tazu_mem_tracer_new(
    struct tazu_allocator *traced,
    struct tazu_allocator *unused,
    enum tazu_mem_trace_level level,
    size_t frames_per_stack) {
    (void)unused;
    struct alloc_tracer *tracer = NULL;
    struct tazu_allocator *trace_allocator = NULL;
    /* Both structs come from this single acquire, and tazu_mem_tracer_destroy matches it with a
       single release of tracer, the first of them. */
    tazu_mem_acquire_many(
        tazu_default_allocator(), 2, &tracer, sizeof(*tracer), &trace_allocator, sizeof(*trace_allocator));
    memset(tracer, 0, sizeof(*tracer));
    memset(trace_allocator, 0, sizeof(*trace_allocator));
    trace_allocator->mem_acquire = s_trace_mem_acquire;
    trace_allocator->mem_release = s_trace_mem_release;
    trace_allocator->mem_realloc = s_trace_mem_realloc;
    trace_allocator->mem_calloc = s_trace_mem_calloc;
    trace_allocator->impl = tracer;
    s_alloc_tracer_init(tracer, traced, level, frames_per_stack);
    return trace_allocator;
}

/* Frees the bookkeeping but not the blocks still live; those belong to the traced allocator, which
   is returned so the caller can go on using it. No thread may be using trace_allocator, and it is
   invalid afterwards. */
struct tazu_allocator *tazu_mem_tracer_destroy(struct tazu_allocator *trace_allocator) {
    struct alloc_tracer *tracer = trace_allocator->impl;
    struct tazu_allocator *traced = tracer->traced_allocator;
    if (tracer->level != TAZU_MEMTRACE_NONE) {
        tazu_mutex_lock(&tracer->mutex);
        tazu_hash_table_clean_up(&tracer->allocs);
        if (tracer->level == TAZU_MEMTRACE_STACKS) {
            tazu_hash_table_clean_up(&tracer->stacks);
        }
        /* Unlocked first, because a mutex must not be destroyed while held. */
        tazu_mutex_unlock(&tracer->mutex);
        tazu_mutex_clean_up(&tracer->mutex);
    }
    tazu_mem_release(tazu_default_allocator(), tracer);
    return traced;
}

/* Takes no lock. At level NONE the result stays 0, as nothing is ever added. */
size_t tazu_mem_tracer_bytes(struct tazu_allocator *trace_allocator) {
    struct alloc_tracer *tracer = trace_allocator->impl;
    return atomic_load(&tracer->allocated);
}

/* The level check is needed because neither the mutex nor the table exists at level NONE. */
size_t tazu_mem_tracer_count(struct tazu_allocator *trace_allocator) {
    struct alloc_tracer *tracer = trace_allocator->impl;
    if (tracer->level == TAZU_MEMTRACE_NONE) {
        return 0;
    }
    tazu_mutex_lock(&tracer->mutex);
    size_t count = tazu_hash_table_get_entry_count(&tracer->allocs);
    tazu_mutex_unlock(&tracer->mutex);
    return count;
}

/* ---- leak report ---- */

struct stack_metadata {
    char *trace; /* symbolised text, default allocator */
    /* Number of live allocations made from this stack; size is their sum in bytes. */
    size_t count;
    size_t size;
};

/* Both pointers are borrowed, from the allocs table and from the dump's summaries, so an entry is
   valid only while the dump holds the lock and the summaries exist. The stack pointer is NULL
   below level STACKS. */
struct leak_entry {
    const struct alloc_info *alloc;
    const struct stack_metadata *stack;
};

static int s_oldest_first(const void *a, const void *b) {
    const struct leak_entry *la = a;
    const struct leak_entry *lb = b;
    /* The queue pops the lowest-ordered entry first, so an older time sorts lower. The times are
       compared, not subtracted, because a 64-bit difference may not fit in an int. */
    return la->alloc->time > lb->alloc->time ? 1 : (la->alloc->time < lb->alloc->time ? -1 : 0);
}

/* Queue elements are pointers, hence the extra dereference. The order is reversed so the largest
   comes out first: 100 bytes against 40 returns -1. */
static int s_most_bytes_first(const void *a, const void *b) {
    const struct stack_metadata *sa = *(struct stack_metadata *const *)a;
    const struct stack_metadata *sb = *(struct stack_metadata *const *)b;
    return sa->size < sb->size ? 1 : (sa->size > sb->size ? -1 : 0);
}

static int s_most_leaks_first(const void *a, const void *b) {
    const struct stack_metadata *sa = *(struct stack_metadata *const *)a;
    const struct stack_metadata *sb = *(struct stack_metadata *const *)b;
    return sa->count < sb->count ? 1 : (sa->count > sb->count ? -1 : 0);
}

/* Turns a stack into text with one line per frame, cut at S_STACK_TEXT_MAX characters. If no
   symbols are available the text is empty, not null. The caller owns the result; here
   s_destroy_metadata frees it. */
static char *s_symbolise(const struct stack_trace *stack) {
    char *text = tazu_mem_calloc(tazu_default_allocator(), 1, S_STACK_TEXT_MAX + 1);
    char **lines = tazu_backtrace_symbols(stack->frames, stack->depth);
    size_t used = 0;
    for (size_t i = 0; lines != NULL && i < stack->depth && used < S_STACK_TEXT_MAX; ++i) {
        int written = snprintf(text + used, S_STACK_TEXT_MAX + 1 - used, "%s%s", i ? "\n" : "", lines[i]);
        if (written < 0) {
            break;
        }
        /* snprintf returns the untruncated length, so used can pass the limit, which ends the
           loop. At 4090, a newline plus 20 characters makes it 4111, while the text itself stops
           at 4096. */
        used += (size_t)written;
    }
    /* A single free is enough, as the strings are not released one by one. */
    free(lines);
    return text;
}

static void s_destroy_metadata(void *data) {
    struct stack_metadata *meta = data;
    tazu_mem_release(tazu_default_allocator(), meta->trace);
    tazu_mem_release(tazu_default_allocator(), meta);
}

static void s_banner(const char *title) {
    char line[81];
    memset(line, '#', 80);
    line[80] = '\0';
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "%s", line);
    /* The title is padded to 79 columns before the closing '#', matching the 80-column bars. A
       22-character title gets 57 spaces; one longer than 79 would push the edge out. */
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "%-79s#", title);
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "%s", line);
}

static void s_tilde_title(const char *title) {
    char line[51];
    memset(line, '~', 50);
    line[50] = '\0';
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "%s", line);
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "%s", title);
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "%s", line);
}

/* Logs the live blocks oldest first and, at level STACKS, the stacks ranked by bytes and by number
   of leaks. It changes no records, so it can be called repeatedly. Output is at TRACE level only. */
void tazu_mem_tracer_dump(struct tazu_allocator *trace_allocator) {
    struct alloc_tracer *tracer = trace_allocator->impl;
    if (tracer->level == TAZU_MEMTRACE_NONE || atomic_load(&tracer->allocated) == 0) {
        return;
    }
    struct tazu_allocator *bookkeeping = tazu_default_allocator();
    /* Held to the end, because the queues below point into the allocs table and another thread's
       release would free those records. The logger must therefore not allocate through
       trace_allocator, which takes the same lock. */
    tazu_mutex_lock(&tracer->mutex);

    size_t num_allocs = tazu_hash_table_get_entry_count(&tracer->allocs);
    s_banner("#  BEGIN MEMTRACE DUMP");
    TAZU_LOGF_TRACE(
        TAZU_LS_COMMON_MEMTRACE,
        "tracer: %zu bytes still allocated in %zu allocations",
        atomic_load(&tracer->allocated),
        num_allocs);

    bool stacks = tracer->level == TAZU_MEMTRACE_STACKS;
    struct tazu_hash_table summaries;
    if (stacks) {
        /* Built for this dump only, with one entry per stack that still has live blocks. */
        tazu_hash_table_init(
            &summaries,
            bookkeeping,
            64,
            tazu_hash_uint64_t_by_identity,
            tazu_hash_compare_uint64_t_eq,
            NULL,
            s_destroy_metadata);
    }

    struct tazu_priority_queue leaks;
    tazu_priority_queue_init_dynamic(&leaks, bookkeeping, num_allocs, sizeof(struct leak_entry), s_oldest_first);
    for (struct tazu_hash_iter it = tazu_hash_iter_begin(&tracer->allocs); !tazu_hash_iter_done(&it);
         tazu_hash_iter_next(&it)) {
        const struct alloc_info *alloc = it.element.value;
        struct leak_entry leak = {.alloc = alloc, .stack = NULL};
        if (stacks) {
            struct tazu_hash_element *summary = NULL;
            int created = 0;
            struct tazu_hash_element *stack_item = NULL;
            tazu_hash_table_find(&tracer->stacks, &alloc->stack, &stack_item);
            if (stack_item != NULL) {
                /* The key is borrowed from the stacks table, which outlives this one. */
                tazu_hash_table_create(&summaries, stack_item->key, &summary, &created);
                /* Symbolising is done once per distinct stack. Three leaks of 16 bytes from one
                   stack produce one text and a summary with count 3 and size 48. */
                if (created) {
                    struct stack_metadata *meta = tazu_mem_calloc(bookkeeping, 1, sizeof(*meta));
                    meta->trace = s_symbolise(stack_item->value);
                    summary->value = meta;
                }
                struct stack_metadata *meta = summary->value;
                meta->count++;
                meta->size += alloc->size;
                leak.stack = meta;
            }
        }
        tazu_priority_queue_push(&leaks, &leak);
    }

    s_tilde_title("Leaks in order of allocation:");
    struct leak_entry leak;
    while (tazu_priority_queue_size(&leaks) > 0) {
        tazu_priority_queue_pop(&leaks, &leak);
        if (stacks) {
            TAZU_LOGF_TRACE(
                TAZU_LS_COMMON_MEMTRACE,
                "ALLOC %zu bytes, stacktrace:\n%s\n",
                leak.alloc->size,
                leak.stack ? leak.stack->trace : "");
        } else {
            TAZU_LOGF_TRACE(TAZU_LS_COMMON_MEMTRACE, "ALLOC %zu bytes", leak.alloc->size);
        }
    }
    tazu_priority_queue_clean_up(&leaks);

    if (stacks) {
        size_t stack_count = tazu_hash_table_get_entry_count(&summaries);
        struct tazu_priority_queue by_size;
        struct tazu_priority_queue by_count;
        tazu_priority_queue_init_dynamic(
            &by_size, bookkeeping, stack_count, sizeof(struct stack_metadata *), s_most_bytes_first);
        tazu_priority_queue_init_dynamic(
            &by_count, bookkeeping, stack_count, sizeof(struct stack_metadata *), s_most_leaks_first);
        for (struct tazu_hash_iter it = tazu_hash_iter_begin(&summaries); !tazu_hash_iter_done(&it);
             tazu_hash_iter_next(&it)) {
            struct stack_metadata *meta = it.element.value;
            /* Both queues hold pointers to the same summaries, so the two rankings need no copies. */
            tazu_priority_queue_push(&by_size, &meta);
            tazu_priority_queue_push(&by_count, &meta);
        }
        struct stack_metadata *meta = NULL;
        s_tilde_title("Stacks by bytes leaked:");
        while (tazu_priority_queue_size(&by_size) > 0) {
            tazu_priority_queue_pop(&by_size, &meta);
            TAZU_LOGF_TRACE(
                TAZU_LS_COMMON_MEMTRACE, "%zu bytes in %zu allocations:\n%s\n", meta->size, meta->count, meta->trace);
        }
        s_tilde_title("Stacks by number of leaks:");
        while (tazu_priority_queue_size(&by_count) > 0) {
            tazu_priority_queue_pop(&by_count, &meta);
            TAZU_LOGF_TRACE(
                TAZU_LS_COMMON_MEMTRACE,
                "%zu allocations leaking %zu bytes:\n%s\n",
                meta->count,
                meta->size,
                meta->trace);
        }
        tazu_priority_queue_clean_up(&by_size);
        tazu_priority_queue_clean_up(&by_count);
        /* Goes last because it frees the summaries and their texts, which the lists above print
           from. */
        tazu_hash_table_clean_up(&summaries);
    }
    s_banner("#  END MEMTRACE DUMP");
    tazu_mutex_unlock(&tracer->mutex);
}
