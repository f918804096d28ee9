/*
 * Implements a hash table that also remembers order: the inner table stores, for a key, a heap
 * node holding the user's value and a link in table->list. A put appends its node at the back, so
 * the list runs from the oldest put or move to the newest. Entries leave through the inner table,
 * which hands the node to s_destroy_node; that destroys the user's value, unlinks the node and
 * releases it.
 */
#include <tazu/common/linked_hash_table.h>

#include <tazu/common/allocator.h>

#include <string.h>

/* The only place values are destroyed: the inner table calls it for every node it drops. */
static void s_destroy_node(void *data) {
    struct tazu_linked_hash_table_node *node = data;
    struct tazu_linked_hash_table *table = node->table;
    if (table->user_on_value_destroy) {
        table->user_on_value_destroy(node->value);
    }
    tazu_linked_list_remove(&node->node);
    tazu_mem_release(table->allocator, node);
}

int tazu_linked_hash_table_init(
    struct tazu_linked_hash_table *table,
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t initial_item_count) {
    table->allocator = allocator;
    table->user_on_key_destroy = destroy_key_fn;
    table->user_on_value_destroy = destroy_value_fn;
    tazu_linked_list_init(&table->list);
    /* The inner table is given s_destroy_node in place of the user's destroyer, because what it
       stores is the node and not the user's value. */
    return tazu_hash_table_init(
        &table->table, allocator, initial_item_count, hash_fn, equals_fn, destroy_key_fn, s_destroy_node);
}

void tazu_linked_hash_table_clean_up(struct tazu_linked_hash_table *table) {
    /* Must run before the memset: s_destroy_node still reads the allocator and the user's callback
       from the table. */
    tazu_hash_table_clean_up(&table->table);
    memset(table, 0, sizeof(*table));
}

/* Returns 0 even when the key is missing, so a stored NULL looks the same as no entry. */
int tazu_linked_hash_table_find(struct tazu_linked_hash_table *table, const void *key, void **p_value) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&table->table, key, &element);
    *p_value = element ? ((struct tazu_linked_hash_table_node *)element->value)->value : NULL;
    return 0;
}

/* With a, b, c in the list, finding b leaves a, c, b. */
int tazu_linked_hash_table_find_and_move_to_back(
    struct tazu_linked_hash_table *table, const void *key, void **p_value) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&table->table, key, &element);
    if (element == NULL) {
        *p_value = NULL;
        return 0;
    }
    struct tazu_linked_hash_table_node *node = element->value;
    *p_value = node->value;
    tazu_linked_hash_table_move_node_to_end_of_list(table, node);
    return 0;
}

void tazu_linked_hash_table_move_node_to_end_of_list(
    struct tazu_linked_hash_table *table, struct tazu_linked_hash_table_node *node) {
    tazu_linked_list_remove(&node->node);
    tazu_linked_list_push_back(&table->list, &node->node);
}

/* Putting an existing key also moves it to the back, since the old node is dropped and a new one
   appended. If the entry cannot be created, the new node is released and the value stays with the
   caller. */
int tazu_linked_hash_table_put(struct tazu_linked_hash_table *table, const void *key, void *p_value) {
    struct tazu_linked_hash_table_node *node = tazu_mem_calloc(table->allocator, 1, sizeof(*node));
    struct tazu_hash_element *element = NULL;
    int was_created = 0;
    if (tazu_hash_table_create(&table->table, key, &element, &was_created)) {
        tazu_mem_release(table->allocator, node);
        return -1;
    }
    if (!was_created) {
        /* Replacing the value with itself must not free it: detach it from the old node first. */
        struct tazu_linked_hash_table_node *old_node = element->value;
        if (old_node->value == p_value) {
            old_node->value = NULL;
            tazu_hash_callback_destroy_fn *on_value_destroy = table->user_on_value_destroy;
            /* Taken out for one call, or s_destroy_node would invoke it with the NULL just stored. */
            table->user_on_value_destroy = NULL;
            s_destroy_node(old_node);
            table->user_on_value_destroy = on_value_destroy;
        } else {
            s_destroy_node(old_node);
        }
        /* The stored key is about to be replaced by the new pointer, so the old one is destroyed
           unless both are the same pointer. */
        if (table->user_on_key_destroy && element->key != key) {
            table->user_on_key_destroy((void *)element->key);
        }
        element->key = key;
    }
    node->table = table;
    node->key = key;
    node->value = p_value;
    element->value = node;
    tazu_linked_list_push_back(&table->list, &node->node);
    return 0;
}

int tazu_linked_hash_table_remove(struct tazu_linked_hash_table *table, const void *key) {
    return tazu_hash_table_remove(&table->table, key, NULL, NULL);
}

void tazu_linked_hash_table_clear(struct tazu_linked_hash_table *table) {
    tazu_hash_table_clear(&table->table);
}

size_t tazu_linked_hash_table_get_element_count(const struct tazu_linked_hash_table *table) {
    return tazu_hash_table_get_entry_count(&table->table);
}

/* Borrowed, live list. Removing an entry resets its links, so fetch the next node before removing
   the current one. */
const struct tazu_linked_list *tazu_linked_hash_table_get_iteration_list(const struct tazu_linked_hash_table *table) {
    return &table->list;
}
