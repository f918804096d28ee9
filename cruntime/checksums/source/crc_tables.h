/*
 * Declares the CRC lookup tables, indexed by byte position and value.
 */
#ifndef TAZU_CHECKSUMS_CRC_TABLES_H
#define TAZU_CHECKSUMS_CRC_TABLES_H

#include <stdint.h>

extern const uint32_t tazu_crc32_table[16][256];
extern const uint32_t tazu_crc32c_table[16][256];
extern const uint64_t tazu_crc64nvme_table[8][256];

#endif
