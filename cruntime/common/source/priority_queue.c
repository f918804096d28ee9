#include <tazu/common/priority_queue.h>

#include <tazu/common/assert.h>
#include <tazu/common/error.h>

#include <stdint.h>
#include <string.h>

static void *s_item_at(const struct tazu_priority_queue *queue, size_t index) {
    return (uint8_t *)queue->container.data + index * queue->container.item_size;
}

static struct tazu_priority_queue_node **s_backpointer_at(const struct tazu_priority_queue *queue, size_t index) {
    return (struct tazu_priority_queue_node **)queue->backpointers.data + index;
}

static bool s_has_backpointers(const struct tazu_priority_queue *queue) {
    return queue->backpointers.data != NULL;
}

static void s_swap(struct tazu_priority_queue *queue, size_t a, size_t b) {
    tazu_array_list_swap(&queue->container, a, b);
    if (s_has_backpointers(queue)) {
        struct tazu_priority_queue_node **bp_a = s_backpointer_at(queue, a);
        struct tazu_priority_queue_node **bp_b = s_backpointer_at(queue, b);
        struct tazu_priority_queue_node *tmp = *bp_a;
        *bp_a = *bp_b;
        *bp_b = tmp;
        if (*bp_a) {
            (*bp_a)->current_index = a;
        }
        if (*bp_b) {
            (*bp_b)->current_index = b;
        }
    }
}

static bool s_sift_up(struct tazu_priority_queue *queue, size_t index) {
    bool moved = false;
    while (index > 0) {
        size_t parent = (index - 1) / 2;
        if (queue->pred(s_item_at(queue, parent), s_item_at(queue, index)) <= 0) {
            break;
        }
        s_swap(queue, index, parent);
        index = parent;
        moved = true;
    }
    return moved;
}

static void s_sift_down(struct tazu_priority_queue *queue, size_t index) {
    size_t length = queue->container.length;
    for (;;) {
        size_t picked = index;
        size_t left = 2 * index + 1;
        size_t right = left + 1;
        if (left < length && queue->pred(s_item_at(queue, picked), s_item_at(queue, left)) > 0) {
            picked = left;
        }
        if (right < length && queue->pred(s_item_at(queue, picked), s_item_at(queue, right)) > 0) {
            picked = right;
        }
        if (picked == index) {
            return;
        }
        s_swap(queue, index, picked);
        index = picked;
    }
}

int tazu_priority_queue_init_dynamic(
    struct tazu_priority_queue *queue,
    struct tazu_allocator *alloc,
    size_t default_size,
    size_t item_size,
    tazu_priority_queue_compare_fn *pred) {
    TAZU_FATAL_ASSERT(queue != NULL);
    TAZU_FATAL_ASSERT(alloc != NULL);
    TAZU_FATAL_ASSERT(item_size > 0);
    memset(queue, 0, sizeof(*queue));
    queue->pred = pred;
    return tazu_array_list_init_dynamic(&queue->container, alloc, default_size, item_size);
}

void tazu_priority_queue_init_static(
    struct tazu_priority_queue *queue,
    void *heap,
    size_t item_count,
    size_t item_size,
    tazu_priority_queue_compare_fn *pred) {
    TAZU_FATAL_ASSERT(queue != NULL);
    TAZU_FATAL_ASSERT(heap != NULL);
    TAZU_FATAL_ASSERT(item_count > 0 && item_size > 0);
    memset(queue, 0, sizeof(*queue));
    queue->pred = pred;
    tazu_array_list_init_static(&queue->container, heap, item_count, item_size);
}

void tazu_priority_queue_clean_up(struct tazu_priority_queue *queue) {
    tazu_array_list_clean_up(&queue->container);
    if (queue->backpointers.item_size != 0) {
        tazu_array_list_clean_up(&queue->backpointers);
    }
    memset(&queue->backpointers, 0, sizeof(queue->backpointers));
}

int tazu_priority_queue_push(struct tazu_priority_queue *queue, void *item) {
    return tazu_priority_queue_push_ref(queue, item, NULL);
}

int tazu_priority_queue_push_ref(
    struct tazu_priority_queue *queue, void *item, struct tazu_priority_queue_node *backpointer) {
    if (backpointer && queue->container.alloc == NULL) {
        return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
    }
    if (tazu_array_list_push_back(&queue->container, item)) {
        return -1;
    }
    size_t index = queue->container.length - 1;

    if (backpointer && !s_has_backpointers(queue)) {
        /* One slot per item already queued, all without a node. */
        size_t capacity = tazu_array_list_capacity(&queue->container);
        if (tazu_array_list_init_dynamic(
                &queue->backpointers, queue->container.alloc, capacity, sizeof(struct tazu_priority_queue_node *))) {
            goto on_push_error;
        }
        for (size_t i = 0; i < index; ++i) {
            struct tazu_priority_queue_node *none = NULL;
            if (tazu_array_list_push_back(&queue->backpointers, &none)) {
                tazu_array_list_clean_up(&queue->backpointers);
                memset(&queue->backpointers, 0, sizeof(queue->backpointers));
                goto on_push_error;
            }
        }
    }
    if (s_has_backpointers(queue)) {
        if (tazu_array_list_push_back(&queue->backpointers, &backpointer)) {
            goto on_push_error;
        }
    }
    if (backpointer) {
        backpointer->current_index = index;
    }
    s_sift_up(queue, index);
    return 0;

on_push_error:
    tazu_array_list_pop_back(&queue->container);
    return -1;
}

static int s_remove_at(struct tazu_priority_queue *queue, void *item, size_t index) {
    size_t last = queue->container.length - 1;
    if (item) {
        memcpy(item, s_item_at(queue, index), queue->container.item_size);
    }
    if (index != last) {
        s_swap(queue, index, last);
    }
    tazu_array_list_pop_back(&queue->container);
    if (s_has_backpointers(queue)) {
        struct tazu_priority_queue_node *removed = *s_backpointer_at(queue, last);
        if (removed) {
            removed->current_index = SIZE_MAX;
        }
        tazu_array_list_pop_back(&queue->backpointers);
    }
    if (index != last) {
        if (!s_sift_up(queue, index)) {
            s_sift_down(queue, index);
        }
    }
    return 0;
}

int tazu_priority_queue_pop(struct tazu_priority_queue *queue, void *item) {
    if (queue->container.length == 0) {
        return tazu_raise_error(TAZU_ERROR_PRIORITY_QUEUE_EMPTY);
    }
    return s_remove_at(queue, item, 0);
}

int tazu_priority_queue_remove(
    struct tazu_priority_queue *queue, void *item, const struct tazu_priority_queue_node *node) {
    if (!s_has_backpointers(queue) || node->current_index >= queue->container.length) {
        return tazu_raise_error(TAZU_ERROR_PRIORITY_QUEUE_BAD_NODE);
    }
    return s_remove_at(queue, item, node->current_index);
}

int tazu_priority_queue_top(const struct tazu_priority_queue *queue, void **item) {
    if (queue->container.length == 0) {
        return tazu_raise_error(TAZU_ERROR_PRIORITY_QUEUE_EMPTY);
    }
    *item = s_item_at(queue, 0);
    return 0;
}

void tazu_priority_queue_clear(struct tazu_priority_queue *queue) {
    if (s_has_backpointers(queue)) {
        for (size_t i = 0; i < queue->backpointers.length; ++i) {
            struct tazu_priority_queue_node *node = *s_backpointer_at(queue, i);
            if (node) {
                node->current_index = SIZE_MAX;
            }
        }
        tazu_array_list_clear(&queue->backpointers);
    }
    tazu_array_list_clear(&queue->container);
}

size_t tazu_priority_queue_size(const struct tazu_priority_queue *queue) {
    return queue->container.length;
}

size_t tazu_priority_queue_capacity(const struct tazu_priority_queue *queue) {
    return tazu_array_list_capacity(&queue->container);
}

void tazu_priority_queue_node_init(struct tazu_priority_queue_node *node) {
    node->current_index = SIZE_MAX;
}

bool tazu_priority_queue_node_is_in_queue(const struct tazu_priority_queue_node *node) {
    return node->current_index < SIZE_MAX;
}

bool tazu_priority_queue_backpointer_index_valid(const struct tazu_priority_queue *queue, size_t index) {
    if (!s_has_backpointers(queue)) {
        return true;
    }
    struct tazu_priority_queue_node *node = *s_backpointer_at(queue, index);
    return node == NULL || node->current_index == index;
}

bool tazu_priority_queue_backpointers_valid(const struct tazu_priority_queue *queue) {
    if (!s_has_backpointers(queue)) {
        return queue->backpointers.length == 0;
    }
    return queue->backpointers.length == queue->container.length &&
           queue->backpointers.item_size == sizeof(struct tazu_priority_queue_node *);
}

bool tazu_priority_queue_backpointers_valid_deep(const struct tazu_priority_queue *queue) {
    if (!tazu_priority_queue_backpointers_valid(queue)) {
        return false;
    }
    for (size_t i = 0; s_has_backpointers(queue) && i < queue->backpointers.length; ++i) {
        if (!tazu_priority_queue_backpointer_index_valid(queue, i)) {
            return false;
        }
    }
    return true;
}

bool tazu_priority_queue_is_valid(const struct tazu_priority_queue *queue) {
    if (!queue || !queue->pred) {
        return false;
    }
    return tazu_array_list_is_valid(&queue->container) && tazu_priority_queue_backpointers_valid_deep(queue);
}
