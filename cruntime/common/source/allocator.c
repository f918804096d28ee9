/* posix_memalign, sysconf and siginfo_t are POSIX, outside strict C11. */
#define _POSIX_C_SOURCE 200809L

#include <tazu/common/allocator.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>

/* The only file of the runtime that calls the system allocation functions. */

TAZU_NORETURN static void s_out_of_memory(const char *message) {
    /* Running out of memory ends the process here, so the callers below have no error to return.
       The flush comes first because abort() need not write out buffered streams. */
    fputs(message, stderr);
    fflush(stderr);
    abort();
}

static void *s_non_aligned_malloc(struct tazu_allocator *allocator, size_t size) {
    (void)allocator;
    void *result = malloc(size);
    if (result == NULL) {
        s_out_of_memory("malloc failed to allocate memory");
    }
    return result;
}

static void s_non_aligned_free(struct tazu_allocator *allocator, void *ptr) {
    (void)allocator;
    free(ptr);
}

/* Blocks never shrink, and growth never uses realloc(3): acquire, copy, release. */
static void *s_grow_by_copy(struct tazu_allocator *allocator, void *ptr, size_t oldsize, size_t newsize) {
    TAZU_FATAL_ASSERT(newsize != 0);
    /* A shrink hands back the same block, and the caller's smaller size is then the one that
       counts: 64 to 16 keeps the block, and a later 16 to 32 copies only 16 bytes into a new one. */
    if (newsize <= oldsize) {
        return ptr;
    }
    /* Going through the allocator's own mem_acquire lets both tables below share this function,
       and an aligned block that grows gets the alignment its new size calls for. The added bytes
       are not cleared. */
    void *new_mem = allocator->mem_acquire(allocator, newsize);
    if (ptr != NULL) {
        memcpy(new_mem, ptr, oldsize);
        allocator->mem_release(allocator, ptr);
    }
    return new_mem;
}

static void *s_non_aligned_calloc(struct tazu_allocator *allocator, size_t num, size_t size) {
    (void)allocator;
    void *mem = calloc(num, size);
    if (mem == NULL) {
        s_out_of_memory("Unhandled OOM encountered in s_non_aligned_calloc");
    }
    return mem;
}

static void *s_aligned_malloc(struct tazu_allocator *allocator, size_t size) {
    (void)allocator;
    const long page_size = sysconf(_SC_PAGESIZE);
    /* With 4096-byte pages, a request of 4096 gets 16-byte alignment and one of 4097 gets 64. A
       failed sysconf gives -1 and falls back to 16. */
    const size_t alignment = (page_size > 0 && size > (size_t)page_size) ? 64 : 16;
    void *result = NULL;
    if (posix_memalign(&result, alignment, size) != 0 || result == NULL) {
        s_out_of_memory("posix_memalign failed to allocate memory");
    }
    return result;
}

static void *s_aligned_calloc(struct tazu_allocator *allocator, size_t num, size_t size) {
    size_t total = 0;
    /* posix_memalign takes a single size, so a wrapped product would go unnoticed and yield a
       block that is too small. */
    if (__builtin_mul_overflow(num, size, &total)) {
        s_out_of_memory("posix_memalign failed to allocate memory");
    }
    void *mem = s_aligned_malloc(allocator, total);
    memset(mem, 0, total);
    return mem;
}

static struct tazu_allocator s_default_allocator = {
    .mem_acquire = s_non_aligned_malloc,
    .mem_release = s_non_aligned_free,
    .mem_realloc = s_grow_by_copy,
    .mem_calloc = s_non_aligned_calloc,
    .impl = NULL,
};

/* Shares the plain release function because POSIX lets free() take posix_memalign memory. */
static struct tazu_allocator s_aligned_allocator = {
    .mem_acquire = s_aligned_malloc,
    .mem_release = s_non_aligned_free,
    .mem_realloc = s_grow_by_copy,
    .mem_calloc = s_aligned_calloc,
    .impl = NULL,
};

struct tazu_allocator *tazu_default_allocator(void) {
    return &s_default_allocator;
}

struct tazu_allocator *tazu_aligned_allocator(void) {
    return &s_aligned_allocator;
}

/* mem_realloc and mem_calloc may be NULL: tazu_mem_realloc and tazu_mem_calloc then fall back on
   mem_acquire. */
bool tazu_allocator_is_valid(const struct tazu_allocator *allocator) {
    return allocator != NULL && allocator->mem_acquire != NULL && allocator->mem_release != NULL;
}

#define S_OOM_MESSAGE "Unhandled OOM encountered in tazu_mem_acquire with allocator"

void *tazu_mem_acquire(struct tazu_allocator *allocator, size_t size) {
    TAZU_FATAL_PRECONDITION(allocator != NULL);
    TAZU_FATAL_PRECONDITION(allocator->mem_acquire != NULL);
    /* malloc(0) may return NULL, which would be mistaken for exhaustion and abort the process. */
    TAZU_FATAL_PRECONDITION(size != 0);
    void *mem = allocator->mem_acquire(allocator, size);
    if (mem == NULL) {
        s_out_of_memory(S_OOM_MESSAGE);
    }
    return mem;
}

void *tazu_mem_calloc(struct tazu_allocator *allocator, size_t num, size_t size) {
    TAZU_FATAL_PRECONDITION(allocator != NULL);
    TAZU_FATAL_PRECONDITION(allocator->mem_calloc != NULL || allocator->mem_acquire != NULL);
    TAZU_FATAL_PRECONDITION(num != 0 && size != 0);
    size_t total = 0;
    /* Checked before the path is chosen, so an overflowing request is fatal even when mem_calloc
       receives the two factors separately. */
    if (tazu_mul_size_checked(num, size, &total) != TAZU_OP_SUCCESS) {
        TAZU_FATAL_ASSERT(!"tazu_mem_calloc: count x size overflows");
    }
    void *mem = NULL;
    if (allocator->mem_calloc != NULL) {
        mem = allocator->mem_calloc(allocator, num, size);
    } else {
        mem = allocator->mem_acquire(allocator, total);
        if (mem != NULL) {
            memset(mem, 0, total);
        }
    }
    if (mem == NULL) {
        s_out_of_memory(S_OOM_MESSAGE);
    }
    return mem;
}

#define S_MAX_MANY 32

/* The variable arguments are |count| pairs of a void ** and a size_t. Sizes must really have type
   size_t, since va_arg reads them as such and a plain int would be undefined behaviour. The slices
   share one block, so only the returned pointer may be released, not the individual slices. */
void *tazu_mem_acquire_many(struct tazu_allocator *allocator, size_t count, ...) {
    TAZU_FATAL_PRECONDITION(allocator != NULL);
    TAZU_FATAL_PRECONDITION(count <= S_MAX_MANY);
    if (count == 0) {
        return NULL;
    }

    void **slots[S_MAX_MANY];
    size_t offsets[S_MAX_MANY];
    size_t total = 0;

    va_list args;
    va_start(args, count);
    for (size_t i = 0; i < count; ++i) {
        slots[i] = va_arg(args, void **);
        const size_t size = va_arg(args, size_t);
        /* Round each slice up to 8 so that the next one starts 8-aligned. */
        size_t rounded = 0;
        /* Offsets are kept until the total is known and the block exists. Sizes 5 and 16 round to
           8 and 16, giving offsets 0 and 8 and a total of 24. */
        offsets[i] = total;
        if (tazu_add_size_checked(size, 7, &rounded) != TAZU_OP_SUCCESS ||
            tazu_add_size_checked(total, rounded & ~(size_t)7, &total) != TAZU_OP_SUCCESS) {
            va_end(args);
            TAZU_FATAL_ASSERT(!"tazu_mem_acquire_many: total size overflows");
        }
    }
    va_end(args);

    if (total == 0) {
        return NULL;
    }
    uint8_t *block = tazu_mem_acquire(allocator, total);
    for (size_t i = 0; i < count; ++i) {
        *slots[i] = block + offsets[i];
    }
    return block;
}

void tazu_mem_release(struct tazu_allocator *allocator, void *ptr) {
    TAZU_FATAL_PRECONDITION(allocator != NULL);
    TAZU_FATAL_PRECONDITION(allocator->mem_release != NULL);
    /* Keeps NULL away from custom mem_release functions, which then need no check for it on this
       path. */
    if (ptr != NULL) {
        allocator->mem_release(allocator, ptr);
    }
}

int tazu_mem_realloc(struct tazu_allocator *allocator, void **ptr, size_t oldsize, size_t newsize) {
    TAZU_FATAL_PRECONDITION(allocator != NULL);
    TAZU_FATAL_PRECONDITION(allocator->mem_realloc != NULL || allocator->mem_acquire != NULL);
    TAZU_FATAL_PRECONDITION(allocator->mem_release != NULL);
    TAZU_FATAL_PRECONDITION(ptr != NULL);

    /* Resizing to 0 is a release. It must come before the mem_realloc call, because s_grow_by_copy
       treats a new size of 0 as fatal. */
    if (newsize == 0) {
        tazu_mem_release(allocator, *ptr);
        *ptr = NULL;
        return TAZU_OP_SUCCESS;
    }

    if (allocator->mem_realloc != NULL) {
        void *new_mem = allocator->mem_realloc(allocator, *ptr, oldsize, newsize);
        if (new_mem == NULL) {
            s_out_of_memory(S_OOM_MESSAGE);
        }
        *ptr = new_mem;
        return TAZU_OP_SUCCESS;
    }

    if (newsize <= oldsize) {
        return TAZU_OP_SUCCESS;
    }
    uint8_t *new_mem = tazu_mem_acquire(allocator, newsize);
    if (*ptr != NULL) {
        memcpy(new_mem, *ptr, oldsize);
    }
    /* Growing from 16 to 24 clears the last 8 bytes. s_grow_by_copy does not do this, so code that
       must work with every allocator cannot count on zeros here. */
    memset(new_mem + oldsize, 0, newsize - oldsize);
    tazu_mem_release(allocator, *ptr);
    *ptr = new_mem;
    return TAZU_OP_SUCCESS;
}
