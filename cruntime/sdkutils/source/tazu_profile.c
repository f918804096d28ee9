/*
 * Turns profile text from a buffer or a file into reference-counted collections of sections,
 * merges two collections into one, and works out which file paths and profile name to use. Parsing
 * runs line by line: a line is classed as a declaration, a continuation or a property, and a parse
 * context carries the open section and property from one line to the next. A recoverable problem
 * is logged and parsing goes on, while a fatal one discards the collection. Lookups hand out
 * pointers that belong to the collection, so a caller has to hold a reference while it uses them.
 */
#include <tazu/sdkutils/sdkutils.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <tazu/common/allocator.h>
#include <tazu/common/environment.h>
#include <tazu/common/file.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/string.h>

#include <stdio.h>
#include <string.h>

#define S_LS TAZU_LS_SDKUTILS_PROFILE

/* The first |byte| in |text|, or NULL; an empty cursor may have no pointer at all. */
static const uint8_t *s_find_byte(struct tazu_byte_cursor text, uint8_t byte) {
    return text.len == 0 ? NULL : memchr(text.ptr, byte, text.len);
}

/* One name and value pair. It owns both strings, and the table of the profile it sits in uses
   |name| as its key without owning it, so the name has to live as long as that table entry. */
struct tazu_profile_property {
    struct tazu_allocator *allocator;
    struct tazu_string *name;
    /* Continuation lines grow this string, so a value that began empty does not stay so: "s3 ="
       followed by " a = 1" ends as a newline and then "a = 1". */
    struct tazu_string *value;
    /* Its p_impl stays NULL until s_property_make_sub_properties runs, so readers test that before
       a lookup. Unlike the tables of properties and of sections, this one owns its keys as well as
       its values. */
    struct tazu_hash_table sub_properties;
    /* Records that the value was empty on the line that defined it. It stays true while
       continuations fill the value, because it is what makes the parser read the later ones as
       sub-properties too. Once the value has grown, the flag can no longer be worked out from it. */
    bool is_empty_valued;
};

/* One section of the input. The parser uses it for sso-session and services sections as well as
   for profiles. The keys of |properties| are the name strings inside the properties, which is why
   that table gets a value destructor but no key destructor. */
struct tazu_profile {
    struct tazu_allocator *allocator;
    struct tazu_string *name;
    struct tazu_hash_table properties;
    /* True only when the section was declared with the "profile" keyword; sso-session and services
       sections leave it false. It decides which of two declarations of the default profile wins. */
    bool has_profile_prefix;
};

/* Owns everything below it: its tables own the sections, those own their properties, and those own
   their strings. Destroying the collection therefore releases the whole tree. */
struct tazu_profile_collection {
    struct tazu_allocator *allocator;
    enum tazu_profile_source_type profile_source;
    /* Indexed by section type, so a profile and an sso-session may both be called "dev" without
       meeting. */
    struct tazu_hash_table sections[TAZU_PROFILE_SECTION_TYPE_COUNT];
    struct tazu_ref_count ref_count;
};

/* ---- properties and profiles ---- */

/* Values may be secrets (keys, tokens): wiped before release. */
static void s_destroy_secure_string(void *value) {
    tazu_string_destroy_secure(value);
}

/* Takes NULL and half-built properties, so error paths can call it at any step; calloc left the
   unset members zero. A plain property comes here with |sub_properties| still zeroed, so the
   clean-up of that table relies on a zeroed table being acceptable. */
static void s_profile_property_destroy(struct tazu_profile_property *property) {
    if (property == NULL) {
        return;
    }
    tazu_string_destroy(property->name);
    tazu_string_destroy_secure(property->value);
    tazu_hash_table_clean_up(&property->sub_properties);
    tazu_mem_release(property->allocator, property);
}

static void s_profile_property_hash_destroy(void *value) {
    s_profile_property_destroy(value);
}

/* The table of |property|'s sub-properties, made (able to hold |expected| without growing) when it has none yet. A
 * property holds sub-properties only when it was created empty-valued, so most never make one: a file of a million
 * plain properties makes no million empty tables. */
static int s_property_make_sub_properties(struct tazu_profile_property *property, size_t expected) {
    /* |expected| only matters when the table is first made. With a table already there the call
       succeeds and leaves its size alone. */
    if (property->sub_properties.p_impl != NULL) {
        return 0;
    }
    return tazu_hash_table_init(
        &property->sub_properties,
        property->allocator,
        expected,
        tazu_hash_string,
        tazu_hash_callback_string_eq,
        tazu_hash_callback_string_destroy,
        s_destroy_secure_string);
}

static size_t s_property_sub_property_count(const struct tazu_profile_property *property) {
    return property->sub_properties.p_impl != NULL ? tazu_hash_table_get_entry_count(&property->sub_properties) : 0;
}

/* Makes a property that the caller owns until it is put into a profile. An empty value gets its
   table of sub-properties at once, a plain one gets none. If a step fails, what was made so far is
   destroyed and NULL returned. */
static struct tazu_profile_property *
s_profile_property_new(struct tazu_allocator *allocator, struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    struct tazu_profile_property *property = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_profile_property));
    property->allocator = allocator;
    property->name = tazu_string_new_from_cursor(allocator, &name);
    property->value = tazu_string_new_from_cursor(allocator, &value);
    property->is_empty_valued = value.len == 0;
    if (property->name == NULL || property->value == NULL ||
        (property->is_empty_valued && s_property_make_sub_properties(property, 0))) {
        s_profile_property_destroy(property);
        return NULL;
    }
    return property;
}

/* Cleaning up the table destroys the properties and, with them, the strings that serve as its
   keys. The profile's own |name| is in the same way the key of its entry in a section table, so a
   profile removed by hand has to leave that table before it is destroyed. */
static void s_profile_destroy(struct tazu_profile *profile) {
    if (profile == NULL) {
        return;
    }
    tazu_hash_table_clean_up(&profile->properties);
    tazu_string_destroy(profile->name);
    tazu_mem_release(profile->allocator, profile);
}

static void s_profile_hash_destroy(void *value) {
    s_profile_destroy(value);
}

/* A table size at which |count| entries fit without the table growing. Copying a table in its own slot order into a
 * smaller one of the same hash piles every key onto the first half of the slots, a quadratic walk: a copy's
 * destination is made this large before it is filled. */
static size_t s_table_size_for(size_t count) {
    /* For 100 entries this gives 100 + 6 + 2 = 108. For 0 it gives 2, so an empty source still
       asks for a size above zero. */
    return count + count / 16 + 2;
}

/* A profile whose table holds |expected_properties| without growing (at least 4). */
static struct tazu_profile *s_profile_new(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor name,
    bool has_profile_prefix,
    size_t expected_properties) {
    /* The zeroed members let s_profile_destroy take the profile at whichever step below fails. */
    struct tazu_profile *profile = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_profile));
    profile->allocator = allocator;
    profile->has_profile_prefix = has_profile_prefix;
    profile->name = tazu_string_new_from_cursor(allocator, &name);
    /* An expected count of 0 means it is not known, as when parsing, and 4 is then the starting
       size. A merge that expects 20 properties asks for 20 + 1 + 2 = 23. */
    const size_t size = expected_properties > 0 ? s_table_size_for(expected_properties) : 4;
    if (profile->name == NULL || tazu_hash_table_init(
                                     &profile->properties,
                                     allocator,
                                     size,
                                     tazu_hash_string,
                                     tazu_hash_callback_string_eq,
                                     NULL,
                                     s_profile_property_hash_destroy)) {
        s_profile_destroy(profile);
        return NULL;
    }
    return profile;
}

/* Puts |property| under its own name, destroying one it replaces. */
static int s_profile_put_property(struct tazu_profile *profile, struct tazu_profile_property *property) {
    /* The profile owns |property| only once this succeeds. On failure it is still the caller's,
       and both callers destroy it. */
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&profile->properties, property->name, &element);
    if (element != NULL) {
        /* The key belongs to the old property: remove it whole before inserting the new one. */
        struct tazu_profile_property *old = element->value;
        tazu_hash_table_remove_element(&profile->properties, element);
        s_profile_property_destroy(old);
    }
    return tazu_hash_table_put(&profile->properties, property->name, property, NULL);
}

static int s_property_put_sub_property(
    struct tazu_profile_property *property, struct tazu_byte_cursor key, struct tazu_byte_cursor value) {
    /* Key and value become new strings that the table owns once the put succeeds. Until then they
       belong to this function, so each error path destroys both, and wipes the value like that of
       a property. */
    struct tazu_string *key_string = tazu_string_new_from_cursor(property->allocator, &key);
    struct tazu_string *value_string = tazu_string_new_from_cursor(property->allocator, &value);
    if (key_string == NULL || value_string == NULL) {
        tazu_string_destroy(key_string);
        tazu_string_destroy_secure(value_string);
        return -1;
    }
    if (s_property_make_sub_properties(property, 0)) {
        tazu_string_destroy(key_string);
        tazu_string_destroy_secure(value_string);
        return -1;
    }
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&property->sub_properties, key_string, &element);
    if (element != NULL) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "subproperty \"%s\" of property \"%s\" had value overridden with new value",
            tazu_string_c_str(key_string),
            tazu_string_c_str(property->name));
        /* The old pair leaves the table before the new one goes in, so the last value of a
           repeated key stands: "a = 1" and then "a = 2" gives "2". */
        tazu_hash_table_remove(&property->sub_properties, key_string, NULL, NULL);
    }
    if (tazu_hash_table_put(&property->sub_properties, key_string, value_string, NULL)) {
        tazu_string_destroy(key_string);
        tazu_string_destroy_secure(value_string);
        return -1;
    }
    return 0;
}

/* ---- collections ---- */

static void s_collection_destroy(void *object) {
    /* Runs when the last reference is released, and straight from s_collection_new when a table
       cannot be made. The allocator is kept in the collection because no caller passes one at this
       point. */
    struct tazu_profile_collection *collection = object;
    for (size_t i = 0; i < TAZU_PROFILE_SECTION_TYPE_COUNT; ++i) {
        tazu_hash_table_clean_up(&collection->sections[i]);
    }
    tazu_mem_release(collection->allocator, collection);
}

/* |sizes| holds one starting size for each section type, in the order of the enum. The new
   collection comes with one reference, which is the caller's to release. */
static struct tazu_profile_collection *
s_collection_new(struct tazu_allocator *allocator, enum tazu_profile_source_type source, const size_t sizes[]) {
    struct tazu_profile_collection *collection = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_profile_collection));
    collection->allocator = allocator;
    collection->profile_source = source;
    tazu_ref_count_init(&collection->ref_count, collection, s_collection_destroy);
    for (size_t i = 0; i < TAZU_PROFILE_SECTION_TYPE_COUNT; ++i) {
        if (tazu_hash_table_init(
                &collection->sections[i],
                allocator,
                sizes[i],
                tazu_hash_string,
                tazu_hash_callback_string_eq,
                NULL,
                s_profile_hash_destroy)) {
            /* No reference has been handed out yet, so the collection is destroyed directly and
               not through its count. The tables after the failed one are still zeroed, and the
               clean-up relies on that. */
            s_collection_destroy(collection);
            return NULL;
        }
    }
    return collection;
}

/* Hands back the pointer it was given, NULL included, so that a new holder can take its reference
   and store it in one expression. */
struct tazu_profile_collection *tazu_profile_collection_acquire(struct tazu_profile_collection *collection) {
    if (collection != NULL) {
        tazu_ref_count_acquire(&collection->ref_count);
    }
    return collection;
}

/* The result is always NULL, so a caller can assign it to its own variable and keep no stale
   pointer. Sections, properties and values looked up in the collection die with the last
   reference. */
struct tazu_profile_collection *tazu_profile_collection_release(struct tazu_profile_collection *collection) {
    if (collection != NULL) {
        tazu_ref_count_release(&collection->ref_count);
    }
    return NULL;
}

/* Only gives up one reference, whatever the name suggests: other holders keep the collection
   alive. */
struct tazu_profile_collection *tazu_profile_collection_destroy(struct tazu_profile_collection *collection) {
    return tazu_profile_collection_release(collection);
}

enum tazu_profile_source_type tazu_profile_collection_get_source(const struct tazu_profile_collection *collection) {
    return collection->profile_source;
}

/* The section returned is borrowed from the collection. NULL stands for "not found" as well as for
   a missing argument or a section type out of range, with no error raised here to tell them apart. */
const struct tazu_profile *tazu_profile_collection_get_section(
    const struct tazu_profile_collection *collection,
    enum tazu_profile_section_type section_type,
    const struct tazu_string *section_name) {
    /* The cast turns a negative section type into a large unsigned number, so one comparison
       rejects values off either end of the |sections| array. */
    if (collection == NULL || section_name == NULL || (unsigned)section_type >= TAZU_PROFILE_SECTION_TYPE_COUNT) {
        return NULL;
    }
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&collection->sections[section_type], section_name, &element);
    return element != NULL ? element->value : NULL;
}

const struct tazu_profile *tazu_profile_collection_get_profile(
    const struct tazu_profile_collection *collection, const struct tazu_string *profile_name) {
    return tazu_profile_collection_get_section(collection, TAZU_PROFILE_SECTION_TYPE_PROFILE, profile_name);
}

/* A NULL collection counts as empty. The merge depends on that when it adds up its table sizes,
   since either of its inputs may be NULL. */
size_t tazu_profile_collection_get_section_count(
    const struct tazu_profile_collection *collection, enum tazu_profile_section_type section_type) {
    if (collection == NULL || (unsigned)section_type >= TAZU_PROFILE_SECTION_TYPE_COUNT) {
        return 0;
    }
    return tazu_hash_table_get_entry_count(&collection->sections[section_type]);
}

size_t tazu_profile_collection_get_profile_count(const struct tazu_profile_collection *collection) {
    return tazu_profile_collection_get_section_count(collection, TAZU_PROFILE_SECTION_TYPE_PROFILE);
}

const struct tazu_string *tazu_profile_get_name(const struct tazu_profile *profile) {
    return profile->name;
}

bool tazu_profile_has_profile_prefix(const struct tazu_profile *profile) {
    return profile->has_profile_prefix;
}

/* The property is borrowed from the profile. When the input defined a name more than once in a
   section, this finds the last one, because s_profile_put_property replaces the earlier. */
const struct tazu_profile_property *
tazu_profile_get_property(const struct tazu_profile *profile, const struct tazu_string *property_name) {
    if (profile == NULL || property_name == NULL) {
        return NULL;
    }
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&profile->properties, property_name, &element);
    return element != NULL ? element->value : NULL;
}

size_t tazu_profile_get_property_count(const struct tazu_profile *profile) {
    return tazu_hash_table_get_entry_count(&profile->properties);
}

/* The whole text, with continuation lines joined by newlines. A property with sub-properties
   returns their raw lines here; the separate values come from
   tazu_profile_property_get_sub_property. */
const struct tazu_string *tazu_profile_property_get_value(const struct tazu_profile_property *property) {
    return property->value;
}

/* A plain property has no table, so p_impl has to be tested before the find. A sub-property
   written as "a =" yields an empty string, which is not the same as the NULL for one that does not
   exist. */
const struct tazu_string *tazu_profile_property_get_sub_property(
    const struct tazu_profile_property *property, const struct tazu_string *sub_property_name) {
    if (property == NULL || sub_property_name == NULL || property->sub_properties.p_impl == NULL) {
        return NULL;
    }
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&property->sub_properties, sub_property_name, &element);
    return element != NULL ? element->value : NULL;
}

size_t tazu_profile_property_get_sub_property_count(const struct tazu_profile_property *property) {
    return s_property_sub_property_count(property);
}

/* ---- parsing ---- */

enum s_problem {
    /* The outcome of one line, on which s_parse_buffer acts: after S_OK or S_RECOVERABLE it goes
       on to the next line, after the other two it gives up the collection. Blank lines and
       comments also count as S_OK. */
    S_OK = 0,
    S_RECOVERABLE,
    S_FATAL,
    S_REFUSED, /* fatal, and the whole input is refused with TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE */
};

/* Kept per thread, so parsers on different threads do not overwrite each other's message. s_refuse
   and the file size check fill it, and snprintf cuts a longer message to 511 bytes and the closing
   NUL. */
static _Thread_local char tl_refusal[512];

/* Empty when the latest parse on this thread was not refused, which includes one that ended in an
   ordinary fatal error. The pointer leads to the thread's own buffer, whose text the next parse
   replaces, so a caller that needs it longer has to copy it. */
const char *tazu_profile_last_refusal(void) {
    return tl_refusal;
}

/* The state of one parse, living on the stack of s_parse_buffer. The section and property it
   points at belong to |collection|. */
struct s_parse_context {
    const struct tazu_string *source_file_path;
    struct tazu_profile_collection *collection;
    /* NULL before the first declaration and after one that was rejected or passed over. Properties
       are then reported and not stored. */
    struct tazu_profile *current_profile;
    /* The property that a continuation line extends. Each declaration resets it, so an indented
       line directly below a section header has nothing to extend and is fatal. */
    struct tazu_profile_property *current_property;
    int parse_error;
    /* Starts at 0 and is raised before a line is parsed, so messages count lines from 1. */
    int32_t current_line_number;
    /* Set even by a declaration that is then rejected. It tells a property with no section above
       it, which is fatal, from one below a rejected section, which is only skipped. */
    bool has_seen_profile;
};

static bool s_is_whitespace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* The bytes allowed in section names, property names and sub-property keys. "my-key_1" passes,
   while "my.key" and "my key" do not. */
static bool s_is_identifier(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '\\';
}

static bool s_is_comment_start(uint8_t c) {
    return c == '#' || c == ';';
}

/* Logs names and the position but not the property's value, which may be a secret. */
static void s_log_context(const struct s_parse_context *context, enum tazu_log_level level) {
    TAZU_LOGF(
        level,
        S_LS,
        "Profile Parse context:\n Source File:%s\n Line: %d\n Current Profile: %s\n Current Property: %s",
        context->source_file_path ? tazu_string_c_str(context->source_file_path) : "<None>",
        (int)context->current_line_number,
        context->current_profile ? tazu_string_c_str(context->current_profile->name) : "<None>",
        context->current_property ? tazu_string_c_str(context->current_property->name) : "<None>");
}

/* Returns |problem| unchanged so that S_FAIL can pass it on in one expression. S_REFUSED does not
   come this way, because s_refuse stores an error code of its own. */
static enum s_problem s_report(struct s_parse_context *context, enum tazu_log_level level, enum s_problem problem) {
    s_log_context(context, level);
    context->parse_error = problem == S_FATAL ? TAZU_ERROR_SDKUTILS_PARSE_FATAL : TAZU_ERROR_SDKUTILS_PARSE_RECOVERABLE;
    return problem;
}

/* Logs the problem, then its context, and returns from the calling parser step. */
#define S_FAIL(context, level, problem, ...)                                                                           \
    do {                                                                                                               \
        TAZU_LOGF(level, S_LS, __VA_ARGS__);                                                                           \
        return s_report((context), (level), (problem));                                                                \
    } while (0)

/* Refuses the whole input for the current line, naming the source and the line (the value itself is not logged: it
 * may be a secret). */
static enum s_problem s_refuse(struct s_parse_context *context, const char *reason) {
    const char *source = context->source_file_path ? tazu_string_c_str(context->source_file_path) : "<None>";
    snprintf(tl_refusal, sizeof(tl_refusal), "%s: line %d %s", source, (int)context->current_line_number, reason);
    TAZU_LOGF_ERROR(S_LS, "Refusing %s", tl_refusal);
    s_log_context(context, TAZU_LL_ERROR);
    context->parse_error = TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE;
    return S_REFUSED;
}

static enum s_problem s_refuse_long_value(struct s_parse_context *context) {
    /* The fixed words take 32 characters and a 64-bit number at most 20, so with the closing NUL
       53 bytes are enough and the reason is not cut. */
    char reason[96];
    snprintf(reason, sizeof(reason), "makes a value longer than %zu bytes", (size_t)TAZU_PROFILE_VALUE_SIZE_CEILING);
    return s_refuse(context, reason);
}

/* Tab passes because it is ordinary spacing. Bytes from 0x80 up pass too, so UTF-8 text is
   accepted in values. A carriage return does count as a control character, which is why
   s_parse_line strips those at the end of a line before it asks. */
static bool s_is_control(uint8_t c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

/* Consumes |keyword| when it is followed by at least one whitespace byte (and consumes that whitespace too). */
static bool s_consume_keyword(struct tazu_byte_cursor *cursor, const char *keyword) {
    /* The byte after the keyword decides. "profile dev]" is consumed and leaves "dev]", while
       "profile]" and "profiles]" are left untouched, so a credentials file can have a section that
       is itself named "profile". The length is compared first, which keeps the read of the
       following byte inside the cursor. */
    struct tazu_byte_cursor prefix = tazu_byte_cursor_from_c_str(keyword);
    if (!tazu_byte_cursor_starts_with(cursor, &prefix) || cursor->len <= prefix.len ||
        !s_is_whitespace(cursor->ptr[prefix.len])) {
        return false;
    }
    tazu_byte_cursor_advance(cursor, prefix.len);
    *cursor = tazu_byte_cursor_left_trim_pred(cursor, s_is_whitespace);
    return true;
}

/* Opens the section named by |line|, which starts with '[' and has already lost its comment. For
   "[profile dev]" in a config file the keyword step leaves "dev]", the name is "dev" and "]"
   remains. Text after that bracket is not examined. */
static enum s_problem s_parse_declaration(struct s_parse_context *context, struct tazu_byte_cursor line) {
    /* These three are set before a check can fail. Otherwise the properties below a rejected
       declaration would land in the section before it. */
    context->has_seen_profile = true;
    context->current_profile = NULL;
    context->current_property = NULL;

    tazu_byte_cursor_advance(&line, 1);
    line = tazu_byte_cursor_left_trim_pred(&line, s_is_whitespace);

    enum tazu_profile_section_type section = TAZU_PROFILE_SECTION_TYPE_PROFILE;
    bool has_keyword = true;
    if (s_consume_keyword(&line, "profile")) {
        section = TAZU_PROFILE_SECTION_TYPE_PROFILE;
    } else if (s_consume_keyword(&line, "sso-session")) {
        section = TAZU_PROFILE_SECTION_TYPE_SSO_SESSION;
    } else if (s_consume_keyword(&line, "services")) {
        section = TAZU_PROFILE_SECTION_TYPE_SERVICES;
    } else {
        has_keyword = false;
    }

    /* The two kinds of file have opposite rules: "[profile dev]" is accepted in config and
       rejected in credentials, "[dev]" the other way round. "[default]" without a keyword is
       accepted in both. A collection with another source gets neither test. */
    const bool is_config = context->collection->profile_source == TAZU_PROFILE_SOURCE_CONFIG;
    if (has_keyword && context->collection->profile_source == TAZU_PROFILE_SOURCE_CREDENTIALS) {
        S_FAIL(
            context,
            TAZU_LL_WARN,
            S_RECOVERABLE,
            "Profile declarations in credentials files are not allowed to begin with the section-type keyword");
    }

    size_t name_len = 0;
    while (name_len < line.len && s_is_identifier(line.ptr[name_len])) {
        ++name_len;
    }
    struct tazu_byte_cursor name = tazu_byte_cursor_advance(&line, name_len);
    if (name.len == 0) {
        S_FAIL(context, TAZU_LL_WARN, S_RECOVERABLE, "Profile declarations must contain a valid identifier for a name");
    }
    const bool is_default = tazu_byte_cursor_eq_c_str(&name, "default");
    if (is_config && !has_keyword && !is_default) {
        S_FAIL(
            context,
            TAZU_LL_WARN,
            S_RECOVERABLE,
            "Non-default profile declarations in config files must use the \"profile\" keyword");
    }

    line = tazu_byte_cursor_left_trim_pred(&line, s_is_whitespace);
    /* Only ']' may follow the name. In "[profile a b]" the name is "a" and "b]" remains, so "b" is
       reported and only this declaration is lost. With no bracket in the rest of the line the
       whole parse ends. */
    if (line.len == 0 || line.ptr[0] != ']') {
        if (s_find_byte(line, ']') == NULL) {
            S_FAIL(context, TAZU_LL_WARN, S_FATAL, "Profile declaration missing required ending bracket");
        }
        const uint8_t *bracket = s_find_byte(line, ']');
        S_FAIL(
            context,
            TAZU_LL_WARN,
            S_RECOVERABLE,
            "Profile declaration contains invalid characters: \"%.*s\"",
            (int)(bracket - line.ptr),
            (const char *)line.ptr);
    }

    struct tazu_allocator *allocator = context->collection->allocator;
    struct tazu_hash_table *table = &context->collection->sections[section];
    struct tazu_string *name_string = tazu_string_new_from_cursor(allocator, &name);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(table, name_string, &element);
    struct tazu_profile *existing = element ? element->value : NULL;
    /* The string was only needed for the lookup. |element| points at the table's own entry and
       stays usable below, as the table is not changed before its removal. */
    tazu_string_destroy(name_string);

    /* A config file may hold both "[default]" and "[profile default]", and the prefixed one wins
       in either order. Coming second, it discards the earlier profile together with its
       properties. Coming first, it makes the parser pass over the unprefixed one with
       |current_profile| left NULL, so properties below that header are reported and dropped. */
    if (is_config && section == TAZU_PROFILE_SECTION_TYPE_PROFILE && is_default && existing != NULL) {
        if (has_keyword && !existing->has_profile_prefix) {
            TAZU_LOGF_DEBUG(S_LS, "Prefixed default config profile replacing unprefixed default profile");
            /* The entry is removed before the profile is destroyed, because its key is the
               profile's own name string. */
            tazu_hash_table_remove_element(table, element);
            s_profile_destroy(existing);
            existing = NULL;
        } else if (!has_keyword && existing->has_profile_prefix) {
            TAZU_LOGF_DEBUG(S_LS, "Existing prefixed default config profile supercedes unprefixed default profile");
            return S_OK;
        }
    }
    /* A repeated declaration reopens the section: new properties join those already there, and one
       with a known name replaces the old. */
    if (existing != NULL) {
        context->current_profile = existing;
        return S_OK;
    }

    struct tazu_profile *profile =
        s_profile_new(allocator, name, has_keyword && section == TAZU_PROFILE_SECTION_TYPE_PROFILE, 0);
    /* The table owns the profile only after a successful put. When the put fails, or the profile
       was never made, s_profile_destroy is still the right call since it takes NULL. */
    if (profile == NULL || tazu_hash_table_put(table, profile->name, profile, NULL)) {
        s_profile_destroy(profile);
        S_FAIL(context, TAZU_LL_ERROR, S_FATAL, "Failed to add profile to profile collection");
    }
    context->current_profile = profile;
    return S_OK;
}

/* Adds the line, trimmed at both ends, to the value of the current property after a newline. If
   that property was defined empty, the line is also read as a sub-property. Comment marks are not
   cut here: " a = 1 # x" gives "a" the value "1 # x". */
static enum s_problem s_parse_continuation(struct s_parse_context *context, struct tazu_byte_cursor line) {
    if (context->current_profile == NULL || context->current_property == NULL) {
        S_FAIL(context, TAZU_LL_ERROR, S_FATAL, "Property continuation seen outside of a current property");
    }
    struct tazu_byte_cursor text = tazu_byte_cursor_trim_pred(&line, s_is_whitespace);
    if (text.len == 0) {
        S_FAIL(context, TAZU_LL_ERROR, S_RECOVERABLE, "Property continuation internal parsing error");
    }

    struct tazu_profile_property *property = context->current_property;
    /* Measured before anything is allocated, with the joining newline included: a value of 3 bytes
       and a text of 5 make 3 + 1 + 5 = 9. Without this test many short continuations could grow a
       value past the limit that s_parse_property sets for one line. */
    if (property->value->len + 1 + text.len > TAZU_PROFILE_VALUE_SIZE_CEILING) {
        return s_refuse_long_value(context);
    }
    struct tazu_allocator *allocator = property->allocator;
    struct tazu_byte_buf joined;
    /* Sized for exactly the three appends below, so the old value, the newline and the text fit
       without growing. */
    tazu_byte_buf_init(&joined, allocator, property->value->len + 1 + text.len);
    struct tazu_byte_cursor old_value = tazu_byte_cursor_from_string(property->value);
    struct tazu_byte_cursor newline = tazu_byte_cursor_from_c_str("\n");
    tazu_byte_buf_append(&joined, &old_value);
    tazu_byte_buf_append(&joined, &newline);
    tazu_byte_buf_append(&joined, &text);
    struct tazu_string *new_value = tazu_string_new_from_buf(allocator, &joined);
    tazu_byte_buf_clean_up_secure(&joined);
    if (new_value == NULL) {
        TAZU_LOGF_DEBUG(S_LS, "Property continuation could not be applied to the current property");
        return s_report(context, TAZU_LL_WARN, S_RECOVERABLE);
    }
    /* |old_value| borrowed the old string, so that string can be wiped only after the copy. Until
       here a failed step leaves the property as it was. */
    tazu_string_destroy_secure(property->value);
    property->value = new_value;

    if (!property->is_empty_valued) {
        return S_OK;
    }
    /* The first '=' splits the text, so later ones belong to the value: "a = b=c" gives "a" the
       value "b=c". */
    const uint8_t *equals = s_find_byte(text, '=');
    if (equals == NULL || equals == text.ptr) {
        S_FAIL(
            context, TAZU_LL_WARN, S_FATAL, "Empty-valued property continuation must contain the assignment operator");
    }
    struct tazu_byte_cursor key = tazu_byte_cursor_from_array(text.ptr, (size_t)(equals - text.ptr));
    key = tazu_byte_cursor_right_trim_pred(&key, s_is_whitespace);
    if (key.len == 0 || !tazu_byte_cursor_satisfies_pred(&key, s_is_identifier)) {
        S_FAIL(
            context,
            TAZU_LL_WARN,
            S_RECOVERABLE,
            "Empty-valued property continuation must have a valid identifier to the left of the assignment");
    }
    /* What is left after the key part and the '=' itself: for "a = 1" that is 5 - 2 - 1 = 2 bytes,
       " 1", which the trim turns into "1". With nothing after the '=' the length is 0 and the
       sub-property gets an empty value. */
    struct tazu_byte_cursor value = tazu_byte_cursor_from_array(equals + 1, text.len - (size_t)(equals - text.ptr) - 1);
    value = tazu_byte_cursor_left_trim_pred(&value, s_is_whitespace);
    if (s_property_put_sub_property(property, key, value)) {
        S_FAIL(context, TAZU_LL_ERROR, S_FATAL, "Internal error adding sub property to current property");
    }
    return S_OK;
}

/* Reads "name = value" from a line whose first byte is not whitespace, as s_parse_line has sent
   indented lines elsewhere. The new property replaces one of the same name in the section and
   becomes the one that continuations extend. */
static enum s_problem s_parse_property(struct s_parse_context *context, struct tazu_byte_cursor line) {
    /* Only a mark that follows whitespace starts a comment here: "url = a#b" keeps "a#b", while
       "url = a #b" ends at "a". Since the first byte is not whitespace, the cut cannot leave the
       line empty. */
    for (size_t i = 0; i + 1 < line.len; ++i) {
        if (s_is_whitespace(line.ptr[i]) && s_is_comment_start(line.ptr[i + 1])) {
            line.len = i;
            break;
        }
    }
    line = tazu_byte_cursor_right_trim_pred(&line, s_is_whitespace);

    if (line.len > 0 && line.ptr[0] == '=') {
        S_FAIL(context, TAZU_LL_WARN, S_FATAL, "Property definition does not contain the assignment operator");
    }
    const uint8_t *equals = s_find_byte(line, '=');
    struct tazu_byte_cursor name =
        tazu_byte_cursor_from_array(line.ptr, equals ? (size_t)(equals - line.ptr) : line.len);
    name = tazu_byte_cursor_right_trim_pred(&name, s_is_whitespace);
    /* Testing the name before the missing '=' settles how severe the problem is. "foo bar" is no
       identifier and is only skipped, while "foo" alone is a valid name without an assignment and
       ends the parse. */
    if (name.len == 0 || !tazu_byte_cursor_satisfies_pred(&name, s_is_identifier)) {
        S_FAIL(context, TAZU_LL_WARN, S_RECOVERABLE, "Property definition does not begin with a valid identifier");
    }
    if (equals == NULL) {
        S_FAIL(context, TAZU_LL_WARN, S_FATAL, "Property definition does not contain the assignment operator");
    }
    struct tazu_byte_cursor value = tazu_byte_cursor_from_array(equals + 1, line.len - (size_t)(equals - line.ptr) - 1);
    value = tazu_byte_cursor_left_trim_pred(&value, s_is_whitespace);
    /* Stands before the section tests, so a value over the limit refuses the whole input even
       where the property itself would only have been skipped. */
    if (value.len > TAZU_PROFILE_VALUE_SIZE_CEILING) {
        return s_refuse_long_value(context);
    }

    if (context->current_profile == NULL) {
        if (!context->has_seen_profile) {
            S_FAIL(context, TAZU_LL_WARN, S_FATAL, "Property definition seen before any profiles");
        }
        S_FAIL(context, TAZU_LL_WARN, S_RECOVERABLE, "Property definition seen outside a profile");
    }

    struct tazu_profile_property *property = s_profile_property_new(context->collection->allocator, name, value);
    if (property == NULL || s_profile_put_property(context->current_profile, property)) {
        s_profile_property_destroy(property);
        S_FAIL(
            context,
            TAZU_LL_ERROR,
            S_FATAL,
            "Failed to add property \"%.*s\" to current profile \"%s\"",
            TAZU_BYTE_CURSOR_PRI(name),
            tazu_string_c_str(context->current_profile->name));
    }
    context->current_property = property;
    return S_OK;
}

/* Picks the handler by the first byte of the line: '[' for a declaration, whitespace for a
   continuation, otherwise a property. The test for control characters comes before the handlers,
   so no name or value they store holds one, apart from tabs and the newlines that join
   continuations. */
static enum s_problem s_parse_line(struct s_parse_context *context, struct tazu_byte_cursor line) {
    /* Input with CRLF line ends leaves a '\r' here after the split at '\n'. It has to go before
       the control character test, which would refuse the input because of it. */
    while (line.len > 0 && line.ptr[line.len - 1] == '\r') {
        --line.len;
    }
    /* These lines return before the control character test, so a comment may hold any byte. They
       also leave the current property alone, so a continuation may follow a blank line or a
       comment. */
    if (line.len == 0 || s_is_comment_start(line.ptr[0]) || tazu_byte_cursor_satisfies_pred(&line, s_is_whitespace)) {
        return S_OK;
    }
    /* A NUL would cut the value where C reads it, other controls hide in logs and terminals. */
    for (size_t i = 0; i < line.len; ++i) {
        if (s_is_control(line.ptr[i])) {
            return s_refuse(context, "holds a control character");
        }
    }
    TAZU_LOGF_TRACE(
        S_LS,
        "Parsing tazu profile line in profile \"%s\", current property: \"%s\"",
        context->current_profile ? tazu_string_c_str(context->current_profile->name) : "<None>",
        context->current_property ? tazu_string_c_str(context->current_property->name) : "<None>");

    /* In a declaration a comment mark needs no whitespace before it: "[dev]#x" becomes "[dev]".
       The cut is made on a copy, because a property value may contain '#' or ';' and needs the
       full line. */
    struct tazu_byte_cursor declaration = line;
    for (size_t i = 0; i < declaration.len; ++i) {
        if (s_is_comment_start(declaration.ptr[i])) {
            declaration.len = i;
            break;
        }
    }
    declaration = tazu_byte_cursor_right_trim_pred(&declaration, s_is_whitespace);
    if (declaration.len > 0 && declaration.ptr[0] == '[') {
        return s_parse_declaration(context, declaration);
    }

    /* Lines of whitespace alone have returned above, so this cannot be empty and its first byte
       can be read. */
    struct tazu_byte_cursor trimmed = tazu_byte_cursor_right_trim_pred(&line, s_is_whitespace);
    if (s_is_whitespace(trimmed.ptr[0])) {
        return s_parse_continuation(context, trimmed);
    }
    return s_parse_property(context, line);
}

/* Returns a collection, or NULL with an error raised for fatal and refused input. Recoverable
   problems show only in the log, so a collection that is returned may lack some of the input's
   lines. |path| serves the messages alone and may be NULL. */
static struct tazu_profile_collection *s_parse_buffer(
    struct tazu_allocator *allocator,
    const struct tazu_byte_buf *buffer,
    enum tazu_profile_source_type source,
    const struct tazu_string *path) {
    static const size_t sizes[TAZU_PROFILE_SECTION_TYPE_COUNT] = {5, 5, 5};
    struct tazu_profile_collection *collection = s_collection_new(allocator, source, sizes);
    if (collection == NULL) {
        return NULL;
    }
    struct s_parse_context context = {
        .source_file_path = path,
        .collection = collection,
        .current_line_number = 0,
    };
    struct tazu_byte_cursor input = tazu_byte_cursor_from_buf(buffer);
    struct tazu_byte_cursor line = {0};
    while (tazu_byte_cursor_next_split(&input, '\n', &line)) {
        ++context.current_line_number;
        const enum s_problem problem = s_parse_line(&context, line);
        if (problem == S_FATAL || problem == S_REFUSED) {
            TAZU_LOGF_WARN(S_LS, "Fatal error while parsing tazu profile collection");
            tazu_profile_collection_release(collection);
            /* Raised after the release, so that nothing done while the collection is destroyed can
               replace the error the caller reads. */
            tazu_raise_error(
                problem == S_REFUSED ? TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE : TAZU_ERROR_SDKUTILS_PARSE_FATAL);
            return NULL;
        }
    }
    return collection;
}

struct tazu_profile_collection *tazu_profile_collection_new_from_buffer(
    struct tazu_allocator *allocator, const struct tazu_byte_buf *buffer, enum tazu_profile_source_type source) {
    /* Drops the message of an earlier parse on this thread, so that one found afterwards belongs
       to this input. */
    tl_refusal[0] = '\0';
    return s_parse_buffer(allocator, buffer, source, NULL);
}

/* Reads the file whole, stopping past TAZU_PROFILE_FILE_SIZE_CEILING (also for a file whose length the system does not
 * know in advance). A grown buffer's old bytes are wiped: the file may hold secrets. */
static int s_read_bounded(struct tazu_byte_buf *out, struct tazu_allocator *allocator, const struct tazu_string *path) {
    *out = (struct tazu_byte_buf){0};
    /* After success the caller owns |out| and has to wipe it. Once the file is open, each failing
       path closes it and leaves no buffer behind, so the caller has nothing to clean up. */
    FILE *file = tazu_fopen(tazu_string_c_str(path), "rb");
    if (file == NULL) {
        return -1;
    }
    int64_t length = 0;
    if (tazu_file_get_length(file, &length)) {
        fclose(file);
        return -1;
    }
    const size_t ceiling = TAZU_PROFILE_FILE_SIZE_CEILING;
    /* Turns an oversized file away before reading it. The loop below tests again on the bytes it
       really gets, since the reported length may be wrong or out of date. */
    if (length < 0 || (uint64_t)length > ceiling) {
        fclose(file);
        return tazu_raise_error(TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE);
    }
    /* One byte more than the file's length: reading that byte says the file grew. */
    tazu_byte_buf_init(out, allocator, (size_t)length + 1);
    /* For a file of 10 bytes the buffer holds 11: the first read gets 10, the second asks for 1,
       gets 0 and ends the loop. If the length is reported as 0 but data follows, the capacity goes
       1, 4096, 8192 and so on, capped at the ceiling plus 1. */
    for (;;) {
        if (out->len == out->capacity) {
            /* The capacity passes the ceiling only at the ceiling plus 1, so a full buffer of that
               size proves that the file is too large. */
            if (out->capacity > ceiling) {
                fclose(file);
                tazu_byte_buf_clean_up_secure(out);
                return tazu_raise_error(TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE);
            }
            const size_t doubled = out->capacity < 4096 ? 4096 : out->capacity * 2;
            struct tazu_byte_buf grown;
            /* The cap is one above the ceiling so that a file of exactly that size still leaves a
               free byte, and the next read can find the end instead of the file being refused. */
            tazu_byte_buf_init(&grown, allocator, doubled < ceiling + 1 ? doubled : ceiling + 1);
            struct tazu_byte_cursor kept = tazu_byte_cursor_from_buf(out);
            tazu_byte_buf_append(&grown, &kept);
            tazu_byte_buf_clean_up_secure(out);
            *out = grown;
        }
        const size_t got = fread(out->buffer + out->len, 1, out->capacity - out->len, file);
        out->len += got;
        /* Zero bytes mean either the end of the file or an error, and only ferror tells which. It
           has to be asked before fclose, after which the stream may not be used. */
        if (got == 0) {
            const bool failed = ferror(file) != 0;
            fclose(file);
            if (failed) {
                tazu_byte_buf_clean_up_secure(out);
                return tazu_raise_error(TAZU_ERROR_FILE_READ_FAILURE);
            }
            return 0;
        }
    }
}

struct tazu_profile_collection *tazu_profile_collection_new_from_file(
    struct tazu_allocator *allocator, const struct tazu_string *file_path, enum tazu_profile_source_type source) {
    if (file_path == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    tl_refusal[0] = '\0';
    TAZU_LOGF_DEBUG(S_LS, "Creating profile collection from file at \"%s\"", tazu_string_c_str(file_path));
    struct tazu_byte_buf contents;
    if (s_read_bounded(&contents, allocator, file_path)) {
        /* Only the size limit leaves a refusal message. A file that cannot be opened or read is
           logged at debug level and also returns NULL, with tl_refusal still empty. */
        if (tazu_last_error() == TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE) {
            snprintf(
                tl_refusal,
                sizeof(tl_refusal),
                "%s: larger than %zu bytes",
                tazu_string_c_str(file_path),
                (size_t)TAZU_PROFILE_FILE_SIZE_CEILING);
            TAZU_LOGF_ERROR(S_LS, "Refusing %s", tl_refusal);
            return NULL;
        }
        TAZU_LOGF_DEBUG(S_LS, "Failed to read file at \"%s\"", tazu_string_c_str(file_path));
        return NULL;
    }
    struct tazu_profile_collection *collection = s_parse_buffer(allocator, &contents, source, file_path);
    /* The collection holds strings of its own, so the contents can be wiped here whether or not
       the parse succeeded. */
    tazu_byte_buf_clean_up_secure(&contents);
    return collection;
}

/* ---- merging ---- */

static int s_merge_property(struct tazu_profile *destination, const struct tazu_profile_property *source) {
    struct tazu_allocator *allocator = destination->allocator;
    /* The lookup returns const for outside readers. The destination is still being built by the
       merge, so its property may be changed here. */
    struct tazu_profile_property *target =
        (struct tazu_profile_property *)tazu_profile_get_property(destination, source->name);
    const size_t sub_properties = s_property_sub_property_count(source);
    if (target == NULL) {
        /* Made with the source's value: a plain one then makes no table of sub-properties. */
        target = s_profile_property_new(
            allocator, tazu_byte_cursor_from_string(source->name), tazu_byte_cursor_from_string(source->value));
        if (target == NULL || s_profile_put_property(destination, target)) {
            s_profile_property_destroy(target);
            return -1;
        }
    } else {
        if (target->value->len > 0) {
            /* The name only: the value may be a secret key or a token. */
            TAZU_LOGF_DEBUG(S_LS, "property \"%s\" has value replaced during merge", tazu_string_c_str(source->name));
        }
        /* Only the value is exchanged. The property object stays, because its name is the key of
           the entry that holds it. Copying before the old value is destroyed keeps the target
           whole if the copy fails. */
        struct tazu_string *value = tazu_string_new_from_string(allocator, source->value);
        if (value == NULL) {
            return -1;
        }
        tazu_string_destroy_secure(target->value);
        target->value = value;
    }
    /* Copied and not worked out from the value. A source with sub-properties holds text such as a
       newline and "a = 1", so s_profile_property_new saw a value that was not empty and set the
       flag to false. */
    target->is_empty_valued = source->is_empty_valued;
    if (sub_properties == 0) {
        return 0;
    }
    /* Sized before the copy, as a profile's table is (s_table_size_for). */
    if (s_property_make_sub_properties(target, s_table_size_for(sub_properties))) {
        return -1;
    }
    /* The source surely has a table here, since a property without one counted 0 sub-properties
       and returned above. */
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&source->sub_properties); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        const struct tazu_string *key = iter.element.key;
        if (tazu_profile_property_get_sub_property(target, key) != NULL) {
            TAZU_LOGF_DEBUG(
                S_LS,
                "subproperty \"%s\" of property \"%s\" had value overridden during property merge",
                tazu_string_c_str(key),
                tazu_string_c_str(target->name));
            tazu_hash_table_remove(&target->sub_properties, key, NULL, NULL);
        }
        struct tazu_string *key_copy = tazu_string_new_from_string(allocator, key);
        struct tazu_string *value_copy = tazu_string_new_from_string(allocator, iter.element.value);
        if (key_copy == NULL || value_copy == NULL ||
            tazu_hash_table_put(&target->sub_properties, key_copy, value_copy, NULL)) {
            tazu_string_destroy(key_copy);
            tazu_string_destroy_secure(value_copy);
            return -1;
        }
    }
    return 0;
}

/* Merges |source| into |destination|; |later|, merged after it (or NULL), only sizes the sections made here. */
static int s_merge_collection(
    struct tazu_profile_collection *destination,
    const struct tazu_profile_collection *source,
    const struct tazu_profile_collection *later) {
    /* Sections match by type and name. One that the destination lacks is made first, then the
       properties are copied in, so |source| is left unchanged and shares no strings with the
       result. */
    for (size_t section = 0; section < TAZU_PROFILE_SECTION_TYPE_COUNT; ++section) {
        struct tazu_hash_table *table = &destination->sections[section];
        for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&source->sections[section]); !tazu_hash_iter_done(&iter);
             tazu_hash_iter_next(&iter)) {
            const struct tazu_profile *source_profile = iter.element.value;
            struct tazu_hash_element *element = NULL;
            tazu_hash_table_find(table, source_profile->name, &element);
            struct tazu_profile *target = element ? element->value : NULL;
            if (target == NULL) {
                /* Room for the properties of both inputs at once: 10 in |source| and 5 in |later|
                   make 15, for which s_profile_new asks 15 + 0 + 2 = 17. Names that occur in both
                   count twice, so the estimate can only be too high. */
                const struct tazu_profile *other =
                    later != NULL ? tazu_profile_collection_get_section(later, section, source_profile->name) : NULL;
                const size_t expected = tazu_profile_get_property_count(source_profile) +
                                        (other != NULL ? tazu_profile_get_property_count(other) : 0);
                target = s_profile_new(
                    destination->allocator,
                    tazu_byte_cursor_from_string(source_profile->name),
                    source_profile->has_profile_prefix,
                    expected);
                if (target == NULL || tazu_hash_table_put(table, target->name, target, NULL)) {
                    s_profile_destroy(target);
                    return -1;
                }
            }
            /* The source merged last decides. A profile declared as "[profile dev]" in config and
               "[dev]" in credentials ends up without the prefix flag. */
            target->has_profile_prefix = source_profile->has_profile_prefix;
            for (struct tazu_hash_iter property_iter = tazu_hash_iter_begin(&source_profile->properties);
                 !tazu_hash_iter_done(&property_iter);
                 tazu_hash_iter_next(&property_iter)) {
                if (s_merge_property(target, property_iter.element.value)) {
                    return -1;
                }
            }
        }
    }
    return 0;
}

/* Config goes in first and credentials second, so the credentials value stands where both define a
   property. Either input may be NULL, and two NULLs give an empty collection. The result holds
   copies, so the inputs can be released independently of it. */
struct tazu_profile_collection *tazu_profile_collection_new_from_merge(
    struct tazu_allocator *allocator,
    const struct tazu_profile_collection *config_profiles,
    const struct tazu_profile_collection *credentials_profiles) {
    size_t sizes[TAZU_PROFILE_SECTION_TYPE_COUNT];
    for (size_t i = 0; i < TAZU_PROFILE_SECTION_TYPE_COUNT; ++i) {
        /* With 2 profiles on one side and 3 on the other this asks for 5 + 0 + 2 = 7, enough even
           if they have no name in common. */
        sizes[i] = s_table_size_for(
            tazu_profile_collection_get_section_count(config_profiles, i) +
            tazu_profile_collection_get_section_count(credentials_profiles, i));
    }
    struct tazu_profile_collection *merged = s_collection_new(allocator, TAZU_PROFILE_SOURCE_NONE, sizes);
    if (merged == NULL) {
        return NULL;
    }
    if (config_profiles != NULL && s_merge_collection(merged, config_profiles, credentials_profiles)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to merge config profile set");
        tazu_profile_collection_release(merged);
        return NULL;
    }
    if (credentials_profiles != NULL && s_merge_collection(merged, credentials_profiles, NULL)) {
        TAZU_LOGF_ERROR(S_LS, "Failed to merge credentials profile set");
        tazu_profile_collection_release(merged);
        return NULL;
    }
    return merged;
}

/* ---- paths and the profile name ---- */

static struct tazu_string *s_expand_path(struct tazu_allocator *allocator, struct tazu_byte_cursor path) {
    /* Rebuilds the path segment by segment after normalizing its separators, with a leading "~"
       replaced: where the home directory is "/home/u", "~/.tazu/config" becomes
       "/home/u/.tazu/config". Only a whole first segment counts, so "~x/a" keeps its tilde. The
       caller owns the result, which is NULL for an empty path or a failed step. */
    if (path.len == 0) {
        return NULL;
    }
    struct tazu_byte_buf normalized;
    tazu_byte_buf_init_copy_from_cursor(&normalized, allocator, path);
    tazu_normalize_directory_separator(&normalized);
    const char separator = tazu_get_platform_directory_separator();

    struct tazu_byte_buf result;
    /* Only a starting size. The home directory can make the result longer than the input, hence
       the appends that grow the buffer. */
    tazu_byte_buf_init(&result, allocator, normalized.len + 1);
    struct tazu_string *home = NULL;
    struct tazu_string *out = NULL;
    struct tazu_byte_cursor input = tazu_byte_cursor_from_buf(&normalized);
    struct tazu_byte_cursor segment = {0};
    bool first = true;
    while (tazu_byte_cursor_next_split(&input, separator, &segment)) {
        /* The split drops the separators, so one is put back before each segment but the first. */
        if (!first && tazu_byte_buf_append_byte_dynamic(&result, (uint8_t)separator)) {
            goto done;
        }
        if (first && tazu_byte_cursor_eq_c_str(&segment, "~")) {
            home = tazu_get_home_directory(allocator);
            if (home == NULL) {
                goto done;
            }
            struct tazu_byte_cursor home_cursor = tazu_byte_cursor_from_string(home);
            if (tazu_byte_buf_append_dynamic(&result, &home_cursor)) {
                goto done;
            }
        } else if (tazu_byte_buf_append_dynamic(&result, &segment)) {
            goto done;
        }
        first = false;
    }
    if (result.len > 0) {
        out = tazu_string_new_from_buf(allocator, &result);
    }
/* Success and failure both end here. |home| and |out| start as NULL, so a jump out of the loop
   releases what was made so far and returns NULL. */
done:
    tazu_string_destroy(home);
    tazu_byte_buf_clean_up(&result);
    tazu_byte_buf_clean_up(&normalized);
    return out;
}

static struct tazu_string *s_resolve_file_path(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *override_path,
    const char *variable,
    const char *fallback) {
    /* The pointer is tested, not the length. An override with a pointer but no bytes still counts
       as given, and s_expand_path turns it into NULL without the variable or the fallback being
       tried. */
    if (override_path != NULL && override_path->ptr != NULL) {
        return s_expand_path(allocator, *override_path);
    }
    struct tazu_string *from_environment = tazu_get_env(allocator, variable);
    struct tazu_string *result = NULL;
    /* A variable that is found ends the search, even when its path cannot be expanded. The result
       is then NULL and |fallback| is not used. */
    if (from_environment != NULL) {
        result = s_expand_path(allocator, tazu_byte_cursor_from_string(from_environment));
        tazu_string_destroy(from_environment);
        return result;
    }
    return s_expand_path(allocator, tazu_byte_cursor_from_c_str(fallback));
}

struct tazu_string *
tazu_get_credentials_file_path(struct tazu_allocator *allocator, const struct tazu_byte_cursor *override_path) {
    return s_resolve_file_path(allocator, override_path, "TAZU_SHARED_CREDENTIALS_FILE", "~/.tazu/credentials");
}

struct tazu_string *
tazu_get_config_file_path(struct tazu_allocator *allocator, const struct tazu_byte_cursor *override_path) {
    return s_resolve_file_path(allocator, override_path, "TAZU_CONFIG_FILE", "~/.tazu/config");
}

/* Follows the same order as the file paths: override, environment, then a fixed fallback. The name
   is taken as it stands, with no "~" expansion and no check that such a profile exists. The caller
   owns the string. */
struct tazu_string *
tazu_get_profile_name(struct tazu_allocator *allocator, const struct tazu_byte_cursor *override_name) {
    if (override_name != NULL && override_name->ptr != NULL) {
        return tazu_string_new_from_cursor(allocator, override_name);
    }
    struct tazu_string *from_environment = tazu_get_env(allocator, "TAZU_PROFILE");
    if (from_environment != NULL) {
        return from_environment;
    }
    return tazu_string_new_from_c_str(allocator, "default");
}
