#ifndef TAZU_AUTH_SIGNABLE_H
#define TAZU_AUTH_SIGNABLE_H

/* What the signer reads: named properties, named lists of name/value pairs and a payload stream, behind a small
 * function table. Kinds: an HTTP request, a body chunk, trailing headers, an already built canonical request. */

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_array_list;
struct tazu_http_headers;
struct tazu_http_message;
struct tazu_input_stream;
struct tazu_string;
struct tazu_signable;

extern const struct tazu_string *g_tazu_http_headers_property_list_name;      /* "headers" */
extern const struct tazu_string *g_tazu_http_query_params_property_list_name; /* "params" */
extern const struct tazu_string *g_tazu_http_method_property_name;            /* "method" */
extern const struct tazu_string *g_tazu_http_uri_property_name;               /* "uri" */
extern const struct tazu_string *g_tazu_signature_property_name;              /* "signature" */
extern const struct tazu_string *g_tazu_previous_signature_property_name;     /* "previous-signature" */
extern const struct tazu_string *g_tazu_canonical_request_property_name;      /* "canonical-request" */

/* An item of a property list. */
struct tazu_signable_property_list_pair {
    struct tazu_byte_cursor name;
    struct tazu_byte_cursor value;
};

struct tazu_signable_vtable {
    /* An unknown name: an empty cursor and -1 with TAZU_ERROR_INVALID_ARGUMENT. */
    int (*get_property)(
        const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value);
    /* An unknown list: NULL and -1 with TAZU_ERROR_UNSUPPORTED_OPERATION. The list holds
     * struct tazu_signable_property_list_pair items and lives with the signable. */
    int (*get_property_list)(
        const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_array_list **out_list);
    /* The body to hash, or NULL; no reference is added. */
    int (*get_payload_stream)(const struct tazu_signable *signable, struct tazu_input_stream **out_input_stream);
    void (*destroy)(struct tazu_signable *signable);
};

struct tazu_signable {
    struct tazu_allocator *allocator;
    void *impl;
    struct tazu_signable_vtable *vtable;
};

int tazu_signable_get_property(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value);
int tazu_signable_get_property_list(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_array_list **out_list);
int tazu_signable_get_payload_stream(const struct tazu_signable *signable, struct tazu_input_stream **out_input_stream);
/* NULL, or a signable without a table, is ignored. */
void tazu_signable_destroy(struct tazu_signable *signable);

/* Holds a reference on |request| and a snapshot of its headers: add or remove none while the signable lives. The
 * "uri" and "method" properties are read from the message at each call. */
struct tazu_signable *
tazu_signable_new_http_request(struct tazu_allocator *allocator, struct tazu_http_message *request);
/* |chunk_data| may be NULL (the final, empty chunk). */
struct tazu_signable *tazu_signable_new_chunk(
    struct tazu_allocator *allocator, struct tazu_input_stream *chunk_data, struct tazu_byte_cursor previous_signature);
struct tazu_signable *tazu_signable_new_trailing_headers(
    struct tazu_allocator *allocator,
    struct tazu_http_headers *trailing_headers,
    struct tazu_byte_cursor previous_signature);
struct tazu_signable *
tazu_signable_new_canonical_request(struct tazu_allocator *allocator, struct tazu_byte_cursor canonical_request);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_SIGNABLE_H */
