#ifndef TAZU_SDKUTILS_RESOURCE_NAME_H
#define TAZU_SDKUTILS_RESOURCE_NAME_H

/* Resource names "zerna:partition:service:region:account:resource"; the cursors point into the parsed text. */

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_resource_name {
    struct tazu_byte_cursor partition;
    struct tazu_byte_cursor service;
    struct tazu_byte_cursor region;
    struct tazu_byte_cursor account_id;
    struct tazu_byte_cursor resource_id; /* keeps any further ':' */
};

/* -1 with TAZU_ERROR_MALFORMED_INPUT_STRING unless the text has six ':'-separated pieces, the first "zerna". */
int tazu_resource_name_init_from_cur(struct tazu_resource_name *name, const struct tazu_byte_cursor *input);

/* The length of the printed form. */
int tazu_resource_name_length(const struct tazu_resource_name *name, size_t *size);

/* Appends the printed form; the buffer grows. */
int tazu_byte_buf_append_resource_name(struct tazu_byte_buf *buf, const struct tazu_resource_name *name);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_RESOURCE_NAME_H */
