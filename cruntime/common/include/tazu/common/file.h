#ifndef TAZU_COMMON_FILE_H
#define TAZU_COMMON_FILE_H

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_byte_buf;
struct tazu_string;

enum tazu_file_type {
    TAZU_FILE_TYPE_FILE = 1,
    TAZU_FILE_TYPE_SYM_LINK = 2,
    TAZU_FILE_TYPE_DIRECTORY = 4,
};

/* Handed to traversal callbacks; the cursors are valid only during the callback. */
struct tazu_directory_entry {
    struct tazu_byte_cursor path;          /* resolved absolute path; empty when it cannot be resolved */
    struct tazu_byte_cursor relative_path; /* the traversed directory, "/", the entry name */
    int file_type;                         /* enum tazu_file_type bits, links not followed */
    int64_t file_size;                     /* regular files */
};

/* Returns true to continue the traversal. */
typedef bool(tazu_on_directory_entry)(const struct tazu_directory_entry *entry, void *user_data);

/* Checked open, close-on-exec from its start (|mode| with "e" added); NULL with TAZU_ERROR_FILE_INVALID_PATH (empty
 * path), TAZU_ERROR_INVALID_ARGUMENT (empty mode, or one of more than 14 characters) or the translated errno
 * (fallback TAZU_ERROR_FILE_OPEN_FAILURE). */
FILE *tazu_fopen(const char *file_path, const char *mode);
FILE *tazu_fopen_safe(const struct tazu_string *file_path, const struct tazu_string *mode);

/* Reads the whole file into a new owned buffer with a NUL after the data (not counted). On failure the buffer is
 * zeroed and -1 returned. */
int tazu_byte_buf_init_from_file(struct tazu_byte_buf *out_buf, struct tazu_allocator *alloc, const char *filename);
int tazu_byte_buf_init_from_file_with_size_hint(
    struct tazu_byte_buf *out_buf, struct tazu_allocator *alloc, const char *filename, size_t size_hint);

/* Failure translated with fallback TAZU_ERROR_STREAM_UNSEEKABLE. */
int tazu_fseek(FILE *file, int64_t offset, int whence);
int tazu_file_get_length(FILE *file, int64_t *length);

char tazu_get_platform_directory_separator(void);
bool tazu_is_any_directory_separator(char value);
void tazu_normalize_directory_separator(struct tazu_byte_buf *path);
bool tazu_path_exists(const struct tazu_string *path);

/* $HOME when set, else the password database. NULL with TAZU_ERROR_GET_HOME_DIRECTORY_FAILED. */
struct tazu_string *tazu_get_home_directory(struct tazu_allocator *allocator);

/* An existing directory counts as success. */
int tazu_directory_create(const struct tazu_string *dir_path);
bool tazu_directory_exists(const struct tazu_string *dir_path);
/* A missing path (or one that is no directory) counts as success. */
int tazu_directory_delete(const struct tazu_string *dir_path, bool recursive);
int tazu_directory_or_file_move(const struct tazu_string *from, const struct tazu_string *to);
/* A missing file counts as success. */
int tazu_file_delete(const struct tazu_string *file_path);

/* Calls |on_entry| per entry (depth first when recursive: a directory after its contents). A callback returning
 * false ends it with -1 and TAZU_ERROR_OPERATION_INTERUPTED. */
int tazu_directory_traverse(
    struct tazu_allocator *allocator,
    const struct tazu_string *path,
    bool recursive,
    tazu_on_directory_entry *on_entry,
    void *user_data);

struct tazu_directory_iterator;

/* Entries of one directory, copied; NULL when it cannot be listed. */
struct tazu_directory_iterator *
tazu_directory_entry_iterator_new(struct tazu_allocator *allocator, const struct tazu_string *path);
/* At the end (or with no entries): -1 with TAZU_ERROR_LIST_EMPTY, position unchanged. */
int tazu_directory_entry_iterator_next(struct tazu_directory_iterator *iterator);
int tazu_directory_entry_iterator_previous(struct tazu_directory_iterator *iterator);
const struct tazu_directory_entry *
tazu_directory_entry_iterator_get_value(const struct tazu_directory_iterator *iterator);
void tazu_directory_entry_iterator_destroy(struct tazu_directory_iterator *iterator);

#ifdef __cplusplus
}
#endif

#endif
