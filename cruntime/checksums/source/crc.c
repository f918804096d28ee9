#include <tazu/checksums/crc.h>

#include <stdatomic.h>

typedef uint32_t(s_crc32_fn)(const uint8_t *input, int length, uint32_t previous);
typedef uint64_t(s_crc64_fn)(const uint8_t *input, int length, uint64_t previous);

/* Set lazily, possibly from several threads at once; every writer stores the same value. */
static _Atomic(s_crc32_fn *) s_crc32_impl;
static _Atomic(s_crc32_fn *) s_crc32c_impl;
static _Atomic(s_crc64_fn *) s_crc64nvme_impl;

#define S_LARGE_PIECE ((size_t)0x7fffffff)

void tazu_checksums_crc32_init(void) {
    if (atomic_load(&s_crc32_impl) == NULL) {
        atomic_store(&s_crc32_impl, tazu_checksums_crc32_sw);
    }
    if (atomic_load(&s_crc32c_impl) == NULL) {
        atomic_store(&s_crc32c_impl, tazu_checksums_crc32c_sw);
    }
}

void tazu_checksums_crc64_init(void) {
    if (atomic_load(&s_crc64nvme_impl) == NULL) {
        atomic_store(&s_crc64nvme_impl, tazu_checksums_crc64nvme_sw);
    }
}

uint32_t tazu_checksums_crc32(const uint8_t *input, int length, uint32_t previous) {
    s_crc32_fn *fn = atomic_load(&s_crc32_impl);
    if (fn == NULL) {
        tazu_checksums_crc32_init();
        fn = atomic_load(&s_crc32_impl);
    }
    return fn(input, length, previous);
}

uint32_t tazu_checksums_crc32c(const uint8_t *input, int length, uint32_t previous) {
    s_crc32_fn *fn = atomic_load(&s_crc32c_impl);
    if (fn == NULL) {
        tazu_checksums_crc32_init();
        fn = atomic_load(&s_crc32c_impl);
    }
    return fn(input, length, previous);
}

uint64_t tazu_checksums_crc64nvme(const uint8_t *input, int length, uint64_t previous) {
    s_crc64_fn *fn = atomic_load(&s_crc64nvme_impl);
    if (fn == NULL) {
        tazu_checksums_crc64_init();
        fn = atomic_load(&s_crc64nvme_impl);
    }
    return fn(input, length, previous);
}

uint32_t tazu_checksums_crc32_ex(const uint8_t *input, size_t length, uint32_t previous) {
    uint32_t crc = previous;
    while (length > S_LARGE_PIECE) {
        crc = tazu_checksums_crc32(input, (int)S_LARGE_PIECE, crc);
        input += S_LARGE_PIECE;
        length -= S_LARGE_PIECE;
    }
    return tazu_checksums_crc32(input, (int)length, crc);
}

uint32_t tazu_checksums_crc32c_ex(const uint8_t *input, size_t length, uint32_t previous) {
    uint32_t crc = previous;
    while (length > S_LARGE_PIECE) {
        crc = tazu_checksums_crc32c(input, (int)S_LARGE_PIECE, crc);
        input += S_LARGE_PIECE;
        length -= S_LARGE_PIECE;
    }
    return tazu_checksums_crc32c(input, (int)length, crc);
}

uint64_t tazu_checksums_crc64nvme_ex(const uint8_t *input, size_t length, uint64_t previous) {
    uint64_t crc = previous;
    while (length > S_LARGE_PIECE) {
        crc = tazu_checksums_crc64nvme(input, (int)S_LARGE_PIECE, crc);
        input += S_LARGE_PIECE;
        length -= S_LARGE_PIECE;
    }
    return tazu_checksums_crc64nvme(input, (int)length, crc);
}
