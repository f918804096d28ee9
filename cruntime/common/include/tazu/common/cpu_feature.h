#ifndef TAZU_COMMON_CPU_FEATURE_H
#define TAZU_COMMON_CPU_FEATURE_H

/* Processor feature queries. No hardware-specific path is selected through them: every answer is false. */

#include <stdbool.h>

#include <tazu/common/macros.h>

enum tazu_cpu_feature_name {
    TAZU_CPU_FEATURE_CLMUL,
    TAZU_CPU_FEATURE_SSE_4_1,
    TAZU_CPU_FEATURE_SSE_4_2,
    TAZU_CPU_FEATURE_AVX2,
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
