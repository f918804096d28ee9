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

/* The outputs of the partition |region| belongs to, as compact JSON text living as long as |partitions|: the region's
 * own entry when the document lists it, else the partition whose pattern matches it, else "tazu". -1 with
 * TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED when the document has no such partition. */
int tazu_partitions_config_get_outputs(
    const struct tazu_partitions_config *partitions,
    struct tazu_byte_cursor region,
    struct tazu_byte_cursor *out_outputs);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_PARTITIONS_H */
