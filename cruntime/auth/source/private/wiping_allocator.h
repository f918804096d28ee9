#ifndef TAZU_AUTH_WIPING_ALLOCATOR_H
#define TAZU_AUTH_WIPING_ALLOCATOR_H

/* An allocator over another that wipes every block before handing it back: for documents, messages and connections
 * that hold secrets in storage of a library that frees them plainly (parsed JSON, request headers, encoder
 * buffers). One per underlying allocator, kept for the life of the process, since blocks may come back after their
 * owner is gone; when the table is full the underlying allocator is returned as it is. */

#include <tazu/common/allocator.h>

struct tazu_allocator *tazu_wiping_allocator_for(struct tazu_allocator *inner);

#endif /* TAZU_AUTH_WIPING_ALLOCATOR_H */
