#include <tazu/http/request_response.h>

#include "private/http_impl.h"
#include "private/request_response_impl.h"
#include "private/strutil.h"

#include <tazu/common/array_list.h>
#include <tazu/common/atomics.h>
#include <tazu/common/math.h>
#include <tazu/common/string.h>
#include <tazu/common/zero.h>
#include <tazu/io/stream.h>

#include <stdio.h>
#include <string.h>

#define S_HEADERS_INITIAL_CAPACITY 16

const struct tazu_byte_cursor tazu_http_header_method = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":method");
const struct tazu_byte_cursor tazu_http_header_scheme = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":scheme");
const struct tazu_byte_cursor tazu_http_header_authority = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":authority");
const struct tazu_byte_cursor tazu_http_header_path = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":path");
const struct tazu_byte_cursor tazu_http_header_status = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":status");
const struct tazu_byte_cursor tazu_http_scheme_http = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("http");
const struct tazu_byte_cursor tazu_http_scheme_https = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("https");
const struct tazu_byte_cursor tazu_http_method_get = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("GET");
const struct tazu_byte_cursor tazu_http_method_head = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("HEAD");
const struct tazu_byte_cursor tazu_http_method_post = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("POST");
const struct tazu_byte_cursor tazu_http_method_put = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("PUT");
const struct tazu_byte_cursor tazu_http_method_delete = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("DELETE");
const struct tazu_byte_cursor tazu_http_method_connect = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("CONNECT");
const struct tazu_byte_cursor tazu_http_method_options = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("OPTIONS");

/* ---- header lists ---- */

struct tazu_http_headers {
    struct tazu_allocator *alloc;
    /* struct tazu_http_header; each entry's name points at one block holding the name, then the value. */
    struct tazu_array_list array_list;
    struct tazu_atomic_var refcount;
};

struct tazu_http_headers *tazu_http_headers_new(struct tazu_allocator *allocator) {
    struct tazu_http_headers *headers = tazu_mem_calloc(allocator, 1, sizeof(*headers));
    headers->alloc = allocator;
    tazu_atomic_init_int(&headers->refcount, 1);
    if (tazu_array_list_init_dynamic(
            &headers->array_list, allocator, S_HEADERS_INITIAL_CAPACITY, sizeof(struct tazu_http_header))) {
        tazu_mem_release(allocator, headers);
        return NULL;
    }
    return headers;
}

void tazu_http_headers_acquire(struct tazu_http_headers *headers) {
    tazu_atomic_fetch_add(&headers->refcount, 1);
}

void tazu_http_headers_release(struct tazu_http_headers *headers) {
    if (headers == NULL) {
        return;
    }
    size_t prev = tazu_atomic_fetch_sub(&headers->refcount, 1);
    TAZU_FATAL_ASSERT(prev != 0);
    if (prev == 1) {
        tazu_http_headers_clear(headers);
        tazu_array_list_clean_up(&headers->array_list);
        tazu_mem_release(headers->alloc, headers);
    }
}

static void s_header_entry_clean_up(struct tazu_http_headers *headers, struct tazu_http_header *entry) {
    /* The name's pointer is the start of the entry's one block. */
    if (entry->name.ptr != NULL) {
        tazu_mem_release(headers->alloc, entry->name.ptr);
    }
}

void tazu_http_headers_clear(struct tazu_http_headers *headers) {
    size_t count = tazu_array_list_length(&headers->array_list);
    for (size_t i = 0; i < count; ++i) {
        struct tazu_http_header *entry = NULL;
        tazu_array_list_get_at_ptr(&headers->array_list, (void **)&entry, i);
        s_header_entry_clean_up(headers, entry);
    }
    tazu_array_list_clear(&headers->array_list);
}

size_t tazu_http_headers_count(const struct tazu_http_headers *headers) {
    return tazu_array_list_length(&headers->array_list);
}

int tazu_http_headers_get_index(
    const struct tazu_http_headers *headers, size_t index, struct tazu_http_header *out_header) {
    return tazu_array_list_get_at(&headers->array_list, out_header, index);
}

const struct tazu_http_header *tazu_http_headers_array(const struct tazu_http_headers *headers, size_t *count) {
    *count = tazu_array_list_length(&headers->array_list);
    return headers->array_list.data;
}

static struct tazu_http_header *s_entry_at(const struct tazu_http_headers *headers, size_t index) {
    struct tazu_http_header *entry = NULL;
    tazu_array_list_get_at_ptr(&headers->array_list, (void **)&entry, index);
    return entry;
}

/* Adds the header; *out_at_front tells where it went. */
static int s_headers_add(struct tazu_http_headers *headers, const struct tazu_http_header *header, bool *out_at_front) {
    bool at_front = false;
    size_t count = tazu_array_list_length(&headers->array_list);
    if (tazu_strutil_is_http_pseudo_header_name(header->name) && count > 0) {
        /* Pseudo-headers stay ahead of regular ones. */
        at_front = !tazu_strutil_is_http_pseudo_header_name(s_entry_at(headers, count - 1)->name);
    }
    if (header->name.len == 0) {
        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
    }
    struct tazu_byte_cursor value = tazu_strutil_trim_http_whitespace(header->value);
    size_t block_size = 0;
    if (tazu_add_size_checked(header->name.len, value.len, &block_size)) {
        return -1;
    }
    uint8_t *block = tazu_mem_acquire(headers->alloc, block_size);
    memcpy(block, header->name.ptr, header->name.len);
    if (value.len > 0) {
        memcpy(block + header->name.len, value.ptr, value.len);
    }
    struct tazu_http_header entry = {
        .name = {.len = header->name.len, .ptr = block},
        .value = {.len = value.len, .ptr = block + header->name.len},
        .compression = header->compression,
    };
    int result = at_front ? tazu_array_list_push_front(&headers->array_list, &entry)
                          : tazu_array_list_push_back(&headers->array_list, &entry);
    if (result) {
        tazu_mem_release(headers->alloc, block);
        return -1;
    }
    if (out_at_front != NULL) {
        *out_at_front = at_front;
    }
    return 0;
}

int tazu_http_headers_add_header(struct tazu_http_headers *headers, const struct tazu_http_header *header) {
    return s_headers_add(headers, header, NULL);
}

int tazu_http_headers_add(
    struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    struct tazu_http_header header = {.name = name, .value = value};
    return s_headers_add(headers, &header, NULL);
}

static void s_erase_index(struct tazu_http_headers *headers, size_t index) {
    s_header_entry_clean_up(headers, s_entry_at(headers, index));
    tazu_array_list_erase(&headers->array_list, index);
}

int tazu_http_headers_add_array(struct tazu_http_headers *headers, const struct tazu_http_header *array, size_t count) {
    size_t added_front = 0;
    size_t added_back = 0;
    for (size_t i = 0; i < count; ++i) {
        bool at_front = false;
        if (s_headers_add(headers, &array[i], &at_front)) {
            int error = tazu_last_error();
            while (added_back > 0) {
                s_erase_index(headers, tazu_array_list_length(&headers->array_list) - 1);
                --added_back;
            }
            while (added_front > 0) {
                s_erase_index(headers, 0);
                --added_front;
            }
            return tazu_raise_error(error);
        }
        if (at_front) {
            ++added_front;
        } else {
            ++added_back;
        }
    }
    return 0;
}

int tazu_http_headers_set(
    struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    size_t old_count = tazu_array_list_length(&headers->array_list);
    struct tazu_http_header header = {.name = name, .value = value};
    bool at_front = false;
    if (s_headers_add(headers, &header, &at_front)) {
        return -1;
    }
    /* |name| may point into an entry about to go; compare with the new entry's own copy. */
    size_t new_index = at_front ? 0 : old_count;
    struct tazu_byte_cursor stored_name = s_entry_at(headers, new_index)->name;
    size_t first_old = at_front ? 1 : 0;
    for (size_t i = first_old + old_count; i > first_old; --i) {
        size_t index = i - 1;
        if (tazu_http_header_name_eq(s_entry_at(headers, index)->name, stored_name)) {
            s_erase_index(headers, index);
        }
    }
    return 0;
}

int tazu_http_headers_get(
    const struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor *out_value) {
    size_t count = tazu_array_list_length(&headers->array_list);
    for (size_t i = 0; i < count; ++i) {
        const struct tazu_http_header *entry = s_entry_at(headers, i);
        if (tazu_http_header_name_eq(entry->name, name)) {
            *out_value = entry->value;
            return 0;
        }
    }
    return tazu_raise_error(TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
}

struct tazu_string *tazu_http_headers_get_all(const struct tazu_http_headers *headers, struct tazu_byte_cursor name) {
    struct tazu_byte_buf joined;
    tazu_byte_buf_init(&joined, headers->alloc, 0);
    bool found = false;
    size_t count = tazu_array_list_length(&headers->array_list);
    const struct tazu_byte_cursor separator = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(", ");
    struct tazu_string *result = NULL;
    for (size_t i = 0; i < count; ++i) {
        const struct tazu_http_header *entry = s_entry_at(headers, i);
        if (!tazu_http_header_name_eq(entry->name, name)) {
            continue;
        }
        if (found && tazu_byte_buf_append_dynamic(&joined, &separator)) {
            goto done;
        }
        if (tazu_byte_buf_append_dynamic(&joined, &entry->value)) {
            goto done;
        }
        found = true;
    }
    if (!found) {
        tazu_raise_error(TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
        goto done;
    }
    result = tazu_string_new_from_buf(headers->alloc, &joined);
done:
    tazu_byte_buf_clean_up(&joined);
    return result;
}

bool tazu_http_headers_has(const struct tazu_http_headers *headers, struct tazu_byte_cursor name) {
    struct tazu_byte_cursor value;
    int error = tazu_last_error();
    bool has = tazu_http_headers_get(headers, name, &value) == 0;
    /* A query's miss is no error of the caller's. */
    tazu_restore_error(error);
    return has;
}

int tazu_http_headers_erase(struct tazu_http_headers *headers, struct tazu_byte_cursor name) {
    bool erased = false;
    for (size_t i = tazu_array_list_length(&headers->array_list); i > 0; --i) {
        if (tazu_http_header_name_eq(s_entry_at(headers, i - 1)->name, name)) {
            s_erase_index(headers, i - 1);
            erased = true;
        }
    }
    return erased ? 0 : tazu_raise_error(TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
}

int tazu_http_headers_erase_value(
    struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    size_t count = tazu_array_list_length(&headers->array_list);
    for (size_t i = 0; i < count; ++i) {
        const struct tazu_http_header *entry = s_entry_at(headers, i);
        if (tazu_http_header_name_eq(entry->name, name) && tazu_byte_cursor_eq(&entry->value, &value)) {
            s_erase_index(headers, i);
            return 0;
        }
    }
    return tazu_raise_error(TAZU_ERROR_HTTP_HEADER_NOT_FOUND);
}

int tazu_http_headers_erase_index(struct tazu_http_headers *headers, size_t index) {
    if (index >= tazu_array_list_length(&headers->array_list)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    }
    s_erase_index(headers, index);
    return 0;
}

bool tazu_http_header_name_eq(struct tazu_byte_cursor name_a, struct tazu_byte_cursor name_b) {
    return tazu_byte_cursor_eq_ignore_case(&name_a, &name_b);
}

int tazu_http2_headers_get_request_method(
    const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_method) {
    return tazu_http_headers_get(h2_headers, tazu_http_header_method, out_method);
}

int tazu_http2_headers_set_request_method(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor method) {
    return tazu_http_headers_set(h2_headers, tazu_http_header_method, method);
}

int tazu_http2_headers_get_request_scheme(
    const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_scheme) {
    return tazu_http_headers_get(h2_headers, tazu_http_header_scheme, out_scheme);
}

int tazu_http2_headers_set_request_scheme(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor scheme) {
    return tazu_http_headers_set(h2_headers, tazu_http_header_scheme, scheme);
}

int tazu_http2_headers_get_request_authority(
    const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_authority) {
    return tazu_http_headers_get(h2_headers, tazu_http_header_authority, out_authority);
}

int tazu_http2_headers_set_request_authority(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor authority) {
    return tazu_http_headers_set(h2_headers, tazu_http_header_authority, authority);
}

int tazu_http2_headers_get_request_path(const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_path) {
    return tazu_http_headers_get(h2_headers, tazu_http_header_path, out_path);
}

int tazu_http2_headers_set_request_path(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor path) {
    return tazu_http_headers_set(h2_headers, tazu_http_header_path, path);
}

int tazu_http2_headers_get_response_status(const struct tazu_http_headers *h2_headers, int *out_status_code) {
    struct tazu_byte_cursor status_text;
    if (tazu_http_headers_get(h2_headers, tazu_http_header_status, &status_text)) {
        return -1;
    }
    uint64_t status = 0;
    if (tazu_byte_cursor_utf8_parse_u64(status_text, &status) || status > 999) {
        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_STATUS_CODE);
    }
    *out_status_code = (int)status;
    return 0;
}

int tazu_http2_headers_set_response_status(struct tazu_http_headers *h2_headers, int status_code) {
    if (status_code < 0 || status_code > 999) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    char digits[4];
    snprintf(digits, sizeof(digits), "%03d", status_code);
    return tazu_http_headers_set(h2_headers, tazu_http_header_status, tazu_byte_cursor_from_array(digits, 3));
}

/* ---- messages ---- */

struct tazu_http_message_request_data {
    struct tazu_string *method;
    struct tazu_string *path;
};

struct tazu_http_message_response_data {
    int status;
};

struct tazu_http_message {
    struct tazu_allocator *allocator;
    struct tazu_http_headers *headers;
    struct tazu_input_stream *body_stream;
    struct tazu_atomic_var refcount;
    enum tazu_http_version http_version;
    union {
        struct tazu_http_message_request_data request;
        struct tazu_http_message_response_data response;
    } subclass_data;
    /* Exactly one is set and marks the kind; HTTP/2 keeps the data itself in pseudo-headers. */
    struct tazu_http_message_request_data *request_data;
    struct tazu_http_message_response_data *response_data;
};

static struct tazu_http_message *s_message_new_common(
    struct tazu_allocator *allocator, struct tazu_http_headers *existing_headers, enum tazu_http_version version) {
    struct tazu_http_message *message = tazu_mem_calloc(allocator, 1, sizeof(*message));
    message->allocator = allocator;
    message->http_version = version;
    tazu_atomic_init_int(&message->refcount, 1);
    if (existing_headers != NULL) {
        tazu_http_headers_acquire(existing_headers);
        message->headers = existing_headers;
    } else {
        message->headers = tazu_http_headers_new(allocator);
        if (message->headers == NULL) {
            tazu_mem_release(allocator, message);
            return NULL;
        }
    }
    return message;
}

static struct tazu_http_message *s_message_new_request(
    struct tazu_allocator *allocator, struct tazu_http_headers *existing_headers, enum tazu_http_version version) {
    struct tazu_http_message *message = s_message_new_common(allocator, existing_headers, version);
    if (message != NULL) {
        message->request_data = &message->subclass_data.request;
    }
    return message;
}

static struct tazu_http_message *
s_message_new_response(struct tazu_allocator *allocator, enum tazu_http_version version) {
    struct tazu_http_message *message = s_message_new_common(allocator, NULL, version);
    if (message != NULL) {
        message->response_data = &message->subclass_data.response;
        message->response_data->status = -1;
    }
    return message;
}

struct tazu_http_message *tazu_http_message_new_request(struct tazu_allocator *allocator) {
    return s_message_new_request(allocator, NULL, TAZU_HTTP_VERSION_1_1);
}

struct tazu_http_message *tazu_http_message_new_request_with_headers(
    struct tazu_allocator *allocator, struct tazu_http_headers *existing_headers) {
    return s_message_new_request(allocator, existing_headers, TAZU_HTTP_VERSION_1_1);
}

struct tazu_http_message *tazu_http_message_new_response(struct tazu_allocator *allocator) {
    return s_message_new_response(allocator, TAZU_HTTP_VERSION_1_1);
}

struct tazu_http_message *tazu_http2_message_new_request(struct tazu_allocator *allocator) {
    return s_message_new_request(allocator, NULL, TAZU_HTTP_VERSION_2);
}

struct tazu_http_message *tazu_http2_message_new_response(struct tazu_allocator *allocator) {
    return s_message_new_response(allocator, TAZU_HTTP_VERSION_2);
}

struct tazu_http_message *tazu_http_message_acquire(struct tazu_http_message *message) {
    if (message != NULL) {
        tazu_atomic_fetch_add(&message->refcount, 1);
    }
    return message;
}

struct tazu_http_message *tazu_http_message_release(struct tazu_http_message *message) {
    if (message == NULL) {
        return NULL;
    }
    size_t prev = tazu_atomic_fetch_sub(&message->refcount, 1);
    TAZU_FATAL_ASSERT(prev != 0);
    if (prev == 1) {
        if (message->request_data != NULL) {
            tazu_string_destroy(message->request_data->method);
            tazu_string_destroy(message->request_data->path);
        }
        tazu_http_headers_release(message->headers);
        tazu_input_stream_release(message->body_stream);
        tazu_mem_release(message->allocator, message);
    }
    return NULL;
}

void tazu_http_message_destroy(struct tazu_http_message *message) {
    tazu_http_message_release(message);
}

bool tazu_http_message_is_request(const struct tazu_http_message *message) {
    return message->request_data != NULL;
}

bool tazu_http_message_is_response(const struct tazu_http_message *message) {
    return message->response_data != NULL;
}

enum tazu_http_version tazu_http_message_get_protocol_version(const struct tazu_http_message *message) {
    return message->http_version;
}

static int
s_set_string_from_cursor(struct tazu_string **dst, struct tazu_byte_cursor cursor, struct tazu_allocator *alloc) {
    struct tazu_string *copy = NULL;
    if (cursor.len > 0) {
        copy = tazu_string_new_from_cursor(alloc, &cursor);
        if (copy == NULL) {
            return -1;
        }
    }
    tazu_string_destroy(*dst);
    *dst = copy;
    return 0;
}

int tazu_http_message_set_request_method(struct tazu_http_message *request_message, struct tazu_byte_cursor method) {
    if (request_message->request_data == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    switch (request_message->http_version) {
        case TAZU_HTTP_VERSION_2:
            return tazu_http2_headers_set_request_method(request_message->headers, method);
        case TAZU_HTTP_VERSION_1_1:
            return s_set_string_from_cursor(&request_message->request_data->method, method, request_message->allocator);
        default:
            return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
}

static int s_get_request_string(
    const struct tazu_http_message *request_message,
    const struct tazu_string *value,
    struct tazu_byte_cursor pseudo_header,
    struct tazu_byte_cursor *out) {
    TAZU_ZERO_STRUCT(*out);
    if (request_message->request_data == NULL) {
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    switch (request_message->http_version) {
        case TAZU_HTTP_VERSION_2: {
            int result = tazu_http_headers_get(request_message->headers, pseudo_header, out);
            if (result) {
                TAZU_ZERO_STRUCT(*out);
            }
            return result;
        }
        case TAZU_HTTP_VERSION_1_1:
            if (value == NULL) {
                return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
            }
            *out = tazu_byte_cursor_from_string(value);
            return 0;
        default:
            return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
}

int tazu_http_message_get_request_method(
    const struct tazu_http_message *request_message, struct tazu_byte_cursor *out_method) {
    const struct tazu_string *method = request_message->request_data ? request_message->request_data->method : NULL;
    return s_get_request_string(request_message, method, tazu_http_header_method, out_method);
}

int tazu_http_message_set_request_path(struct tazu_http_message *request_message, struct tazu_byte_cursor path) {
    if (request_message->request_data == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    switch (request_message->http_version) {
        case TAZU_HTTP_VERSION_2:
            return tazu_http2_headers_set_request_path(request_message->headers, path);
        case TAZU_HTTP_VERSION_1_1:
            return s_set_string_from_cursor(&request_message->request_data->path, path, request_message->allocator);
        default:
            return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
}

int tazu_http_message_get_request_path(
    const struct tazu_http_message *request_message, struct tazu_byte_cursor *out_path) {
    const struct tazu_string *path = request_message->request_data ? request_message->request_data->path : NULL;
    return s_get_request_string(request_message, path, tazu_http_header_path, out_path);
}

int tazu_http_message_set_response_status(struct tazu_http_message *response_message, int status_code) {
    if (response_message->response_data == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    if (status_code < 0 || status_code > 999) {
        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_STATUS_CODE);
    }
    switch (response_message->http_version) {
        case TAZU_HTTP_VERSION_2:
            return tazu_http2_headers_set_response_status(response_message->headers, status_code);
        case TAZU_HTTP_VERSION_1_1:
            response_message->response_data->status = status_code;
            return 0;
        default:
            return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
}

int tazu_http_message_get_response_status(const struct tazu_http_message *response_message, int *out_status_code) {
    *out_status_code = -1;
    if (response_message->response_data == NULL) {
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    switch (response_message->http_version) {
        case TAZU_HTTP_VERSION_2:
            return tazu_http2_headers_get_response_status(response_message->headers, out_status_code);
        case TAZU_HTTP_VERSION_1_1:
            if (response_message->response_data->status < 0) {
                return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
            }
            *out_status_code = response_message->response_data->status;
            return 0;
        default:
            return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
}

void tazu_http_message_set_body_stream(struct tazu_http_message *message, struct tazu_input_stream *body_stream) {
    if (body_stream != NULL) {
        tazu_input_stream_acquire(body_stream);
    }
    tazu_input_stream_release(message->body_stream);
    message->body_stream = body_stream;
}

struct tazu_input_stream *tazu_http_message_get_body_stream(const struct tazu_http_message *message) {
    return message->body_stream;
}

struct tazu_http_headers *tazu_http_message_get_headers(const struct tazu_http_message *message) {
    return message->headers;
}

const struct tazu_http_headers *tazu_http_message_get_const_headers(const struct tazu_http_message *message) {
    return message->headers;
}

int tazu_http_message_add_header(struct tazu_http_message *message, struct tazu_http_header header) {
    return tazu_http_headers_add(message->headers, header.name, header.value);
}

int tazu_http_message_add_header_array(
    struct tazu_http_message *message, const struct tazu_http_header *headers, size_t num_headers) {
    return tazu_http_headers_add_array(message->headers, headers, num_headers);
}

int tazu_http_message_erase_header(struct tazu_http_message *message, size_t index) {
    return tazu_http_headers_erase_index(message->headers, index);
}

size_t tazu_http_message_get_header_count(const struct tazu_http_message *message) {
    return tazu_http_headers_count(message->headers);
}

int tazu_http_message_get_header(
    const struct tazu_http_message *message, struct tazu_http_header *out_header, size_t index) {
    return tazu_http_headers_get_index(message->headers, index, out_header);
}

/* ---- HTTP/1.1 to HTTP/2 ---- */

static bool s_trace_enabled(void) {
    struct tazu_logger *logger = tazu_logger_get();
    return logger != NULL && logger->vtable->get_log_level(logger, TAZU_LS_HTTP_GENERAL) >= TAZU_LL_TRACE;
}

static void s_log_added_header(struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    /* The secret check is work of its own: only for a line that is written. */
    if (!s_trace_enabled()) {
        return;
    }
    struct tazu_byte_cursor shown = tazu_http_header_value_for_log(name, value);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_GENERAL,
        "Added header to new HTTP/2 header - \"%.*s\": \"%.*s\" ",
        TAZU_BYTE_CURSOR_PRI(name),
        TAZU_BYTE_CURSOR_PRI(shown));
}

static int
s_add_pseudo_header(struct tazu_http_message *message, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    if (tazu_http_headers_add(message->headers, name, value)) {
        return -1;
    }
    s_log_added_header(name, value);
    return 0;
}

static bool s_is_connection_specific(enum tazu_http_header_name name) {
    switch (name) {
        case TAZU_HTTP_HEADER_CONNECTION:
        case TAZU_HTTP_HEADER_TRANSFER_ENCODING:
        case TAZU_HTTP_HEADER_UPGRADE:
        case TAZU_HTTP_HEADER_KEEP_ALIVE:
        case TAZU_HTTP_HEADER_PROXY_CONNECTION:
        case TAZU_HTTP_HEADER_HOST:
            return true;
        default:
            return false;
    }
}

struct tazu_http_message *
tazu_http2_message_new_from_http1(struct tazu_allocator *alloc, const struct tazu_http_message *http1_msg) {
    const struct tazu_http_headers *old_headers = http1_msg->headers;

    struct tazu_http_message *message = tazu_http_message_is_request(http1_msg)
                                            ? tazu_http2_message_new_request(alloc)
                                            : tazu_http2_message_new_response(alloc);
    if (message == NULL) {
        goto on_error;
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_GENERAL, "Creating HTTP/2 message from HTTP/1 message id: %p", (void *)http1_msg);

    if (tazu_http_message_is_request(http1_msg)) {
        struct tazu_byte_cursor method;
        if (tazu_http_message_get_request_method(http1_msg, &method)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_GENERAL,
                "Failed to create HTTP/2 message from HTTP/1 message, ip: %p, due to no method found.",
                (void *)http1_msg);
            tazu_raise_error(TAZU_ERROR_HTTP_INVALID_METHOD);
            goto on_error;
        }
        if (s_add_pseudo_header(message, tazu_http_header_method, method) ||
            s_add_pseudo_header(message, tazu_http_header_scheme, tazu_http_scheme_https)) {
            goto on_error;
        }
        struct tazu_byte_cursor host;
        int error = tazu_last_error();
        if (tazu_http_headers_get(old_headers, tazu_byte_cursor_from_c_str("host"), &host) == 0) {
            if (s_add_pseudo_header(message, tazu_http_header_authority, host)) {
                goto on_error;
            }
        } else {
            /* No Host is no error. */
            tazu_restore_error(error);
        }
        struct tazu_byte_cursor path;
        if (tazu_http_message_get_request_path(http1_msg, &path)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_GENERAL,
                "Failed to create HTTP/2 message from HTTP/1 message, ip: %p, due to no path found.",
                (void *)http1_msg);
            tazu_raise_error(TAZU_ERROR_HTTP_INVALID_PATH);
            goto on_error;
        }
        if (s_add_pseudo_header(message, tazu_http_header_path, path)) {
            goto on_error;
        }
    } else {
        int status = 0;
        if (tazu_http_message_get_response_status(http1_msg, &status)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_GENERAL,
                "Failed to create HTTP/2 response message from HTTP/1 response message, ip: %p, due to no status "
                "found.",
                (void *)http1_msg);
            tazu_raise_error(TAZU_ERROR_HTTP_INVALID_STATUS_CODE);
            goto on_error;
        }
        if (tazu_http2_headers_set_response_status(message->headers, status)) {
            goto on_error;
        }
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_GENERAL,
            "Added header to new HTTP/2 header - \"%.*s\": \"%d\" ",
            TAZU_BYTE_CURSOR_PRI(tazu_http_header_status),
            status);
    }

    size_t count = tazu_http_headers_count(old_headers);
    for (size_t i = 0; i < count; ++i) {
        if (tazu_http2_message_add_http1_header(message, *s_entry_at(old_headers, i))) {
            goto on_error;
        }
    }

    tazu_http_message_set_body_stream(message, http1_msg->body_stream);
    return message;

on_error:
    tazu_http_message_release(message);
    return NULL;
}

int tazu_http2_message_add_http1_header(struct tazu_http_message *message, struct tazu_http_header header) {
    if (s_is_connection_specific(tazu_http_str_to_header_name(header.name))) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_GENERAL, "Skip connection-specific headers - \"%.*s\" ", TAZU_BYTE_CURSOR_PRI(header.name));
        return 0;
    }
    /* Name and value only, as the HTTP/1.1 message's compression choice is not carried over. */
    struct tazu_http_header carried = {.name = header.name, .value = header.value};
    bool at_front = false;
    if (s_headers_add(message->headers, &carried, &at_front)) {
        return -1;
    }
    /* The entry's own copy of the name is lower-cased where it lies: no scratch copy first. */
    struct tazu_http_header *entry =
        s_entry_at(message->headers, at_front ? 0 : tazu_http_headers_count(message->headers) - 1);
    const uint8_t *to_lower = tazu_lookup_table_to_lower_get();
    for (size_t j = 0; j < entry->name.len; ++j) {
        entry->name.ptr[j] = to_lower[entry->name.ptr[j]];
    }
    s_log_added_header(entry->name, entry->value);
    return 0;
}
