/*
 * Exercises byte streams at two levels: called directly in C++, and driven through the C
 * input-stream functions on the pointer an IStreamCore hands out. Direct calls throw on failure
 * and report the end of the data as an empty optional. Through C the same events become a failing
 * result with the last error set, and a status flag. The usual source is ten bytes, in memory or
 * in a temporary file, so expected counts follow from ten minus the position. A scripted stream
 * supplies failures on demand.
 */
#include "runtimekit/ByteBuffer.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/FileHandleStream.h"
#include "runtimekit/IStreamCore.h"

#include <platform/testing/TempFolder.h>

#include <tazu/common/error.h>
#include <tazu/io/io.h>
#include <tazu/io/stream.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace runtimekit {
namespace {

std::vector<std::uint8_t> tenBytes() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
}

// Turns the outcome of a seek into a number a table can hold: 0 when nothing is thrown, else the
// code inside the error. Another exception type passes through and fails the calling test.
int seekCode(IStreamable &stream, std::int64_t offset, StreamSeekType type) {
    try {
        stream.seek(offset, type);
        return 0;
    } catch (const CommonRunTimeError &error) {
        return error.crtError().code;
    }
}

TEST(ByteBuffer, SeeksWithinItsBoundsOnly) {
    struct Case {
        const char *name;
        std::int64_t offset;
        StreamSeekType type;
        int wantCode;
        std::optional<std::size_t> wantRead; // of a 16-byte read after the seek
    };
    // An accepted seek is judged by what is left to read: end -3 puts the position at 10 - 3 = 7,
    // leaving 3 bytes. After a refused seek all 10 must still be readable, so the position has to
    // stay at 0. INT64_MIN has no positive counterpart in 64 bits, so a bounds check that negated
    // the offset would overflow on that row.
    const Case kCases[] = {
        {"begin 10 is the end", 10, StreamSeekType::begin, 0, std::nullopt},
        {"begin 11 is beyond", 11, StreamSeekType::begin, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 10},
        {"end -10 is the start", -10, StreamSeekType::end, 0, 10},
        {"end -3", -3, StreamSeekType::end, 0, 3},
        {"end 1 is beyond", 1, StreamSeekType::end, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 10},
        {"end -11 is before the start", -11, StreamSeekType::end, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 10},
        {"begin -1 is before the start", -1, StreamSeekType::begin, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 10},
        {"end INT64_MIN", INT64_MIN, StreamSeekType::end, TAZU_IO_STREAM_INVALID_SEEK_POSITION, 10},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ByteBuffer buffer(tenBytes());
        EXPECT_EQ(seekCode(buffer, c.offset, c.type), c.wantCode);
        std::array<std::uint8_t, 16> out{};
        EXPECT_EQ(buffer.read(out), c.wantRead);
    }
}

TEST(ByteBuffer, ReadsInPiecesThenNothingAndKeepsAllItsData) {
    ByteBuffer buffer(tenBytes());
    std::array<std::uint8_t, 4> out{};
    EXPECT_EQ(buffer.read(out), 4u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(buffer.read(out), 4u);
    // Two reads of 4 leave 10 - 8 = 2 bytes, so this one is short and its first byte is 8.
    EXPECT_EQ(buffer.read(out), 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(buffer.read(out), std::nullopt);
    EXPECT_EQ(buffer.read(std::span<std::uint8_t>()), std::nullopt);
    // Reading moves a position and removes nothing: contents and length still cover all ten bytes
    // after the end was reached.
    EXPECT_EQ(buffer.getData(), tenBytes());
    EXPECT_EQ(buffer.length(), 10u);

    const std::uint8_t raw[] = {7, 8, 9};
    EXPECT_EQ(ByteBuffer(raw, 2, 64).getData(), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_EQ(ByteBuffer::reserving(32).length(), 0u);
    // Stays 0 if nothing is thrown, so a call that silently succeeds fails the comparison below.
    int unsupported = 0;
    try {
        buffer.seekUnsigned(0, StreamSeekType::begin);
    } catch (const CommonRunTimeError &error) {
        unsupported = error.crtError().code;
    }
    EXPECT_EQ(unsupported, TAZU_IO_STREAM_SEEK_UNSUPPORTED);
}

// A stream whose every operation can be told to fail with a facade error or with another one.
class ScriptedStream : public IStreamable {
public:
    enum class Failure { none, facade, other };
    Failure failure = Failure::none;
    std::uint64_t reportedLength = 3;

    std::uint64_t length() override {
        fail();
        return reportedLength;
    }
    void seek(std::int64_t, StreamSeekType) override { fail(); }
    // Without a scripted failure it reports the end straight away, so one successful read is
    // enough to set the end-of-stream flag.
    std::optional<std::size_t> read(std::span<std::uint8_t>) override {
        fail();
        return std::nullopt;
    }

private:
    void fail() const {
        if (failure == Failure::facade) {
            throw CommonRunTimeError(CRTError(TAZU_ERROR_SHORT_BUFFER));
        }
        if (failure == Failure::other) {
            throw std::runtime_error("not ours");
        }
    }
};

TEST(IStreamCore, ReadsThroughCUntilTheEndAndASeekStartsAgain) {
    auto core = IStreamCore::make(std::make_shared<ByteBuffer>(tenBytes()));
    tazu_input_stream *stream = core->rawValue();
    std::array<std::uint8_t, 6> storage{};
    tazu_byte_buf dest = tazu_byte_buf_from_empty_array(storage.data(), storage.size());

    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(dest.len, 6u);
    // Setting the length back to 0 frees the whole array again, so the length after the next read
    // is that read's own count: 10 - 6 = 4. That short read does not yet raise the end flag; the
    // empty one after it does.
    dest.len = 0;
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(dest.len, 4u);
    tazu_stream_status status{};
    ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
    EXPECT_FALSE(status.is_end_of_stream);

    dest.len = 0;
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(dest.len, 0u);
    ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
    EXPECT_TRUE(status.is_end_of_stream);
    EXPECT_TRUE(status.is_valid);

    // The seek itself must clear the flag, before another read happens.
    ASSERT_EQ(tazu_input_stream_seek(stream, 0, TAZU_SSB_BEGIN), 0);
    ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
    EXPECT_FALSE(status.is_end_of_stream);
    ASSERT_EQ(tazu_input_stream_read(stream, &dest), 0);
    EXPECT_EQ(dest.len, 6u);
    // The second read had left 6 in this element, so 0 shows that the bytes came from the start
    // again.
    EXPECT_EQ(storage[0], 0);

    std::int64_t length = 0;
    ASSERT_EQ(tazu_input_stream_get_length(stream, &length), 0);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(tazu_input_stream_seek(stream, 1, TAZU_SSB_END), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_STREAM_INVALID_SEEK_POSITION);
}

TEST(IStreamCore, FailuresReachCAsTheirCodes) {
    struct Case {
        const char *name;
        ScriptedStream::Failure failure;
        std::uint64_t length;
        int wantSeek;
        int wantRead;
        int wantLength;
    };
    // 2^63 is one more than the largest std::int64_t, the type of the C out parameter. The length
    // must therefore be refused, not wrapped to a negative number, even though the stream itself
    // throws nothing.
    const Case kCases[] = {
        {"a facade error keeps its code",
         ScriptedStream::Failure::facade,
         3,
         TAZU_ERROR_SHORT_BUFFER,
         TAZU_ERROR_SHORT_BUFFER,
         TAZU_ERROR_SHORT_BUFFER},
        {"any other error",
         ScriptedStream::Failure::other,
         3,
         TAZU_IO_STREAM_SEEK_FAILED,
         TAZU_IO_STREAM_READ_FAILED,
         TAZU_IO_STREAM_GET_LENGTH_FAILED},
        {"a length of 2^63",
         ScriptedStream::Failure::none,
         std::uint64_t{1} << 63,
         0,
         0,
         TAZU_IO_STREAM_GET_LENGTH_FAILED},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto scripted = std::make_shared<ScriptedStream>();
        scripted->failure = c.failure;
        scripted->reportedLength = c.length;
        auto core = IStreamCore::make(scripted);
        tazu_input_stream *stream = core->rawValue();
        // The last error is consulted just after a failing call; on success it may still hold the
        // code of an earlier failure.
        auto code = [](int result) { return result == 0 ? 0 : tazu_last_error(); };

        EXPECT_EQ(code(tazu_input_stream_seek(stream, 0, TAZU_SSB_BEGIN)), c.wantSeek);
        std::array<std::uint8_t, 4> storage{};
        tazu_byte_buf dest = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
        EXPECT_EQ(code(tazu_input_stream_read(stream, &dest)), c.wantRead);
        tazu_stream_status status{};
        ASSERT_EQ(tazu_input_stream_get_status(stream, &status), 0);
        EXPECT_EQ(status.is_end_of_stream, c.wantRead == 0) << "a failed read leaves the end-of-stream flag";
        std::int64_t length = -1;
        EXPECT_EQ(code(tazu_input_stream_get_length(stream, &length)), c.wantLength);
    }
}

TEST(IStreamCore, LivesUntilTheLastCReleaseAndIsFreedOnce) {
    auto buffer = std::make_shared<ByteBuffer>(tenBytes());
    std::weak_ptr<ByteBuffer> weakBuffer = buffer;
    auto core = IStreamCore::make(std::move(buffer));
    std::weak_ptr<IStreamCore> weakCore = core;
    tazu_input_stream *stream = core->rawValue();

    // The raw pointer holds no reference by itself. The two acquires keep the core alive once the
    // C++ pointer is reset; the first release leaves one reference, with which the stream must
    // still work, and the second frees the core and its buffer.
    tazu_input_stream_acquire(stream);
    tazu_input_stream_acquire(stream);
    core.reset();
    EXPECT_FALSE(weakCore.expired());
    tazu_input_stream_release(stream);
    std::int64_t length = 0;
    ASSERT_EQ(tazu_input_stream_get_length(stream, &length), 0);
    EXPECT_EQ(length, 10);
    tazu_input_stream_release(stream);
    EXPECT_TRUE(weakCore.expired());
    EXPECT_TRUE(weakBuffer.expired());
}

class FileHandleStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = folder_.path() / "ten";
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before a test opens it.
        std::ofstream(path_, std::ios::binary).write("0123456789", 10);
    }
    FileHandleStream open() { return FileHandleStream(platform::foundation::FileHandle::forReadingAtPath(path_)); }

    ::testsupport::TempFolder folder_;
    std::filesystem::path path_;
};

// Asks for the length between two reads of 3. If finding it left the handle at the end, the second
// read would return nothing instead of starting at '3' and stopping at offset 6.
TEST_F(FileHandleStreamTest, LengthKeepsThePosition) {
    FileHandleStream stream = open();
    std::array<std::uint8_t, 3> out{};
    ASSERT_EQ(stream.read(out), 3u);
    EXPECT_EQ(stream.length(), 10u);
    ASSERT_EQ(stream.read(out), 3u);
    EXPECT_EQ(out[0], '3');
    EXPECT_EQ(stream.fileHandle().offset(), 6u);
}

TEST_F(FileHandleStreamTest, SeeksReadsAndEndsLikeTheByteBuffer) {
    FileHandleStream stream = open();
    std::array<std::uint8_t, 16> out{};
    EXPECT_EQ(seekCode(stream, -4, StreamSeekType::end), 0);
    EXPECT_EQ(stream.read(out), 4u);
    EXPECT_EQ(out[0], '6');
    EXPECT_EQ(stream.read(out), std::nullopt);
    EXPECT_EQ(seekCode(stream, 0, StreamSeekType::end), 0);
    EXPECT_EQ(stream.read(out), std::nullopt);
    EXPECT_EQ(seekCode(stream, 2, StreamSeekType::begin), 0);
    EXPECT_EQ(stream.read(out), 8u);
    // Each pair lies one step outside the ten bytes: before the start, counted from either side,
    // and beyond the end.
    for (auto [offset, type] :
         {std::pair{std::int64_t{-1}, StreamSeekType::begin},
          std::pair{std::int64_t{1}, StreamSeekType::end},
          std::pair{std::int64_t{-11}, StreamSeekType::end}}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(seekCode(stream, offset, type), TAZU_IO_STREAM_INVALID_SEEK_POSITION);
    }

    // Through C: the file's own failures are not the facade's, so they reach C as the operation's generic code.
    auto core = IStreamCore::make(std::make_shared<FileHandleStream>(open()));
    std::int64_t length = 0;
    ASSERT_EQ(tazu_input_stream_get_length(core->rawValue(), &length), 0);
    EXPECT_EQ(length, 10);
}

TEST_F(FileHandleStreamTest, AMissingFileFailsWithItsErrno) {
    try {
        (void)platform::foundation::FileHandle::forReadingAtPath(folder_.path() / "missing");
        // FAIL returns from the test without throwing, so it does not land in the handler below.
        FAIL() << "opened a missing file";
    } catch (const platform::foundation::FileHandleError &error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_NE(error.description().find("missing"), std::string::npos);
    }
}

} // namespace
} // namespace runtimekit
