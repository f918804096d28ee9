#ifndef TAZU_IO_MESSAGE_POOL_H
#define TAZU_IO_MESSAGE_POOL_H

/* Fixed-size segment pools and the per-event-loop pool of I/O messages. Not locked: one thread each. */

#include <tazu/common/array_list.h>
#include <tazu/io/io.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_memory_pool {
    struct tazu_allocator *alloc;
    struct tazu_array_list stack; /* of void *, free segments */
    uint16_t ideal_segment_count;
    size_t segment_size;
    void *data_ptr;
};

struct tazu_message_pool {
    struct tazu_allocator *alloc;
    struct tazu_memory_pool application_data_pool;
    struct tazu_memory_pool small_block_pool;
};

struct tazu_message_pool_creation_args {
    size_t application_data_msg_data_size;
    uint8_t application_data_msg_count;
    size_t small_block_msg_data_size;
    uint8_t small_block_msg_count;
};

/* Allocates |ideal_segment_count| segments of |segment_size| bytes. Returns 0, or -1 leaving nothing allocated. */
int tazu_memory_pool_init(
    struct tazu_memory_pool *mempool, struct tazu_allocator *alloc, uint16_t ideal_segment_count, size_t segment_size);
void tazu_memory_pool_clean_up(struct tazu_memory_pool *mempool);
/* The most recently pooled segment, or a new one; never NULL. Contents are not cleared. */
void *tazu_memory_pool_acquire(struct tazu_memory_pool *mempool);
/* Pools |to_release| while fewer than the ideal count are pooled, else frees it. */
void tazu_memory_pool_release(struct tazu_memory_pool *mempool, void *to_release);

int tazu_message_pool_init(
    struct tazu_message_pool *msg_pool, struct tazu_allocator *alloc, struct tazu_message_pool_creation_args *args);
void tazu_message_pool_clean_up(struct tazu_message_pool *msg_pool);
/* An empty message with capacity min(size_hint, area). Hints above a small block's area come from the application-data
 * pool. The message's allocator returns it to this pool. Never NULL. */
struct tazu_io_message *
tazu_message_pool_acquire(struct tazu_message_pool *msg_pool, enum tazu_io_message_type message_type, size_t size_hint);
/* Zeroes the used bytes and returns the message to its pool. */
void tazu_message_pool_release(struct tazu_message_pool *msg_pool, struct tazu_io_message *message);

#ifdef __cplusplus
}
#endif

#endif
