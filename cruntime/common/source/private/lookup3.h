#ifndef TAZU_COMMON_PRIVATE_LOOKUP3_H
#define TAZU_COMMON_PRIVATE_LOOKUP3_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bob Jenkins' lookup3 in its two-result form: |*pc| and |*pb| carry the initial values in and the results out. */
void tazu_private_hashlittle2(const void *key, size_t length, uint32_t *pc, uint32_t *pb);

#ifdef __cplusplus
}
#endif

#endif
