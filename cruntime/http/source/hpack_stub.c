/* Stands in for HPACK's static-table indexes until HPACK is built: there is nothing to build yet. */

#include "private/hpack.h"

void tazu_hpack_static_table_init(struct tazu_allocator *allocator) {
    (void)allocator;
}

void tazu_hpack_static_table_clean_up(void) {}
