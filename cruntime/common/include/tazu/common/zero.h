#ifndef TAZU_COMMON_ZERO_H
#define TAZU_COMMON_ZERO_H

/* Memory wiping that the compiler may not remove, and a zero test. */

#include <stdbool.h>
#include <stddef.h>
#include <string.h>

#include <tazu/common/macros.h>

#define TAZU_ZERO_STRUCT(object) memset(&(object), 0, sizeof(object))

TAZU_EXTERN_C_BEGIN

/* Writes |len| zeros at |pa|; NULL or 0 does nothing. */
void tazu_secure_zero(void *pa, size_t len);

/* True when every byte is zero (true for len 0). */
bool tazu_is_mem_zeroed(const void *buf, size_t len);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_ZERO_H */
