/*
 * Sets up and tears down the HTTP library's process-wide state and translates between protocol
 * text and enumerations. Initialisation first fills arrays that map enumerators to text, then
 * builds hash tables whose keys point into those arrays, so method and header look-ups work only
 * between tazu_http_library_init and tazu_http_library_clean_up. A header look-up passes a cheap
 * length and first-byte test before anything is hashed, and text that is not found becomes the
 * UNKNOWN enumerator. The tables are plain statics, so set-up and clean-up must not overlap with
 * look-ups on other threads. Version text, status text and the masking of secret values use
 * constant data and need no set-up.
 */
#include <tazu/http/http.h>

#include "private/hpack.h"
#include "private/http_impl.h"
#include "private/strutil.h"

#include <tazu/cal/cal.h>
#include <tazu/common/assert.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/thread.h>
#include <tazu/compression/compression.h>
#include <tazu/io/io.h>

#include <stdbool.h>

#define S_LIB_NAME "tazu-c-http"

/* The comma at the end of each row lets the list macros expand straight into the braces of an
   array initialiser. */
#define S_ERROR_ROW(name, message) TAZU_DEFINE_ERROR_INFO(name, message, S_LIB_NAME),
#define S_SUBJECT_ROW(name, text, description) TAZU_DEFINE_LOG_SUBJECT_INFO(name, text, description),

static const struct tazu_error_info s_errors[] = {TAZU_HTTP_ERROR_LIST(S_ERROR_ROW)};

/* Lookups index the table by code: one row per code from the block's start, and the block not overrun. */
TAZU_STATIC_ASSERT(TAZU_ARRAY_SIZE(s_errors) == TAZU_ERROR_HTTP_AFTER_LAST_ - TAZU_ERROR_HTTP_UNKNOWN);
TAZU_STATIC_ASSERT(TAZU_ERROR_HTTP_UNKNOWN == TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_HTTP_PACKAGE_ID));
TAZU_STATIC_ASSERT(TAZU_ERROR_HTTP_AFTER_LAST_ <= TAZU_ERROR_HTTP_END_RANGE);

static const struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = TAZU_ARRAY_SIZE(s_errors),
};

static const struct tazu_log_subject_info s_log_subjects[] = {TAZU_HTTP_LOG_SUBJECT_LIST(S_SUBJECT_ROW)};

/* The same rule as for the errors. Only the number of rows and the ends of the range are compared,
   so rows in the wrong order would still compile and give subjects each other's names. */
TAZU_STATIC_ASSERT(TAZU_ARRAY_SIZE(s_log_subjects) == TAZU_LS_HTTP_AFTER_LAST_ - TAZU_LS_HTTP_GENERAL);
TAZU_STATIC_ASSERT(TAZU_LS_HTTP_GENERAL == TAZU_LOG_SUBJECT_BEGIN_RANGE(TAZU_C_HTTP_PACKAGE_ID));
TAZU_STATIC_ASSERT(TAZU_LS_HTTP_AFTER_LAST_ <= TAZU_LS_HTTP_LAST);

static const struct tazu_log_subject_info_list s_log_subject_list = {
    .subject_list = s_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_log_subjects),
};

/* A flag, not a count: however many times the library was initialised, the first clean-up tears it
   down. */
static bool s_library_initialized = false;

/* The hash tables keep pointers to these elements as keys, so the contents must not change while a
   table is in use. The slot for UNKNOWN stays empty and is never entered in a table. */
static struct tazu_byte_cursor s_method_enum_to_str[TAZU_HTTP_METHOD_COUNT];
static struct tazu_hash_table s_method_str_to_enum;

static struct tazu_byte_cursor s_header_enum_to_str[TAZU_HTTP_HEADER_COUNT];
/* Both header tables take their keys from s_header_enum_to_str. This one folds case and the next
   compares exact bytes, so "Host" is found here and missed there. */
static struct tazu_hash_table s_header_str_to_enum;
static struct tazu_hash_table s_lowercase_header_str_to_enum;
/* Most names a peer sends are none of ours ("X-..."): these let a lookup skip the hashing for them. */
static bool s_header_first_bytes[256];
/* Taken from the names themselves during set-up: 2 for "te" and 19 for "proxy-authorization". */
static size_t s_header_min_length;
static size_t s_header_max_length;

/* Designated initialisers tie each text to its enumerator, whatever the order of the rows. The
   "Unknown" entry also serves values that are out of range. */
static const struct tazu_byte_cursor s_version_enum_to_str[TAZU_HTTP_VERSION_COUNT] = {
    [TAZU_HTTP_VERSION_UNKNOWN] = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("Unknown"),
    [TAZU_HTTP_VERSION_1_0] = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("HTTP/1.0"),
    [TAZU_HTTP_VERSION_1_1] = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("HTTP/1.1"),
    [TAZU_HTTP_VERSION_2] = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("HTTP/2"),
};

/* The table hands over its key pointer, which is the address of a cursor and not of the text. */
static uint64_t s_hash_cursor(const void *key) {
    return tazu_strutil_hash_bytes(*(const struct tazu_byte_cursor *)key);
}

static bool s_cursor_eq(const void *a, const void *b) {
    return tazu_strutil_bytes_eq(*(const struct tazu_byte_cursor *)a, *(const struct tazu_byte_cursor *)b);
}

static bool s_cursor_eq_ignore_case(const void *a, const void *b) {
    return tazu_byte_cursor_eq_ignore_case(a, b);
}

/* Maps each string from |start_index| up to but not including |end_index| to its own index. The
   keys are the addresses of the array's elements, so |str_array| has to outlive the table. */
static void s_init_str_to_enum_hash_table(
    struct tazu_hash_table *table,
    struct tazu_allocator *alloc,
    struct tazu_byte_cursor *str_array,
    int start_index,
    int end_index,
    bool ignore_case) {

    /* Hash and equality are chosen as a pair. Strings that compare equal must hash alike: with an
       exact hash and a case-folding comparison, "Host" and "host" would usually be sought in
       different places. */
    int err = tazu_hash_table_init(
        table,
        alloc,
        (size_t)(end_index - start_index),
        ignore_case ? tazu_hash_byte_cursor_ptr_ignore_case : s_hash_cursor,
        ignore_case ? s_cursor_eq_ignore_case : s_cursor_eq,
        NULL,
        NULL);
    TAZU_FATAL_ASSERT(!err);

    for (int i = start_index; i < end_index; ++i) {
        int was_created = 0;
        TAZU_FATAL_ASSERT(str_array[i].ptr && "Missing enum string");
        /* The value is the enumeration itself, kept in the pointer slot. */
        err = tazu_hash_table_put(table, &str_array[i], (void *)(size_t)i, &was_created);
        /* Nothing created means that two enumerators share a text, or differ only in case in the
           folding table. One would hide the other, so start-up stops instead. */
        TAZU_FATAL_ASSERT(!err && was_created);
    }
}

/* Returns the enumerator, or -1 when the text is not in the table; the public look-ups turn -1
   into their UNKNOWN value. */
static int s_find_in_str_to_enum_hash_table(const struct tazu_hash_table *table, struct tazu_byte_cursor *key) {
    struct tazu_hash_element *elem = NULL;
    tazu_hash_table_find(table, key, &elem);
    if (elem == NULL) {
        return -1;
    }
    size_t value = (size_t)elem->value;
    /* The tables are filled from one past UNKNOWN, which keeps 0 out of them; a 0 here would mean
       a damaged entry. */
    TAZU_FATAL_ASSERT(value != 0 && "enum_value");
    return (int)value;
}

/* Each method between UNKNOWN and COUNT needs a line here, or the missing-string assertion stops
   start-up. Matching is exact, as HTTP methods are case-sensitive: "get" is unknown, and so is
   "POST", which has no enumerator. */
static void s_methods_init(struct tazu_allocator *alloc) {
    s_method_enum_to_str[TAZU_HTTP_METHOD_GET] = tazu_byte_cursor_from_c_str("GET");
    s_method_enum_to_str[TAZU_HTTP_METHOD_HEAD] = tazu_byte_cursor_from_c_str("HEAD");
    s_method_enum_to_str[TAZU_HTTP_METHOD_CONNECT] = tazu_byte_cursor_from_c_str("CONNECT");
    s_init_str_to_enum_hash_table(
        &s_method_str_to_enum,
        alloc,
        s_method_enum_to_str,
        TAZU_HTTP_METHOD_UNKNOWN + 1,
        TAZU_HTTP_METHOD_COUNT,
        false);
}

static void s_headers_init(struct tazu_allocator *alloc) {
    /* The names must be lowercase: the exact table could not find a lowercase name under any other
       spelling, and the first-byte flags below are widened from lower to upper case only. Each
       enumerator past UNKNOWN needs a row, since the loop reads the first byte of every name. */
    static const char *const s_names[TAZU_HTTP_HEADER_COUNT] = {
        [TAZU_HTTP_HEADER_METHOD] = ":method",
        [TAZU_HTTP_HEADER_SCHEME] = ":scheme",
        [TAZU_HTTP_HEADER_AUTHORITY] = ":authority",
        [TAZU_HTTP_HEADER_PATH] = ":path",
        [TAZU_HTTP_HEADER_STATUS] = ":status",
        [TAZU_HTTP_HEADER_CONNECTION] = "connection",
        [TAZU_HTTP_HEADER_CONTENT_LENGTH] = "content-length",
        [TAZU_HTTP_HEADER_EXPECT] = "expect",
        [TAZU_HTTP_HEADER_TRANSFER_ENCODING] = "transfer-encoding",
        [TAZU_HTTP_HEADER_COOKIE] = "cookie",
        [TAZU_HTTP_HEADER_SET_COOKIE] = "set-cookie",
        [TAZU_HTTP_HEADER_HOST] = "host",
        [TAZU_HTTP_HEADER_CACHE_CONTROL] = "cache-control",
        [TAZU_HTTP_HEADER_MAX_FORWARDS] = "max-forwards",
        [TAZU_HTTP_HEADER_PRAGMA] = "pragma",
        [TAZU_HTTP_HEADER_RANGE] = "range",
        [TAZU_HTTP_HEADER_TE] = "te",
        [TAZU_HTTP_HEADER_CONTENT_ENCODING] = "content-encoding",
        [TAZU_HTTP_HEADER_CONTENT_TYPE] = "content-type",
        [TAZU_HTTP_HEADER_CONTENT_RANGE] = "content-range",
        [TAZU_HTTP_HEADER_TRAILER] = "trailer",
        [TAZU_HTTP_HEADER_WWW_AUTHENTICATE] = "www-authenticate",
        [TAZU_HTTP_HEADER_AUTHORIZATION] = "authorization",
        [TAZU_HTTP_HEADER_PROXY_AUTHENTICATE] = "proxy-authenticate",
        [TAZU_HTTP_HEADER_PROXY_AUTHORIZATION] = "proxy-authorization",
        [TAZU_HTTP_HEADER_AGE] = "age",
        [TAZU_HTTP_HEADER_EXPIRES] = "expires",
        [TAZU_HTTP_HEADER_DATE] = "date",
        [TAZU_HTTP_HEADER_LOCATION] = "location",
        [TAZU_HTTP_HEADER_RETRY_AFTER] = "retry-after",
        [TAZU_HTTP_HEADER_VARY] = "vary",
        [TAZU_HTTP_HEADER_WARNING] = "warning",
        [TAZU_HTTP_HEADER_UPGRADE] = "upgrade",
        [TAZU_HTTP_HEADER_KEEP_ALIVE] = "keep-alive",
        [TAZU_HTTP_HEADER_PROXY_CONNECTION] = "proxy-connection",
    };
    /* Starting from the opposite extremes lets the first name set both bounds, also when the
       library is initialised again after a clean-up. */
    s_header_min_length = SIZE_MAX;
    s_header_max_length = 0;
    for (int i = TAZU_HTTP_HEADER_UNKNOWN + 1; i < TAZU_HTTP_HEADER_COUNT; ++i) {
        struct tazu_byte_cursor name = tazu_byte_cursor_from_c_str(s_names[i]);
        s_header_enum_to_str[i] = name;
        uint8_t first = name.ptr[0];
        s_header_first_bytes[first] = true;
        /* Look-ups that ignore case need both forms of a letter: "host" marks 'h' and 'H', while
           ":path" marks only ':'. */
        if (first >= 'a' && first <= 'z') {
            s_header_first_bytes[first - 'a' + 'A'] = true;
        }
        s_header_min_length = name.len < s_header_min_length ? name.len : s_header_min_length;
        s_header_max_length = name.len > s_header_max_length ? name.len : s_header_max_length;
    }
    /* Both tables are built after the loop because they store pointers into the finished array and
       assert that every text is there. */
    s_init_str_to_enum_hash_table(
        &s_header_str_to_enum, alloc, s_header_enum_to_str, TAZU_HTTP_HEADER_UNKNOWN + 1, TAZU_HTTP_HEADER_COUNT, true);
    s_init_str_to_enum_hash_table(
        &s_lowercase_header_str_to_enum,
        alloc,
        s_header_enum_to_str,
        TAZU_HTTP_HEADER_UNKNOWN + 1,
        TAZU_HTTP_HEADER_COUNT,
        false);
}

/* Calls after the first do nothing, and their |alloc| is ignored. The flag is a plain bool, so the
   first call has to finish before other threads use the library. */
void tazu_http_library_init(struct tazu_allocator *alloc) {
    if (s_library_initialized) {
        return;
    }
    s_library_initialized = true;

    /* The websocket handshake's SHA-1. */
    tazu_cal_library_init(alloc);
    /* The libraries underneath come up before this one's own tables, and clean-up takes them down
       in the opposite order, after the tables. */
    tazu_io_library_init(alloc);
    tazu_compression_library_init(alloc);
    tazu_register_error_info(&s_error_list);
    tazu_register_log_subject_info_list(&s_log_subject_list);
    s_methods_init(alloc);
    s_headers_init(alloc);
    tazu_hpack_static_table_init(alloc);
}

/* Does nothing when the library is not initialised. Afterwards the method and header look-ups must
   not be used until tazu_http_library_init has run again, which rebuilds all three tables. */
void tazu_http_library_clean_up(void) {
    if (!s_library_initialized) {
        return;
    }
    s_library_initialized = false;

    /* Managed threads are waited for first, as they could still be logging or looking up names in
       what is released below. */
    tazu_thread_join_all_managed();
    tazu_unregister_error_info(&s_error_list);
    tazu_unregister_log_subject_info_list(&s_log_subject_list);
    tazu_hash_table_clean_up(&s_method_str_to_enum);
    tazu_hash_table_clean_up(&s_header_str_to_enum);
    tazu_hash_table_clean_up(&s_lowercase_header_str_to_enum);
    tazu_hpack_static_table_clean_up();
    tazu_compression_library_clean_up();
    tazu_io_library_clean_up();
    tazu_cal_library_clean_up();
}

void tazu_http_fatal_assert_library_initialized(void) {
    if (!s_library_initialized) {
        TAZU_LOGF_FATAL(
            TAZU_LS_HTTP_GENERAL,
            "tazu_http_library_init() must be called before using any functionality in tazu-c-http.");
        /* Always fails here, since the branch is taken only when the flag is false; the log line
           comes first so that the reason is out before the process stops. */
        TAZU_FATAL_ASSERT(s_library_initialized);
    }
}

enum tazu_http_method tazu_http_str_to_method(struct tazu_byte_cursor cursor) {
    int method = s_find_in_str_to_enum_hash_table(&s_method_str_to_enum, &cursor);
    return method < 0 ? TAZU_HTTP_METHOD_UNKNOWN : (enum tazu_http_method)method;
}

/* True means only that the name is worth hashing; false is final. "x-custom" is turned away
   because no known name starts with 'x', while "cookies" passes and then fails in the table. The
   length tests come before the first byte is read, so an empty cursor is never dereferenced. */
static bool s_may_be_known_header(struct tazu_byte_cursor cursor) {
    return cursor.len > 0 && cursor.len >= s_header_min_length && cursor.len <= s_header_max_length &&
           s_header_first_bytes[cursor.ptr[0]];
}

/* Ignores case, so "Content-Type" and "content-type" give the same enumerator. */
enum tazu_http_header_name tazu_http_str_to_header_name(struct tazu_byte_cursor cursor) {
    if (!s_may_be_known_header(cursor)) {
        return TAZU_HTTP_HEADER_UNKNOWN;
    }
    int header = s_find_in_str_to_enum_hash_table(&s_header_str_to_enum, &cursor);
    return header < 0 ? TAZU_HTTP_HEADER_UNKNOWN : (enum tazu_http_header_name)header;
}

/* For names that must already be lowercase, as in HTTP/2. "Content-Type" passes the shared first
   test, which admits capitals, but the exact table does not hold it and the result is UNKNOWN. */
enum tazu_http_header_name tazu_http_lowercase_str_to_header_name(struct tazu_byte_cursor cursor) {
    if (!s_may_be_known_header(cursor)) {
        return TAZU_HTTP_HEADER_UNKNOWN;
    }
    int header = s_find_in_str_to_enum_hash_table(&s_lowercase_header_str_to_enum, &cursor);
    return header < 0 ? TAZU_HTTP_HEADER_UNKNOWN : (enum tazu_http_header_name)header;
}

struct tazu_byte_cursor tazu_http_version_to_str(enum tazu_http_version version) {
    /* The casts make the lower bound work even where the enumeration's underlying type is
       unsigned; any value outside the array reads as "Unknown". */
    if ((int)version < TAZU_HTTP_VERSION_UNKNOWN || (int)version >= TAZU_HTTP_VERSION_COUNT) {
        version = TAZU_HTTP_VERSION_UNKNOWN;
    }
    return s_version_enum_to_str[version];
}

/* Compares text and not enumerators, because the "x-" names have none. Case is ignored, so
   "Authorization" matches too. A name missing from the list counts as not secret, and its value
   reaches the log unmasked, so new credential headers belong here. */
bool tazu_http_header_value_is_secret(struct tazu_byte_cursor name) {
    static const char *const s_secret_names[] = {
        "authorization",
        "proxy-authorization",
        "cookie",
        "set-cookie",
        "x-kexo-security-token",
        "x-kexo-stowasession-token",
        "x-tazu-hostra-metadata-token",
        "x-kexo-sso_bearer_token",
    };
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(s_secret_names); ++i) {
        if (tazu_byte_cursor_eq_c_str_ignore_case(&name, s_secret_names[i])) {
            return true;
        }
    }
    return false;
}

/* No text is copied: the result is either a literal or |value| itself, and in the second case it
   is valid only as long as the caller's bytes are. */
struct tazu_byte_cursor tazu_http_header_value_for_log(struct tazu_byte_cursor name, struct tazu_byte_cursor value) {
    if (tazu_http_header_value_is_secret(name)) {
        return tazu_byte_cursor_from_c_str("<masked>");
    }
    return value;
}

/* Returns string literals, which the caller must not free. */
const char *tazu_http_status_text(int status_code) {
    switch (status_code) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        /* Codes without a phrase above, such as 299, 306 or 418, give an empty string and not
           NULL, so the result can be printed without a test. */
        default:
            return "";
    }
}
