#ifndef TAZU_COMMON_PRIORITY_QUEUE_H
#define TAZU_COMMON_PRIORITY_QUEUE_H

#include <stdbool.h>
#include <stddef.h>

#include <tazu/common/array_list.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

/* Positive when |a| must sit below |b| (|b| is served first). */
typedef int(tazu_priority_queue_compare_fn)(const void *a, const void *b);

/* Back-pointer kept current with its item's heap index; SIZE_MAX when not queued. */
struct tazu_priority_queue_node {
    size_t current_index;
};

struct tazu_priority_queue {
    tazu_priority_queue_compare_fn *pred;
    struct tazu_array_list container;
    struct tazu_array_list backpointers; /* of struct tazu_priority_queue_node *; created on demand */
};

/* Growable queue with room for |default_size| items. Returns 0, or -1 with TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_priority_queue_init_dynamic(
    struct tazu_priority_queue *queue,
    struct tazu_allocator *alloc,
    size_t default_size,
    size_t item_size,
    tazu_priority_queue_compare_fn *pred);

/* Fixed queue over caller storage of |item_count| items; it cannot grow nor track nodes. */
void tazu_priority_queue_init_static(
    struct tazu_priority_queue *queue,
    void *heap,
    size_t item_count,
    size_t item_size,
    tazu_priority_queue_compare_fn *pred);

void tazu_priority_queue_clean_up(struct tazu_priority_queue *queue);

/* Push a copy of |item|. A full static queue fails with TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE; a node on a static queue
 * with TAZU_ERROR_UNSUPPORTED_OPERATION. The queue is unchanged on failure. */
int tazu_priority_queue_push(struct tazu_priority_queue *queue, void *item);
int tazu_priority_queue_push_ref(
    struct tazu_priority_queue *queue, void *item, struct tazu_priority_queue_node *backpointer);

/* Copies the top item to |item| and removes it; empty: -1 with TAZU_ERROR_PRIORITY_QUEUE_EMPTY. */
int tazu_priority_queue_pop(struct tazu_priority_queue *queue, void *item);

/* Removes the item |node| designates; a stale node: -1 with TAZU_ERROR_PRIORITY_QUEUE_BAD_NODE. */
int tazu_priority_queue_remove(
    struct tazu_priority_queue *queue, void *item, const struct tazu_priority_queue_node *node);

/* Pointer to the top item inside the queue (valid until the next change); empty: TAZU_ERROR_PRIORITY_QUEUE_EMPTY. */
int tazu_priority_queue_top(const struct tazu_priority_queue *queue, void **item);

/* Every tracked node becomes not-in-a-queue; storage is kept. */
void tazu_priority_queue_clear(struct tazu_priority_queue *queue);

size_t tazu_priority_queue_size(const struct tazu_priority_queue *queue);
size_t tazu_priority_queue_capacity(const struct tazu_priority_queue *queue);

void tazu_priority_queue_node_init(struct tazu_priority_queue_node *node);
bool tazu_priority_queue_node_is_in_queue(const struct tazu_priority_queue_node *node);

bool tazu_priority_queue_is_valid(const struct tazu_priority_queue *queue);
bool tazu_priority_queue_backpointers_valid(const struct tazu_priority_queue *queue);
bool tazu_priority_queue_backpointers_valid_deep(const struct tazu_priority_queue *queue);
bool tazu_priority_queue_backpointer_index_valid(const struct tazu_priority_queue *queue, size_t index);

#ifdef __cplusplus
}
#endif

#endif
