#ifndef TAZU_CHECKSUMS_CRC_H
#define TAZU_CHECKSUMS_CRC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Reflected CRCs that continue from |previous| (0 for a fresh checksum), so data may be fed in pieces:
 * crc(ab) == crc(b, crc(a)). A length below 1 (or a NULL input) returns |previous| unchanged.
 *   CRC-32      polynomial 0x04C11DB7 (IEEE 802.3 / zlib)
 *   CRC-32C     polynomial 0x1EDC6F41 (Castagnoli / iSCSI)
 *   CRC-64/NVME polynomial 0xAD93D23594C93659
 */
uint32_t tazu_checksums_crc32(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32c(const uint8_t *input, int length, uint32_t previous);
uint64_t tazu_checksums_crc64nvme(const uint8_t *input, int length, uint64_t previous);

/* The same over lengths that do not fit an int: processed in pieces of INT32_MAX bytes. */
uint32_t tazu_checksums_crc32_ex(const uint8_t *input, size_t length, uint32_t previous);
uint32_t tazu_checksums_crc32c_ex(const uint8_t *input, size_t length, uint32_t previous);
uint64_t tazu_checksums_crc64nvme_ex(const uint8_t *input, size_t length, uint64_t previous);

/* CRC-32 as tazu_checksums_crc32, copying the |length| bytes of |input| to |destination| in the same pass over them
 * (a copy that costs about nothing beside the checksum). The two ranges must not overlap; a length below 1 (or a NULL
 * input) copies nothing and returns |previous|. */
uint32_t tazu_checksums_crc32_copy(uint8_t *destination, const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32_copy_ex(uint8_t *destination, const uint8_t *input, size_t length, uint32_t previous);

/* The table-driven implementations: the fallback behind the functions above where the processor has no faster path. */
uint32_t tazu_checksums_crc32_sw(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32c_sw(const uint8_t *input, int length, uint32_t previous);
uint64_t tazu_checksums_crc64nvme_sw(const uint8_t *input, int length, uint64_t previous);
/* memcpy, then the tables. */
uint32_t tazu_checksums_crc32_copy_sw(uint8_t *destination, const uint8_t *input, int length, uint32_t previous);

/* Selects the implementations where not yet selected; called by the library initialisation and on first use. */
void tazu_checksums_crc32_init(void);
void tazu_checksums_crc64_init(void);

#ifdef __cplusplus
}
#endif

#endif
