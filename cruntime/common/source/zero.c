#include <tazu/common/zero.h>

#include <stdint.h>

void tazu_secure_zero(void *pa, size_t len) {
    if (pa == NULL || len == 0) {
        return;
    }
    memset(pa, 0, len);
    /* The empty asm that may read the memory keeps the compiler from dropping the memset as a dead store. */
    __asm__ __volatile__("" : : "r"(pa) : "memory");
}

bool tazu_is_mem_zeroed(const void *buf, size_t len) {
    const uint8_t *bytes = buf;
    for (size_t i = 0; i < len; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}
