#ifndef TAZU_COMMON_LINKED_HASH_TABLE_H
#define TAZU_COMMON_LINKED_HASH_TABLE_H

#include <tazu/common/hash_table.h>
#include <tazu/common/linked_list.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A hash table whose entries are also listed oldest first; replacing or using an entry can make it the newest. */
struct tazu_linked_hash_table {
    struct tazu_allocator *allocator;
    struct tazu_linked_list list;
    struct tazu_hash_table table;
    tazu_hash_callback_destroy_fn *user_on_value_destroy;
    tazu_hash_callback_destroy_fn *user_on_key_destroy;
};

/* One per entry; the list link comes first so a list node is the entry node. */
struct tazu_linked_hash_table_node {
    struct tazu_linked_list_node node;
    struct tazu_linked_hash_table *table;
    const void *key;
    void *value;
};

int tazu_linked_hash_table_init(
    struct tazu_linked_hash_table *table,
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t initial_item_count);

/* Destroys every key and value and zeroes the structure. */
void tazu_linked_hash_table_clean_up(struct tazu_linked_hash_table *table);

/* |*p_value| := the value or NULL; the order is unchanged. */
int tazu_linked_hash_table_find(struct tazu_linked_hash_table *table, const void *key, void **p_value);

/* As find; a found entry becomes the newest. */
int tazu_linked_hash_table_find_and_move_to_back(struct tazu_linked_hash_table *table, const void *key, void **p_value);

void tazu_linked_hash_table_move_node_to_end_of_list(
    struct tazu_linked_hash_table *table, struct tazu_linked_hash_table_node *node);

/* Inserts or replaces (the old value destroyed; the old key too when it is another pointer); the entry becomes the
 * newest. */
int tazu_linked_hash_table_put(struct tazu_linked_hash_table *table, const void *key, void *p_value);

/* Destroys the key and value; an absent key is not an error. */
int tazu_linked_hash_table_remove(struct tazu_linked_hash_table *table, const void *key);

void tazu_linked_hash_table_clear(struct tazu_linked_hash_table *table);

size_t tazu_linked_hash_table_get_element_count(const struct tazu_linked_hash_table *table);

/* Oldest to newest; each list node is the first member of a struct tazu_linked_hash_table_node. */
const struct tazu_linked_list *tazu_linked_hash_table_get_iteration_list(const struct tazu_linked_hash_table *table);

#ifdef __cplusplus
}
#endif

#endif
