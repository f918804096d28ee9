/*
 * Runs a FileStream over real temporary files and checks how its position, the handle's offset and
 * the file's length move as the stream is read, written, sought and closed. The stream works on a
 * FileHandle it shares with the test, so several tests keep that handle and compare its offset or
 * descriptor with what the stream reports. Absent results matter here: a read at the end gives
 * nullopt, while a closed handle makes reads, seeks and writes throw. The last test adds a second
 * thread that asks for the length while the first one reads.
 */
#include "clientruntime/FileStream.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/StreamError.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

namespace {

using namespace clientruntime;
using platform::foundation::FileHandle;

class FileStreamTest : public ::testing::Test {
protected:
    // A file of |contents| in the test's folder, opened for reading and writing.
    std::shared_ptr<FileHandle> fileOf(const std::string &contents) {
        // The counter gives every call its own name, so a test that opens several files does not
        // truncate one that an earlier handle still holds.
        const auto path = folder_.path() / ("file" + std::to_string(files_++));
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
        // before the handle opens the path.
        std::ofstream(path, std::ios::binary) << contents;
        return std::make_shared<FileHandle>(FileHandle::forUpdatingAtPath(path));
    }

    static Data text(std::string_view value) { return Data(value.begin(), value.end()); }

    testsupport::TempFolder folder_;
    int files_ = 0;
};

TEST_F(FileStreamTest, StartsAtTheHandlesOffset) {
    std::string contents;
    // Letters repeat from a to z, so offset 100 holds 'w' (100 % 26 is 22) and a read that started
    // at 0 instead would show.
    for (int i = 0; i < 120; ++i) {
        contents += static_cast<char>('a' + i % 26);
    }
    const std::shared_ptr<FileHandle> handle = fileOf(contents);
    handle->seek(100);
    FileStream stream(handle);
    EXPECT_EQ(stream.position(), 100);
    EXPECT_TRUE(stream.isSeekable());
    EXPECT_EQ(stream.length(), 120);
    EXPECT_EQ(handle->offset(), 100u) << "the length left the offset";
    EXPECT_EQ(stream.read(5), text(contents.substr(100, 5)));
    EXPECT_EQ(stream.position(), 105);
    // From 105 just 15 bytes remain, so asking for 100 gives a short piece and not a failure.
    EXPECT_EQ(stream.read(100), text(contents.substr(105))) << "up to the end";
    EXPECT_EQ(stream.read(10), std::nullopt) << "nothing at the end";
    EXPECT_EQ(stream.position(), 120) << "unchanged at the end";
    // A read of zero bytes gives empty data even at the end, so nullopt keeps its one meaning of
    // nothing left.
    EXPECT_EQ(stream.read(0), Data());

    stream.seek(0);
    EXPECT_EQ(stream.read(3), text("abc")) << "read again from the start";
    stream.seek(110);
    EXPECT_EQ(stream.readToEnd(), text(contents.substr(110))) << "from where the seek left the handle";
    EXPECT_EQ(stream.position(), 120);
    EXPECT_EQ(stream.readToEnd(), std::nullopt);
    EXPECT_FALSE(stream.isEmpty());
}

TEST_F(FileStreamTest, AsyncReadsAndAByteStreamBody) {
    auto stream = std::make_shared<FileStream>(fileOf("0123456789"));
    EXPECT_EQ(platform::async::syncWait(stream->readAsync(4)), text("0123"));
    EXPECT_EQ(platform::async::syncWait(stream->readToEndAsync()), text("456789"));
    EXPECT_EQ(platform::async::syncWait(stream->readAsync(4)), std::nullopt);
    // A body seeks a seekable stream back to its start before it reads it.
    EXPECT_EQ(platform::async::syncWait(ByteStream::stream(stream).readData()), text("0123456789"));
    stream->seek(4);
    EXPECT_EQ(ByteStream::stream(stream).debugDescription(), "6 bytes") << "what is left past the position";
    EXPECT_EQ(stream->position(), 4);
}

TEST_F(FileStreamTest, WritingLeavesThePosition) {
    const std::shared_ptr<FileHandle> handle = fileOf("abcdef");
    FileStream stream(handle);
    EXPECT_EQ(stream.read(2), text("ab"));
    stream.write(text("XY"));
    EXPECT_EQ(stream.position(), 2);
    EXPECT_EQ(stream.read(10), text("XYef")) << "written at the handle's offset, read from the position";
    // Offset 6 is the end of the six-byte file, so this write extends it to 7.
    stream.seek(6);
    stream.write(text("!"));
    EXPECT_EQ(stream.length(), 7);
}

TEST_F(FileStreamTest, NegativeSeeksAreRefusedAndMoveNothing) {
    const std::shared_ptr<FileHandle> handle = fileOf("abcdef");
    FileStream stream(handle);
    stream.seek(3);
    // The smallest int64 has no positive counterpart, so a check that negated the offset would
    // overflow on it.
    for (std::int64_t offset : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        try {
            stream.seek(offset);
            FAIL() << "seeked to " << offset;
        } catch (const StreamError &error) {
            EXPECT_EQ(error.errorCase(), StreamError::Case::invalidOffset);
        }
        EXPECT_EQ(stream.position(), 3);
        EXPECT_EQ(handle->offset(), 3u);
    }
    EXPECT_EQ(stream.read(1), text("d"));
}

TEST_F(FileStreamTest, EmptinessClosingAndFailures) {
    EXPECT_TRUE(FileStream(fileOf("")).isEmpty());
    EXPECT_EQ(FileStream(fileOf("")).read(4), std::nullopt);
    EXPECT_FALSE(FileStream(fileOf("x")).isEmpty());

    for (bool withError : {false, true}) {
        SCOPED_TRACE(withError);
        const std::shared_ptr<FileHandle> handle = fileOf("abc");
        FileStream stream(handle);
        if (withError) {
            // The error passed in does not come back later: the calls below throw FileHandleError,
            // just as after a plain close.
            stream.closeWithError(std::make_exception_ptr(std::runtime_error("ignored")));
        } else {
            stream.close();
        }
        EXPECT_EQ(handle->fileDescriptor(), -1) << "the handle is closed";
        EXPECT_EQ(stream.length(), std::nullopt);
        EXPECT_FALSE(stream.isEmpty()) << "no length is not empty";
        EXPECT_THROW((void)stream.read(1), platform::foundation::FileHandleError);
        EXPECT_THROW(stream.seek(0), platform::foundation::FileHandleError);
        EXPECT_THROW(stream.write(text("x")), platform::foundation::FileHandleError);
        EXPECT_EQ(stream.position(), 0) << "a failed read moves nothing";
        EXPECT_NO_THROW(stream.close()) << "closing twice";
    }

    // Going away leaves the shared handle open.
    const std::shared_ptr<FileHandle> handle = fileOf("kept");
    { FileStream stream(handle); }
    EXPECT_NE(handle->fileDescriptor(), -1);
    EXPECT_EQ(handle->length(), 4u);
}

// Length queries from another thread while reads run: they take the stream's lock, so they never move the
// offset under a read, and the bytes read are the file's.
TEST_F(FileStreamTest, LengthFromAnotherThreadDuringReads) {
    std::string contents(1 << 20, '\0');
    std::mt19937 random(111);
    for (char &c : contents) {
        c = static_cast<char>(random());
    }
    auto stream = std::make_shared<FileStream>(fileOf(contents));
    std::atomic<bool> reading{true};
    std::thread asker([&] {
        while (reading.load()) {
            EXPECT_EQ(stream->length(), std::int64_t{1} << 20);
        }
    });
    Data read;
    for (;;) {
        // 777 does not divide 1048576, so 1349 full pieces are followed by one of 403 bytes, and
        // the read after that gives nullopt.
        const std::optional<Data> piece = stream->read(777);
        if (!piece) {
            break;
        }
        read.insert(read.end(), piece->begin(), piece->end());
    }
    // The flag has to be cleared before the join, or the asking thread would loop forever.
    reading = false;
    asker.join();
    EXPECT_EQ(read, text(contents));
}

} // namespace
