/*
 * Wraps an allocator so that blocks are zeroed before they go back to it. Each wrapper stores the
 * block size in front of the memory it hands out, which lets the release function know how much to
 * wipe. Wrappers sit in a static table guarded by a mutex and are not removed, so a returned
 * wrapper stays valid for the life of the program.
 */
#include "private/wiping_allocator.h"

#include <tazu/common/mutex.h>
#include <tazu/common/zero.h>

#include <stddef.h>
#include <stdint.h>

/* Each block is preceded by its size, kept at the largest fundamental alignment. */
#define S_HEADER (sizeof(max_align_t) > sizeof(size_t) ? sizeof(max_align_t) : sizeof(size_t))
#define S_MAX_WRAPPERS 64

struct s_wrapper {
    struct tazu_allocator base;
    struct tazu_allocator *inner;
};

static struct s_wrapper s_wrappers[S_MAX_WRAPPERS];
static size_t s_wrapper_count;
static struct tazu_mutex s_lock = TAZU_MUTEX_INIT;

static void *s_acquire(struct tazu_allocator *allocator, size_t size) {
    struct s_wrapper *wrapper = allocator->impl;
    /* Prevents the sum below from wrapping: with a header of 32 bytes, a size of SIZE_MAX - 31
       would ask for 0 bytes. */
    if (size > SIZE_MAX - S_HEADER) {
        return NULL;
    }
    uint8_t *block = tazu_mem_acquire(wrapper->inner, size + S_HEADER);
    if (block == NULL) {
        return NULL;
    }
    *(size_t *)(void *)block = size;
    return block + S_HEADER;
}

static void s_release(struct tazu_allocator *allocator, void *ptr) {
    struct s_wrapper *wrapper = allocator->impl;
    /* Steps back to the start of the real block, so ptr must come from s_acquire. The size has to
       be read before the wipe, which clears it too. */
    uint8_t *block = (uint8_t *)ptr - S_HEADER;
    size_t size = *(size_t *)(void *)block;
    tazu_secure_zero(block, size + S_HEADER);
    tazu_mem_release(wrapper->inner, block);
}

struct tazu_allocator *tazu_wiping_allocator_for(struct tazu_allocator *inner) {
    if (inner == NULL) {
        return NULL;
    }
    struct tazu_allocator *result = inner;
    tazu_mutex_lock(&s_lock);
    for (size_t i = 0; i < s_wrapper_count; ++i) {
        /* Passing a wrapper returns that same wrapper, so blocks do not get two headers. */
        if (s_wrappers[i].inner == inner || &s_wrappers[i].base == inner) {
            result = &s_wrappers[i].base;
            goto done;
        }
    }
    if (s_wrapper_count < S_MAX_WRAPPERS) {
        struct s_wrapper *wrapper = &s_wrappers[s_wrapper_count++];
        wrapper->base = (struct tazu_allocator){.mem_acquire = s_acquire, .mem_release = s_release, .impl = wrapper};
        wrapper->inner = inner;
        result = &wrapper->base;
    }
done:
    tazu_mutex_unlock(&s_lock);
    return result;
}
