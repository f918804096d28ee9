/*
 * Checks locks that are named by a nonce and backed by files in a folder. The fixture points the
 * library at a private temporary folder, which the library itself creates on the first
 * acquisition, and restores the default before deleting it. The tests cover exclusion within one
 * process and between two, the names that are refused, and the folder or file setups that must
 * make an acquisition fail without creating anything elsewhere.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/cross_process_lock.h>
#include <tazu/common/error.h>

#include "cross_process_lock_private.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class CrossProcessLock : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tazu-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        lockDir = root + "/locks/";
        // The string is a fixture member, so the pointer stays valid for the whole test.
        tazu_cross_process_lock_set_directory_for_tests(lockDir.c_str());
    }
    void TearDown() override {
        tazu_cross_process_lock_set_directory_for_tests(nullptr);
        std::system(("rm -rf " + root).c_str());
    }
    tazu_cross_process_lock *acquire(const char *nonce) {
        return tazu_cross_process_lock_try_acquire(tazu_default_allocator(), tazu_byte_cursor_from_c_str(nonce));
    }
    std::string root;
    std::string lockDir;
};

TEST_F(CrossProcessLock, SecondAcquisitionFailsUntilRelease) {
    tazu_cross_process_lock *first = acquire("session");
    ASSERT_NE(first, nullptr);
    // Exclusion also holds inside one process: a second attempt fails at once instead of waiting.
    EXPECT_EQ(acquire("session"), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_MUTEX_CALLER_NOT_OWNER);
    tazu_cross_process_lock *other = acquire("other");
    EXPECT_NE(other, nullptr);
    tazu_cross_process_lock_release(first);
    tazu_cross_process_lock *again = acquire("session");
    EXPECT_NE(again, nullptr);
    tazu_cross_process_lock_release(again);
    tazu_cross_process_lock_release(other);
    // Releasing null must be accepted.
    tazu_cross_process_lock_release(nullptr);
    struct stat st {};
    // Release gives up the lock but leaves its file in place.
    EXPECT_EQ(stat((lockDir + "session.lock").c_str(), &st), 0);
}

TEST_F(CrossProcessLock, RejectsNoncesWithASlash) {
    EXPECT_EQ(acquire("a/b"), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(acquire(""), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    struct stat st {};
    // A nonce used as a path would have made "a" a folder here.
    EXPECT_NE(stat((lockDir + "a").c_str(), &st), 0);
}

TEST_F(CrossProcessLock, LockFolderIsNotWorldWritable) {
    tazu_cross_process_lock *lock = acquire("perm");
    ASSERT_NE(lock, nullptr);
    struct stat st {};
    ASSERT_EQ(lstat(lockDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Neither the group nor the others write bit may be set.
    EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);
    tazu_cross_process_lock_release(lock);
}

TEST_F(CrossProcessLock, RefusesAWorldWritableOrLinkedFolder) {
    // The trailing slash is dropped because the same path is later the name of a symbolic link.
    std::string dir = lockDir.substr(0, lockDir.size() - 1);
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // mkdir applies the umask, for example 0777 with umask 022 gives 0755, so chmod sets the full
    // mode.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    EXPECT_EQ(acquire("x"), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_NO_PERMISSION);
    ASSERT_EQ(rmdir(dir.c_str()), 0);

    std::string elsewhere = root + "/elsewhere";
    // The target has mode 0700, so the refusal below comes from the link and not from loose
    // permissions.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
    EXPECT_EQ(acquire("x"), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_NO_PERMISSION);
    struct stat st {};
    EXPECT_NE(stat((elsewhere + "/x.lock").c_str(), &st), 0);
}

TEST_F(CrossProcessLock, NeverFollowsALinkedLockFile) {
    tazu_cross_process_lock *lock = acquire("warmup"); // creates the folder
    ASSERT_NE(lock, nullptr);
    tazu_cross_process_lock_release(lock);
    std::string victim = root + "/victim";
    // The target does not exist: an open with creation that followed the link would create it,
    // which the last check detects.
    ASSERT_EQ(symlink(victim.c_str(), (lockDir + "evil.lock").c_str()), 0);
    EXPECT_EQ(acquire("evil"), nullptr);
    struct stat st {};
    EXPECT_NE(stat(victim.c_str(), &st), 0) << "the link target was created";
}

TEST_F(CrossProcessLock, LockOfAKilledProcessIsFreeAgain) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tazu_cross_process_lock *held = acquire("shared");
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels through the pipe as one character.
        char c = held != nullptr ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        // Keeps the lock held until the parent kills the process; no release code runs.
        pause();
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried to take the lock, so the parent's attempt cannot come
    // first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_EQ(acquire("shared"), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_MUTEX_CALLER_NOT_OWNER);
    kill(child, SIGKILL);
    int status = 0;
    // The kill is asynchronous. Waiting ensures that the child has ended and the kernel has closed
    // its descriptors before the next attempt.
    waitpid(child, &status, 0);
    tazu_cross_process_lock *mine = acquire("shared");
    EXPECT_NE(mine, nullptr);
    tazu_cross_process_lock_release(mine);
    close(ready[0]);
    close(ready[1]);
}

} // namespace
