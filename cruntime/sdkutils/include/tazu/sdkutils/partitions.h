#ifndef TAZU_SDKUTILS_PARTITIONS_H
#define TAZU_SDKUTILS_PARTITIONS_H

/* The partitions configuration: which partition a region belongs to (by name, else by the partitions' region
 * patterns) and the partition's outputs. Immutable and reference counted. */

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_partitions_config;

/* "1.0"; the document's own version is only required to be present. */
struct tazu_byte_cursor tazu_partitions_get_supported_version(void);

/* NULL with TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED, or _UNSUPPORTED when the version is missing. */
struct tazu_partitions_config *
tazu_partitions_config_new_from_string(struct tazu_allocator *allocator, struct tazu_byte_cursor json);
struct tazu_partitions_config *tazu_partitions_config_acquire(struct tazu_partitions_config *partitions);
struct tazu_partitions_config *tazu_partitions_config_release(struct tazu_partitions_config *partitions);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_PARTITIONS_H */
