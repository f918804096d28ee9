#ifndef TAZU_HTTP_PRIVATE_HPACK_H
#define TAZU_HTTP_PRIVATE_HPACK_H

/* HPACK header compression. */

#include <tazu/common/allocator.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The static table's indexes, built once by the library's initialisation and freed by its clean-up. */
void tazu_hpack_static_table_init(struct tazu_allocator *allocator);
void tazu_hpack_static_table_clean_up(void);

#ifdef __cplusplus
}
#endif

#endif
