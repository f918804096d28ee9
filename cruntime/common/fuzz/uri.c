/* Parsed components lie inside the copy; parameters iterate to an end; a parsed URI rebuilt from its parts parses
 * to the same host, port and path; percent-decoding never overruns. */
#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/uri.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* An empty component passes whatever its pointer is, since an absent part need not point anywhere.
   Otherwise the whole range must lie within uri_str, and ending exactly at its end is allowed. */
static bool s_inside(const struct tazu_uri *uri, struct tazu_byte_cursor c) {
    if (c.len == 0) {
        return true;
    }
    const uint8_t *start = uri->uri_str.buffer;
    return c.ptr >= start && c.ptr + c.len <= start + uri->uri_str.len;
}

/* Two empty cursors are equal without their pointers being looked at, so memcmp is not reached
   with a null one. */
static bool s_same(struct tazu_byte_cursor a, struct tazu_byte_cursor b) {
    return a.len == b.len && (a.len == 0 || memcmp(a.ptr, b.ptr, a.len) == 0);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    struct tazu_byte_cursor text = tazu_byte_cursor_from_array(data, size);

    struct tazu_byte_buf decoded;
    tazu_byte_buf_init(&decoded, alloc, 0);
    (void)tazu_byte_buf_append_decoding_uri(&decoded, &text);
    /* Holds whether or not decoding succeeded: an escape such as %41 turns 3 bytes into 1 and
       other bytes yield one each, so the output cannot outgrow the input. */
    TAZU_FATAL_ASSERT(decoded.len <= size);
    tazu_byte_buf_clean_up(&decoded);

    struct tazu_uri uri;
    if (tazu_uri_init_parse(&uri, alloc, &text)) {
        return 0;
    }
    TAZU_FATAL_ASSERT(s_inside(&uri, uri.scheme) && s_inside(&uri, uri.authority) && s_inside(&uri, uri.host_name));
    TAZU_FATAL_ASSERT(s_inside(&uri, uri.path) && s_inside(&uri, uri.query_string));
    TAZU_FATAL_ASSERT(s_inside(&uri, uri.path_and_query) && s_inside(&uri, uri.user) && s_inside(&uri, uri.password));
    TAZU_FATAL_ASSERT(uri.port <= 65535);

    struct tazu_array_list params;
    tazu_array_list_init_dynamic(&params, alloc, 0, sizeof(struct tazu_uri_param));
    TAZU_FATAL_ASSERT(tazu_uri_query_string_params(&uri, &params) == 0);
    /* Each parameter must account for at least one byte of the query: "a&b" holds two in three
       bytes. */
    TAZU_FATAL_ASSERT(tazu_array_list_length(&params) <= uri.query_string.len);
    tazu_array_list_clean_up(&params);

    /* Rebuild from the parts when they cannot be mistaken for other parts. */
    bool simple =
        uri.scheme.len > 0 && uri.host_name.len > 0 && uri.userinfo.len == 0 &&
        memchr(uri.host_name.ptr, '@', uri.host_name.len) == NULL &&
        memchr(uri.host_name.ptr, '[', uri.host_name.len) == NULL &&
        memchr(uri.host_name.ptr, ']', uri.host_name.len) == NULL &&
        memchr(uri.host_name.ptr, '?', uri.host_name.len) == NULL &&
        memchr(uri.scheme.ptr, '/', uri.scheme.len) == NULL && memchr(uri.scheme.ptr, '?', uri.scheme.len) == NULL &&
        memchr(uri.scheme.ptr, '@', uri.scheme.len) == NULL && memchr(uri.scheme.ptr, ':', uri.scheme.len) == NULL;
    /* A delimiter inside a part would move the borders when the text is parsed again; a '?' in the
       host, for example, would start the query. User info is left out because the options filled
       below do not carry it. */
    if (simple) {
        struct tazu_uri_builder_options options;
        /* Options not set below must read as zero or null. */
        memset(&options, 0, sizeof(options));
        options.scheme = uri.scheme;
        options.host_name = uri.host_name;
        options.port = uri.port;
        options.path = uri.path;
        options.query_string = uri.query_string;
        struct tazu_uri rebuilt;
        /* The builder may refuse the parts, which is not counted as an error. Only a successful
           rebuild is compared and cleaned up. */
        if (tazu_uri_init_from_builder_options(&rebuilt, alloc, &options) == 0) {
            TAZU_FATAL_ASSERT(s_same(rebuilt.host_name, uri.host_name));
            TAZU_FATAL_ASSERT(rebuilt.port == uri.port);
            TAZU_FATAL_ASSERT(s_same(rebuilt.path, uri.path));
            tazu_uri_clean_up(&rebuilt);
        }
    }
    /* Comes last because the option cursors and the comparisons above point into this URI's own
       copy of the text. */
    tazu_uri_clean_up(&uri);
    return 0;
}
