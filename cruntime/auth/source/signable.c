#include <tazu/auth/signable.h>

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>
#include <tazu/common/string.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

TAZU_STATIC_STRING_FROM_LITERAL(s_headers_name, "headers");
TAZU_STATIC_STRING_FROM_LITERAL(s_params_name, "params");
TAZU_STATIC_STRING_FROM_LITERAL(s_method_name, "method");
TAZU_STATIC_STRING_FROM_LITERAL(s_uri_name, "uri");
TAZU_STATIC_STRING_FROM_LITERAL(s_signature_name, "signature");
TAZU_STATIC_STRING_FROM_LITERAL(s_previous_signature_name, "previous-signature");
TAZU_STATIC_STRING_FROM_LITERAL(s_canonical_request_name, "canonical-request");

const struct tazu_string *g_tazu_http_headers_property_list_name = (const struct tazu_string *)&s_headers_name_s;
const struct tazu_string *g_tazu_http_query_params_property_list_name = (const struct tazu_string *)&s_params_name_s;
const struct tazu_string *g_tazu_http_method_property_name = (const struct tazu_string *)&s_method_name_s;
const struct tazu_string *g_tazu_http_uri_property_name = (const struct tazu_string *)&s_uri_name_s;
const struct tazu_string *g_tazu_signature_property_name = (const struct tazu_string *)&s_signature_name_s;
const struct tazu_string *g_tazu_previous_signature_property_name =
    (const struct tazu_string *)&s_previous_signature_name_s;
const struct tazu_string *g_tazu_canonical_request_property_name =
    (const struct tazu_string *)&s_canonical_request_name_s;

int tazu_signable_get_property(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value) {
    return signable->vtable->get_property(signable, name, out_value);
}

int tazu_signable_get_property_list(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_array_list **out_list) {
    return signable->vtable->get_property_list(signable, name, out_list);
}

int tazu_signable_get_payload_stream(
    const struct tazu_signable *signable, struct tazu_input_stream **out_input_stream) {
    return signable->vtable->get_payload_stream(signable, out_input_stream);
}

void tazu_signable_destroy(struct tazu_signable *signable) {
    if (signable != NULL && signable->vtable != NULL) {
        signable->vtable->destroy(signable);
    }
}

static int s_no_property(struct tazu_byte_cursor *out_value) {
    *out_value = (struct tazu_byte_cursor){0};
    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
}

static int s_no_list(struct tazu_array_list **out_list) {
    *out_list = NULL;
    return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
}

static int s_no_payload(const struct tazu_signable *signable, struct tazu_input_stream **out_input_stream) {
    (void)signable;
    *out_input_stream = NULL;
    return 0;
}

/* Copies the cursors of every header into |list| (pairs of cursors pointing into the headers' own storage). */
static int s_snapshot_headers(
    struct tazu_allocator *allocator, const struct tazu_http_headers *headers, struct tazu_array_list *list) {
    size_t count = tazu_http_headers_count(headers);
    size_t bytes = 0;
    if (tazu_mul_size_checked(count, sizeof(struct tazu_signable_property_list_pair), &bytes) ||
        tazu_array_list_init_dynamic(list, allocator, count, sizeof(struct tazu_signable_property_list_pair))) {
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        struct tazu_http_header header;
        tazu_http_headers_get_index(headers, i, &header);
        struct tazu_signable_property_list_pair pair = {.name = header.name, .value = header.value};
        tazu_array_list_push_back(list, &pair);
    }
    return 0;
}

/* ---- HTTP request ---- */

struct s_http_request_impl {
    struct tazu_http_message *request;
    struct tazu_array_list headers;
};

static int s_http_request_get_property(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value) {
    struct s_http_request_impl *impl = signable->impl;
    if (tazu_string_eq(name, g_tazu_http_uri_property_name)) {
        return tazu_http_message_get_request_path(impl->request, out_value);
    }
    if (tazu_string_eq(name, g_tazu_http_method_property_name)) {
        return tazu_http_message_get_request_method(impl->request, out_value);
    }
    return s_no_property(out_value);
}

static int s_http_request_get_property_list(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_array_list **out_list) {
    struct s_http_request_impl *impl = signable->impl;
    if (tazu_string_eq(name, g_tazu_http_headers_property_list_name)) {
        *out_list = &impl->headers;
        return 0;
    }
    return s_no_list(out_list);
}

static int
s_http_request_get_payload_stream(const struct tazu_signable *signable, struct tazu_input_stream **out_input_stream) {
    struct s_http_request_impl *impl = signable->impl;
    *out_input_stream = tazu_http_message_get_body_stream(impl->request);
    return 0;
}

static void s_http_request_destroy(struct tazu_signable *signable) {
    struct s_http_request_impl *impl = signable->impl;
    tazu_array_list_clean_up(&impl->headers);
    tazu_http_message_release(impl->request);
    tazu_mem_release(signable->allocator, signable);
}

static struct tazu_signable_vtable s_http_request_vtable = {
    .get_property = s_http_request_get_property,
    .get_property_list = s_http_request_get_property_list,
    .get_payload_stream = s_http_request_get_payload_stream,
    .destroy = s_http_request_destroy,
};

struct tazu_signable *
tazu_signable_new_http_request(struct tazu_allocator *allocator, struct tazu_http_message *request) {
    struct tazu_signable *signable = NULL;
    struct s_http_request_impl *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &signable, sizeof(struct tazu_signable), &impl, sizeof(struct s_http_request_impl));
    *impl = (struct s_http_request_impl){0};
    if (s_snapshot_headers(allocator, tazu_http_message_get_const_headers(request), &impl->headers)) {
        tazu_mem_release(allocator, signable);
        return NULL;
    }
    impl->request = tazu_http_message_acquire(request);
    signable->allocator = allocator;
    signable->impl = impl;
    signable->vtable = &s_http_request_vtable;
    return signable;
}

/* ---- chunk ---- */

struct s_chunk_impl {
    struct tazu_input_stream *chunk_data;
    struct tazu_string *previous_signature;
};

static int s_chunk_get_property(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value) {
    struct s_chunk_impl *impl = signable->impl;
    if (tazu_string_eq(name, g_tazu_previous_signature_property_name)) {
        *out_value = tazu_byte_cursor_from_string(impl->previous_signature);
        return 0;
    }
    return s_no_property(out_value);
}

static int s_chunk_get_property_list(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_array_list **out_list) {
    (void)signable;
    (void)name;
    return s_no_list(out_list);
}

static int
s_chunk_get_payload_stream(const struct tazu_signable *signable, struct tazu_input_stream **out_input_stream) {
    struct s_chunk_impl *impl = signable->impl;
    *out_input_stream = impl->chunk_data;
    return 0;
}

static void s_chunk_destroy(struct tazu_signable *signable) {
    struct s_chunk_impl *impl = signable->impl;
    tazu_input_stream_release(impl->chunk_data);
    tazu_string_destroy(impl->previous_signature);
    tazu_mem_release(signable->allocator, signable);
}

static struct tazu_signable_vtable s_chunk_vtable = {
    .get_property = s_chunk_get_property,
    .get_property_list = s_chunk_get_property_list,
    .get_payload_stream = s_chunk_get_payload_stream,
    .destroy = s_chunk_destroy,
};

struct tazu_signable *tazu_signable_new_chunk(
    struct tazu_allocator *allocator,
    struct tazu_input_stream *chunk_data,
    struct tazu_byte_cursor previous_signature) {
    struct tazu_signable *signable = NULL;
    struct s_chunk_impl *impl = NULL;
    tazu_mem_acquire_many(allocator, 2, &signable, sizeof(struct tazu_signable), &impl, sizeof(struct s_chunk_impl));
    impl->previous_signature = tazu_string_new_from_cursor(allocator, &previous_signature);
    impl->chunk_data = chunk_data != NULL ? tazu_input_stream_acquire(chunk_data) : NULL;
    signable->allocator = allocator;
    signable->impl = impl;
    signable->vtable = &s_chunk_vtable;
    return signable;
}

/* ---- trailing headers ---- */

struct s_trailing_headers_impl {
    struct tazu_http_headers *trailing_headers;
    struct tazu_array_list headers;
    struct tazu_string *previous_signature;
};

static int s_trailing_get_property(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value) {
    struct s_trailing_headers_impl *impl = signable->impl;
    if (tazu_string_eq(name, g_tazu_previous_signature_property_name)) {
        *out_value = tazu_byte_cursor_from_string(impl->previous_signature);
        return 0;
    }
    return s_no_property(out_value);
}

static int s_trailing_get_property_list(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_array_list **out_list) {
    struct s_trailing_headers_impl *impl = signable->impl;
    if (tazu_string_eq(name, g_tazu_http_headers_property_list_name)) {
        *out_list = &impl->headers;
        return 0;
    }
    return s_no_list(out_list);
}

static void s_trailing_destroy(struct tazu_signable *signable) {
    struct s_trailing_headers_impl *impl = signable->impl;
    tazu_array_list_clean_up(&impl->headers);
    tazu_http_headers_release(impl->trailing_headers);
    tazu_string_destroy(impl->previous_signature);
    tazu_mem_release(signable->allocator, signable);
}

static struct tazu_signable_vtable s_trailing_vtable = {
    .get_property = s_trailing_get_property,
    .get_property_list = s_trailing_get_property_list,
    .get_payload_stream = s_no_payload,
    .destroy = s_trailing_destroy,
};

struct tazu_signable *tazu_signable_new_trailing_headers(
    struct tazu_allocator *allocator,
    struct tazu_http_headers *trailing_headers,
    struct tazu_byte_cursor previous_signature) {
    struct tazu_signable *signable = NULL;
    struct s_trailing_headers_impl *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &signable, sizeof(struct tazu_signable), &impl, sizeof(struct s_trailing_headers_impl));
    *impl = (struct s_trailing_headers_impl){0};
    if (s_snapshot_headers(allocator, trailing_headers, &impl->headers)) {
        tazu_mem_release(allocator, signable);
        return NULL;
    }
    tazu_http_headers_acquire(trailing_headers);
    impl->trailing_headers = trailing_headers;
    impl->previous_signature = tazu_string_new_from_cursor(allocator, &previous_signature);
    signable->allocator = allocator;
    signable->impl = impl;
    signable->vtable = &s_trailing_vtable;
    return signable;
}

/* ---- canonical request ---- */

struct s_canonical_request_impl {
    struct tazu_string *canonical_request;
};

static int s_canonical_get_property(
    const struct tazu_signable *signable, const struct tazu_string *name, struct tazu_byte_cursor *out_value) {
    struct s_canonical_request_impl *impl = signable->impl;
    if (tazu_string_eq(name, g_tazu_canonical_request_property_name)) {
        *out_value = tazu_byte_cursor_from_string(impl->canonical_request);
        return 0;
    }
    return s_no_property(out_value);
}

static void s_canonical_destroy(struct tazu_signable *signable) {
    struct s_canonical_request_impl *impl = signable->impl;
    tazu_string_destroy(impl->canonical_request);
    tazu_mem_release(signable->allocator, signable);
}

static struct tazu_signable_vtable s_canonical_vtable = {
    .get_property = s_canonical_get_property,
    .get_property_list = s_chunk_get_property_list,
    .get_payload_stream = s_no_payload,
    .destroy = s_canonical_destroy,
};

struct tazu_signable *
tazu_signable_new_canonical_request(struct tazu_allocator *allocator, struct tazu_byte_cursor canonical_request) {
    struct tazu_signable *signable = NULL;
    struct s_canonical_request_impl *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &signable, sizeof(struct tazu_signable), &impl, sizeof(struct s_canonical_request_impl));
    impl->canonical_request = tazu_string_new_from_cursor(allocator, &canonical_request);
    signable->allocator = allocator;
    signable->impl = impl;
    signable->vtable = &s_canonical_vtable;
    return signable;
}
