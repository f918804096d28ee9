/*
 * Opens, reads, deletes and moves files, and walks directories. Failures are raised as library
 * errors, mostly translated from errno. tazu_directory_traverse is the centre of the directory
 * code: it reports the content of a directory before the directory itself, which recursive
 * deletion depends on, and the iterator uses it to collect a snapshot of one level. Entries given
 * to a callback are valid only during that call, so the iterator makes its own copies.
 */
#define _GNU_SOURCE /* realpath, fileno, fseeko */

#include <tazu/common/file.h>

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/environment.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Rejects empty arguments with errors of their own, then hands over to tazu_fopen_safe. Both
   temporary strings are released whether or not the open succeeds. */
FILE *tazu_fopen(const char *file_path, const char *mode) {
    if (file_path == NULL || file_path[0] == '\0') {
        TAZU_LOGF_ERROR(TAZU_LS_COMMON_IO, "static: Failed to open file. path is empty");
        tazu_raise_error(TAZU_ERROR_FILE_INVALID_PATH);
        return NULL;
    }
    if (mode == NULL || mode[0] == '\0') {
        TAZU_LOGF_ERROR(TAZU_LS_COMMON_IO, "static: Failed to open file. mode is empty");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_string *path_str = tazu_string_new_from_c_str(tazu_default_allocator(), file_path);
    struct tazu_string *mode_str = tazu_string_new_from_c_str(tazu_default_allocator(), mode);
    FILE *file = tazu_fopen_safe(path_str, mode_str);
    tazu_string_destroy(mode_str);
    tazu_string_destroy(path_str);
    return file;
}

FILE *tazu_fopen_safe(const struct tazu_string *file_path, const struct tazu_string *mode) {
    /* "e": close-on-exec from the open itself, so that no process the program starts gets the file. */
    char cloexec_mode[16];
    /* Two extra places are needed, for the "e" and the terminator, so a mode may have up to 14
       characters. "rb" becomes "rbe". */
    if (mode->len + 2 > sizeof(cloexec_mode)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    memcpy(cloexec_mode, tazu_string_c_str(mode), mode->len);
    cloexec_mode[mode->len] = 'e';
    cloexec_mode[mode->len + 1] = '\0';
    FILE *file = fopen(tazu_string_c_str(file_path), cloexec_mode);
    if (file == NULL) {
        /* Saved at once, since raising the error runs a handler and logging does its own work, and
           either may change errno. */
        int errno_value = errno;
        tazu_translate_and_raise_io_error_or(errno_value, TAZU_ERROR_FILE_OPEN_FAILURE);
        TAZU_LOGF_ERROR(
            TAZU_LS_COMMON_IO,
            "static: Failed to open file. path:'%s' mode:'%s' errno:%d tazu-error:%d(%s)",
            tazu_string_c_str(file_path),
            tazu_string_c_str(mode),
            errno_value,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
    }
    return file;
}

int tazu_fseek(FILE *file, int64_t offset, int whence) {
    /* Uses fseeko because its off_t offset can be wider than the long taken by fseek. */
    if (fseeko(file, (off_t)offset, whence) != 0) {
        return tazu_translate_and_raise_io_error_or(errno, TAZU_ERROR_STREAM_UNSEEKABLE);
    }
    return 0;
}

/* Asks the descriptor for the size, so the stream's read position does not move. */
int tazu_file_get_length(FILE *file, int64_t *length) {
    int fd = fileno(file);
    if (fd == -1) {
        return tazu_raise_error(TAZU_ERROR_INVALID_FILE_HANDLE);
    }
    struct stat file_stats;
    if (fstat(fd, &file_stats) != 0) {
        return tazu_translate_and_raise_io_error(errno);
    }
    *length = (int64_t)file_stats.st_size;
    return 0;
}

/* Reads until end of file and adds a terminating zero that len does not count. The starting
   capacity comes from the file's length or from size_hint, but neither limits the result: the file
   may grow while being read, or report a length of 0. On failure the file is closed and the buffer
   is cleaned up. */
static int s_read_whole_file(
    struct tazu_byte_buf *out_buf,
    struct tazu_allocator *alloc,
    const char *filename,
    bool use_file_length,
    size_t size_hint) {
    /* The error path cleans up out_buf even when it was never initialised, so it must start
       zeroed. */
    memset(out_buf, 0, sizeof(*out_buf));
    FILE *fp = tazu_fopen(filename, "rb");
    if (fp == NULL) {
        return -1;
    }
    size_t capacity = size_hint;
    if (use_file_length) {
        int64_t length = 0;
        if (tazu_file_get_length(fp, &length)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_COMMON_IO,
                "static: Failed to get file length. file:'%s' error:%s",
                filename,
                tazu_error_name(tazu_last_error()));
            goto on_error;
        }
        /* Excluding SIZE_MAX itself leaves room for the + 1 below. */
        if (length < 0 || (uint64_t)length >= SIZE_MAX) {
            tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
            TAZU_LOGF_ERROR(
                TAZU_LS_COMMON_IO,
                "static: File too large to read into memory. file:'%s' error:%s",
                filename,
                tazu_error_name(tazu_last_error()));
            goto on_error;
        }
        /* The extra byte saves a reallocation: for a 100-byte file, one place remains free after
           the data, so the read that detects the end has space and the terminator fits. */
        capacity = (size_t)length + 1;
    }
    if (tazu_byte_buf_init(out_buf, alloc, capacity)) {
        goto on_error;
    }
    for (;;) {
        if (out_buf->len == out_buf->capacity) {
            /* Grows by at least 32 bytes, then doubles, then adds at most 4096: length 0 adds 32,
               100 adds 100, and 10000 adds 4096. Space must never be 0 at the read, as fread would
               then return 0 without reaching the end of the file and be taken for a failure. */
            size_t grow = out_buf->len < 32 ? 32 : (out_buf->len < 4096 ? out_buf->len : 4096);
            if (tazu_byte_buf_reserve_relative(out_buf, grow)) {
                TAZU_LOGF_ERROR(TAZU_LS_COMMON_IO, "static: Failed to grow buffer for file:'%s'", filename);
                goto on_error;
            }
        }
        size_t space = out_buf->capacity - out_buf->len;
        size_t got = fread(out_buf->buffer + out_buf->len, 1, space, fp);
        out_buf->len += got;
        /* A short read simply loops again; only a read of nothing is examined, and it means either
           the end of the file or an error. */
        if (got == 0) {
            if (feof(fp)) {
                break;
            }
            int errno_value = ferror(fp) ? errno : 0;
            tazu_translate_and_raise_io_error_or(errno_value, TAZU_ERROR_FILE_READ_FAILURE);
            TAZU_LOGF_ERROR(
                TAZU_LS_COMMON_IO,
                "static: Failed reading file:'%s' errno:%d tazu-error:%s",
                filename,
                errno_value,
                tazu_error_name(tazu_last_error()));
            goto on_error;
        }
    }
    /* The data may fill the buffer exactly, for instance when the size hint left no spare byte. */
    if (out_buf->len == out_buf->capacity && tazu_byte_buf_reserve_relative(out_buf, 1)) {
        goto on_error;
    }
    out_buf->buffer[out_buf->len] = '\0';
    fclose(fp);
    return 0;

on_error:
    fclose(fp);
    /* The secure variant is used because part of the file's content may already be in the buffer. */
    tazu_byte_buf_clean_up_secure(out_buf);
    return -1;
}

/* Sizes the buffer from the file's current length. */
int tazu_byte_buf_init_from_file(struct tazu_byte_buf *out_buf, struct tazu_allocator *alloc, const char *filename) {
    return s_read_whole_file(out_buf, alloc, filename, true, 0);
}

/* Does not ask for the length; a hint that is too small only costs extra growth steps. */
int tazu_byte_buf_init_from_file_with_size_hint(
    struct tazu_byte_buf *out_buf, struct tazu_allocator *alloc, const char *filename, size_t size_hint) {
    return s_read_whole_file(out_buf, alloc, filename, false, size_hint);
}

char tazu_get_platform_directory_separator(void) {
    return '/';
}

bool tazu_is_any_directory_separator(char value) {
    return value == '/' || value == '\\';
}

/* Rewrites the path in place, so "a\b" becomes "a/b"; the length does not change. */
void tazu_normalize_directory_separator(struct tazu_byte_buf *path) {
    for (size_t i = 0; i < path->len; ++i) {
        if (tazu_is_any_directory_separator((char)path->buffer[i])) {
            path->buffer[i] = (uint8_t)tazu_get_platform_directory_separator();
        }
    }
}

/* stat follows symbolic links, so a link whose target is gone counts as missing. */
bool tazu_path_exists(const struct tazu_string *path) {
    struct stat buffer;
    return stat(tazu_string_c_str(path), &buffer) == 0;
}

/* HOME wins whenever it is set, even to an empty value; otherwise the user database is asked for
   the home of the real user id. */
struct tazu_string *tazu_get_home_directory(struct tazu_allocator *allocator) {
    struct tazu_string *home = tazu_get_env(allocator, "HOME");
    if (home) {
        return home;
    }
    size_t size = 1024;
    /* ERANGE means the storage was too small. The size doubles from 1024 to 16384, five attempts
       at most, before giving up. */
    while (size <= 16384) {
        char *storage = tazu_mem_acquire(allocator, size);
        struct passwd entry;
        struct passwd *found = NULL;
        int err = getpwuid_r(getuid(), &entry, storage, size, &found);
        if (err == ERANGE) {
            tazu_mem_release(allocator, storage);
            size *= 2;
            continue;
        }
        /* getpwuid_r returns 0 with found left NULL when the user has no entry, so both must be
           tested. pw_dir points into storage, so the string has to be made before the release
           below. */
        if (err == 0 && found != NULL && found->pw_dir != NULL) {
            home = tazu_string_new_from_c_str(allocator, found->pw_dir);
        }
        tazu_mem_release(allocator, storage);
        break;
    }
    if (home == NULL) {
        tazu_raise_error(TAZU_ERROR_GET_HOME_DIRECTORY_FAILED);
    }
    return home;
}

int tazu_directory_create(const struct tazu_string *dir_path) {
    /* An existing path counts as success, and its kind is not checked. The process umask reduces
       the 0777 mode. */
    if (mkdir(tazu_string_c_str(dir_path), 0777) != 0 && errno != EEXIST) {
        return tazu_translate_and_raise_io_error(errno);
    }
    return 0;
}

/* lstat does not follow links, so a symbolic link to a directory gives false. As a result
   tazu_directory_delete leaves such a link alone and reports success. */
bool tazu_directory_exists(const struct tazu_string *dir_path) {
    struct stat info;
    return lstat(tazu_string_c_str(dir_path), &info) == 0 && S_ISDIR(info.st_mode);
}

/* By the time a directory is reported its content has been visited, so a plain, non-recursive
   delete is enough. Returning false stops the traversal at the first failure. */
static bool s_delete_entry(const struct tazu_directory_entry *entry, void *user_data) {
    (void)user_data;
    struct tazu_string *path = tazu_string_new_from_cursor(tazu_default_allocator(), &entry->relative_path);
    int result =
        (entry->file_type & TAZU_FILE_TYPE_DIRECTORY) ? tazu_directory_delete(path, false) : tazu_file_delete(path);
    tazu_string_destroy(path);
    return result == 0;
}

/* A missing directory is a success. Without recursive, a directory that still has content fails in
   rmdir. */
int tazu_directory_delete(const struct tazu_string *dir_path, bool recursive) {
    if (!tazu_directory_exists(dir_path)) {
        return 0;
    }
    if (recursive) {
        if (tazu_directory_traverse(tazu_default_allocator(), dir_path, true, s_delete_entry, NULL)) {
            /* The directory can vanish between the check above and the traversal; this is the
               error ENOENT translates to, and the goal is already met. A delete that fails in the
               callback arrives instead as TAZU_ERROR_OPERATION_INTERUPTED. */
            if (tazu_last_error() == TAZU_ERROR_FILE_INVALID_PATH) {
                tazu_reset_error();
                return 0;
            }
            return -1;
        }
    }
    if (rmdir(tazu_string_c_str(dir_path)) != 0) {
        return tazu_translate_and_raise_io_error(errno);
    }
    return 0;
}

int tazu_directory_or_file_move(const struct tazu_string *from, const struct tazu_string *to) {
    /* rename replaces an existing file at the target and cannot cross file systems; no copy is
       attempted then. */
    if (rename(tazu_string_c_str(from), tazu_string_c_str(to)) != 0) {
        return tazu_translate_and_raise_io_error(errno);
    }
    return 0;
}

int tazu_file_delete(const struct tazu_string *file_path) {
    /* A file that is already gone counts as deleted. For a symbolic link, unlink removes the link
       and not its target. */
    if (unlink(tazu_string_c_str(file_path)) != 0 && errno != ENOENT) {
        return tazu_translate_and_raise_io_error(errno);
    }
    return 0;
}

/* Calls on_entry for each entry, in the order readdir gives them, with a directory's content first
   when recursive is set. A callback that returns false ends the whole walk with
   TAZU_ERROR_OPERATION_INTERUPTED. The paths in an entry point to memory of this call, so a
   callback that wants to keep them must copy them. */
int tazu_directory_traverse(
    struct tazu_allocator *allocator,
    const struct tazu_string *path,
    bool recursive,
    tazu_on_directory_entry *on_entry,
    void *user_data) {
    DIR *dir = opendir(tazu_string_c_str(path));
    if (dir == NULL) {
        return tazu_translate_and_raise_io_error(errno);
    }
    size_t base_len = path->len;
    /* Drops trailing slashes so that "dir//" yields "dir/name"; a lone "/" is kept. */
    while (base_len > 1 && tazu_string_c_str(path)[base_len - 1] == '/') {
        base_len--;
    }
    int result = 0;
    for (;;) {
        struct dirent *dirent = readdir(dir);
        if (dirent == NULL) {
            break;
        }
        const char *name = dirent->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        struct tazu_byte_buf relative;
        size_t name_len = strlen(name);
        /* The 2 covers the slash and the terminator, which is written below for the system calls
           but left out of len. */
        tazu_byte_buf_init(&relative, allocator, base_len + name_len + 2);
        struct tazu_byte_cursor base = tazu_byte_cursor_from_array(tazu_string_bytes(path), base_len);
        struct tazu_byte_cursor slash = tazu_byte_cursor_from_c_str("/");
        struct tazu_byte_cursor leaf = tazu_byte_cursor_from_array(name, name_len);
        tazu_byte_buf_append(&relative, &base);
        tazu_byte_buf_append(&relative, &slash);
        tazu_byte_buf_append(&relative, &leaf);
        relative.buffer[relative.len] = '\0';

        struct stat info;
        /* The entry may have been removed since readdir returned it; it is skipped and the walk
           goes on. */
        if (lstat((const char *)relative.buffer, &info) != 0) {
            tazu_byte_buf_clean_up(&relative);
            continue;
        }
        struct tazu_directory_entry entry;
        memset(&entry, 0, sizeof(entry));
        entry.relative_path = tazu_byte_cursor_from_buf(&relative);
        if (S_ISREG(info.st_mode)) {
            entry.file_type |= TAZU_FILE_TYPE_FILE;
            entry.file_size = (int64_t)info.st_size;
        }
        /* Since lstat describes the link itself, a link to a directory is not marked as a
           directory and is never entered, so links cannot make the recursion loop. */
        if (S_ISLNK(info.st_mode)) {
            entry.file_type |= TAZU_FILE_TYPE_SYM_LINK;
        }
        if (S_ISDIR(info.st_mode)) {
            entry.file_type |= TAZU_FILE_TYPE_DIRECTORY;
        }
        char resolved[PATH_MAX];
        /* When the path cannot be resolved, as with a link to nowhere, entry.path stays empty and
           the entry is still reported. */
        if (realpath((const char *)relative.buffer, resolved) != NULL) {
            entry.path = tazu_byte_cursor_from_c_str(resolved);
        }

        bool nested_failed = false;
        if (recursive && (entry.file_type & TAZU_FILE_TYPE_DIRECTORY)) {
            struct tazu_string *nested = tazu_string_new_from_buf(allocator, &relative);
            nested_failed = tazu_directory_traverse(allocator, nested, true, on_entry, user_data) != 0;
            tazu_string_destroy(nested);
            /* An interruption came from the callback, so this level stops without calling it
               again. */
            if (nested_failed && tazu_last_error() == TAZU_ERROR_OPERATION_INTERUPTED) {
                tazu_byte_buf_clean_up(&relative);
                result = -1;
                break;
            }
        }
        /* After any other nested failure the directory itself is still reported before the walk
           ends below. */
        bool keep_going = on_entry(&entry, user_data);
        tazu_byte_buf_clean_up(&relative);
        if (!keep_going) {
            result = tazu_raise_error(TAZU_ERROR_OPERATION_INTERUPTED);
            break;
        }
        if (nested_failed) {
            result = -1;
            break;
        }
    }
    closedir(dir);
    return result;
}

/* An entry together with the buffers that own its two paths, so that it outlives the traversal
   callback. */
struct tazu_directory_entry_copy {
    struct tazu_directory_entry entry;
    struct tazu_byte_buf path;
    struct tazu_byte_buf relative_path;
};

/* A snapshot taken at creation, so later changes on disk do not show. While count is above 0,
   current stays below it. */
struct tazu_directory_iterator {
    struct tazu_allocator *allocator;
    struct tazu_directory_entry_copy *entries;
    size_t count;
    size_t capacity;
    size_t current;
};

static bool s_collect_entry(const struct tazu_directory_entry *entry, void *user_data) {
    struct tazu_directory_iterator *iterator = user_data;
    if (iterator->count == iterator->capacity) {
        /* Capacity goes 8, 16, 32 and so on. The old array is copied as raw bytes and only its
           block released, so ownership of the path buffers passes to the new array. */
        size_t capacity = iterator->capacity ? iterator->capacity * 2 : 8;
        struct tazu_directory_entry_copy *grown =
            tazu_mem_calloc(iterator->allocator, capacity, sizeof(struct tazu_directory_entry_copy));
        if (iterator->count) {
            memcpy(grown, iterator->entries, iterator->count * sizeof(*grown));
        }
        tazu_mem_release(iterator->allocator, iterator->entries);
        iterator->entries = grown;
        iterator->capacity = capacity;
    }
    struct tazu_directory_entry_copy *copy = &iterator->entries[iterator->count];
    if (tazu_byte_buf_init_copy_from_cursor(&copy->path, iterator->allocator, entry->path) ||
        tazu_byte_buf_init_copy_from_cursor(&copy->relative_path, iterator->allocator, entry->relative_path)) {
        /* count has not been raised yet, so the destroy function would not reach this slot, and a
           path already copied has to be released here. */
        tazu_byte_buf_clean_up(&copy->path);
        return false;
    }
    /* The two cursors copied here still point to the traversal's memory;
       tazu_directory_entry_iterator_new redirects them once collection is over. */
    copy->entry = *entry;
    iterator->count++;
    return true;
}

/* Reads one level only and starts on the first entry. An empty directory gives a valid iterator
   without a value; a failed traversal destroys what was collected and returns NULL. */
struct tazu_directory_iterator *
tazu_directory_entry_iterator_new(struct tazu_allocator *allocator, const struct tazu_string *path) {
    struct tazu_directory_iterator *iterator = tazu_mem_calloc(allocator, 1, sizeof(*iterator));
    iterator->allocator = allocator;
    if (tazu_directory_traverse(allocator, path, false, s_collect_entry, iterator)) {
        tazu_directory_entry_iterator_destroy(iterator);
        return NULL;
    }
    /* The cursors point into each copy's own buffers, fixed now that the array no longer moves. */
    for (size_t i = 0; i < iterator->count; ++i) {
        struct tazu_directory_entry_copy *copy = &iterator->entries[i];
        copy->entry.path = tazu_byte_cursor_from_buf(&copy->path);
        copy->entry.relative_path = tazu_byte_cursor_from_buf(&copy->relative_path);
    }
    return iterator;
}

int tazu_directory_entry_iterator_next(struct tazu_directory_iterator *iterator) {
    /* On the last entry this raises an error and keeps the position, so the current value remains
       readable. Writing current + 1 avoids subtracting from a count of 0. */
    if (iterator->count == 0 || iterator->current + 1 >= iterator->count) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    iterator->current++;
    return 0;
}

int tazu_directory_entry_iterator_previous(struct tazu_directory_iterator *iterator) {
    if (iterator->count == 0 || iterator->current == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    iterator->current--;
    return 0;
}

/* NULL only for an empty directory. The entry belongs to the iterator and is gone once that is
   destroyed. */
const struct tazu_directory_entry *
tazu_directory_entry_iterator_get_value(const struct tazu_directory_iterator *iterator) {
    return iterator->count ? &iterator->entries[iterator->current].entry : NULL;
}

void tazu_directory_entry_iterator_destroy(struct tazu_directory_iterator *iterator) {
    if (iterator == NULL) {
        return;
    }
    /* Goes up to count, not capacity, because only those slots hold initialised buffers. */
    for (size_t i = 0; i < iterator->count; ++i) {
        tazu_byte_buf_clean_up(&iterator->entries[i].path);
        tazu_byte_buf_clean_up(&iterator->entries[i].relative_path);
    }
    tazu_mem_release(iterator->allocator, iterator->entries);
    /* Released last, as the allocator and the array are read from it until then. */
    tazu_mem_release(iterator->allocator, iterator);
}
