/*
 * Tests createPrivateFolder() and makePrivateFile() on a real file system: the modes they give to
 * what they create, what they change on what exists, and what they refuse. Each test works in a
 * root folder of its own, which is removed afterwards. The umask belongs to the whole process, so
 * the fixture sets it to 0 as a known start and restores it at the end.
 */
#include "platform/core/PrivateFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::core::createPrivateFolder;
using platform::core::makePrivateFile;

// lstat() does not follow a symbolic link, so a link gives its own mode. The mask 07777 drops the
// file type bits; a failed call gives 0, which none of the expected modes equals.
mode_t modeOf(const fs::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X characters, so it needs a string it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "private-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        saved = ::umask(0);
    }
    void TearDown() override {
        ::umask(saved);
        fs::remove_all(root);
    }
    fs::path root;
    mode_t saved = 0;
};

TEST_F(PrivateFiles, FoldersAre0700AndFiles0600WhateverTheUmask) {
    // The mask 0277 takes away even the owner's write bit: a folder asked for with 0700 would come
    // out as 0500, in which an ordinary user could not create the next one.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0277}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        ::umask(mask);
        // The name is the mask in decimal, 18 for 022, so each mask starts with a tree that does
        // not exist yet.
        const fs::path base = root / std::to_string(mask);
        std::error_code error;
        ASSERT_TRUE(createPrivateFolder(base / "logs" / "client", error)) << error.message();
        EXPECT_EQ(modeOf(base), 0700u);
        EXPECT_EQ(modeOf(base / "logs"), 0700u);
        EXPECT_EQ(modeOf(base / "logs" / "client"), 0700u);
        const fs::path file = base / "logs" / "client" / "client.log";
        ASSERT_TRUE(makePrivateFile(file, error)) << error.message();
        EXPECT_EQ(modeOf(file), 0600u);
        ::umask(0);
    }
}

TEST_F(PrivateFiles, WhatExistedIsTakenFromOtherUsersAndNothingIsFollowedOrLost) {
    std::error_code error;
    // An existing folder above keeps its mode; the folder asked for is made private.
    fs::create_directories(root / "shared" / "logs");
    fs::permissions(root / "shared", fs::perms(0755));
    fs::permissions(root / "shared" / "logs", fs::perms(0777));
    ASSERT_TRUE(createPrivateFolder(root / "shared" / "logs", error)) << error.message();
    EXPECT_EQ(modeOf(root / "shared"), 0755u);
    EXPECT_EQ(modeOf(root / "shared" / "logs"), 0700u);

    // An existing file keeps what it holds.
    const fs::path file = root / "shared" / "logs" / "old.log";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // its mode is changed.
    std::ofstream(file) << "kept\n";
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(makePrivateFile(file, error)) << error.message();
    EXPECT_EQ(modeOf(file), 0600u);
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "kept");

    // A symbolic link is refused, and its target keeps its mode.
    const fs::path target = root / "target";
    std::ofstream(target) << "x";
    fs::permissions(target, fs::perms(0644));
    fs::create_symlink(target, root / "link");
    EXPECT_FALSE(makePrivateFile(root / "link", error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(modeOf(target), 0644u);

    // A file where the folder should be.
    EXPECT_FALSE(createPrivateFolder(target, error));
    EXPECT_EQ(error, std::errc::not_a_directory);
    EXPECT_FALSE(createPrivateFolder(target / "below", error));
}

} // namespace
