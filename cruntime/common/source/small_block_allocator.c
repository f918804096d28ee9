/*
 * Serves requests of up to 512 bytes from size classes that carve blocks out of 4096-byte pages,
 * and passes larger ones to a parent allocator. An allocation reuses a freed block of its class or
 * carves the next one from the working page. A free masks the address down to its page and looks
 * that page up in a table; unknown addresses go to the parent. Pages come in runs of eight. A
 * class lock guards its lists, cursor and block counts, while one shared lock guards the table,
 * the run list and the free-page bits.
 */
#include <tazu/common/small_block_allocator.h>

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/mutex.h>

#include <stdint.h>
#include <string.h>

enum {
    /* Has to be a power of two, because s_page_of finds a page by clearing the low address bits. */
    S_PAGE_SIZE = 4096,
    /* Must not exceed the largest class size: s_sba_alloc uses the result of s_class_for without a
       NULL check. */
    S_MAX_BLOCK = 512,
    S_CLASS_COUNT = 5,
    /* Must stay below the bit width of unsigned, since each page of a run has one bit in
       free_pages and S_RUN_ALL_FREE shifts by this count. */
    S_RUN_PAGES = 8,
};

static const uint64_t s_page_tag = 0x736f6d6570736575ULL; /* "uespemos" as little-endian bytes */

struct sba_size_class;

struct page_header {
    uint64_t tag;
    /* Lets a free find its class from the address alone, as callers pass no size. */
    struct sba_size_class *size_class;
    /* Blocks handed out and not yet freed. Blocks waiting in the class's free list are not
       counted. */
    uint32_t alloc_count;
    uint64_t tag2;
};

/* Blocks start right after the header, so 32 bytes keep every block at a multiple of 32 within its
   page. */
_Static_assert(sizeof(struct page_header) == 32, "page header must be 32 bytes");

/* 4064 bytes: 127 blocks of 32 with nothing left over, or 7 blocks of 512 with 480 bytes unused. */
enum { S_PAGE_USABLE = S_PAGE_SIZE - (int)sizeof(struct page_header) };

/* Pages come from the parent S_RUN_PAGES at a time, in one block that starts with this record and has room to align
 * the first page on S_PAGE_SIZE (blocks find their page by masking their address). A run goes back to the parent as
 * soon as none of its pages serves a size class. */
struct page_run {
    struct tazu_linked_list_node node;
    uint8_t *first_page;
    unsigned free_pages; /* bit i: page i serves no size class */
};

#define S_RUN_ALL_FREE ((1u << S_RUN_PAGES) - 1)
/* The extra S_PAGE_SIZE - 1 bytes cover the worst case of rounding the first page up to its
   boundary. */
#define S_RUN_BYTES (sizeof(struct page_run) + (size_t)S_RUN_PAGES * S_PAGE_SIZE + S_PAGE_SIZE - 1)

struct sba_size_class {
    size_t size;
    struct tazu_mutex mutex;
    /* Always lies inside its page. A cursor at the page end would mask to the following page, so
       s_carve sets it to NULL once no further block fits. */
    uint8_t *page_cursor;          /* next uncarved byte of the working page, or NULL */
    /* The working page is not listed here; it is reachable only through page_cursor. */
    struct tazu_array_list pages;  /* full pages */
    struct tazu_array_list blocks; /* free blocks */
};

struct small_block_allocator {
    struct tazu_allocator *parent;
    struct sba_size_class classes[S_CLASS_COUNT];
    /* Exact record of every page this allocator owns (page -> its run), so that a block is never judged by reading
     * memory in front of it that may belong to someone else. The mutex also guards |runs|; a class lock may be held
     * when it is taken, never the other way round. */
    struct tazu_mutex owned_pages_mutex;
    struct tazu_hash_table owned_pages;
    struct tazu_linked_list runs;
    /* Chosen once at creation, so the single-threaded allocator runs the same code with locks that
       do nothing. */
    int (*lock)(struct tazu_mutex *);
    int (*unlock)(struct tazu_mutex *);
};

static int s_null_lock(struct tazu_mutex *mutex) {
    (void)mutex;
    return 0;
}

static int s_null_unlock(struct tazu_mutex *mutex) {
    (void)mutex;
    return 0;
}

static struct page_header *s_page_of(const void *addr) {
    /* For example, 0x5a40 becomes 0x5000. The result is only a candidate until s_owns_page has
       confirmed it. */
    return (struct page_header *)((uintptr_t)addr & ~(uintptr_t)(S_PAGE_SIZE - 1));
}

static bool s_owns_page(struct small_block_allocator *sba, struct page_header *page) {
    sba->lock(&sba->owned_pages_mutex);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&sba->owned_pages, page, &element);
    sba->unlock(&sba->owned_pages_mutex);
    /* The answer stays true after the unlock as long as the caller's block is still allocated,
       because its count keeps the page from being given back. */
    return element != NULL;
}

static struct sba_size_class *s_class_for(struct small_block_allocator *sba, size_t size) {
    /* Relies on the classes being in ascending order: 33 bytes get a 64-byte block, and 0 bytes
       get a 32-byte one. */
    for (int i = 0; i < S_CLASS_COUNT; ++i) {
        if (size <= sba->classes[i].size) {
            return &sba->classes[i];
        }
    }
    return NULL;
}

/* Called with owned_pages_mutex held. */
static struct page_run *s_new_run(struct small_block_allocator *sba) {
    uint8_t *block = tazu_mem_acquire(sba->parent, S_RUN_BYTES);
    struct page_run *run = (struct page_run *)block;
    /* Rounds up past the record. If the record ends at 0x10030, the first page starts at 0x11000. */
    uintptr_t first = ((uintptr_t)(block + sizeof(*run)) + S_PAGE_SIZE - 1) & ~(uintptr_t)(S_PAGE_SIZE - 1);
    run->first_page = (uint8_t *)first;
    run->free_pages = S_RUN_ALL_FREE;
    for (int i = 0; i < S_RUN_PAGES; ++i) {
        /* All eight pages are registered at once, in use or not. The table tells who owns a page,
           while free_pages tells whether a class uses it. */
        int put = tazu_hash_table_put(&sba->owned_pages, run->first_page + (size_t)i * S_PAGE_SIZE, run, NULL);
        TAZU_FATAL_ASSERT(put == 0);
    }
    tazu_linked_list_push_back(&sba->runs, &run->node);
    return run;
}

/* Called with owned_pages_mutex held. */
static void s_release_run(struct small_block_allocator *sba, struct page_run *run) {
    for (int i = 0; i < S_RUN_PAGES; ++i) {
        /* The entries have to go before the memory does. Otherwise an address the parent hands out
           again could be mistaken for a block of this allocator. */
        tazu_hash_table_remove(&sba->owned_pages, run->first_page + (size_t)i * S_PAGE_SIZE, NULL, NULL);
    }
    tazu_linked_list_remove(&run->node);
    tazu_mem_release(sba->parent, run);
}

/* A free page of some run (of a new one when none has one) becomes the working page of |size_class|. Called with the
 * class lock held. */
static void s_new_page(struct small_block_allocator *sba, struct sba_size_class *size_class) {
    sba->lock(&sba->owned_pages_mutex);
    struct page_run *run = NULL;
    for (struct tazu_linked_list_node *node = tazu_linked_list_begin(&sba->runs);
         node != tazu_linked_list_end(&sba->runs);
         node = tazu_linked_list_next(node)) {
        struct page_run *candidate = TAZU_CONTAINER_OF(node, struct page_run, node);
        if (candidate->free_pages != 0) {
            run = candidate;
            break;
        }
    }
    if (run == NULL) {
        run = s_new_run(sba);
    }
    /* Takes the lowest free page: with free_pages 0xF4 the index is 2, and 0xF0 remains. The mask
       is nonzero here, which __builtin_ctz requires. */
    int index = __builtin_ctz(run->free_pages);
    run->free_pages &= ~(1u << index);
    sba->unlock(&sba->owned_pages_mutex);

    struct page_header *page = (struct page_header *)(run->first_page + (size_t)index * S_PAGE_SIZE);
    page->tag = s_page_tag;
    page->tag2 = s_page_tag;
    page->size_class = size_class;
    page->alloc_count = 0;
    size_class->page_cursor = (uint8_t *)page + sizeof(struct page_header);
}

/* |page| serves no size class any more; its run goes back to the parent when no other page of it does. Called with
 * the class lock held. */
static void s_give_back_page(struct small_block_allocator *sba, struct page_header *page) {
    /* Must come before the free bit is set, because another size class may then claim the page and
       write its own header. */
    memset(page, 0, sizeof(*page));
    sba->lock(&sba->owned_pages_mutex);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&sba->owned_pages, page, &element);
    TAZU_FATAL_ASSERT(element != NULL);
    struct page_run *run = element->value;
    /* The byte distance gives the page index, so a page 12288 bytes into the run sets bit 3. */
    run->free_pages |= 1u << (((uint8_t *)page - run->first_page) / S_PAGE_SIZE);
    if (run->free_pages == S_RUN_ALL_FREE) {
        s_release_run(sba, run);
    }
    sba->unlock(&sba->owned_pages_mutex);
}

/* The next block of the working page, which becomes a full page when no further block fits. Called with the class
 * lock held. */
static void *s_carve(struct small_block_allocator *sba, struct sba_size_class *size_class) {
    if (size_class->page_cursor == NULL) {
        s_new_page(sba, size_class);
    }
    struct page_header *page = s_page_of(size_class->page_cursor);
    void *block = size_class->page_cursor;
    page->alloc_count++;
    size_class->page_cursor += size_class->size;
    size_t room = (size_t)((uint8_t *)page + S_PAGE_SIZE - size_class->page_cursor);
    /* After the seventh 512-byte block 480 bytes are left, so the page moves to the full list. For
       32-byte blocks this happens when the room reaches exactly 0. */
    if (room < size_class->size) {
        /* A list over the parent grows or stops the process; it has no other way to fail. */
        int pushed = tazu_array_list_push_back(&size_class->pages, &page);
        TAZU_FATAL_ASSERT(pushed == 0);
        size_class->page_cursor = NULL;
    }
    return block;
}

static void *s_sba_alloc(struct small_block_allocator *sba, size_t size) {
    if (size > S_MAX_BLOCK) {
        return tazu_mem_acquire(sba->parent, size);
    }
    struct sba_size_class *size_class = s_class_for(sba, size);
    void *block = NULL;
    sba->lock(&size_class->mutex);
    /* Freed blocks are reused before anything new is carved, the most recently freed one first. */
    if (tazu_array_list_length(&size_class->blocks) > 0) {
        tazu_array_list_back(&size_class->blocks, &block);
        tazu_array_list_pop_back(&size_class->blocks);
        /* A recycled block counts as handed out again; s_carve does the same for a fresh one. */
        s_page_of(block)->alloc_count++;
    } else {
        block = s_carve(sba, size_class);
    }
    sba->unlock(&size_class->mutex);
    return block;
}

static void s_remove_pointer(struct tazu_array_list *list, size_t index) {
    /* The list must not be empty. The last element fills the gap, which avoids shifting the rest
       but changes the order. */
    size_t last = tazu_array_list_length(list) - 1;
    if (index != last) {
        tazu_array_list_swap(list, index, last);
    }
    tazu_array_list_pop_back(list);
}

static void s_sba_free(struct small_block_allocator *sba, void *addr) {
    if (addr == NULL) {
        return;
    }
    struct page_header *page = s_page_of(addr);
    /* Blocks above S_MAX_BLOCK came straight from the parent and are not in the table, so their
       page header must not be read. */
    if (!s_owns_page(sba, page)) {
        tazu_mem_release(sba->parent, addr);
        return;
    }
    struct sba_size_class *size_class = page->size_class;
    sba->lock(&size_class->mutex);
    page->alloc_count--;
    /* The working page is kept even when its count drops to zero, because page_cursor still points
       into it for the next carve. */
    bool working_page = size_class->page_cursor != NULL && s_page_of(size_class->page_cursor) == page;
    if (page->alloc_count > 0 || working_page) {
        tazu_array_list_push_back(&size_class->blocks, &addr);
        sba->unlock(&size_class->mutex);
        return;
    }
    /* The page is empty: drop its free blocks, then the page itself. */
    for (size_t i = tazu_array_list_length(&size_class->blocks); i > 0; --i) {
        void *block = NULL;
        tazu_array_list_get_at(&size_class->blocks, &block, i - 1);
        if (s_page_of(block) == page) {
            s_remove_pointer(&size_class->blocks, i - 1);
        }
    }
    for (size_t i = 0; i < tazu_array_list_length(&size_class->pages); ++i) {
        struct page_header *listed = NULL;
        tazu_array_list_get_at(&size_class->pages, &listed, i);
        if (listed == page) {
            s_remove_pointer(&size_class->pages, i);
            break;
        }
    }
    /* By now neither list refers to the page, so the class can no longer reach it. */
    s_give_back_page(sba, page);
    sba->unlock(&size_class->mutex);
}

static void *s_sba_mem_acquire(struct tazu_allocator *allocator, size_t size) {
    return s_sba_alloc(allocator->impl, size);
}

static void s_sba_mem_release(struct tazu_allocator *allocator, void *ptr) {
    s_sba_free(allocator->impl, ptr);
}

static void *s_sba_mem_realloc(struct tazu_allocator *allocator, void *old_ptr, size_t old_size, size_t new_size) {
    struct small_block_allocator *sba = allocator->impl;
    /* Both sizes are above the limit, so the block belongs to the parent, which can resize it
       itself. */
    if (old_size > S_MAX_BLOCK && new_size > S_MAX_BLOCK) {
        void *ptr = old_ptr;
        if (tazu_mem_realloc(sba->parent, &ptr, old_size, new_size)) {
            return NULL;
        }
        return ptr;
    }
    if (new_size == 0) {
        s_sba_free(sba, old_ptr);
        return NULL;
    }
    /* Shrinking keeps the block where it is. A 600-byte block cut to 100 still belongs to the
       parent, and a later free sends it there because its page is not in the table. */
    if (new_size < old_size) {
        return old_ptr;
    }
    void *new_mem = s_sba_alloc(sba, new_size);
    /* Growing copies only old_size bytes, and the old block is released after the copy. */
    if (old_ptr && old_size) {
        memcpy(new_mem, old_ptr, old_size);
        s_sba_free(sba, old_ptr);
    }
    return new_mem;
}

static void *s_sba_mem_calloc(struct tazu_allocator *allocator, size_t num, size_t size) {
    size_t total = 0;
    /* The product is checked first, as a wrapped total would yield a block far smaller than the
       caller expects. */
    if (__builtin_mul_overflow(num, size, &total)) {
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        return NULL;
    }
    void *mem = s_sba_alloc(allocator->impl, total);
    /* Recycled blocks still hold their former contents, so zeroing cannot be skipped. */
    memset(mem, 0, total);
    return mem;
}

/* The class's pages stay in their runs, which the allocator releases. */
static void s_class_clean_up(struct sba_size_class *size_class) {
    size_class->page_cursor = NULL;
    /* s_class_init may call this before both lists are set up, which is why it zeroes the record
       first. */
    tazu_array_list_clean_up(&size_class->pages);
    tazu_array_list_clean_up(&size_class->blocks);
    tazu_mutex_clean_up(&size_class->mutex);
}

static int s_class_init(struct sba_size_class *size_class, struct tazu_allocator *parent, size_t size) {
    memset(size_class, 0, sizeof(*size_class));
    size_class->size = size;
    if (tazu_mutex_init(&size_class->mutex)) {
        return -1;
    }
    /* Starting capacity of the free list: 128 slots for 32-byte blocks, 64 for 64-byte ones, and
       the minimum of 16 for the 256 and 512 classes. */
    size_t block_slots = S_PAGE_SIZE / size > 16 ? S_PAGE_SIZE / size : 16;
    if (tazu_array_list_init_dynamic(&size_class->pages, parent, 16, sizeof(void *)) ||
        tazu_array_list_init_dynamic(&size_class->blocks, parent, block_slots, sizeof(void *))) {
        s_class_clean_up(size_class);
        return -1;
    }
    return 0;
}

struct tazu_allocator *tazu_small_block_allocator_new(struct tazu_allocator *parent, bool multi_threaded) {
    struct small_block_allocator *sba = NULL;
    struct tazu_allocator *allocator = NULL;
    /* Both records come from one request, and only sba is released later, on failure and in
       destroy. */
    tazu_mem_acquire_many(parent, 2, &sba, sizeof(*sba), &allocator, sizeof(*allocator));
    memset(sba, 0, sizeof(*sba));
    memset(allocator, 0, sizeof(*allocator));
    sba->parent = parent;
    sba->lock = multi_threaded ? tazu_mutex_lock : s_null_lock;
    sba->unlock = multi_threaded ? tazu_mutex_unlock : s_null_unlock;
    tazu_linked_list_init(&sba->runs);

    int initialised = 0;
    /* Must stay ascending for s_class_for, and every size must leave room for at least one block
       after the header. */
    static const size_t s_sizes[S_CLASS_COUNT] = {32, 64, 128, 256, 512};
    for (; initialised < S_CLASS_COUNT; ++initialised) {
        if (s_class_init(&sba->classes[initialised], parent, s_sizes[initialised])) {
            goto on_error;
        }
    }
    if (tazu_mutex_init(&sba->owned_pages_mutex)) {
        goto on_error;
    }
    if (tazu_hash_table_init(&sba->owned_pages, parent, 16, tazu_hash_ptr, tazu_ptr_eq, NULL, NULL)) {
        tazu_mutex_clean_up(&sba->owned_pages_mutex);
        goto on_error;
    }
    allocator->mem_acquire = s_sba_mem_acquire;
    allocator->mem_release = s_sba_mem_release;
    allocator->mem_realloc = s_sba_mem_realloc;
    allocator->mem_calloc = s_sba_mem_calloc;
    allocator->impl = sba;
    return allocator;

on_error:
    /* Cleans up only the classes that were completed; s_class_init has already undone the one that
       failed. */
    while (initialised > 0) {
        s_class_clean_up(&sba->classes[--initialised]);
    }
    tazu_mem_release(parent, sba);
    return NULL;
}

void tazu_small_block_allocator_destroy(struct tazu_allocator *sba_allocator) {
    if (sba_allocator == NULL || sba_allocator->impl == NULL) {
        return;
    }
    struct small_block_allocator *sba = sba_allocator->impl;
    for (int i = 0; i < S_CLASS_COUNT; ++i) {
        s_class_clean_up(&sba->classes[i]);
    }
    /* Runs are released whatever their pages still hold, so small blocks in use become invalid.
       This has to precede the table clean-up, because s_release_run removes entries from it. */
    while (!tazu_linked_list_empty(&sba->runs)) {
        s_release_run(sba, TAZU_CONTAINER_OF(tazu_linked_list_front(&sba->runs), struct page_run, node));
    }
    tazu_hash_table_clean_up(&sba->owned_pages);
    tazu_mutex_clean_up(&sba->owned_pages_mutex);
    tazu_mem_release(sba->parent, sba);
}

size_t tazu_small_block_allocator_bytes_active(struct tazu_allocator *sba_allocator) {
    TAZU_FATAL_ASSERT(sba_allocator != NULL && sba_allocator->impl != NULL);
    struct small_block_allocator *sba = sba_allocator->impl;
    size_t active = 0;
    for (int i = 0; i < S_CLASS_COUNT; ++i) {
        struct sba_size_class *size_class = &sba->classes[i];
        sba->lock(&size_class->mutex);
        for (size_t p = 0; p < tazu_array_list_length(&size_class->pages); ++p) {
            struct page_header *page = NULL;
            tazu_array_list_get_at(&size_class->pages, &page, p);
            /* Counts whole blocks, not requested bytes: three 20-byte requests add 96. Blocks
               passed to the parent are not included. */
            active += page->alloc_count * size_class->size;
        }
        if (size_class->page_cursor) {
            active += s_page_of(size_class->page_cursor)->alloc_count * size_class->size;
        }
        sba->unlock(&size_class->mutex);
    }
    return active;
}

size_t tazu_small_block_allocator_bytes_reserved(struct tazu_allocator *sba_allocator) {
    TAZU_FATAL_ASSERT(sba_allocator != NULL && sba_allocator->impl != NULL);
    struct small_block_allocator *sba = sba_allocator->impl;
    size_t reserved = 0;
    for (int i = 0; i < S_CLASS_COUNT; ++i) {
        struct sba_size_class *size_class = &sba->classes[i];
        sba->lock(&size_class->mutex);
        /* Counts pages assigned to a class. Free pages in a partly used run are left out, so the
           parent may have supplied more than this. */
        reserved += (tazu_array_list_length(&size_class->pages) + (size_class->page_cursor ? 1 : 0)) * S_PAGE_SIZE;
        sba->unlock(&size_class->mutex);
    }
    return reserved;
}

size_t tazu_small_block_allocator_page_size(struct tazu_allocator *sba_allocator) {
    (void)sba_allocator;
    return S_PAGE_SIZE;
}

size_t tazu_small_block_allocator_page_size_available(struct tazu_allocator *sba_allocator) {
    (void)sba_allocator;
    return S_PAGE_USABLE;
}
