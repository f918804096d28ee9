/*
 * Answers whether the processor, and the operating system where vector registers are involved,
 * supports a feature. Detection runs on the first query and packs one bit per feature into an
 * atomic word, which later queries read. On targets other than x86-64 no feature is reported.
 */
#include <tazu/common/cpu_feature.h>

#include <stdatomic.h>
#include <stdint.h>

#if defined(__x86_64__)
#include <cpuid.h>

/* XCR0 bits: SSE and AVX state, then the three AVX-512 states (opmask, upper halves of zmm0-15, zmm16-31). */
#define S_XCR0_AVX 0x06u
#define S_XCR0_AVX512 0xE6u

static uint64_t s_xgetbv0(void) {
    uint32_t eax;
    uint32_t edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return ((uint64_t)edx << 32) | eax;
}

static unsigned s_detect(void) {
    unsigned found = 0;
    unsigned eax;
    unsigned ebx;
    unsigned ecx;
    unsigned edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return 0;
    }
    if (ecx & bit_PCLMUL) {
        found |= 1u << TAZU_CPU_FEATURE_CLMUL;
    }
    if (ecx & bit_SSE4_1) {
        found |= 1u << TAZU_CPU_FEATURE_SSE_4_1;
    }
    if (ecx & bit_SSE4_2) {
        found |= 1u << TAZU_CPU_FEATURE_SSE_4_2;
    }
    /* xgetbv faults unless the system has enabled it, which OSXSAVE reports. A zero here turns off
       both vector states below. */
    uint64_t xcr0 = (ecx & bit_OSXSAVE) ? s_xgetbv0() : 0;
    /* The processor bit alone is not enough: without the system saving the wide registers, a
       context switch would lose their contents. */
    bool avx_state = (xcr0 & S_XCR0_AVX) == S_XCR0_AVX && (ecx & bit_AVX);
    bool avx512_state = (xcr0 & S_XCR0_AVX512) == S_XCR0_AVX512 && avx_state;
    if (__get_cpuid_max(0, NULL) < 7) {
        return found;
    }
    /* This overwrites ecx from leaf 1, so the tests on the earlier value have to come before it. */
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if (ebx & bit_BMI2) {
        found |= 1u << TAZU_CPU_FEATURE_BMI2;
    }
    if (avx_state && (ebx & bit_AVX2)) {
        found |= 1u << TAZU_CPU_FEATURE_AVX2;
    }
    const unsigned avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512DQ | bit_AVX512VL;
    /* The four AVX-512 subsets count as one feature, reported only when all are present. */
    if (avx512_state && (ebx & avx512) == avx512) {
        found |= 1u << TAZU_CPU_FEATURE_AVX512;
    }
    if (avx_state && (ecx & bit_VPCLMULQDQ)) {
        found |= 1u << TAZU_CPU_FEATURE_VPCLMULQDQ;
    }
    return found;
}
#else
static unsigned s_detect(void) {
    return 0;
}
#endif

/* Bit 31 marks the answer as known; racing first callers store the same value. */
#define S_KNOWN 0x80000000u
/* Static storage starts at zero, so bit 31 is clear until the first detection. */
static atomic_uint s_features;

bool tazu_cpu_has_feature(enum tazu_cpu_feature_name feature_name) {
    if ((unsigned)feature_name >= TAZU_CPU_FEATURE_COUNT) {
        return false;
    }
    unsigned features = atomic_load_explicit(&s_features, memory_order_relaxed);
    if (!(features & S_KNOWN)) {
        features = s_detect() | S_KNOWN;
        /* Relaxed order is enough because the word stands alone and publishes no other data. */
        atomic_store_explicit(&s_features, features, memory_order_relaxed);
    }
    return (features >> feature_name) & 1u;
}
