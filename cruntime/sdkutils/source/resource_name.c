/*
 * Splits a colon-separated resource name into its fields and writes such a name back out. The
 * fields are cursors rather than copies, so the parsed text must outlive the struct.
 */
#include <tazu/sdkutils/resource_name.h>

#include <tazu/common/array_list.h>
#include <tazu/common/error.h>

#define S_PIECES 6

int tazu_resource_name_init_from_cur(struct tazu_resource_name *name, const struct tazu_byte_cursor *input) {
    struct tazu_byte_cursor pieces[S_PIECES];
    struct tazu_array_list list;
    tazu_array_list_init_static(&list, pieces, S_PIECES, sizeof(struct tazu_byte_cursor));
    /* At most five splits are made, so later colons stay in the last piece: "zerna:p:s:r:a:b:c"
       gives the resource id "b:c". Fewer than five colons leave too few pieces and are rejected. */
    if (tazu_byte_cursor_split_on_char_n(input, ':', S_PIECES - 1, &list) || list.length != S_PIECES ||
        !tazu_byte_cursor_eq_c_str(&pieces[0], "zerna")) {
        return tazu_raise_error(TAZU_ERROR_MALFORMED_INPUT_STRING);
    }
    name->partition = pieces[1];
    name->service = pieces[2];
    name->region = pieces[3];
    name->account_id = pieces[4];
    name->resource_id = pieces[5];
    return 0;
}

/* With five one-byte fields the length is 5 + 10 = 15, as in "zerna:a:b:c:d:e". */
int tazu_resource_name_length(const struct tazu_resource_name *name, size_t *size) {
    /* "zerna" and five ':' separators. */
    *size =
        name->partition.len + name->service.len + name->region.len + name->account_id.len + name->resource_id.len + 10;
    return 0;
}

int tazu_byte_buf_append_resource_name(struct tazu_byte_buf *buf, const struct tazu_resource_name *name) {
    const struct tazu_byte_cursor prefix = tazu_byte_cursor_from_c_str("zerna:");
    const struct tazu_byte_cursor separator = tazu_byte_cursor_from_c_str(":");
    const struct tazu_byte_cursor *parts[] = {
        &prefix,
        &name->partition,
        &separator,
        &name->service,
        &separator,
        &name->region,
        &separator,
        &name->account_id,
        &separator,
        &name->resource_id};
    size_t length = 0;
    tazu_resource_name_length(name, &length);
    /* Reserving the full length up front means a failed allocation leaves no partial name in the
       buffer. */
    if (tazu_byte_buf_reserve_relative(buf, length)) {
        return -1;
    }
    for (size_t i = 0; i < sizeof(parts) / sizeof(parts[0]); ++i) {
        if (tazu_byte_buf_append(buf, parts[i])) {
            return -1;
        }
    }
    return 0;
}
