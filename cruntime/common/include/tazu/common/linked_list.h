#ifndef TAZU_COMMON_LINKED_LIST_H
#define TAZU_COMMON_LINKED_LIST_H

/* Intrusive doubly linked list with two sentinels. Nodes live inside the caller's records (reach the record with
 * TAZU_CONTAINER_OF); the list never allocates. A node not in a list has both links NULL. */

#include <stdbool.h>
#include <stddef.h>

#include <tazu/common/macros.h>

struct tazu_linked_list_node {
    struct tazu_linked_list_node *next;
    struct tazu_linked_list_node *prev;
};

struct tazu_linked_list {
    struct tazu_linked_list_node head;
    struct tazu_linked_list_node tail;
};

TAZU_EXTERN_C_BEGIN

void tazu_linked_list_init(struct tazu_linked_list *list);
void tazu_linked_list_node_reset(struct tazu_linked_list_node *node);
bool tazu_linked_list_empty(const struct tazu_linked_list *list);

/* Iteration: for (n = begin(list); n != end(list); n = next(n)); backwards from rbegin to rend with prev. */
struct tazu_linked_list_node *tazu_linked_list_begin(const struct tazu_linked_list *list);
const struct tazu_linked_list_node *tazu_linked_list_end(const struct tazu_linked_list *list);
struct tazu_linked_list_node *tazu_linked_list_rbegin(const struct tazu_linked_list *list);
const struct tazu_linked_list_node *tazu_linked_list_rend(const struct tazu_linked_list *list);
struct tazu_linked_list_node *tazu_linked_list_next(const struct tazu_linked_list_node *node);
struct tazu_linked_list_node *tazu_linked_list_prev(const struct tazu_linked_list_node *node);

/* First / last element; the list must not be empty (fatal). */
struct tazu_linked_list_node *tazu_linked_list_front(const struct tazu_linked_list *list);
struct tazu_linked_list_node *tazu_linked_list_back(const struct tazu_linked_list *list);

void tazu_linked_list_push_back(struct tazu_linked_list *list, struct tazu_linked_list_node *node);
void tazu_linked_list_push_front(struct tazu_linked_list *list, struct tazu_linked_list_node *node);
/* Unlink and return the last / first element with its links reset; the list must not be empty (fatal). */
struct tazu_linked_list_node *tazu_linked_list_pop_back(struct tazu_linked_list *list);
struct tazu_linked_list_node *tazu_linked_list_pop_front(struct tazu_linked_list *list);

/* Link |to_add| next to a linked node. */
void tazu_linked_list_insert_after(struct tazu_linked_list_node *after, struct tazu_linked_list_node *to_add);
void tazu_linked_list_insert_before(struct tazu_linked_list_node *before, struct tazu_linked_list_node *to_add);
/* Unlink a linked node and reset its links. */
void tazu_linked_list_remove(struct tazu_linked_list_node *node);

/* Exchange the positions of two linked nodes (a == b does nothing). */
void tazu_linked_list_swap_nodes(struct tazu_linked_list_node *a, struct tazu_linked_list_node *b);
/* Exchange every element of two lists; either may be empty. */
void tazu_linked_list_swap_contents(struct tazu_linked_list *a, struct tazu_linked_list *b);
/* Splice every element of |src| after the last / before the first element of |dst|; |src| is left empty. */
void tazu_linked_list_move_all_back(struct tazu_linked_list *dst, struct tazu_linked_list *src);
void tazu_linked_list_move_all_front(struct tazu_linked_list *dst, struct tazu_linked_list *src);

bool tazu_linked_list_is_valid(const struct tazu_linked_list *list);
/* Walks the whole list checking every back link; linear. */
bool tazu_linked_list_is_valid_deep(const struct tazu_linked_list *list);
bool tazu_linked_list_node_next_is_valid(const struct tazu_linked_list_node *node);
bool tazu_linked_list_node_prev_is_valid(const struct tazu_linked_list_node *node);
bool tazu_linked_list_node_is_in_list(const struct tazu_linked_list_node *node);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_LINKED_LIST_H */
