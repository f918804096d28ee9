/*
 * Supplies the common ground that the digest, HMAC, cipher, RSA, ECC, Ed25519 and DER headers
 * include: error codes, log subjects and the calls that start and stop the library. Errors and
 * subjects are each kept as one macro list that takes another macro X and applies it to every
 * entry. The enums below expand those lists into constants, and expanding the same list with a
 * different X can pick out the texts, so a constant and its text cannot drift apart.
 */
#ifndef TAZU_CAL_CAL_H
#define TAZU_CAL_CAL_H

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each entry is X(constant, message). Values follow list position, so an entry put in the middle
   renumbers those after it, and callers built against the earlier numbering would misread them;
   adding at the end keeps existing values. Every line but the last needs its trailing backslash,
   or the list ends early. */
#define TAZU_CAL_ERRORS(X)                                                                                             \
    X(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, "Verify on a cryptographic signature failed.")                       \
    X(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT,                                                                   \
      "An attempt was made to perform an Asymmetric cryptographic operation with the"                                  \
      "wrong key component. For example, attempt to"                                                                   \
      "verify a signature with a private key or sign a message with a public key.")                                    \
    X(TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM,                                                                 \
      "A key length was used for an algorithm that needs a different key length.")                                     \
    X(TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER,                                                                        \
      "An ASN.1 OID was encountered that wasn't expected or understood. Most likely, an unsupported "                  \
      "algorithm was encountered.")                                                                                    \
    X(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, "An ASN.1 DER decoding operation failed on malformed input.")         \
    X(TAZU_ERROR_CAL_MISMATCHED_DER_TYPE, "An invalid DER type was requested during encoding/decoding.")               \
    X(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM, "The specified algorithm is unsupported on this platform.")                \
    X(TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM,                                                                   \
      "The input passed to a cipher algorithm was too large for that algorithm. Consider breaking the "                \
      "input into smaller chunks.")                                                                                    \
    X(TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM,                                                       \
      "A cipher material such as an initialization vector or tag was an incorrect size for the selected "              \
      "algorithm.")                                                                                                    \
    X(TAZU_ERROR_CAL_DER_UNSUPPORTED_NEGATIVE_INT, "DER decoder does support negative integers.")                      \
    X(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT, "Key format is not supported.")                                           \
    X(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED, "Unknown error when calling underlying Crypto library.")

enum tazu_cal_errors {
    /* Entries have no separator between them in the list, so TAZU_ENUM_ITEM has to supply it; the
       comma written here only divides the last entry from the end marker. Numbering is implicit:
       TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED is the fifth entry and so is 4 above the first. */
    TAZU_ERROR_ENUM_START(TAZU_C_CAL_PACKAGE_ID) TAZU_CAL_ERRORS(TAZU_ENUM_ITEM),
    /* Computed from the package id alone, so it does not move when entries are added; the list has
       to stay within the range it closes. */
    TAZU_ERROR_CAL_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_CAL_PACKAGE_ID),
};

/* Entries carry three arguments here, the constant, a short subject name and a description,
   against two in the error list. Position sets the value here too, so new subjects belong at the
   end. */
#define TAZU_CAL_LOG_SUBJECTS(X)                                                                                       \
    X(TAZU_LS_CAL_GENERAL, "tazu-c-cal", "Subject for Cal logging that doesn't belong to any particular category")     \
    X(TAZU_LS_CAL_ECC, "ecc", "Subject for elliptic curve cryptography specific logging.")                             \
    X(TAZU_LS_CAL_HASH, "hash", "Subject for hashing specific logging.")                                               \
    X(TAZU_LS_CAL_HMAC, "hmac", "Subject for hmac specific logging.")                                                  \
    X(TAZU_LS_CAL_DER, "der", "Subject for der specific logging.")                                                     \
    X(TAZU_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto_resolve", "Subject for libcrypto symbol resolution logging.")          \
    X(TAZU_LS_CAL_RSA, "rsa", "Subject for rsa cryptography specific logging.")                                        \
    X(TAZU_LS_CAL_ED25519, "ed25519", "Subject for ed25519 cryptography specific logging.")

enum tazu_cal_log_subject {
    /* The same TAZU_ENUM_ITEM serves both lists, so it must accept two or three arguments.
       TAZU_LS_CAL_RSA, the seventh entry, comes out 6 above TAZU_LS_CAL_GENERAL. */
    TAZU_LOG_SUBJECT_ENUM_START(TAZU_C_CAL_PACKAGE_ID) TAZU_CAL_LOG_SUBJECTS(TAZU_ENUM_ITEM),
    /* Marks the end of the package's subject range, not the last subject in the list, so it is no
       count of subjects. */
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
