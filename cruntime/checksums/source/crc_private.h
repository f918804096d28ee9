#ifndef TAZU_CHECKSUMS_CRC_PRIVATE_H
#define TAZU_CHECKSUMS_CRC_PRIVATE_H

#include <tazu/checksums/crc.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ways the CRCs can be computed; all but the tables exist on x86-64 only. */
enum tazu_crc_path {
    TAZU_CRC_PATH_TABLE,
    TAZU_CRC_PATH_SSE42,      /* CRC-32C by the crc32 instruction (PCLMULQDQ joins its three streams) */
    TAZU_CRC_PATH_CLMUL,      /* folding with PCLMULQDQ on 128-bit lanes */
    TAZU_CRC_PATH_VPCLMUL,    /* folding with VPCLMULQDQ on 512-bit lanes (AVX-512) */
    TAZU_CRC_PATH_VPCLMUL256, /* folding with VPCLMULQDQ on 256-bit lanes (AVX2) */
    TAZU_CRC_PATH_COUNT,
};

bool tazu_checksums_crc_path_available(enum tazu_crc_path path);

/* Routes every CRC through |path| alone (the tables where it has no routine for a polynomial); false, and nothing
 * changed, when this processor lacks it. For the tests. */
bool tazu_checksums_crc_force_path(enum tazu_crc_path path);

/* Back to what the library initialisation chooses: the fastest path for each polynomial and length. */
void tazu_checksums_crc_select_best(void);

#if defined(__x86_64__)
uint32_t tazu_checksums_crc32c_sse42(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32_clmul(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32c_clmul(const uint8_t *input, int length, uint32_t previous);
uint64_t tazu_checksums_crc64nvme_clmul(const uint8_t *input, int length, uint64_t previous);
uint32_t tazu_checksums_crc32_vpclmul(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32c_vpclmul(const uint8_t *input, int length, uint32_t previous);
uint64_t tazu_checksums_crc64nvme_vpclmul(const uint8_t *input, int length, uint64_t previous);
uint32_t tazu_checksums_crc32_vpclmul256(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32c_vpclmul256(const uint8_t *input, int length, uint32_t previous);
uint64_t tazu_checksums_crc64nvme_vpclmul256(const uint8_t *input, int length, uint64_t previous);
uint32_t tazu_checksums_crc32_copy_clmul(uint8_t *destination, const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32_copy_vpclmul(uint8_t *destination, const uint8_t *input, int length, uint32_t previous);
uint32_t
tazu_checksums_crc32_copy_vpclmul256(uint8_t *destination, const uint8_t *input, int length, uint32_t previous);
/* CRC-32C by the crc32 instruction for short inputs; for long ones, folding on 512-bit lanes, or (with 256-bit lanes)
 * folding and the instruction side by side on parts of each chunk. */
uint32_t tazu_checksums_crc32c_sse42_vpclmul(const uint8_t *input, int length, uint32_t previous);
uint32_t tazu_checksums_crc32c_sse42_vpclmul256(const uint8_t *input, int length, uint32_t previous);
#endif

#ifdef __cplusplus
}
#endif

#endif
