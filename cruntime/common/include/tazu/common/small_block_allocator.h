#ifndef TAZU_COMMON_SMALL_BLOCK_ALLOCATOR_H
#define TAZU_COMMON_SMALL_BLOCK_ALLOCATOR_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

/* Serves blocks of up to 512 bytes from 4096-byte pages in five size classes (32 .. 512) and hands larger
 * requests to |parent|. The pages, and every record of the allocator, come from |parent| too: eight pages at a time,
 * returned as soon as none of the eight holds a live block, and all at destroy. With |multi_threaded| each size class
 * has its own lock. NULL only when a lock cannot be set up. */
struct tazu_allocator *tazu_small_block_allocator_new(struct tazu_allocator *parent, bool multi_threaded);

/* Frees every page; blocks still held become invalid. Large blocks from the parent are not tracked. */
void tazu_small_block_allocator_destroy(struct tazu_allocator *sba_allocator);

/* Bytes in live small blocks, and bytes of the pages that size classes hold. */
size_t tazu_small_block_allocator_bytes_active(struct tazu_allocator *sba_allocator);
size_t tazu_small_block_allocator_bytes_reserved(struct tazu_allocator *sba_allocator);

size_t tazu_small_block_allocator_page_size(struct tazu_allocator *sba_allocator);
size_t tazu_small_block_allocator_page_size_available(struct tazu_allocator *sba_allocator);

#ifdef __cplusplus
}
#endif

#endif
