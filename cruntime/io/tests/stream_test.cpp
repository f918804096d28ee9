#include "io_test_support.h"

#include <tazu/common/error.h>
#include <tazu/io/stream.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

using iotest::IoLibrary;

class InputStream : public IoLibrary {};

const char kTen[] = "0123456789";

TEST_F(InputStream, CursorStreamSeeksWithinBoundsOnly) {
    tazu_byte_cursor range = tazu_byte_cursor_from_array(kTen, 10);
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &range);
    ASSERT_NE(stream, nullptr);
    struct Case {
        int64_t offset;
        tazu_stream_seek_basis basis;
        int error; // 0: succeeds
        char next; // first byte read afterwards, 0 at end
    } cases[] = {
        {10, TAZU_SSB_BEGIN, 0, 0},
        {11, TAZU_SSB_BEGIN, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 0},
        {-1, TAZU_SSB_BEGIN, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 0},
        {-10, TAZU_SSB_END, 0, '0'},
        {-3, TAZU_SSB_END, 0, '7'},
        {0, TAZU_SSB_END, 0, 0},
        {1, TAZU_SSB_END, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 0},
        {-11, TAZU_SSB_END, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 0},
        {INT64_MIN, TAZU_SSB_END, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 0},
        {0, static_cast<tazu_stream_seek_basis>(1), TAZU_ERROR_INVALID_ARGUMENT, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " basis " + std::to_string(c.basis));
        ASSERT_EQ(tazu_input_stream_seek(stream, 2, TAZU_SSB_BEGIN), 0);
        tazu_reset_error();
        int rc = tazu_input_stream_seek(stream, c.offset, c.basis);
        if (c.error) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(tazu_last_error(), c.error);
            continue;
        }
        ASSERT_EQ(rc, 0);
        tazu_stream_status status{};
        ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
        EXPECT_EQ(status.is_end_of_stream, c.next == 0);
        EXPECT_TRUE(status.is_valid);
        char out[1];
        tazu_byte_buf dest = tazu_byte_buf_from_empty_array(out, 1);
        ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
        EXPECT_EQ(dest.len, c.next ? 1u : 0u);
        if (c.next) {
            EXPECT_EQ(out[0], c.next);
        }
    }
    tazu_input_stream_release(stream);
}

TEST_F(InputStream, CursorStreamReadsInPiecesAndKeepsItsWholeLength) {
    tazu_byte_cursor range = tazu_byte_cursor_from_array(kTen, 10);
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &range);
    char storage[16] = "ab";
    tazu_byte_buf dest = tazu_byte_buf_from_array(storage, 2);
    dest.capacity = 5; // two bytes held, three free
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(std::string(storage, dest.len), "ab012");
    int64_t length = 0;
    ASSERT_EQ(tazu_input_stream_get_length(stream, &length), 0);
    EXPECT_EQ(length, 10);

    // A full destination: success, nothing read.
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(dest.len, 5u);

    std::string rest;
    tazu_stream_status status{};
    for (int guard = 0; guard < 10; ++guard) {
        ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
        if (status.is_end_of_stream)
            break;
        char chunk[3];
        tazu_byte_buf piece = tazu_byte_buf_from_empty_array(chunk, sizeof chunk);
        ASSERT_EQ(tazu_input_stream_read(stream, &piece), 0);
        rest.append(chunk, piece.len);
    }
    EXPECT_TRUE(status.is_end_of_stream);
    EXPECT_EQ(rest, "3456789");

    // acquire/release through the embedded count
    EXPECT_EQ(tazu_input_stream_acquire(stream), stream);
    tazu_input_stream_release(stream);
    tazu_input_stream_destroy(stream);
    tazu_input_stream_release(nullptr);
}

TEST_F(InputStream, FileStreamsReadSeekAndReportEnd) {
    char path[] = "/tmp/tazu-stream-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);

    // Empty file: zero bytes, then end of stream.
    tazu_input_stream *stream = tazu_input_stream_new_from_file(tazu_default_allocator(), path);
    ASSERT_NE(stream, nullptr);
    char buf[32];
    tazu_byte_buf dest = tazu_byte_buf_from_empty_array(buf, sizeof buf);
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(dest.len, 0u);
    tazu_stream_status status{};
    ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
    EXPECT_TRUE(status.is_end_of_stream);
    EXPECT_TRUE(status.is_valid);
    tazu_input_stream_release(stream);

    FILE *f = std::fopen(path, "wb");
    std::fputs("hello file stream", f);
    std::fclose(f);

    f = std::fopen(path, "rb");
    stream = tazu_input_stream_new_from_open_file(tazu_default_allocator(), f);
    int64_t length = 0;
    ASSERT_EQ(tazu_input_stream_get_length(stream, &length), 0);
    EXPECT_EQ(length, 17);
    ASSERT_EQ(tazu_input_stream_seek(stream, -6, TAZU_SSB_END), 0);
    dest = tazu_byte_buf_from_empty_array(buf, sizeof buf);
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(std::string(buf, dest.len), "stream");
    tazu_input_stream_release(stream);
    // The caller still owns the file.
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(f), 'h');
    std::fclose(f);

    std::remove(path);
    tazu_reset_error();
    EXPECT_EQ(tazu_input_stream_new_from_file(tazu_default_allocator(), path), nullptr);
    EXPECT_NE(tazu_last_error(), 0);
}

} // namespace
