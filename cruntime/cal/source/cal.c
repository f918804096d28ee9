#include <tazu/cal/cal.h>

#include "private/libcrypto.h"

#include <tazu/common/common.h>
#include <tazu/common/error.h>

#include <stdbool.h>

#define DEFINE_ERROR(code, message) TAZU_DEFINE_ERROR_INFO(code, message, "tazu-c-cal")

static struct tazu_error_info s_errors[] = {
    DEFINE_ERROR(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, "Verify on a cryptographic signature failed."),
    DEFINE_ERROR(
        TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT,
        "An attempt was made to perform an Asymmetric cryptographic operation with the"
        "wrong key component. For example, attempt to"
        "verify a signature with a private key or sign a message with a public key."),
    DEFINE_ERROR(
        TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM,
        "A key length was used for an algorithm that needs a different key length."),
    DEFINE_ERROR(
        TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER,
        "An ASN.1 OID was encountered that wasn't expected or understood. Most likely, an unsupported "
        "algorithm was encountered."),
    DEFINE_ERROR(
        TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, "An ASN.1 DER decoding operation failed on malformed input."),
    DEFINE_ERROR(TAZU_ERROR_CAL_MISMATCHED_DER_TYPE, "An invalid DER type was requested during encoding/decoding."),
    DEFINE_ERROR(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM, "The specified algorithm is unsupported on this platform."),
    DEFINE_ERROR(
        TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM,
        "The input passed to a cipher algorithm was too large for that algorithm. Consider breaking the "
        "input into smaller chunks."),
    DEFINE_ERROR(
        TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM,
        "A cipher material such as an initialization vector or tag was an incorrect size for the selected "
        "algorithm."),
    DEFINE_ERROR(TAZU_ERROR_CAL_DER_UNSUPPORTED_NEGATIVE_INT, "DER decoder does support negative integers."),
    DEFINE_ERROR(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT, "Key format is not supported."),
    DEFINE_ERROR(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED, "Unknown error when calling underlying Crypto library."),
};

static struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = sizeof(s_errors) / sizeof(s_errors[0]),
};

static struct tazu_log_subject_info s_log_subjects[] = {
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_CAL_GENERAL, "tazu-c-cal", "Subject for Cal logging that doesn't belong to any particular category"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_CAL_ECC, "ecc", "Subject for elliptic curve cryptography specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_CAL_HASH, "hash", "Subject for hashing specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_CAL_HMAC, "hmac", "Subject for hmac specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_CAL_DER, "der", "Subject for der specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto_resolve", "Subject for libcrypto symbol resolution logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_CAL_RSA, "rsa", "Subject for rsa cryptography specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_CAL_ED25519, "ed25519", "Subject for ed25519 cryptography specific logging."),
};

static struct tazu_log_subject_info_list s_log_subject_list = {
    .subject_list = s_log_subjects,
    .count = sizeof(s_log_subjects) / sizeof(s_log_subjects[0]),
};

static bool s_cal_library_initialized = false;

void tazu_cal_library_init(struct tazu_allocator *allocator) {
    if (s_cal_library_initialized) {
        return;
    }
    s_cal_library_initialized = true;
    tazu_common_library_init(allocator);
    tazu_register_error_info(&s_error_list);
    tazu_register_log_subject_info_list(&s_log_subject_list);
    tazu_libcrypto_init();
}

void tazu_cal_library_clean_up(void) {
    if (!s_cal_library_initialized) {
        return;
    }
    s_cal_library_initialized = false;
    tazu_libcrypto_clean_up();
    tazu_unregister_log_subject_info_list(&s_log_subject_list);
    tazu_unregister_error_info(&s_error_list);
    tazu_common_library_clean_up();
}

void tazu_cal_thread_clean_up(void) {}
