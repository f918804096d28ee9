/*
 * Implements a doubly linked list whose nodes are supplied by the caller, so nothing here
 * allocates or frees. The list struct holds two sentinel nodes, head and tail, and items sit
 * between them; a linked item therefore has non-null neighbours on both sides, and inserting or
 * removing needs no special case at the ends. Pushes go through the insert functions and pops
 * through remove, while the move functions relink whole chains.
 */
#include <tazu/common/linked_list.h>

#include <tazu/common/assert.h>

/* An empty list is head and tail pointing at each other, with the outer pointers NULL. Since the
   end nodes point into this struct, an initialised list must not be copied or moved in memory. */
void tazu_linked_list_init(struct tazu_linked_list *list) {
    TAZU_PRECONDITION(list != NULL);
    list->head.next = &list->tail;
    list->head.prev = NULL;
    list->tail.prev = &list->head;
    list->tail.next = NULL;
}

void tazu_linked_list_node_reset(struct tazu_linked_list_node *node) {
    TAZU_PRECONDITION(node != NULL);
    node->next = NULL;
    node->prev = NULL;
}

bool tazu_linked_list_empty(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(list != NULL);
    return list->head.next == &list->tail;
}

/* On an empty list this returns the tail sentinel, which equals tazu_linked_list_end, so a loop
   from begin to end runs zero times. */
struct tazu_linked_list_node *tazu_linked_list_begin(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(list != NULL);
    return list->head.next;
}

const struct tazu_linked_list_node *tazu_linked_list_end(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(list != NULL);
    return &list->tail;
}

struct tazu_linked_list_node *tazu_linked_list_rbegin(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(list != NULL);
    return list->tail.prev;
}

const struct tazu_linked_list_node *tazu_linked_list_rend(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(list != NULL);
    return &list->head;
}

struct tazu_linked_list_node *tazu_linked_list_next(const struct tazu_linked_list_node *node) {
    TAZU_PRECONDITION(node != NULL);
    return node->next;
}

struct tazu_linked_list_node *tazu_linked_list_prev(const struct tazu_linked_list_node *node) {
    TAZU_PRECONDITION(node != NULL);
    return node->prev;
}

/* On an empty list the result would be the tail sentinel, which is not an item, hence the
   precondition. */
struct tazu_linked_list_node *tazu_linked_list_front(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(!tazu_linked_list_empty(list));
    return list->head.next;
}

struct tazu_linked_list_node *tazu_linked_list_back(const struct tazu_linked_list *list) {
    TAZU_PRECONDITION(!tazu_linked_list_empty(list));
    return list->tail.prev;
}

/* The node after may be the head sentinel but not the tail, whose next is NULL. The new node must
   not be linked elsewhere, because its old neighbours would keep pointing at it. */
void tazu_linked_list_insert_after(struct tazu_linked_list_node *after, struct tazu_linked_list_node *to_add) {
    TAZU_PRECONDITION(after != NULL && after->next != NULL);
    TAZU_PRECONDITION(to_add != NULL);
    to_add->prev = after;
    to_add->next = after->next;
    /* Needs the old after->next, so it comes before that pointer is overwritten. */
    after->next->prev = to_add;
    after->next = to_add;
}

void tazu_linked_list_insert_before(struct tazu_linked_list_node *before, struct tazu_linked_list_node *to_add) {
    TAZU_PRECONDITION(before != NULL && before->prev != NULL);
    TAZU_PRECONDITION(to_add != NULL);
    to_add->next = before;
    to_add->prev = before->prev;
    before->prev->next = to_add;
    before->prev = to_add;
}

/* The precondition rules out both sentinels and nodes already reset, since these have a NULL link. */
void tazu_linked_list_remove(struct tazu_linked_list_node *node) {
    TAZU_PRECONDITION(node != NULL && node->next != NULL && node->prev != NULL);
    node->prev->next = node->next;
    node->next->prev = node->prev;
    tazu_linked_list_node_reset(node);
}

void tazu_linked_list_push_back(struct tazu_linked_list *list, struct tazu_linked_list_node *node) {
    TAZU_PRECONDITION(list != NULL);
    tazu_linked_list_insert_before(&list->tail, node);
}

void tazu_linked_list_push_front(struct tazu_linked_list *list, struct tazu_linked_list_node *node) {
    TAZU_PRECONDITION(list != NULL);
    tazu_linked_list_insert_after(&list->head, node);
}

struct tazu_linked_list_node *tazu_linked_list_pop_back(struct tazu_linked_list *list) {
    struct tazu_linked_list_node *back = tazu_linked_list_back(list);
    tazu_linked_list_remove(back);
    return back;
}

struct tazu_linked_list_node *tazu_linked_list_pop_front(struct tazu_linked_list *list) {
    struct tazu_linked_list_node *front = tazu_linked_list_front(list);
    tazu_linked_list_remove(front);
    return front;
}

void tazu_linked_list_swap_nodes(struct tazu_linked_list_node *a, struct tazu_linked_list_node *b) {
    TAZU_PRECONDITION(a != NULL && a->next != NULL && a->prev != NULL);
    TAZU_PRECONDITION(b != NULL && b->next != NULL && b->prev != NULL);
    /* Without this, the second remove below would meet a node whose links the first one had reset. */
    if (a == b) {
        return;
    }
    /* Two temporary markers hold the places, which also covers neighbouring nodes. */
    struct tazu_linked_list_node place_a = {0};
    struct tazu_linked_list_node place_b = {0};
    /* With A and B for the markers, neighbours a, b become A a B b, then A B once both are
       removed, then b A a B, and end as b a. */
    tazu_linked_list_insert_before(a, &place_a);
    tazu_linked_list_insert_before(b, &place_b);
    tazu_linked_list_remove(a);
    tazu_linked_list_remove(b);
    tazu_linked_list_insert_before(&place_a, b);
    tazu_linked_list_insert_before(&place_b, a);
    /* The markers live on this stack frame and must be unlinked before returning. */
    tazu_linked_list_remove(&place_a);
    tazu_linked_list_remove(&place_b);
}

/* Takes constant time whatever the lengths: dst 1, 2 and src 3, 4 give dst 1, 2, 3, 4 and an empty
   src. */
void tazu_linked_list_move_all_back(struct tazu_linked_list *dst, struct tazu_linked_list *src) {
    TAZU_PRECONDITION(tazu_linked_list_is_valid(dst));
    TAZU_PRECONDITION(tazu_linked_list_is_valid(src));
    TAZU_PRECONDITION(dst != src);
    /* With an empty src, first and last would be src's own sentinels and would be spliced into
       dst. */
    if (tazu_linked_list_empty(src)) {
        return;
    }
    struct tazu_linked_list_node *first = src->head.next;
    struct tazu_linked_list_node *last = src->tail.prev;
    struct tazu_linked_list_node *dst_last = dst->tail.prev;
    dst_last->next = first;
    first->prev = dst_last;
    last->next = &dst->tail;
    dst->tail.prev = last;
    tazu_linked_list_init(src);
}

/* Keeps the order of src: dst 1, 2 and src 3, 4 give dst 3, 4, 1, 2. If dst is empty, dst_first is
   its tail sentinel and the same writes work. */
void tazu_linked_list_move_all_front(struct tazu_linked_list *dst, struct tazu_linked_list *src) {
    TAZU_PRECONDITION(tazu_linked_list_is_valid(dst));
    TAZU_PRECONDITION(tazu_linked_list_is_valid(src));
    TAZU_PRECONDITION(dst != src);
    if (tazu_linked_list_empty(src)) {
        return;
    }
    struct tazu_linked_list_node *first = src->head.next;
    struct tazu_linked_list_node *last = src->tail.prev;
    struct tazu_linked_list_node *dst_first = dst->head.next;
    dst->head.next = first;
    first->prev = &dst->head;
    last->next = dst_first;
    dst_first->prev = last;
    tazu_linked_list_init(src);
}

/* Swapping the structs byte for byte would leave the end nodes pointing at the wrong sentinels, so
   the chains are moved through tmp, which is empty again at the end. */
void tazu_linked_list_swap_contents(struct tazu_linked_list *a, struct tazu_linked_list *b) {
    TAZU_PRECONDITION(tazu_linked_list_is_valid(a));
    TAZU_PRECONDITION(tazu_linked_list_is_valid(b));
    TAZU_PRECONDITION(a != b);
    struct tazu_linked_list tmp;
    tazu_linked_list_init(&tmp);
    tazu_linked_list_move_all_back(&tmp, a);
    tazu_linked_list_move_all_back(a, b);
    tazu_linked_list_move_all_back(b, &tmp);
}

bool tazu_linked_list_is_valid(const struct tazu_linked_list *list) {
    return list != NULL && list->head.next != NULL && list->head.prev == NULL && list->tail.prev != NULL &&
           list->tail.next == NULL;
}

bool tazu_linked_list_node_next_is_valid(const struct tazu_linked_list_node *node) {
    return node != NULL && node->next != NULL && node->next->prev == node;
}

bool tazu_linked_list_node_prev_is_valid(const struct tazu_linked_list_node *node) {
    return node != NULL && node->prev != NULL && node->prev->next == node;
}

/* False for the sentinels and for a reset node, as these lack a neighbour on at least one side. */
bool tazu_linked_list_node_is_in_list(const struct tazu_linked_list_node *node) {
    return tazu_linked_list_node_next_is_valid(node) && tazu_linked_list_node_prev_is_valid(node);
}

bool tazu_linked_list_is_valid_deep(const struct tazu_linked_list *list) {
    if (!tazu_linked_list_is_valid(list)) {
        return false;
    }
    /* The walk cannot circle: coming back to a visited node would require its prev to match two
       different nodes, and head's prev is NULL. */
    const struct tazu_linked_list_node *node = &list->head;
    while (node != &list->tail) {
        if (!tazu_linked_list_node_next_is_valid(node)) {
            return false;
        }
        node = node->next;
    }
    return true;
}
