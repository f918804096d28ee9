#include <tazu/io/pem.h>

#include <tazu/common/encoding.h>
#include <tazu/common/file.h>
#include <tazu/common/logging.h>
#include <tazu/common/zero.h>
#include <tazu/io/io.h>

#include <string.h>

static const char s_begin[] = "-----BEGIN";
static const char s_end[] = "-----END";
static const char s_dashes[] = "-----";

struct s_label_row {
    const char *label;
    enum tazu_pem_object_type type;
};

/* Matched in order; the PKCS#1 DSA rows share the RSA labels and are never chosen. */
static const struct s_label_row s_labels[] = {
    {"X509 CERTIFICATE", TAZU_PEM_TYPE_X509_OLD},
    {"CERTIFICATE", TAZU_PEM_TYPE_X509},
    {"TRUSTED CERTIFICATE", TAZU_PEM_TYPE_X509_TRUSTED},
    {"NEW CERTIFICATE REQUEST", TAZU_PEM_TYPE_X509_REQ_OLD},
    {"CERTIFICATE REQUEST", TAZU_PEM_TYPE_X509_REQ},
    {"X509 CRL", TAZU_PEM_TYPE_X509_CRL},
    {"ANY PRIVATE KEY", TAZU_PEM_TYPE_EVP_PKEY},
    {"PUBLIC KEY", TAZU_PEM_TYPE_PUBLIC_PKCS8},
    {"RSA PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_RSA_PKCS1},
    {"RSA PUBLIC KEY", TAZU_PEM_TYPE_PUBLIC_RSA_PKCS1},
    {"RSA PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_DSA_PKCS1},
    {"RSA PUBLIC KEY", TAZU_PEM_TYPE_PUBLIC_DSA_PKCS1},
    {"PKCS7", TAZU_PEM_TYPE_PKCS7},
    {"PKCS #7 SIGNED DATA", TAZU_PEM_TYPE_PKCS7_SIGNED_DATA},
    {"ENCRYPTED PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_PKCS8_ENCRYPTED},
    {"PRIVATE KEY", TAZU_PEM_TYPE_PRIVATE_PKCS8},
    {"DH PARAMETERS", TAZU_PEM_TYPE_DH_PARAMETERS},
    {"X9.42 DH PARAMETERS", TAZU_PEM_TYPE_DH_PARAMETERS_X942},
    {"SSL SESSION PARAMETERS", TAZU_PEM_TYPE_SSL_SESSION_PARAMETERS},
    {"DSA PARAMETERS", TAZU_PEM_TYPE_DSA_PARAMETERS},
    {"ECDSA PUBLIC KEY", TAZU_PEM_TYPE_ECDSA_PUBLIC},
    {"EC PARAMETERS", TAZU_PEM_TYPE_EC_PARAMETERS},
    {"EC PRIVATE KEY", TAZU_PEM_TYPE_EC_PRIVATE},
    {"PARAMETERS", TAZU_PEM_TYPE_PARAMETERS},
    {"CMS", TAZU_PEM_TYPE_CMS},
    {"SM2 PARAMETERS", TAZU_PEM_TYPE_SM2_PARAMETERS},
};

static enum tazu_pem_object_type s_type_from_label(struct tazu_byte_cursor label) {
    for (size_t i = 0; i < sizeof(s_labels) / sizeof(s_labels[0]); ++i) {
        if (tazu_byte_cursor_eq_c_str(&label, s_labels[i].label)) {
            return s_labels[i].type;
        }
    }
    return TAZU_PEM_TYPE_UNKNOWN;
}

void tazu_pem_objects_clean_up(struct tazu_array_list *pem_objects) {
    if (pem_objects == NULL) {
        return;
    }
    for (size_t i = 0; i < tazu_array_list_length(pem_objects); ++i) {
        struct tazu_pem_object *object = NULL;
        tazu_array_list_get_at_ptr(pem_objects, (void **)&object, i);
        tazu_byte_buf_clean_up_secure(&object->data);
        tazu_string_destroy(object->type_string);
    }
    tazu_array_list_clean_up(pem_objects);
}

static bool s_starts_with(struct tazu_byte_cursor line, const char *prefix) {
    struct tazu_byte_cursor p = tazu_byte_cursor_from_c_str(prefix);
    return tazu_byte_cursor_starts_with(&line, &p);
}

static bool s_ends_with(struct tazu_byte_cursor line, const char *suffix) {
    size_t n = strlen(suffix);
    return line.len >= n && memcmp(line.ptr + line.len - n, suffix, n) == 0;
}

/* Joins body lines [first, last) into |out|, sized exactly by a counting pass. */
static int s_join_lines(
    struct tazu_byte_buf *out,
    struct tazu_allocator *alloc,
    const struct tazu_array_list *lines,
    size_t first,
    size_t last) {
    size_t total = 0;
    for (size_t i = first; i < last; ++i) {
        struct tazu_byte_cursor *line = NULL;
        tazu_array_list_get_at_ptr(lines, (void **)&line, i);
        total += line->len;
    }
    if (tazu_byte_buf_init(out, alloc, total)) {
        return TAZU_OP_ERR;
    }
    for (size_t i = first; i < last; ++i) {
        struct tazu_byte_cursor *line = NULL;
        tazu_array_list_get_at_ptr(lines, (void **)&line, i);
        tazu_byte_buf_append(out, line);
    }
    return TAZU_OP_SUCCESS;
}

static int
s_parse_blocks(struct tazu_array_list *pem_objects, struct tazu_allocator *alloc, struct tazu_array_list *lines) {
    size_t count = tazu_array_list_length(lines);
    size_t i = 0;
    while (i < count) {
        struct tazu_byte_cursor *header = NULL;
        tazu_array_list_get_at_ptr(lines, (void **)&header, i);
        if (!s_starts_with(*header, s_begin)) {
            ++i;
            continue;
        }
        struct tazu_byte_cursor label = *header;
        tazu_byte_cursor_advance(&label, sizeof(s_begin) - 1);
        if (label.len < 1 + sizeof(s_dashes) - 1 || !s_ends_with(label, s_dashes)) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Invalid PEM buffer: invalid end token");
            /* Blocks completed before this header stand. */
            return tazu_array_list_length(pem_objects) > 0 ? TAZU_OP_SUCCESS : TAZU_OP_ERR;
        }
        tazu_byte_cursor_advance(&label, 1);
        label.len -= sizeof(s_dashes) - 1;

        size_t end = i + 1;
        for (; end < count; ++end) {
            struct tazu_byte_cursor *line = NULL;
            tazu_array_list_get_at_ptr(lines, (void **)&line, end);
            if (s_starts_with(*line, s_end)) {
                break;
            }
        }
        if (end == count) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Invalid PEM buffer.");
            return TAZU_OP_ERR;
        }

        struct tazu_pem_object object;
        memset(&object, 0, sizeof(object));
        object.type = s_type_from_label(label);
        object.type_string = tazu_string_new_from_cursor(alloc, &label);
        if (object.type_string == NULL || s_join_lines(&object.data, alloc, lines, i + 1, end) ||
            tazu_array_list_push_back(pem_objects, &object)) {
            tazu_string_destroy(object.type_string);
            tazu_byte_buf_clean_up_secure(&object.data);
            TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Invalid PEM buffer.");
            return TAZU_OP_ERR;
        }
        i = end + 1;
    }
    if (tazu_array_list_length(pem_objects) == 0) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Invalid PEM buffer.");
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

static int s_decode_objects(struct tazu_array_list *pem_objects, struct tazu_allocator *alloc) {
    for (size_t i = 0; i < tazu_array_list_length(pem_objects); ++i) {
        struct tazu_pem_object *object = NULL;
        tazu_array_list_get_at_ptr(pem_objects, (void **)&object, i);
        struct tazu_byte_cursor text = tazu_byte_cursor_from_buf(&object->data);
        size_t decoded_len = 0;
        if (tazu_base64_compute_decoded_len(&text, &decoded_len)) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Failed to get length for decoded base64 pem object.");
            return TAZU_OP_ERR;
        }
        struct tazu_byte_buf decoded;
        if (tazu_byte_buf_init(&decoded, alloc, decoded_len)) {
            return TAZU_OP_ERR;
        }
        if (tazu_base64_decode(&text, &decoded)) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Failed to base 64 decode pem object.");
            tazu_byte_buf_clean_up_secure(&decoded);
            return TAZU_OP_ERR;
        }
        tazu_byte_buf_clean_up_secure(&object->data);
        object->data = decoded;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_pem_objects_init_from_file_contents(
    struct tazu_array_list *pem_objects, struct tazu_allocator *alloc, struct tazu_byte_cursor pem_cursor) {
    memset(pem_objects, 0, sizeof(*pem_objects));
    struct tazu_array_list lines;
    if (tazu_array_list_init_dynamic(&lines, alloc, 16, sizeof(struct tazu_byte_cursor)) ||
        tazu_byte_cursor_split_on_char(&pem_cursor, '\n', &lines)) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Invalid PEM buffer: failed to split on newline");
        tazu_array_list_clean_up(&lines);
        return tazu_raise_error(TAZU_ERROR_PEM_MALFORMED);
    }
    for (size_t i = 0; i < tazu_array_list_length(&lines); ++i) {
        struct tazu_byte_cursor *line = NULL;
        tazu_array_list_get_at_ptr(&lines, (void **)&line, i);
        *line = tazu_byte_cursor_trim_pred(line, tazu_char_is_space);
    }

    int result = TAZU_OP_ERR;
    if (tazu_array_list_init_dynamic(pem_objects, alloc, 2, sizeof(struct tazu_pem_object)) == TAZU_OP_SUCCESS &&
        s_parse_blocks(pem_objects, alloc, &lines) == TAZU_OP_SUCCESS &&
        s_decode_objects(pem_objects, alloc) == TAZU_OP_SUCCESS) {
        result = TAZU_OP_SUCCESS;
    }
    tazu_array_list_clean_up(&lines);
    if (result != TAZU_OP_SUCCESS) {
        tazu_pem_objects_clean_up(pem_objects);
        return tazu_raise_error(TAZU_ERROR_PEM_MALFORMED);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_pem_objects_init_from_file_path(
    struct tazu_array_list *pem_objects, struct tazu_allocator *alloc, const char *filename) {
    memset(pem_objects, 0, sizeof(*pem_objects));
    struct tazu_byte_buf contents;
    if (tazu_byte_buf_init_from_file(&contents, alloc, filename)) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Failed to read file %s.", filename);
        return TAZU_OP_ERR;
    }
    int result = tazu_pem_objects_init_from_file_contents(pem_objects, alloc, tazu_byte_cursor_from_buf(&contents));
    if (result != TAZU_OP_SUCCESS) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_PEM, "Failed to decode PEM file %s.", filename);
    }
    tazu_byte_buf_clean_up_secure(&contents);
    if (result != TAZU_OP_SUCCESS) {
        return tazu_raise_error(TAZU_ERROR_PEM_MALFORMED);
    }
    return TAZU_OP_SUCCESS;
}

static bool s_at(const struct tazu_byte_buf *buf, size_t i, const char *token) {
    size_t n = strlen(token);
    return buf->len - i >= n && memcmp(buf->buffer + i, token, n) == 0;
}

int tazu_sanitize_pem(struct tazu_byte_buf *pem, struct tazu_allocator *allocator) {
    if (pem == NULL || pem->len == 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_byte_buf clean;
    /* One extra byte per block may be added (the line break after the END line); a block spans at least 21
     * bytes of input, so len + len / 21 + 1 always suffices. */
    if (tazu_byte_buf_init(&clean, allocator, pem->len + pem->len / 21 + 1)) {
        return TAZU_OP_ERR;
    }
    enum { LOOKING, IN_BLOCK, ON_END_LINE } state = LOOKING;
    size_t i = 0;
    while (i < pem->len) {
        switch (state) {
            case LOOKING:
                if (s_at(pem, i, s_begin)) {
                    state = IN_BLOCK;
                } else {
                    ++i;
                }
                break;
            case IN_BLOCK:
                if (s_at(pem, i, s_end)) {
                    tazu_byte_buf_write(&clean, (const uint8_t *)s_end, sizeof(s_end) - 1);
                    i += sizeof(s_end) - 1;
                    state = ON_END_LINE;
                } else {
                    tazu_byte_buf_write_u8(&clean, pem->buffer[i++]);
                }
                break;
            case ON_END_LINE:
                if (s_at(pem, i, s_dashes)) {
                    tazu_byte_buf_write(&clean, (const uint8_t *)s_dashes, sizeof(s_dashes) - 1);
                    tazu_byte_buf_write_u8(&clean, '\n');
                    i += sizeof(s_dashes) - 1;
                    state = LOOKING;
                } else {
                    tazu_byte_buf_write_u8(&clean, pem->buffer[i++]);
                }
                break;
        }
    }
    if (clean.len == 0) {
        tazu_byte_buf_clean_up_secure(&clean);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    tazu_byte_buf_reset(pem, true);
    struct tazu_byte_cursor result = tazu_byte_cursor_from_buf(&clean);
    int rc = tazu_byte_buf_append_dynamic(pem, &result);
    tazu_byte_buf_clean_up_secure(&clean);
    return rc;
}
