#ifndef TAZU_COMMON_RING_BUFFER_H
#define TAZU_COMMON_RING_BUFFER_H

#include <tazu/common/allocator.h>
#include <tazu/common/atomics.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One allocation handing out contiguous pieces in order, given back in the same order. One thread acquires, another
 * may release, without a lock. Pieces never wrap around the end. */
struct tazu_ring_buffer {
    struct tazu_allocator *allocator;
    uint8_t *allocation;
    struct tazu_atomic_var head;
    struct tazu_atomic_var tail;
    uint8_t *allocation_end;
};

int tazu_ring_buffer_init(struct tazu_ring_buffer *ring_buf, struct tazu_allocator *allocator, size_t size);
void tazu_ring_buffer_clean_up(struct tazu_ring_buffer *ring_buf);

/* A piece of exactly |requested_size| bytes as a non-owning buffer (len 0). Too little room: TAZU_ERROR_OOM, nothing
 * changes; 0 bytes: TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_ring_buffer_acquire(struct tazu_ring_buffer *ring_buf, size_t requested_size, struct tazu_byte_buf *dest);

/* A piece of at least |minimum_size| and at most |requested_size| bytes. */
int tazu_ring_buffer_acquire_up_to(
    struct tazu_ring_buffer *ring_buf, size_t minimum_size, size_t requested_size, struct tazu_byte_buf *dest);

/* Gives a piece back (in acquisition order) and zeroes |buf|. */
void tazu_ring_buffer_release(struct tazu_ring_buffer *ring_buf, struct tazu_byte_buf *buf);

bool tazu_ring_buffer_buf_belongs_to_pool(const struct tazu_ring_buffer *ring_buf, const struct tazu_byte_buf *buf);
bool tazu_ring_buffer_check_atomic_ptr(const struct tazu_ring_buffer *ring_buf, const uint8_t *atomic_ptr);
bool tazu_ring_buffer_is_empty(const struct tazu_ring_buffer *ring_buf);
bool tazu_ring_buffer_is_valid(const struct tazu_ring_buffer *ring_buf);

#ifdef __cplusplus
}
#endif

#endif
