/* flock, O_NOFOLLOW and O_CLOEXEC are outside strict C11. */
#define _DEFAULT_SOURCE

#include <tazu/common/cross_process_lock.h>

#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#include "cross_process_lock_private.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char s_default_lock_dir[] = "/tmp/tazu_crt_cross_process_lock/";
static const char *s_lock_dir = s_default_lock_dir;

struct tazu_cross_process_lock {
    struct tazu_allocator *allocator;
    int locked_fd;
};

void tazu_cross_process_lock_set_directory_for_tests(const char *directory) {
    s_lock_dir = directory != NULL ? directory : s_default_lock_dir;
}

/* Opens the lock folder, creating it 0755 when missing. It must be a real folder (not a link) that neither its group
 * nor others can write into: otherwise anyone could plant links or files in it. Users other than its owner can then
 * only take locks whose files exist already. The lock file is opened relative to this descriptor, so the folder
 * cannot be swapped for a link between the check and the open. Returns the descriptor, or -1. */
static int s_open_lock_dir(const char *dir) {
    int dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0 && errno == ENOENT) {
        if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
            return tazu_translate_and_raise_io_error_or(errno, TAZU_ERROR_MUTEX_FAILED);
        }
        dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (dir_fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return tazu_raise_error(TAZU_ERROR_NO_PERMISSION);
        }
        return tazu_translate_and_raise_io_error_or(errno, TAZU_ERROR_MUTEX_FAILED);
    }
    struct stat st;
    if (fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(dir_fd);
        return tazu_raise_error(TAZU_ERROR_NO_PERMISSION);
    }
    return dir_fd;
}

struct tazu_cross_process_lock *
tazu_cross_process_lock_try_acquire(struct tazu_allocator *allocator, struct tazu_byte_cursor instance_nonce) {
    if (instance_nonce.len == 0 || memchr(instance_nonce.ptr, '/', instance_nonce.len) != NULL ||
        memchr(instance_nonce.ptr, '\0', instance_nonce.len) != NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_COMMON_GENERAL,
            "static: Lock %.*screation has illegal character /",
            (int)instance_nonce.len,
            (const char *)instance_nonce.ptr);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }

    /* The folder without its trailing "/" for lstat and mkdir. */
    size_t dir_len = strlen(s_lock_dir);
    char *dir = tazu_mem_acquire(allocator, dir_len + 1);
    memcpy(dir, s_lock_dir, dir_len + 1);
    if (dir_len > 1 && dir[dir_len - 1] == '/') {
        dir[dir_len - 1] = '\0';
    }
    int dir_fd = s_open_lock_dir(dir);
    if (dir_fd < 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_COMMON_GENERAL,
            "static: Lock folder %s cannot be opened, is a link, or is writable by others. The lock cannot be "
            "acquired.",
            dir);
    }
    tazu_mem_release(allocator, dir);
    if (dir_fd < 0) {
        return NULL;
    }

    static const char s_suffix[] = ".lock";
    size_t path_len = dir_len + instance_nonce.len + sizeof(s_suffix);
    char *path = tazu_mem_acquire(allocator, path_len);
    memcpy(path, s_lock_dir, dir_len);
    memcpy(path + dir_len, instance_nonce.ptr, instance_nonce.len);
    memcpy(path + dir_len + instance_nonce.len, s_suffix, sizeof(s_suffix));
    /* The file name inside the folder, for openat; |path| is kept for the log lines. */
    const char *file_name = path + dir_len;

    struct tazu_cross_process_lock *lock = NULL;
    int fd = openat(dir_fd, file_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        int open_errno = errno;
        TAZU_LOGF_DEBUG(TAZU_LS_COMMON_GENERAL, "static: Lock file %s failed to open with errno %d", path, open_errno);
        (void)tazu_translate_and_raise_io_error_or(open_errno, TAZU_ERROR_MUTEX_FAILED);
        if (tazu_last_error() != TAZU_ERROR_NO_PERMISSION) {
            TAZU_LOGF_ERROR(
                TAZU_LS_COMMON_GENERAL, "static: Lock file %s failed to open. The lock cannot be acquired.", path);
            goto done;
        }
        /* The file belongs to another user: a read-only descriptor still takes the advisory lock. */
        TAZU_LOGF_DEBUG(
            TAZU_LS_COMMON_GENERAL,
            "static: Lock file %s couldn't be opened due to file ownership permissions. Attempting to open as read "
            "only",
            path);
        fd = openat(dir_fd, file_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            open_errno = errno;
            TAZU_LOGF_ERROR(
                TAZU_LS_COMMON_GENERAL,
                "static: Lock file %s failed to open with read-only permissions with errno %d",
                path,
                open_errno);
            (void)tazu_translate_and_raise_io_error_or(open_errno, TAZU_ERROR_MUTEX_FAILED);
            goto done;
        }
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        TAZU_LOGF_TRACE(TAZU_LS_COMMON_GENERAL, "static: Lock file %s already acquired by another instance", path);
        close(fd);
        tazu_raise_error(TAZU_ERROR_MUTEX_CALLER_NOT_OWNER);
        goto done;
    }
    lock = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_cross_process_lock));
    lock->allocator = allocator;
    lock->locked_fd = fd;
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_GENERAL, "static: Lock file %s acquired by this instance with fd %d", path, fd);

done:
    close(dir_fd);
    tazu_mem_release(allocator, path);
    return lock;
}

void tazu_cross_process_lock_release(struct tazu_cross_process_lock *instance_lock) {
    if (instance_lock == NULL) {
        return;
    }
    close(instance_lock->locked_fd);
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_GENERAL, "static: Lock file released for fd %d", instance_lock->locked_fd);
    tazu_mem_release(instance_lock->allocator, instance_lock);
}
