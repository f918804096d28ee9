#ifndef TAZU_COMMON_CACHE_H
#define TAZU_COMMON_CACHE_H

#include <tazu/common/linked_hash_table.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_cache;

struct tazu_cache_vtable {
    void (*destroy)(struct tazu_cache *cache);
    int (*find)(struct tazu_cache *cache, const void *key, void **p_value);
    int (*put)(struct tazu_cache *cache, const void *key, void *p_value);
    int (*remove)(struct tazu_cache *cache, const void *key);
    void (*clear)(struct tazu_cache *cache);
    size_t (*get_element_count)(const struct tazu_cache *cache);
};

/* A map of at most |max_items| entries that evicts by its policy (FIFO, LIFO or LRU) when a put overflows it. */
struct tazu_cache {
    struct tazu_allocator *allocator;
    const struct tazu_cache_vtable *vtable;
    struct tazu_linked_hash_table table;
    size_t max_items;
    void *impl;
};

/* Each returns the cache, or NULL when its table cannot be set up. */
struct tazu_cache *tazu_cache_new_fifo(
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items);
struct tazu_cache *tazu_cache_new_lifo(
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items);
struct tazu_cache *tazu_cache_new_lru(
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items);

void tazu_cache_destroy(struct tazu_cache *cache);
int tazu_cache_find(struct tazu_cache *cache, const void *key, void **p_value);
int tazu_cache_put(struct tazu_cache *cache, const void *key, void *p_value);
int tazu_cache_remove(struct tazu_cache *cache, const void *key);
void tazu_cache_clear(struct tazu_cache *cache);
size_t tazu_cache_get_element_count(const struct tazu_cache *cache);

/* Shared slot implementations. */
void tazu_cache_base_default_destroy(struct tazu_cache *cache);
int tazu_cache_base_default_find(struct tazu_cache *cache, const void *key, void **p_value);
int tazu_cache_base_default_remove(struct tazu_cache *cache, const void *key);
void tazu_cache_base_default_clear(struct tazu_cache *cache);
size_t tazu_cache_base_default_get_element_count(const struct tazu_cache *cache);

/* LRU only: the least recently used value, which becomes the most recently used; NULL when empty. */
void *tazu_lru_cache_use_lru_element(struct tazu_cache *cache);
/* LRU only: the most recently used value, order unchanged; NULL when empty. */
void *tazu_lru_cache_get_mru_element(const struct tazu_cache *cache);

#ifdef __cplusplus
}
#endif

#endif
