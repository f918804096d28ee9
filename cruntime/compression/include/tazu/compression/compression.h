/*
 * Lists the library's error codes once, in an X-macro that expands here into the enum and in
 * compression.c into the message table, and declares the calls that register and unregister that
 * table.
 */
#ifndef TAZU_COMPRESSION_COMPRESSION_H
#define TAZU_COMPRESSION_COMPRESSION_H

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_COMPRESSION_ERRORS(X)                                                                                     \
    X(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL, "Compression encountered an unknown symbol.")

enum tazu_compression_error {
    TAZU_ERROR_ENUM_START(TAZU_C_COMPRESSION_PACKAGE_ID) TAZU_COMPRESSION_ERRORS(TAZU_ENUM_ITEM),
    /* Set apart from the list, so adding an error doesn't move it. */
    TAZU_ERROR_END_COMPRESSION_RANGE = 0x1000,
};

/* Once per process: initialises the common library and registers this library's error table. */
void tazu_compression_library_init(struct tazu_allocator *allocator);
void tazu_compression_library_clean_up(void);

#ifdef __cplusplus
}
#endif

#endif
