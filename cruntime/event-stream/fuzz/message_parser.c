/* The buffer parser on any input (after the first byte; with its low bit set the length field and both checksums
 * are made right first, so that mutations reach the headers): a message it accepts whose headers decode is rebuilt
 * byte for byte from those headers and its payload, its copy equals it, and the debug printer takes it; a refusal
 * always names an error. */
#include <tazu/checksums/crc.h>
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/error.h>
#include <tazu/event-stream/event_stream.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int s_parse(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    uint8_t *bytes = tazu_mem_acquire(tazu_default_allocator(), size);
    memcpy(bytes, data + 1, size - 1);
    if ((data[0] & 1) && size - 1 >= 16) {
        tazu_write_u32((uint32_t)(size - 1), bytes);
        tazu_write_u32(tazu_checksums_crc32(bytes, 8, 0), bytes + 8);
        tazu_write_u32(tazu_checksums_crc32_ex(bytes, size - 5, 0), bytes + size - 5);
    }
    s_parse(bytes, size - 1);
    tazu_mem_release(tazu_default_allocator(), bytes);
    return 0;
}

static int s_parse(const uint8_t *data, size_t size) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    struct tazu_byte_buf input = tazu_byte_buf_from_array(data, size);
    struct tazu_event_stream_message message;
    tazu_reset_error();
    if (tazu_event_stream_message_from_buffer(&message, alloc, &input) != 0) {
        TAZU_FATAL_ASSERT(tazu_last_error() != 0);
        return 0;
    }
    TAZU_FATAL_ASSERT(tazu_event_stream_message_total_length(&message) == size);
    TAZU_FATAL_ASSERT(
        (size_t)tazu_event_stream_message_payload_len(&message) + tazu_event_stream_message_headers_len(&message) +
            16 ==
        size);

    struct tazu_event_stream_message copy;
    TAZU_FATAL_ASSERT(tazu_event_stream_message_from_buffer_copy(&copy, alloc, &input) == 0);
    TAZU_FATAL_ASSERT(memcmp(tazu_event_stream_message_buffer(&copy), data, size) == 0);
    tazu_event_stream_message_clean_up(&copy);

    struct tazu_array_list headers;
    tazu_event_stream_headers_list_init(&headers, alloc);
    tazu_reset_error();
    if (tazu_event_stream_message_headers(&message, &headers) != 0) {
        TAZU_FATAL_ASSERT(tazu_last_error() != 0);
        tazu_event_stream_headers_list_cleanup(&headers);
        return 0;
    }
    struct tazu_byte_buf payload = tazu_byte_buf_from_array(
        tazu_event_stream_message_payload(&message), tazu_event_stream_message_payload_len(&message));
    struct tazu_event_stream_message rebuilt;
    TAZU_FATAL_ASSERT(tazu_event_stream_message_init(&rebuilt, alloc, &headers, &payload) == 0);
    TAZU_FATAL_ASSERT(tazu_event_stream_message_total_length(&rebuilt) == size);
    TAZU_FATAL_ASSERT(memcmp(tazu_event_stream_message_buffer(&rebuilt), data, size) == 0);
    tazu_event_stream_message_clean_up(&rebuilt);

    FILE *sink = fopen("/dev/null", "w");
    if (sink != NULL) {
        TAZU_FATAL_ASSERT(tazu_event_stream_message_to_debug_str(sink, &message) == 0);
        fclose(sink);
    }
    tazu_event_stream_headers_list_cleanup(&headers);
    tazu_event_stream_message_clean_up(&message);
    return 0;
}
