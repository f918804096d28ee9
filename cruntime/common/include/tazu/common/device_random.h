#ifndef TAZU_COMMON_DEVICE_RANDOM_H
#define TAZU_COMMON_DEVICE_RANDOM_H

#include <tazu/common/byte_buf.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Random bytes from the operating system's random device, read through one process-wide descriptor. */

/* Appends |n| bytes without growing. Fewer than |n| free bytes: TAZU_ERROR_SHORT_BUFFER; a failed read:
 * TAZU_ERROR_RANDOM_GEN_FAILED. Either way |output| is unchanged. */
int tazu_device_random_buffer_append(struct tazu_byte_buf *output, size_t n);

/* Fills the whole free space of |output|. */
int tazu_device_random_buffer(struct tazu_byte_buf *output);

int tazu_device_random_u64(uint64_t *output);
int tazu_device_random_u32(uint32_t *output);
int tazu_device_random_u16(uint16_t *output);
int tazu_device_random_u8(uint8_t *output);

#ifdef __cplusplus
}
#endif

#endif
