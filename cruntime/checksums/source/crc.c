/*
 * Sends each public CRC call through an atomic function pointer to one of the implementations
 * built for this processor. A pointer starts NULL and is filled either by the init functions or by
 * the first call that finds it empty. The init functions fill only empty pointers, while
 * tazu_checksums_crc_force_path and tazu_checksums_crc_select_best overwrite all four. The _ex
 * variants cut long inputs into pieces an int can count and chain the results through the same
 * dispatch.
 */
#include "crc_private.h"

#include <tazu/common/cpu_feature.h>

#include <stdatomic.h>

/* These name function types, not pointers, hence the star wherever one is stored or returned. */
typedef uint32_t(s_crc32_fn)(const uint8_t *input, int length, uint32_t previous);
typedef uint64_t(s_crc64_fn)(const uint8_t *input, int length, uint64_t previous);
typedef uint32_t(s_crc32_copy_fn)(uint8_t *destination, const uint8_t *input, int length, uint32_t previous);

/* Set lazily, possibly from several threads at once; every writer stores the same value. */
static _Atomic(s_crc32_fn *) s_crc32_impl;
static _Atomic(s_crc32_fn *) s_crc32c_impl;
static _Atomic(s_crc64_fn *) s_crc64nvme_impl;
static _Atomic(s_crc32_copy_fn *) s_crc32_copy_impl;

/* The largest length the int parameters take; as a size_t it compares with and subtracts from the
   _ex lengths without sign conversion. */
#define S_LARGE_PIECE ((size_t)0x7fffffff)

/* On other processors than x86-64 the cases between the guards vanish, so every path but the
   tables falls to the default and reports false, as TAZU_CRC_PATH_COUNT does everywhere. */
bool tazu_checksums_crc_path_available(enum tazu_crc_path path) {
    switch (path) {
        case TAZU_CRC_PATH_TABLE:
            return true;
#if defined(__x86_64__)
        case TAZU_CRC_PATH_SSE42:
            /* The carry-less multiply is required too, because the routine joins its three
               instruction streams with it. */
            return tazu_cpu_has_feature(TAZU_CPU_FEATURE_SSE_4_2) && tazu_cpu_has_feature(TAZU_CPU_FEATURE_CLMUL);
        case TAZU_CRC_PATH_CLMUL:
            return tazu_cpu_has_feature(TAZU_CPU_FEATURE_CLMUL) && tazu_cpu_has_feature(TAZU_CPU_FEATURE_SSE_4_1);
        case TAZU_CRC_PATH_VPCLMUL:
            /* Builds on the 128-bit path: inputs under 16 blocks and the blocks left after the
               wide lanes are folded with PCLMULQDQ. */
            return tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL) &&
                   tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX512) && tazu_cpu_has_feature(TAZU_CPU_FEATURE_VPCLMULQDQ);
        case TAZU_CRC_PATH_VPCLMUL256:
            /* Unlike the 512-bit path this one also demands SSE4.2, so s_best_crc32c may pick the
               routine that mixes folding with the crc32 instruction on this test alone. */
            return tazu_checksums_crc_path_available(TAZU_CRC_PATH_SSE42) &&
                   tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL) &&
                   tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX2) && tazu_cpu_has_feature(TAZU_CPU_FEATURE_VPCLMULQDQ);
#endif
        default:
            return false;
    }
}

bool tazu_checksums_crc_force_path(enum tazu_crc_path path) {
    if (!tazu_checksums_crc_path_available(path)) {
        return false;
    }
    /* The tables are the starting point, so a path replaces just what it has a routine for: SSE42
       changes CRC-32C and leaves the other three on the tables. */
    s_crc32_fn *crc32 = tazu_checksums_crc32_sw;
    s_crc32_fn *crc32c = tazu_checksums_crc32c_sw;
    s_crc64_fn *crc64nvme = tazu_checksums_crc64nvme_sw;
    s_crc32_copy_fn *crc32_copy = tazu_checksums_crc32_copy_sw;
#if defined(__x86_64__)
    if (path == TAZU_CRC_PATH_SSE42) {
        crc32c = tazu_checksums_crc32c_sse42;
    } else if (path == TAZU_CRC_PATH_CLMUL) {
        crc32 = tazu_checksums_crc32_clmul;
        crc32c = tazu_checksums_crc32c_clmul;
        crc64nvme = tazu_checksums_crc64nvme_clmul;
        crc32_copy = tazu_checksums_crc32_copy_clmul;
    } else if (path == TAZU_CRC_PATH_VPCLMUL) {
        crc32 = tazu_checksums_crc32_vpclmul;
        /* The pure folding routine, not the one s_best_crc32c prefers, which would hand short
           inputs to the crc32 instruction. */
        crc32c = tazu_checksums_crc32c_vpclmul;
        crc64nvme = tazu_checksums_crc64nvme_vpclmul;
        crc32_copy = tazu_checksums_crc32_copy_vpclmul;
    } else if (path == TAZU_CRC_PATH_VPCLMUL256) {
        crc32 = tazu_checksums_crc32_vpclmul256;
        crc32c = tazu_checksums_crc32c_vpclmul256;
        crc64nvme = tazu_checksums_crc64nvme_vpclmul256;
        crc32_copy = tazu_checksums_crc32_copy_vpclmul256;
    }
#endif
    /* Four separate stores: a thread computing meanwhile may find some pointers already changed
       and others not. */
    atomic_store(&s_crc32_impl, crc32);
    atomic_store(&s_crc32c_impl, crc32c);
    atomic_store(&s_crc64nvme_impl, crc64nvme);
    atomic_store(&s_crc32_copy_impl, crc32_copy);
    return true;
}

/* Tries the widest lanes first and ends at the tables, so the result is never NULL. The SSE42 path
   is not asked about, since the crc32 instruction computes the Castagnoli polynomial only. */
static s_crc32_fn *s_best_crc32(void) {
#if defined(__x86_64__)
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL)) {
        return tazu_checksums_crc32_vpclmul;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL256)) {
        return tazu_checksums_crc32_vpclmul256;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL)) {
        return tazu_checksums_crc32_clmul;
    }
#endif
    return tazu_checksums_crc32_sw;
}

/* The same choice as for CRC-32 alone. */
static s_crc32_copy_fn *s_best_crc32_copy(void) {
#if defined(__x86_64__)
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL)) {
        return tazu_checksums_crc32_copy_vpclmul;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL256)) {
        return tazu_checksums_crc32_copy_vpclmul256;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL)) {
        return tazu_checksums_crc32_copy_clmul;
    }
#endif
    return tazu_checksums_crc32_copy_sw;
}

static s_crc32_fn *s_best_crc32c(void) {
#if defined(__x86_64__)
    bool sse42 = tazu_checksums_crc_path_available(TAZU_CRC_PATH_SSE42);
    /* The 512-bit path does not imply SSE4.2, which this routine uses for short inputs and for
       reducing the folded block, so both are tested. */
    if (sse42 && tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL)) {
        return tazu_checksums_crc32c_sse42_vpclmul;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL256)) {
        return tazu_checksums_crc32c_sse42_vpclmul256;
    }
    /* The instruction goes ahead of plain 128-bit folding here, the one polynomial where it can. */
    if (sse42) {
        return tazu_checksums_crc32c_sse42;
    }
    /* Reached with a true result only where PCLMULQDQ and SSE4.1 are present but SSE4.2 is not. */
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL)) {
        return tazu_checksums_crc32c_clmul;
    }
#endif
    return tazu_checksums_crc32c_sw;
}

static s_crc64_fn *s_best_crc64nvme(void) {
#if defined(__x86_64__)
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL)) {
        return tazu_checksums_crc64nvme_vpclmul;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL256)) {
        return tazu_checksums_crc64nvme_vpclmul256;
    }
    if (tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL)) {
        return tazu_checksums_crc64nvme_clmul;
    }
#endif
    return tazu_checksums_crc64nvme_sw;
}

/* Overwrites whatever is set, which is how a path forced earlier is undone; the init functions
   would leave it in place. */
void tazu_checksums_crc_select_best(void) {
    atomic_store(&s_crc32_impl, s_best_crc32());
    atomic_store(&s_crc32c_impl, s_best_crc32c());
    atomic_store(&s_crc64nvme_impl, s_best_crc64nvme());
    atomic_store(&s_crc32_copy_impl, s_best_crc32_copy());
}

/* Each pointer is tested by itself, so one that is already set, by a forced path for instance,
   survives a later library initialisation. */
void tazu_checksums_crc32_init(void) {
    if (atomic_load(&s_crc32_impl) == NULL) {
        atomic_store(&s_crc32_impl, s_best_crc32());
    }
    if (atomic_load(&s_crc32c_impl) == NULL) {
        atomic_store(&s_crc32c_impl, s_best_crc32c());
    }
    if (atomic_load(&s_crc32_copy_impl) == NULL) {
        atomic_store(&s_crc32_copy_impl, s_best_crc32_copy());
    }
}

void tazu_checksums_crc64_init(void) {
    if (atomic_load(&s_crc64nvme_impl) == NULL) {
        atomic_store(&s_crc64nvme_impl, s_best_crc64nvme());
    }
}

uint32_t tazu_checksums_crc32(const uint8_t *input, int length, uint32_t previous) {
    s_crc32_fn *fn = atomic_load(&s_crc32_impl);
    /* Covers callers that never initialised the library. The second load cannot give NULL, as the
       init function leaves the pointer set and nothing here clears it again. */
    if (fn == NULL) {
        tazu_checksums_crc32_init();
        fn = atomic_load(&s_crc32_impl);
    }
    return fn(input, length, previous);
}

uint32_t tazu_checksums_crc32c(const uint8_t *input, int length, uint32_t previous) {
    s_crc32_fn *fn = atomic_load(&s_crc32c_impl);
    if (fn == NULL) {
        /* CRC-32C has no init function of its own; this one fills the pointers of CRC-32, CRC-32C
           and the copy together. */
        tazu_checksums_crc32_init();
        fn = atomic_load(&s_crc32c_impl);
    }
    return fn(input, length, previous);
}

uint32_t tazu_checksums_crc32_copy(uint8_t *destination, const uint8_t *input, int length, uint32_t previous) {
    s_crc32_copy_fn *fn = atomic_load(&s_crc32_copy_impl);
    if (fn == NULL) {
        tazu_checksums_crc32_init();
        fn = atomic_load(&s_crc32_copy_impl);
    }
    return fn(destination, input, length, previous);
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
    /* Strictly greater, so the last call gets between 1 and S_LARGE_PIECE bytes and the cast to
       int fits. A length of 0x80000000 makes one piece of 0x7fffffff bytes and a last call with 1
       byte; a length of 0 skips the loop and returns the previous value. */
    while (length > S_LARGE_PIECE) {
        crc = tazu_checksums_crc32(input, (int)S_LARGE_PIECE, crc);
        input += S_LARGE_PIECE;
        length -= S_LARGE_PIECE;
    }
    return tazu_checksums_crc32(input, (int)length, crc);
}

uint32_t tazu_checksums_crc32_copy_ex(uint8_t *destination, const uint8_t *input, size_t length, uint32_t previous) {
    uint32_t crc = previous;
    while (length > S_LARGE_PIECE) {
        crc = tazu_checksums_crc32_copy(destination, input, (int)S_LARGE_PIECE, crc);
        /* Both pointers move by the same amount, so each piece lands at the offset it was read
           from. */
        destination += S_LARGE_PIECE;
        input += S_LARGE_PIECE;
        length -= S_LARGE_PIECE;
    }
    return tazu_checksums_crc32_copy(destination, input, (int)length, crc);
}

uint32_t tazu_checksums_crc32c_ex(const uint8_t *input, size_t length, uint32_t previous) {
    uint32_t crc = previous;
    while (length > S_LARGE_PIECE) {
        /* The finished checksum of one piece is the previous value of the next, which gives the
           same result as one pass over the whole input. */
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
