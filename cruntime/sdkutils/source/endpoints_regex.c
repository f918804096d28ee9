#include "private/endpoints_types_impl.h"

#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>

#define S_LS TAZU_LS_SDKUTILS_ENDPOINTS_REGEX
#define S_MAX_PATTERN 60
#define S_MAX_TEXT 50
#define S_MAX_ALTERNATIVES 20

/* A whole-text pattern of the partitions' kind: no backtracking, groups only of plain alternatives. */
enum s_symbol_kind {
    TAZU_ENDPOINTS_REGEX_ANY = 0,
    TAZU_ENDPOINTS_REGEX_STAR = 1,
    TAZU_ENDPOINTS_REGEX_PLUS = 2,
    TAZU_ENDPOINTS_REGEX_DIGIT = 3,
    TAZU_ENDPOINTS_REGEX_WORD_CHAR = 4,
    TAZU_ENDPOINTS_REGEX_LITERAL = 5,
    TAZU_ENDPOINTS_REGEX_GROUP = 6,
};

struct s_symbol {
    enum s_symbol_kind kind;
    uint8_t literal;
    struct tazu_string *group; /* "a|b|c" */
};

struct tazu_endpoints_regex {
    struct tazu_allocator *allocator;
    struct tazu_array_list symbols; /* of struct s_symbol */
};

static int s_refuse(int error, const char *message) {
    TAZU_LOGF_ERROR(S_LS, "%s", message);
    return tazu_raise_error(error);
}

void tazu_endpoints_regex_destroy(struct tazu_endpoints_regex *regex) {
    if (regex == NULL) {
        return;
    }
    for (size_t i = 0; i < tazu_array_list_length(&regex->symbols); ++i) {
        struct s_symbol *symbol = NULL;
        tazu_array_list_get_at_ptr(&regex->symbols, (void **)&symbol, i);
        tazu_string_destroy(symbol->group);
    }
    tazu_array_list_clean_up(&regex->symbols);
    tazu_mem_release(regex->allocator, regex);
}

static int s_validate_group(struct tazu_byte_cursor group) {
    if (group.len == 0) {
        return s_refuse(TAZU_ERROR_INVALID_ARGUMENT, "Invalid regex pattern. Empty group.");
    }
    for (size_t i = 0; i < group.len; ++i) {
        if (!tazu_isalnum(group.ptr[i]) && group.ptr[i] != '|') {
            return s_refuse(
                TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX,
                "Unsupported regex pattern. Only alternation groups are supported.");
        }
    }
    struct tazu_byte_cursor alternatives[S_MAX_ALTERNATIVES];
    size_t count = 0;
    struct tazu_byte_cursor piece = {0};
    while (tazu_byte_cursor_next_split(&group, '|', &piece)) {
        if (count == S_MAX_ALTERNATIVES) {
            return s_refuse(
                TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX,
                "Unsupported regex pattern. Too many element in alternation");
        }
        if (piece.len == 0) {
            return s_refuse(TAZU_ERROR_INVALID_ARGUMENT, "Invalid regex pattern. Alternation element cannot be empty");
        }
        alternatives[count++] = piece;
    }
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < count; ++j) {
            if (i != j && tazu_byte_cursor_starts_with(&alternatives[j], &alternatives[i])) {
                return s_refuse(
                    TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX,
                    "Unsupported regex pattern. One alternation element cannot be a prefix of another "
                    "element.");
            }
        }
    }
    return 0;
}

static int s_validate(const struct tazu_endpoints_regex *regex) {
    size_t count = tazu_array_list_length(&regex->symbols);
    for (size_t i = 0; i < count; ++i) {
        struct s_symbol *symbol = NULL;
        tazu_array_list_get_at_ptr(&regex->symbols, (void **)&symbol, i);
        if (symbol->kind == TAZU_ENDPOINTS_REGEX_GROUP) {
            if (s_validate_group(tazu_byte_cursor_from_string(symbol->group))) {
                return -1;
            }
            continue;
        }
        if (symbol->kind != TAZU_ENDPOINTS_REGEX_STAR && symbol->kind != TAZU_ENDPOINTS_REGEX_PLUS) {
            continue;
        }
        if (i == 0) {
            return s_refuse(
                TAZU_ERROR_INVALID_ARGUMENT, "Invalid regex pattern. Regex cannot start with star or plus.");
        }
        struct s_symbol *previous = NULL;
        tazu_array_list_get_at_ptr(&regex->symbols, (void **)&previous, i - 1);
        if (previous->kind == TAZU_ENDPOINTS_REGEX_STAR || previous->kind == TAZU_ENDPOINTS_REGEX_PLUS) {
            return s_refuse(
                TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX,
                "Unsupported regex pattern. Star or plus after unsupported character.");
        }
        if (i + 1 < count) {
            struct s_symbol *next = NULL;
            tazu_array_list_get_at_ptr(&regex->symbols, (void **)&next, i + 1);
            if (next->kind != TAZU_ENDPOINTS_REGEX_LITERAL || next->literal != '-') {
                return s_refuse(
                    TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX,
                    "Unsupported regex pattern. Star or plus must be followed by - delimiter.");
            }
        }
    }
    return 0;
}

struct tazu_endpoints_regex *tazu_endpoints_regex_new(struct tazu_allocator *allocator, struct tazu_byte_cursor regex) {
    if (regex.len < 1 || regex.len > S_MAX_PATTERN) {
        TAZU_LOGF_ERROR(S_LS, "Invalid regex pattern size. Must be between 1 and %d", S_MAX_PATTERN);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    if (regex.len < 2 || regex.ptr[0] != '^' || regex.ptr[regex.len - 1] != '$') {
        s_refuse(
            TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX,
            "Unsupported regex pattern. Supported patterns must match the whole text.");
        return NULL;
    }
    struct tazu_endpoints_regex *compiled = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_endpoints_regex));
    compiled->allocator = allocator;
    tazu_array_list_init_dynamic(&compiled->symbols, allocator, regex.len, sizeof(struct s_symbol));

    struct tazu_byte_cursor body = tazu_byte_cursor_from_array(regex.ptr + 1, regex.len - 2);
    for (size_t i = 0; i < body.len; ++i) {
        uint8_t c = body.ptr[i];
        struct s_symbol symbol = {.kind = TAZU_ENDPOINTS_REGEX_LITERAL, .literal = c};
        if (c == '.') {
            symbol.kind = TAZU_ENDPOINTS_REGEX_ANY;
        } else if (c == '*') {
            symbol.kind = TAZU_ENDPOINTS_REGEX_STAR;
        } else if (c == '+') {
            symbol.kind = TAZU_ENDPOINTS_REGEX_PLUS;
        } else if (c == '\\') {
            if (i + 1 == body.len) {
                s_refuse(TAZU_ERROR_INVALID_ARGUMENT, "Invalid regex pattern. Pattern ends with escape character.");
                goto on_error;
            }
            uint8_t escaped = body.ptr[++i];
            if (escaped == 'd') {
                symbol.kind = TAZU_ENDPOINTS_REGEX_DIGIT;
            } else if (escaped == 'w') {
                symbol.kind = TAZU_ENDPOINTS_REGEX_WORD_CHAR;
            } else {
                symbol.literal = escaped;
            }
        } else if (c == '(') {
            size_t close = i + 1;
            while (close < body.len && body.ptr[close] != ')') {
                if (body.ptr[close] == '(') {
                    s_refuse(TAZU_ERROR_INVALID_ARGUMENT, "Invalid regex pattern. Invalid group syntax.");
                    goto on_error;
                }
                ++close;
            }
            if (close == body.len) {
                s_refuse(TAZU_ERROR_INVALID_ARGUMENT, "Invalid regex pattern. Missing closing parenthesis.");
                goto on_error;
            }
            symbol.kind = TAZU_ENDPOINTS_REGEX_GROUP;
            symbol.group = tazu_string_new_from_array(allocator, body.ptr + i + 1, close - i - 1);
            i = close;
        } else if (!tazu_isalnum(c)) {
            TAZU_LOGF_ERROR(S_LS, "Unsupported regex pattern. Unknown character %c", c);
            tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX);
            goto on_error;
        }
        tazu_array_list_push_back(&compiled->symbols, &symbol);
    }
    if (s_validate(compiled)) {
        goto on_error;
    }
    return compiled;

on_error:
    tazu_endpoints_regex_destroy(compiled);
    return NULL;
}

static bool s_symbol_matches(const struct s_symbol *symbol, uint8_t c) {
    switch (symbol->kind) {
        case TAZU_ENDPOINTS_REGEX_ANY:
            return true;
        case TAZU_ENDPOINTS_REGEX_DIGIT:
            return c >= '0' && c <= '9';
        case TAZU_ENDPOINTS_REGEX_WORD_CHAR:
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        case TAZU_ENDPOINTS_REGEX_LITERAL:
            return c == symbol->literal;
        default:
            return false;
    }
}

int tazu_endpoints_regex_match(const struct tazu_endpoints_regex *regex, struct tazu_byte_cursor text) {
    if (text.len < 1 || text.len > S_MAX_TEXT) {
        TAZU_LOGF_ERROR(S_LS, "Invalid text size. Must be between 1 and %d", S_MAX_TEXT);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    size_t count = tazu_array_list_length(&regex->symbols);
    size_t position = 0;
    for (size_t i = 0; i < count; ++i) {
        struct s_symbol *symbol = NULL;
        tazu_array_list_get_at_ptr(&regex->symbols, (void **)&symbol, i);
        enum s_symbol_kind repeat = TAZU_ENDPOINTS_REGEX_LITERAL;
        if (i + 1 < count) {
            struct s_symbol *next = NULL;
            tazu_array_list_get_at_ptr(&regex->symbols, (void **)&next, i + 1);
            if (next->kind == TAZU_ENDPOINTS_REGEX_STAR || next->kind == TAZU_ENDPOINTS_REGEX_PLUS) {
                repeat = next->kind;
                ++i;
            }
        }
        if (symbol->kind == TAZU_ENDPOINTS_REGEX_GROUP) {
            if (repeat == TAZU_ENDPOINTS_REGEX_STAR) {
                continue;
            }
            if (repeat == TAZU_ENDPOINTS_REGEX_PLUS) {
                goto no_match;
            }
            struct tazu_byte_cursor group = tazu_byte_cursor_from_string(symbol->group);
            struct tazu_byte_cursor rest = tazu_byte_cursor_from_array(text.ptr + position, text.len - position);
            struct tazu_byte_cursor alternative = {0};
            bool found = false;
            while (tazu_byte_cursor_next_split(&group, '|', &alternative)) {
                if (tazu_byte_cursor_starts_with(&rest, &alternative)) {
                    position += alternative.len;
                    found = true;
                    break;
                }
            }
            if (!found) {
                goto no_match;
            }
            continue;
        }
        if (repeat == TAZU_ENDPOINTS_REGEX_LITERAL) {
            if (position == text.len || !s_symbol_matches(symbol, text.ptr[position])) {
                goto no_match;
            }
            ++position;
            continue;
        }
        size_t start = position;
        while (position < text.len && s_symbol_matches(symbol, text.ptr[position])) {
            ++position;
        }
        if (repeat == TAZU_ENDPOINTS_REGEX_PLUS && position == start) {
            goto no_match;
        }
    }
    if (position == text.len) {
        return 0;
    }
no_match:
    return tazu_raise_error(TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH);
}
