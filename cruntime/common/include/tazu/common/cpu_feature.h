#ifndef TAZU_COMMON_CPU_FEATURE_H
#define TAZU_COMMON_CPU_FEATURE_H

/*
 * Processor feature queries, answered from CPUID on x86-64 (the vector features only where the operating system
 * saves their registers); every answer is false on other processors.
 */

#include <stdbool.h>

#include <tazu/common/macros.h>

enum tazu_cpu_feature_name {
    TAZU_CPU_FEATURE_CLMUL,
    TAZU_CPU_FEATURE_SSE_4_1,
    TAZU_CPU_FEATURE_SSE_4_2,
    TAZU_CPU_FEATURE_AVX2,
    /* AVX-512 Foundation with the byte/word, doubleword/quadword and vector-length extensions. */
    TAZU_CPU_FEATURE_AVX512,
    TAZU_CPU_FEATURE_ARM_CRC,
    TAZU_CPU_FEATURE_BMI2,
    TAZU_CPU_FEATURE_VPCLMULQDQ,
    TAZU_CPU_FEATURE_ARM_PMULL,
    TAZU_CPU_FEATURE_ARM_CRYPTO,
    TAZU_CPU_FEATURE_COUNT,
};

TAZU_EXTERN_C_BEGIN

bool tazu_cpu_has_feature(enum tazu_cpu_feature_name feature_name);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_CPU_FEATURE_H */
