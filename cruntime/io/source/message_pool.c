#include <tazu/io/message_pool.h>

#include <tazu/common/assert.h>

#include <string.h>

int tazu_memory_pool_init(
    struct tazu_memory_pool *mempool, struct tazu_allocator *alloc, uint16_t ideal_segment_count, size_t segment_size) {
    memset(mempool, 0, sizeof(*mempool));
    mempool->alloc = alloc;
    mempool->ideal_segment_count = ideal_segment_count;
    mempool->segment_size = segment_size;
    if (tazu_array_list_init_dynamic(&mempool->stack, alloc, ideal_segment_count, sizeof(void *))) {
        return -1;
    }
    for (uint16_t i = 0; i < ideal_segment_count; ++i) {
        void *segment = tazu_mem_acquire(alloc, segment_size);
        if (tazu_array_list_push_back(&mempool->stack, &segment)) {
            tazu_mem_release(alloc, segment);
            goto on_segment_error;
        }
    }
    return 0;

on_segment_error:
    tazu_memory_pool_clean_up(mempool);
    return -1;
}

void tazu_memory_pool_clean_up(struct tazu_memory_pool *mempool) {
    if (mempool->alloc == NULL) {
        return;
    }
    void *segment = NULL;
    while (tazu_array_list_length(&mempool->stack) > 0) {
        tazu_array_list_back(&mempool->stack, &segment);
        tazu_array_list_pop_back(&mempool->stack);
        tazu_mem_release(mempool->alloc, segment);
    }
    tazu_array_list_clean_up(&mempool->stack);
    memset(mempool, 0, sizeof(*mempool));
}

void *tazu_memory_pool_acquire(struct tazu_memory_pool *mempool) {
    void *segment = NULL;
    if (tazu_array_list_length(&mempool->stack) > 0) {
        tazu_array_list_back(&mempool->stack, &segment);
        tazu_array_list_pop_back(&mempool->stack);
        return segment;
    }
    return tazu_mem_acquire(mempool->alloc, mempool->segment_size);
}

void tazu_memory_pool_release(struct tazu_memory_pool *mempool, void *to_release) {
    if (tazu_array_list_length(&mempool->stack) < mempool->ideal_segment_count &&
        tazu_array_list_push_back(&mempool->stack, &to_release) == 0) {
        return;
    }
    tazu_mem_release(mempool->alloc, to_release);
}

/* The header in front of each message's data area. */
struct message_wrapper {
    struct tazu_io_message message;
    struct tazu_allocator msg_allocator; /* releasing through it returns the message to |msg_pool| */
    struct tazu_message_pool *msg_pool;
    uint8_t buffer_start[];
};

static void *s_message_pool_mem_acquire(struct tazu_allocator *allocator, size_t size) {
    (void)allocator;
    (void)size;
    TAZU_FATAL_ASSERT_WITH_TEXT(false, "message pool allocators only release");
    return NULL;
}

static void s_message_pool_mem_release(struct tazu_allocator *allocator, void *ptr) {
    struct message_wrapper *wrapper = TAZU_CONTAINER_OF(allocator, struct message_wrapper, msg_allocator);
    (void)ptr;
    tazu_message_pool_release(wrapper->msg_pool, &wrapper->message);
}

int tazu_message_pool_init(
    struct tazu_message_pool *msg_pool, struct tazu_allocator *alloc, struct tazu_message_pool_creation_args *args) {
    memset(msg_pool, 0, sizeof(*msg_pool));
    msg_pool->alloc = alloc;
    size_t header = sizeof(struct message_wrapper);
    if (tazu_memory_pool_init(
            &msg_pool->application_data_pool,
            alloc,
            args->application_data_msg_count,
            header + args->application_data_msg_data_size)) {
        return -1;
    }
    if (tazu_memory_pool_init(
            &msg_pool->small_block_pool,
            alloc,
            args->small_block_msg_count,
            header + args->small_block_msg_data_size)) {
        tazu_memory_pool_clean_up(&msg_pool->application_data_pool);
        return -1;
    }
    return 0;
}

void tazu_message_pool_clean_up(struct tazu_message_pool *msg_pool) {
    tazu_memory_pool_clean_up(&msg_pool->application_data_pool);
    tazu_memory_pool_clean_up(&msg_pool->small_block_pool);
    memset(msg_pool, 0, sizeof(*msg_pool));
}

struct tazu_io_message *tazu_message_pool_acquire(
    struct tazu_message_pool *msg_pool, enum tazu_io_message_type message_type, size_t size_hint) {
    TAZU_FATAL_ASSERT(message_type == TAZU_IO_MESSAGE_APPLICATION_DATA);
    size_t header = sizeof(struct message_wrapper);
    struct tazu_memory_pool *pool = &msg_pool->small_block_pool;
    if (size_hint > msg_pool->small_block_pool.segment_size - header) {
        pool = &msg_pool->application_data_pool;
    }
    struct message_wrapper *wrapper = tazu_memory_pool_acquire(pool);
    size_t area = pool->segment_size - header;
    memset(&wrapper->message, 0, sizeof(wrapper->message));
    wrapper->message.message_data.buffer = wrapper->buffer_start;
    wrapper->message.message_data.len = 0;
    wrapper->message.message_data.capacity = size_hint < area ? size_hint : area;
    wrapper->message.message_type = message_type;
    wrapper->msg_allocator.mem_acquire = s_message_pool_mem_acquire;
    wrapper->msg_allocator.mem_release = s_message_pool_mem_release;
    wrapper->msg_allocator.mem_realloc = NULL;
    wrapper->msg_allocator.mem_calloc = NULL;
    wrapper->msg_allocator.impl = NULL;
    wrapper->msg_pool = msg_pool;
    wrapper->message.allocator = &wrapper->msg_allocator;
    return &wrapper->message;
}

void tazu_message_pool_release(struct tazu_message_pool *msg_pool, struct tazu_io_message *message) {
    struct message_wrapper *wrapper = TAZU_CONTAINER_OF(message, struct message_wrapper, message);
    size_t header = sizeof(struct message_wrapper);
    memset(wrapper->buffer_start, 0, message->message_data.len);
    message->allocator = NULL;
    if (message->message_type != TAZU_IO_MESSAGE_APPLICATION_DATA) {
        tazu_raise_error(TAZU_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE);
        return;
    }
    if (message->message_data.capacity > msg_pool->small_block_pool.segment_size - header) {
        tazu_memory_pool_release(&msg_pool->application_data_pool, wrapper);
    } else {
        tazu_memory_pool_release(&msg_pool->small_block_pool, wrapper);
    }
}
