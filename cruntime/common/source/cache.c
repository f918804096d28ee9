/*
 * Bounded key-value caches over a linked hash table, whose iteration list is read as oldest at the
 * front and newest at the back. Public calls dispatch through the cache's vtable, and the kinds
 * differ in which entry a put gives up once the count passes max_items. FIFO drops the front, LIFO
 * drops the entry just before the new one, and LRU shares the FIFO put but has its find move a hit
 * to the back. A constructor has to succeed before any other call, since it sets up both the table
 * and the vtable.
 */
#include <tazu/common/cache.h>

#include <tazu/common/allocator.h>

#include <string.h>

/* Operations that exist only for the LRU kind, kept apart from the common vtable.
   tazu_cache_new_lru fills one in and hangs it on cache->impl. */
struct tazu_lru_cache_impl_vtable {
    void *(*use_lru_element)(struct tazu_cache *cache);
    void *(*get_mru_element)(const struct tazu_cache *cache);
};

/* The table has to go first, because it is embedded in the memory released next. For an LRU cache
   the one release also frees impl, which shares a block that starts with the cache. */
void tazu_cache_base_default_destroy(struct tazu_cache *cache) {
    tazu_linked_hash_table_clean_up(&cache->table);
    tazu_mem_release(cache->allocator, cache);
}

/* Lookup for FIFO and LIFO, whose eviction order must not depend on reads. LRU puts s_lru_find in
   this slot instead. */
int tazu_cache_base_default_find(struct tazu_cache *cache, const void *key, void **p_value) {
    return tazu_linked_hash_table_find(&cache->table, key, p_value);
}

int tazu_cache_base_default_remove(struct tazu_cache *cache, const void *key) {
    return tazu_linked_hash_table_remove(&cache->table, key);
}

void tazu_cache_base_default_clear(struct tazu_cache *cache) {
    tazu_linked_hash_table_clear(&cache->table);
}

size_t tazu_cache_base_default_get_element_count(const struct tazu_cache *cache) {
    return tazu_linked_hash_table_get_element_count(&cache->table);
}

/* Gives the oldest entry, or NULL when the table is empty. The list hands back its own inner node,
   so the cast holds only while that node is the first member of the table node. */
static const struct tazu_linked_hash_table_node *s_front(const struct tazu_cache *cache) {
    const struct tazu_linked_list *list = tazu_linked_hash_table_get_iteration_list(&cache->table);
    if (tazu_linked_list_empty(list)) {
        return NULL;
    }
    return (const struct tazu_linked_hash_table_node *)(const void *)tazu_linked_list_front(list);
}

static const struct tazu_linked_hash_table_node *s_back(const struct tazu_cache *cache) {
    const struct tazu_linked_list *list = tazu_linked_hash_table_get_iteration_list(&cache->table);
    if (tazu_linked_list_empty(list)) {
        return NULL;
    }
    return (const struct tazu_linked_hash_table_node *)(const void *)tazu_linked_list_back(list);
}

/* Inserts first and evicts afterwards, so the table briefly holds max_items + 1 entries. With
   max_items 2 and A, B stored, putting C makes the count 3 and removes A, leaving B, C. With
   max_items 0 the front is the new entry itself, which goes again at once. */
static int s_fifo_put(struct tazu_cache *cache, const void *key, void *p_value) {
    if (tazu_linked_hash_table_put(&cache->table, key, p_value)) {
        return -1;
    }
    /* A put that does not raise the count past the limit evicts nothing. Past it, the table holds
       at least one entry, so s_front cannot return NULL here. */
    if (tazu_linked_hash_table_get_element_count(&cache->table) > cache->max_items) {
        return tazu_linked_hash_table_remove(&cache->table, s_front(cache)->key);
    }
    return 0;
}

/* Gives up the most recent entry that was there before this put. With max_items 2 and A, B stored,
   putting C makes C the back and B its predecessor, so B is removed and A, C remain. */
static int s_lifo_put(struct tazu_cache *cache, const void *key, void *p_value) {
    if (tazu_linked_hash_table_put(&cache->table, key, p_value)) {
        return -1;
    }
    if (tazu_linked_hash_table_get_element_count(&cache->table) > cache->max_items) {
        const struct tazu_linked_hash_table_node *newest = s_back(cache);
        const struct tazu_linked_list *list = tazu_linked_hash_table_get_iteration_list(&cache->table);
        /* A cache of 0 items has no previous entry to give up: the new one goes. */
        if (newest->node.prev == &list->head) {
            return tazu_linked_hash_table_remove(&cache->table, newest->key);
        }
        /* The cast is valid only because the test above has ruled out the list head, a bare list
           node with no key around it. */
        const struct tazu_linked_hash_table_node *previous =
            (const struct tazu_linked_hash_table_node *)(const void *)newest->node.prev;
        return tazu_linked_hash_table_remove(&cache->table, previous->key);
    }
    return 0;
}

/* A hit counts as a use: moving it to the back keeps the front the least recently used entry,
   which is what s_fifo_put evicts for this kind. */
static int s_lru_find(struct tazu_cache *cache, const void *key, void **p_value) {
    return tazu_linked_hash_table_find_and_move_to_back(&cache->table, key, p_value);
}

/* Returns the value of the least recently used entry and makes that entry the most recent, so
   repeated calls walk through the entries in turn. NULL means an empty cache, or an entry whose
   stored value is NULL. */
static void *s_lru_use_lru_element(struct tazu_cache *cache) {
    const struct tazu_linked_hash_table_node *front = s_front(cache);
    if (front == NULL) {
        return NULL;
    }
    /* The move only relinks the node, so front can still be read on the next line. */
    tazu_linked_hash_table_move_node_to_end_of_list(&cache->table, (struct tazu_linked_hash_table_node *)front);
    return front->value;
}

/* Needs no reordering, as the entry is already at the back. */
static void *s_lru_get_mru_element(const struct tazu_cache *cache) {
    const struct tazu_linked_hash_table_node *back = s_back(cache);
    return back ? back->value : NULL;
}

static const struct tazu_cache_vtable s_fifo_vtable = {
    .destroy = tazu_cache_base_default_destroy,
    .find = tazu_cache_base_default_find,
    .put = s_fifo_put,
    .remove = tazu_cache_base_default_remove,
    .clear = tazu_cache_base_default_clear,
    .get_element_count = tazu_cache_base_default_get_element_count,
};

static const struct tazu_cache_vtable s_lifo_vtable = {
    .destroy = tazu_cache_base_default_destroy,
    .find = tazu_cache_base_default_find,
    .put = s_lifo_put,
    .remove = tazu_cache_base_default_remove,
    .clear = tazu_cache_base_default_clear,
    .get_element_count = tazu_cache_base_default_get_element_count,
};

static const struct tazu_cache_vtable s_lru_vtable = {
    .destroy = tazu_cache_base_default_destroy,
    .find = s_lru_find,
    .put = s_fifo_put, /* the front is the least recently used */
    .remove = tazu_cache_base_default_remove,
    .clear = tazu_cache_base_default_clear,
    .get_element_count = tazu_cache_base_default_get_element_count,
};

static int s_init_table(
    struct tazu_cache *cache,
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items) {
    cache->allocator = allocator;
    cache->max_items = max_items;
    return tazu_linked_hash_table_init(
        &cache->table, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn, max_items);
}

static struct tazu_cache *s_new_plain(
    const struct tazu_cache_vtable *vtable,
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items) {
    /* The zeroed memory leaves impl NULL, so a cache built here must not be passed to the
       tazu_lru_cache calls. */
    struct tazu_cache *cache = tazu_mem_calloc(allocator, 1, sizeof(*cache));
    if (s_init_table(cache, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn, max_items)) {
        tazu_mem_release(allocator, cache);
        return NULL;
    }
    cache->vtable = vtable;
    return cache;
}

struct tazu_cache *tazu_cache_new_fifo(
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items) {
    return s_new_plain(&s_fifo_vtable, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn, max_items);
}

struct tazu_cache *tazu_cache_new_lifo(
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items) {
    return s_new_plain(&s_lifo_vtable, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn, max_items);
}

struct tazu_cache *tazu_cache_new_lru(
    struct tazu_allocator *allocator,
    tazu_hash_fn *hash_fn,
    tazu_hash_callback_eq_fn *equals_fn,
    tazu_hash_callback_destroy_fn *destroy_key_fn,
    tazu_hash_callback_destroy_fn *destroy_value_fn,
    size_t max_items) {
    struct tazu_cache *cache = NULL;
    struct tazu_lru_cache_impl_vtable *impl = NULL;
    /* One block holds the cache and then impl. The cache has to stay first: the memset below and
       the shared destroy both treat the block's address as the cache's. */
    void *block = tazu_mem_acquire_many(allocator, 2, &cache, sizeof(*cache), &impl, sizeof(*impl));
    /* Clears the cache part alone; both impl fields are assigned once the table is ready. */
    memset(block, 0, sizeof(*cache));
    if (s_init_table(cache, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn, max_items)) {
        tazu_mem_release(allocator, block);
        return NULL;
    }
    impl->use_lru_element = s_lru_use_lru_element;
    impl->get_mru_element = s_lru_get_mru_element;
    cache->vtable = &s_lru_vtable;
    cache->impl = impl;
    return cache;
}

void tazu_cache_destroy(struct tazu_cache *cache) {
    cache->vtable->destroy(cache);
}

int tazu_cache_find(struct tazu_cache *cache, const void *key, void **p_value) {
    return cache->vtable->find(cache, key, p_value);
}

int tazu_cache_put(struct tazu_cache *cache, const void *key, void *p_value) {
    return cache->vtable->put(cache, key, p_value);
}

int tazu_cache_remove(struct tazu_cache *cache, const void *key) {
    return cache->vtable->remove(cache, key);
}

void tazu_cache_clear(struct tazu_cache *cache) {
    cache->vtable->clear(cache);
}

size_t tazu_cache_get_element_count(const struct tazu_cache *cache) {
    return cache->vtable->get_element_count(cache);
}

/* Takes only a cache from tazu_cache_new_lru, because impl is followed without a check. The same
   holds for tazu_lru_cache_get_mru_element. */
void *tazu_lru_cache_use_lru_element(struct tazu_cache *cache) {
    const struct tazu_lru_cache_impl_vtable *impl = cache->impl;
    return impl->use_lru_element(cache);
}

void *tazu_lru_cache_get_mru_element(const struct tazu_cache *cache) {
    const struct tazu_lru_cache_impl_vtable *impl = cache->impl;
    return impl->get_mru_element(cache);
}
