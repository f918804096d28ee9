#ifndef TAZU_IO_PEM_H
#define TAZU_IO_PEM_H

/* PEM text (base64 blocks between BEGIN and END lines) turned into typed binary objects. */

#include <tazu/common/array_list.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/string.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_pem_object_type {
    TAZU_PEM_TYPE_UNKNOWN = 0,
    TAZU_PEM_TYPE_X509_OLD,
    TAZU_PEM_TYPE_X509,
    TAZU_PEM_TYPE_X509_TRUSTED,
    TAZU_PEM_TYPE_X509_REQ_OLD,
    TAZU_PEM_TYPE_X509_REQ,
    TAZU_PEM_TYPE_X509_CRL,
    TAZU_PEM_TYPE_EVP_PKEY,
    TAZU_PEM_TYPE_PUBLIC_PKCS8,
    TAZU_PEM_TYPE_PRIVATE_RSA_PKCS1,
    TAZU_PEM_TYPE_PUBLIC_RSA_PKCS1,
    TAZU_PEM_TYPE_PRIVATE_DSA_PKCS1,
    TAZU_PEM_TYPE_PUBLIC_DSA_PKCS1,
    TAZU_PEM_TYPE_PKCS7,
    TAZU_PEM_TYPE_PKCS7_SIGNED_DATA,
    TAZU_PEM_TYPE_PRIVATE_PKCS8_ENCRYPTED,
    TAZU_PEM_TYPE_PRIVATE_PKCS8,
    TAZU_PEM_TYPE_DH_PARAMETERS,
    TAZU_PEM_TYPE_DH_PARAMETERS_X942,
    TAZU_PEM_TYPE_SSL_SESSION_PARAMETERS,
    TAZU_PEM_TYPE_DSA_PARAMETERS,
    TAZU_PEM_TYPE_ECDSA_PUBLIC,
    TAZU_PEM_TYPE_EC_PARAMETERS,
    TAZU_PEM_TYPE_EC_PRIVATE,
    TAZU_PEM_TYPE_PARAMETERS,
    TAZU_PEM_TYPE_CMS,
    TAZU_PEM_TYPE_SM2_PARAMETERS,
};

struct tazu_pem_object {
    enum tazu_pem_object_type type;
    struct tazu_string *type_string; /* the label as found */
    struct tazu_byte_buf data;       /* decoded bytes */
};

/* Fills |pem_objects| (not initialised by the caller) with the blocks of |pem_cursor|, in order. Any failure:
 * TAZU_ERROR_PEM_MALFORMED and no list left behind. */
int tazu_pem_objects_init_from_file_contents(
    struct tazu_array_list *pem_objects, struct tazu_allocator *alloc, struct tazu_byte_cursor pem_cursor);

/* The same for a file's whole contents; the read text is wiped afterwards. */
int tazu_pem_objects_init_from_file_path(
    struct tazu_array_list *pem_objects, struct tazu_allocator *alloc, const char *filename);

/* Wipes every object's data, frees labels and the list. */
void tazu_pem_objects_clean_up(struct tazu_array_list *pem_objects);

/* Keeps only the blocks (BEGIN marker to the END line's closing dashes), each followed by one "\n". Empty input
 * or no block: TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_sanitize_pem(struct tazu_byte_buf *pem, struct tazu_allocator *allocator);

#ifdef __cplusplus
}
#endif

#endif
