#ifndef TAZU_COMMON_ALLOCATOR_H
#define TAZU_COMMON_ALLOCATOR_H

/* The allocator interface through which every object of the runtime obtains and returns memory.
 * Out of memory is never returned: the entry points write one line to standard error and abort. */

#include <stdbool.h>
#include <stddef.h>

#include <tazu/common/macros.h>

/* The caller keeps the allocator alive longer than every block obtained from it; the runtime never copies it. */
struct tazu_allocator {
    void *(*mem_acquire)(struct tazu_allocator *allocator, size_t size);                                  /* required */
    void (*mem_release)(struct tazu_allocator *allocator, void *ptr);                                     /* required */
    void *(*mem_realloc)(struct tazu_allocator *allocator, void *oldptr, size_t oldsize, size_t newsize); /* or NULL */
    void *(*mem_calloc)(struct tazu_allocator *allocator, size_t num, size_t size);                       /* or NULL */
    void *impl;
};

TAZU_EXTERN_C_BEGIN

/* Process-wide allocator over malloc/calloc/free; safe from any thread. Same object on every call. */
struct tazu_allocator *tazu_default_allocator(void);

/* Process-wide allocator over posix_memalign: 64-byte alignment above the page size, else 16. */
struct tazu_allocator *tazu_aligned_allocator(void);

/* True when |allocator| is not NULL and has both mem_acquire and mem_release. */
bool tazu_allocator_is_valid(const struct tazu_allocator *allocator);

/* |size| bytes, never NULL. A NULL allocator, a missing mem_acquire or a zero size is fatal; so is out of memory. */
void *tazu_mem_acquire(struct tazu_allocator *allocator, size_t size);

/* |num| x |size| zeroed bytes, never NULL. A zero count or size, or a product that overflows, is fatal
 * (the overflow raises TAZU_ERROR_OVERFLOW_DETECTED first). */
void *tazu_mem_calloc(struct tazu_allocator *allocator, size_t num, size_t size);

/* One block carved into |count| slices: the variadic arguments are |count| pairs (void **slot, size_t size). Each
 * slice starts 8-aligned relative to the block. Returns the block (= the first slice), released once with
 * tazu_mem_release; NULL (slots untouched) when count or the total is 0. At most 32 pairs. */
void *tazu_mem_acquire_many(struct tazu_allocator *allocator, size_t count, ...);

/* Releases |ptr| (NULL is a no-op). A NULL allocator or a missing mem_release is fatal. */
void tazu_mem_release(struct tazu_allocator *allocator, void *ptr);

/* Resizes *ptr from |oldsize| to |newsize| bytes and stores the new block in *ptr; newsize 0 releases it and stores
 * NULL. Without mem_realloc: never shrinks, and a grown block has its new tail zeroed. Always returns 0. */
int tazu_mem_realloc(struct tazu_allocator *allocator, void **ptr, size_t oldsize, size_t newsize);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_ALLOCATOR_H */
