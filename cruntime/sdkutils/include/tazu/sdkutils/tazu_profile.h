#ifndef TAZU_SDKUTILS_TAZU_PROFILE_H
#define TAZU_SDKUTILS_TAZU_PROFILE_H

/* The shared configuration and credentials files: named sections (profiles, "sso-session" and "services"
 * sections) of named properties, an empty-valued property holding sub-properties. Collections are immutable and
 * reference counted. */

#include <tazu/common/byte_buf.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_string;
struct tazu_profile;
struct tazu_profile_property;
struct tazu_profile_collection;

enum tazu_profile_source_type {
    TAZU_PROFILE_SOURCE_NONE = 0, /* a merged collection */
    TAZU_PROFILE_SOURCE_CONFIG = 1,
    TAZU_PROFILE_SOURCE_CREDENTIALS = 2,
};

enum tazu_profile_section_type {
    TAZU_PROFILE_SECTION_TYPE_PROFILE = 0,
    TAZU_PROFILE_SECTION_TYPE_SSO_SESSION = 1,
    TAZU_PROFILE_SECTION_TYPE_SERVICES = 2,
    TAZU_PROFILE_SECTION_TYPE_COUNT,
};

/* Ceilings far above any real shared file, far below what would swamp the process: the bytes of one file, and of
 * one property's value (continuation lines included). */
#define TAZU_PROFILE_FILE_SIZE_CEILING ((size_t)16 * 1024 * 1024)
#define TAZU_PROFILE_VALUE_SIZE_CEILING ((size_t)64 * 1024)

/* Parses a whole file. NULL when it cannot be read (the read error stays raised), on a fatal parse problem
 * (TAZU_ERROR_SDKUTILS_PARSE_FATAL), and when the file is refused: longer than TAZU_PROFILE_FILE_SIZE_CEILING
 * (TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE, nothing beyond the ceiling read) or a line (other than a comment)
 * holding a control character other than a tab, or a value longer than TAZU_PROFILE_VALUE_SIZE_CEILING
 * (TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE); tazu_profile_last_refusal() then says which file and line. The
 * result has one reference. */
struct tazu_profile_collection *tazu_profile_collection_new_from_file(
    struct tazu_allocator *allocator, const struct tazu_string *file_path, enum tazu_profile_source_type source);

/* Parses a buffer; NULL with TAZU_ERROR_SDKUTILS_PARSE_FATAL on a fatal problem, or refused as a file's line is.
 * Recoverable problems drop the offending line. */
struct tazu_profile_collection *tazu_profile_collection_new_from_buffer(
    struct tazu_allocator *allocator, const struct tazu_byte_buf *buffer, enum tazu_profile_source_type source);

/* Why the calling thread's last tazu_profile_collection_new_from_file or _new_from_buffer refused its input: the
 * source ("<None>" for a buffer), the line when a line was refused, and the reason; "" when the last one refused
 * nothing. Valid until the thread's next parse. */
const char *tazu_profile_last_refusal(void);

/* A new collection holding copies of both inputs (either may be NULL); credentials values win. */
struct tazu_profile_collection *tazu_profile_collection_new_from_merge(
    struct tazu_allocator *allocator,
    const struct tazu_profile_collection *config_profiles,
    const struct tazu_profile_collection *credentials_profiles);

/* NULL passes through; release and destroy drop one reference and return NULL. */
struct tazu_profile_collection *tazu_profile_collection_acquire(struct tazu_profile_collection *collection);
struct tazu_profile_collection *tazu_profile_collection_release(struct tazu_profile_collection *collection);
struct tazu_profile_collection *tazu_profile_collection_destroy(struct tazu_profile_collection *collection);

enum tazu_profile_source_type tazu_profile_collection_get_source(const struct tazu_profile_collection *collection);

/* Lookups; NULL when absent. The results live as long as the collection. */
const struct tazu_profile *tazu_profile_collection_get_profile(
    const struct tazu_profile_collection *collection, const struct tazu_string *profile_name);
const struct tazu_profile *tazu_profile_collection_get_section(
    const struct tazu_profile_collection *collection,
    enum tazu_profile_section_type section_type,
    const struct tazu_string *section_name);
size_t tazu_profile_collection_get_profile_count(const struct tazu_profile_collection *collection);
size_t tazu_profile_collection_get_section_count(
    const struct tazu_profile_collection *collection, enum tazu_profile_section_type section_type);

const struct tazu_string *tazu_profile_get_name(const struct tazu_profile *profile);
bool tazu_profile_has_profile_prefix(const struct tazu_profile *profile);
const struct tazu_profile_property *
tazu_profile_get_property(const struct tazu_profile *profile, const struct tazu_string *property_name);
size_t tazu_profile_get_property_count(const struct tazu_profile *profile);

/* Never NULL: an empty value is an empty string. */
const struct tazu_string *tazu_profile_property_get_value(const struct tazu_profile_property *property);
const struct tazu_string *tazu_profile_property_get_sub_property(
    const struct tazu_profile_property *property, const struct tazu_string *sub_property_name);
size_t tazu_profile_property_get_sub_property_count(const struct tazu_profile_property *property);

/* The credentials / config file path: the override when it points at text, else $TAZU_SHARED_CREDENTIALS_FILE /
 * $TAZU_CONFIG_FILE, else "~/.tazu/credentials" / "~/.tazu/config"; "\" becomes "/" and a first segment "~" the
 * home directory. A new string, or NULL (no home directory, or an empty result). */
struct tazu_string *
tazu_get_credentials_file_path(struct tazu_allocator *allocator, const struct tazu_byte_cursor *override_path);
struct tazu_string *
tazu_get_config_file_path(struct tazu_allocator *allocator, const struct tazu_byte_cursor *override_path);

/* The override when given, else $TAZU_PROFILE, else "default". */
struct tazu_string *
tazu_get_profile_name(struct tazu_allocator *allocator, const struct tazu_byte_cursor *override_name);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_TAZU_PROFILE_H */
