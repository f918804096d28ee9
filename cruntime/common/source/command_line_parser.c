/*
 * Walks argv one element per call and keeps its place in file-level globals, so one scan can run
 * at a time and a second one needs tazu_cli_reset_state first. tazu_cli_getopt_long sorts the
 * current element into short option, long option or plain word, looks options up in the caller's
 * table and hands values back through the globals. tazu_cli_dispatch_on_subcommand does not touch
 * that state: it picks a handler by argv[1] and passes on the shifted arguments.
 */
#include <tazu/common/command_line_parser.h>

#include <tazu/common/error.h>

#include <string.h>

/* Index of the next argv element to read; 1 skips the program name. */
int tazu_cli_optind = 1;
int tazu_cli_opterr = -1;
int tazu_cli_optopt = 0;
bool tazu_cli_on_arg = false;
const char *tazu_cli_optarg = NULL;
const char *tazu_cli_positional_arg = NULL;

void tazu_cli_reset_state(void) {
    tazu_cli_optind = 1;
    tazu_cli_opterr = -1;
    tazu_cli_optopt = 0;
    tazu_cli_on_arg = false;
    tazu_cli_optarg = NULL;
    tazu_cli_positional_arg = NULL;
}

static int s_find_short(const struct tazu_cli_option *longopts, char c) {
    /* The table ends at an entry with a NULL name and a zero val; an entry with just one of them
       set is still searched. */
    for (int i = 0; longopts[i].name != NULL || longopts[i].val != 0; ++i) {
        if (longopts[i].val != 0 && longopts[i].val == c) {
            return i;
        }
    }
    return -1;
}

static int s_find_long(const struct tazu_cli_option *longopts, const char *name) {
    for (int i = 0; longopts[i].name != NULL || longopts[i].val != 0; ++i) {
        if (longopts[i].name != NULL && strcmp(longopts[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

int tazu_cli_getopt_long(
    int argc, char *const argv[], const char *optstring, const struct tazu_cli_option *longopts, int *longindex) {
    tazu_cli_optarg = NULL;
    if (tazu_cli_optind >= argc) {
        return -1;
    }
    const char *arg = argv[tazu_cli_optind];
    int index = -1;
    bool is_option = false;
    if (arg[0] == '-' && arg[1] != '-') {
        is_option = true;
        tazu_cli_on_arg = true;
        index = s_find_short(longopts, arg[1]);
    } else if (arg[0] == '-' && arg[1] == '-') {
        is_option = true;
        tazu_cli_on_arg = true;
        index = s_find_long(longopts, arg + 2);
    }

    if (!is_option) {
        tazu_cli_optind++;
        if (tazu_cli_on_arg) {
            /* The value of an option that was not recognised. */
            tazu_cli_on_arg = false;
            tazu_cli_positional_arg = NULL;
            return '?';
        }
        tazu_cli_positional_arg = arg;
        return TAZU_CLI_POSITIONAL_ARG;
    }
    if (index < 0) {
        /* tazu_cli_on_arg stays true here, so a plain word that follows is taken for this option's
           value and answered with '?' as well. */
        tazu_cli_optind++;
        return '?';
    }

    if (longindex != NULL) {
        *longindex = index;
    }
    tazu_cli_optind++;
    tazu_cli_on_arg = false;
    tazu_cli_positional_arg = NULL;
    int val = longopts[index].val;
    /* Searching the terminating NUL too, as the text defines it. */
    const char *in_short = memchr(optstring, val, strlen(optstring) + 1);
    if (in_short == NULL) {
        return '?';
    }
    /* A colon after the letter means a value follows: with "ab:c", 'b' consumes the next element
       and 'a' does not. A val of 0 matches the terminator, and the first test then keeps
       in_short[1] from being read past the end. */
    if (in_short[0] != '\0' && in_short[1] == ':') {
        if (tazu_cli_optind >= argc) {
            return '?';
        }
        tazu_cli_optarg = argv[tazu_cli_optind++];
    }
    return val;
}

static bool s_eq_ignore_case(const char *a, const char *b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b - 'A' + 'a') : *b;
        if (ca != cb) {
            return false;
        }
    }
    /* Equal only when both texts end together: "get" against "GETS" stops at the terminator versus
       'S' and fails. */
    return *a == *b;
}

int tazu_cli_dispatch_on_subcommand(
    int argc,
    char *const argv[],
    const struct tazu_cli_subcommand_dispatch *dispatch_table,
    int table_length,
    void *user_data) {
    if (argc < 2) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    for (int i = 0; i < table_length; ++i) {
        if (s_eq_ignore_case(dispatch_table[i].command_name, argv[1])) {
            /* The handler finds its own name at index 0, so "prog put x" reaches it as argc 2 with
               "put" and "x". */
            return dispatch_table[i].subcommand_fn(argc - 1, &argv[1], argv[1], user_data);
        }
    }
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}
