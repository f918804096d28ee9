#include <tazu/common/ring_buffer.h>

#include <tazu/common/error.h>

#include <string.h>

static uint8_t *s_load(const struct tazu_atomic_var *var, enum tazu_memory_order order) {
    return tazu_atomic_load_ptr_explicit(var, order);
}

int tazu_ring_buffer_init(struct tazu_ring_buffer *ring_buf, struct tazu_allocator *allocator, size_t size) {
    memset(ring_buf, 0, sizeof(*ring_buf));
    if (size == 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    ring_buf->allocation = tazu_mem_acquire(allocator, size);
    ring_buf->allocator = allocator;
    ring_buf->allocation_end = ring_buf->allocation + size;
    tazu_atomic_init_ptr(&ring_buf->head, ring_buf->allocation);
    tazu_atomic_init_ptr(&ring_buf->tail, ring_buf->allocation);
    return TAZU_OP_SUCCESS;
}

void tazu_ring_buffer_clean_up(struct tazu_ring_buffer *ring_buf) {
    if (ring_buf->allocation != NULL) {
        tazu_mem_release(ring_buf->allocator, ring_buf->allocation);
    }
    memset(ring_buf, 0, sizeof(*ring_buf));
}

static void s_hand_out(struct tazu_byte_buf *dest, uint8_t *start, size_t size) {
    dest->buffer = start;
    dest->capacity = size;
    dest->len = 0;
    dest->allocator = NULL;
}

int tazu_ring_buffer_acquire(struct tazu_ring_buffer *ring_buf, size_t requested_size, struct tazu_byte_buf *dest) {
    if (requested_size == 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    uint8_t *tail = s_load(&ring_buf->tail, tazu_memory_order_acquire);
    uint8_t *head = s_load(&ring_buf->head, tazu_memory_order_relaxed);
    uint8_t *start = ring_buf->allocation;
    uint8_t *end = ring_buf->allocation_end;

    if (head == tail) {
        if ((size_t)(end - start) < requested_size) {
            return tazu_raise_error(TAZU_ERROR_OOM);
        }
        tazu_atomic_store_ptr_explicit(&ring_buf->head, start + requested_size, tazu_memory_order_release);
        tazu_atomic_store_ptr_explicit(&ring_buf->tail, start, tazu_memory_order_release);
        s_hand_out(dest, start, requested_size);
        return TAZU_OP_SUCCESS;
    }
    if (tail > head) {
        /* One byte between head and tail always stays unused, so that a full ring never looks empty. */
        if ((size_t)(tail - head) - 1 < requested_size) {
            return tazu_raise_error(TAZU_ERROR_OOM);
        }
        tazu_atomic_store_ptr_explicit(&ring_buf->head, head + requested_size, tazu_memory_order_release);
        s_hand_out(dest, head, requested_size);
        return TAZU_OP_SUCCESS;
    }
    if ((size_t)(end - head) >= requested_size) {
        tazu_atomic_store_ptr_explicit(&ring_buf->head, head + requested_size, tazu_memory_order_release);
        s_hand_out(dest, head, requested_size);
        return TAZU_OP_SUCCESS;
    }
    if ((size_t)(tail - start) > requested_size) {
        tazu_atomic_store_ptr_explicit(&ring_buf->head, start + requested_size, tazu_memory_order_release);
        s_hand_out(dest, start, requested_size);
        return TAZU_OP_SUCCESS;
    }
    return tazu_raise_error(TAZU_ERROR_OOM);
}

int tazu_ring_buffer_acquire_up_to(
    struct tazu_ring_buffer *ring_buf, size_t minimum_size, size_t requested_size, struct tazu_byte_buf *dest) {
    if (ring_buf == NULL || dest == NULL || minimum_size == 0 || requested_size == 0 || requested_size < minimum_size) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    uint8_t *tail = s_load(&ring_buf->tail, tazu_memory_order_acquire);
    uint8_t *head = s_load(&ring_buf->head, tazu_memory_order_relaxed);
    uint8_t *start = ring_buf->allocation;
    uint8_t *end = ring_buf->allocation_end;

    if (head == tail) {
        size_t size = (size_t)(end - start) < requested_size ? (size_t)(end - start) : requested_size;
        if (size < minimum_size) {
            return tazu_raise_error(TAZU_ERROR_OOM);
        }
        tazu_atomic_store_ptr_explicit(&ring_buf->head, start + size, tazu_memory_order_release);
        tazu_atomic_store_ptr_explicit(&ring_buf->tail, start, tazu_memory_order_release);
        s_hand_out(dest, start, size);
        return TAZU_OP_SUCCESS;
    }
    if (tail > head) {
        size_t space = (size_t)(tail - head) - 1;
        size_t size = space < requested_size ? space : requested_size;
        if (size < minimum_size) {
            return tazu_raise_error(TAZU_ERROR_OOM);
        }
        tazu_atomic_store_ptr_explicit(&ring_buf->head, head + size, tazu_memory_order_release);
        s_hand_out(dest, head, size);
        return TAZU_OP_SUCCESS;
    }
    size_t at_end = (size_t)(end - head);
    size_t at_start = (size_t)(tail - start);
    if (at_end >= requested_size) {
        tazu_atomic_store_ptr_explicit(&ring_buf->head, head + requested_size, tazu_memory_order_release);
        s_hand_out(dest, head, requested_size);
        return TAZU_OP_SUCCESS;
    }
    if (at_start > requested_size) {
        tazu_atomic_store_ptr_explicit(&ring_buf->head, start + requested_size, tazu_memory_order_release);
        s_hand_out(dest, start, requested_size);
        return TAZU_OP_SUCCESS;
    }
    if (at_end >= minimum_size && at_end >= at_start) {
        tazu_atomic_store_ptr_explicit(&ring_buf->head, end, tazu_memory_order_release);
        s_hand_out(dest, head, at_end);
        return TAZU_OP_SUCCESS;
    }
    if (at_start > minimum_size) {
        tazu_atomic_store_ptr_explicit(&ring_buf->head, start + at_start - 1, tazu_memory_order_release);
        s_hand_out(dest, start, at_start - 1);
        return TAZU_OP_SUCCESS;
    }
    return tazu_raise_error(TAZU_ERROR_OOM);
}

void tazu_ring_buffer_release(struct tazu_ring_buffer *ring_buf, struct tazu_byte_buf *buf) {
    tazu_atomic_store_ptr_explicit(&ring_buf->tail, buf->buffer + buf->capacity, tazu_memory_order_seq_cst);
    memset(buf, 0, sizeof(*buf));
}

bool tazu_ring_buffer_buf_belongs_to_pool(const struct tazu_ring_buffer *ring_buf, const struct tazu_byte_buf *buf) {
    if (buf->buffer == NULL || ring_buf->allocation == NULL) {
        return false;
    }
    return buf->buffer >= ring_buf->allocation && buf->buffer <= ring_buf->allocation_end &&
           buf->capacity <= (size_t)(ring_buf->allocation_end - buf->buffer);
}

bool tazu_ring_buffer_check_atomic_ptr(const struct tazu_ring_buffer *ring_buf, const uint8_t *atomic_ptr) {
    return atomic_ptr != NULL && atomic_ptr >= ring_buf->allocation && atomic_ptr <= ring_buf->allocation_end;
}

bool tazu_ring_buffer_is_empty(const struct tazu_ring_buffer *ring_buf) {
    return s_load(&ring_buf->head, tazu_memory_order_acquire) == s_load(&ring_buf->tail, tazu_memory_order_acquire);
}

bool tazu_ring_buffer_is_valid(const struct tazu_ring_buffer *ring_buf) {
    uint8_t *head = s_load(&ring_buf->head, tazu_memory_order_acquire);
    uint8_t *tail = s_load(&ring_buf->tail, tazu_memory_order_acquire);
    bool head_in_range = tazu_ring_buffer_check_atomic_ptr(ring_buf, head);
    bool tail_in_range = tazu_ring_buffer_check_atomic_ptr(ring_buf, tail);
    bool valid_head_tail = (head != ring_buf->allocation) || (tail == ring_buf->allocation);
    return ring_buf->allocator != NULL && ring_buf->allocation != NULL && head_in_range && tail_in_range &&
           valid_head_tail;
}
