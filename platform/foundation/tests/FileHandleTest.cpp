/*
 * Checks FileHandle against real files that each test makes in its own TempFolder, with raw fcntl
 * calls as an outside witness to whether a descriptor is open. The path runs from opening, through
 * reads, writes and seeks that share one file position, to closing by hand or by destruction.
 * Failures arrive as FileHandleError, whose errno, operation and description are compared with
 * what the system reports.
 */
#include "platform/foundation/FileHandle.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fstream>

#include <fcntl.h>

namespace {

using namespace platform::foundation;

TEST(FileHandle, ReadsSeeksAndEndsWithZero) {
    testsupport::TempFolder folder;
    auto path = folder.path() / "seven";
    std::ofstream(path, std::ios::binary) << "abcdefg";
    FileHandle handle = FileHandle::forReadingAtPath(path);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(handle.read(buffer), 4u);
    EXPECT_EQ(handle.offset(), 4u);
    // Seven bytes through a four-byte buffer come as 4, then a short count of 3, then 0. Only the
    // returned count tells how much of the buffer is fresh.
    EXPECT_EQ(handle.read(buffer), 3u);
    EXPECT_EQ(buffer[0], 'e');
    EXPECT_EQ(handle.read(buffer), 0u) << "the end of the file";
    handle.seek(1);
    // An empty span also gives zero, here at position 1, so zero means the end of the file only
    // for a buffer with room. The next read starting at 'b' shows that the position did not move.
    EXPECT_EQ(handle.read(std::span<std::uint8_t>()), 0u);
    EXPECT_EQ(handle.read(buffer), 4u);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(handle.seekToEnd(), 7u);
    EXPECT_EQ(handle.offset(), 7u);
}

TEST(FileHandle, FailuresCarryTheOperationPathAndErrno) {
    testsupport::TempFolder folder;
    try {
        (void)FileHandle::forReadingAtPath(folder.path() / "missing");
        FAIL() << "opened a missing file";
    } catch (const FileHandleError &error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.operation(), "open");
        EXPECT_EQ(error.description(), "open " + (folder.path() / "missing").string() + ": No such file or directory");
    }
    // A folder opens for reading but cannot be read.
    FileHandle handle = FileHandle::forReadingAtPath(folder.path());
    std::array<std::uint8_t, 4> buffer{};
    try {
        (void)handle.read(buffer);
        FAIL() << "read a folder";
    } catch (const FileHandleError &error) {
        EXPECT_EQ(error.errorNumber(), EISDIR);
    }
}

TEST(FileHandle, AMovedHandleClosesItsDescriptorOnce) {
    testsupport::TempFolder folder;
    auto path = folder.path() / "f";
    std::ofstream(path) << "x";
    int fd = -1;
    {
        FileHandle first = FileHandle::forReadingAtPath(path);
        fd = first.fileDescriptor();
        FileHandle second = std::move(first);
        EXPECT_EQ(second.fileDescriptor(), fd);
        // Reading the moved-from handle is intended: it must hold -1, or both destructors would
        // close the same number.
        EXPECT_EQ(first.fileDescriptor(), -1);
        EXPECT_GE(::fcntl(fd, F_GETFD), 0);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    // The check comes straight after the scope because a later open may be given the same number
    // again.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed with its last handle";
}

TEST(FileHandle, UpdatesLengthsAndClosesOnce) {
    testsupport::TempFolder folder;
    auto path = folder.path() / "f";
    std::ofstream(path, std::ios::binary) << "abcdefg";
    FileHandle handle = FileHandle::forUpdatingAtPath(path);
    handle.seek(2);
    EXPECT_EQ(handle.length(), 7u);
    EXPECT_EQ(handle.offset(), 2u) << "the length leaves the position where it was";
    const std::uint8_t bytes[] = {'X', 'Y'};
    handle.write(bytes);
    EXPECT_EQ(handle.offset(), 4u);
    handle.seekToEnd();
    handle.write(bytes);
    EXPECT_EQ(handle.length(), 9u);
    handle.seek(0);
    std::array<std::uint8_t, 16> buffer{};
    ASSERT_EQ(handle.read(buffer), 9u);
    // Writing XY at position 2 turns abcdefg into abXYefg, and the second write, after seekToEnd,
    // extends it to nine bytes.
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 9), "abXYefgXY");

    // The number is saved first, since the handle reports -1 once closed.
    const int fd = handle.fileDescriptor();
    handle.close();
    EXPECT_EQ(handle.fileDescriptor(), -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed at once";
    EXPECT_NO_THROW(handle.close()) << "a second close does nothing";
    try {
        (void)handle.length();
        FAIL() << "a closed handle has no length";
    } catch (const FileHandleError &error) {
        EXPECT_EQ(error.errorNumber(), EBADF);
    }
    EXPECT_THROW(handle.write(bytes), FileHandleError);
    // Opening for updating does not create a file that is absent.
    EXPECT_THROW(FileHandle::forUpdatingAtPath(folder.path() / "missing"), FileHandleError);
}

} // namespace
