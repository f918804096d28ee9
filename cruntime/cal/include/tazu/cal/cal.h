#ifndef TAZU_CAL_CAL_H
#define TAZU_CAL_CAL_H

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_cal_errors {
    TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED = TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_CAL_PACKAGE_ID),
    TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT,
    TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM,
    TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER,
    TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED,
    TAZU_ERROR_CAL_MISMATCHED_DER_TYPE,
    TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM,
    TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM,
    TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM,
    TAZU_ERROR_CAL_DER_UNSUPPORTED_NEGATIVE_INT,
    TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT,
    TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED,

    TAZU_ERROR_CAL_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_CAL_PACKAGE_ID),
};

enum tazu_cal_log_subject {
    TAZU_LS_CAL_GENERAL = TAZU_LOG_SUBJECT_BEGIN_RANGE(TAZU_C_CAL_PACKAGE_ID),
    TAZU_LS_CAL_ECC,
    TAZU_LS_CAL_HASH,
    TAZU_LS_CAL_HMAC,
    TAZU_LS_CAL_DER,
    TAZU_LS_CAL_LIBCRYPTO_RESOLVE,
    TAZU_LS_CAL_RSA,
    TAZU_LS_CAL_ED25519,

    TAZU_LS_CAL_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_CAL_PACKAGE_ID),
};

/* Once per process: initialises the common library, registers this library's errors and log subjects and
 * prepares the libcrypto algorithms it uses. Later calls do nothing. */
void tazu_cal_library_init(struct tazu_allocator *allocator);

/* Undoes tazu_cal_library_init in reverse order; does nothing when the library is not initialised. */
void tazu_cal_library_clean_up(void);

/* Per-thread clean-up hook for runtime threads that end. */
void tazu_cal_thread_clean_up(void);

#ifdef __cplusplus
}
#endif

#endif
