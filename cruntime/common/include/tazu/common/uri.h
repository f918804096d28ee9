#ifndef TAZU_COMMON_URI_H
#define TAZU_COMMON_URI_H

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One owned copy of a URI text and cursors into it. Fragments are not split off. */
struct tazu_uri {
    size_t self_size;
    struct tazu_allocator *allocator;
    struct tazu_byte_buf uri_str;
    struct tazu_byte_cursor scheme;
    struct tazu_byte_cursor authority;
    struct tazu_byte_cursor userinfo;
    struct tazu_byte_cursor user;
    struct tazu_byte_cursor password;
    struct tazu_byte_cursor host_name;
    struct tazu_byte_cursor path;
    struct tazu_byte_cursor query_string;
    struct tazu_byte_cursor path_and_query;
    uint32_t port;
};

struct tazu_uri_param {
    struct tazu_byte_cursor key;
    struct tazu_byte_cursor value;
};

/* At most one of |query_params| and a non-empty |query_string|. A host containing ":" (IPv6) is written in brackets.
 * |port| 0 means none. */
struct tazu_uri_builder_options {
    struct tazu_byte_cursor scheme;
    struct tazu_byte_cursor path;
    struct tazu_byte_cursor host_name;
    uint32_t port;
    struct tazu_array_list *query_params; /* of struct tazu_uri_param, or NULL */
    struct tazu_byte_cursor query_string;
};

/* Copies and parses |uri_str|. Failure: -1 with TAZU_ERROR_MALFORMED_INPUT_STRING and |uri| zeroed.
 * A port must be decimal and at most 65535. */
int tazu_uri_init_parse(struct tazu_uri *uri, struct tazu_allocator *allocator, const struct tazu_byte_cursor *uri_str);

/* Assembles "scheme://host:port/path?query" and parses it. Both query forms: TAZU_ERROR_INVALID_ARGUMENT.
 * An empty parameter list writes no "?". */
int tazu_uri_init_from_builder_options(
    struct tazu_uri *uri, struct tazu_allocator *allocator, const struct tazu_uri_builder_options *options);

/* Frees the text; accepts a zeroed record. */
void tazu_uri_clean_up(struct tazu_uri *uri);

const struct tazu_byte_cursor *tazu_uri_scheme(const struct tazu_uri *uri);
const struct tazu_byte_cursor *tazu_uri_authority(const struct tazu_uri *uri);
const struct tazu_byte_cursor *tazu_uri_path(const struct tazu_uri *uri);
const struct tazu_byte_cursor *tazu_uri_query_string(const struct tazu_uri *uri);
const struct tazu_byte_cursor *tazu_uri_host_name(const struct tazu_uri *uri);
const struct tazu_byte_cursor *tazu_uri_path_and_query(const struct tazu_uri *uri);
uint32_t tazu_uri_port(const struct tazu_uri *uri);

/* Iterates "&"-separated parameters, skipping empty segments. Start with a zeroed |param|; false when none is left.
 * "k=v" splits at the first "="; a segment without "=" has an empty value positioned at its end. */
bool tazu_query_string_next_param(struct tazu_byte_cursor query_string, struct tazu_uri_param *param);

/* Appends every parameter to |out_params| (of struct tazu_uri_param); a full static list:
 * TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE. */
int tazu_query_string_params(struct tazu_byte_cursor query_string, struct tazu_array_list *out_params);

bool tazu_uri_query_string_next_param(const struct tazu_uri *uri, struct tazu_uri_param *param);
int tazu_uri_query_string_params(const struct tazu_uri *uri, struct tazu_array_list *out_params);

/* Percent-encodings, upper-case hex. The path form keeps letters, digits and "-._~/"; the parameter form also escapes
 * "/". |buf| grows (it needs an allocator); failure leaves it unchanged. */
int tazu_byte_buf_append_encoding_uri_path(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor);
int tazu_byte_buf_append_encoding_uri_param(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor);

/* Appends the percent-decoded bytes ("+" stays "+"). A "%" without two hex digits: TAZU_ERROR_MALFORMED_INPUT_STRING,
 * with the bytes decoded before it left in |buf|. */
int tazu_byte_buf_append_decoding_uri(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor);

#ifdef __cplusplus
}
#endif

#endif
