#ifndef TAZU_SDKUTILS_SDKUTILS_H
#define TAZU_SDKUTILS_SDKUTILS_H

/* The SDK-utility library: shared configuration and credentials files, endpoint rule sets and their evaluation,
 * partitions and resource names. Initialisation, error codes and log subjects. */

#include <tazu/common/error.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

#define TAZU_SDKUTILS_ERRORS(X)                                                                                        \
    X(TAZU_ERROR_SDKUTILS_GENERAL, "General error in SDK Utility library")                                             \
    X(TAZU_ERROR_SDKUTILS_PARSE_FATAL, "Parser encountered a fatal error")                                             \
    X(TAZU_ERROR_SDKUTILS_PARSE_RECOVERABLE, "Parser encountered an error, but recovered")                             \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_RULESET, "Ruleset version not supported")                              \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED, "Ruleset parsing failed")                                            \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED, "Endpoints eval failed to initialize")                        \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED, "Unexpected eval error")                                           \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_EMPTY_RULESET, "Ruleset has no rules")                                             \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_RULESET_EXHAUSTED, "Ruleset was exhausted before finding a matching rule")         \
    X(TAZU_ERROR_SDKUTILS_PARTITIONS_UNSUPPORTED, "Partitions version not supported.")                                 \
    X(TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED, "Partitions parsing failed.")                                       \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX, "Unsupported regex feature.")                                   \
    X(TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH, "Text does not match specified regex")                             \
    X(TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE, "Shared configuration file is larger than the parser accepts")       \
    X(TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE,                                                                       \
      "Shared configuration line holds a control character or a value longer than the parser accepts")

enum tazu_sdkutils_errors {
    TAZU_ERROR_ENUM_START(TAZU_C_SDKUTILS_PACKAGE_ID) TAZU_SDKUTILS_ERRORS(TAZU_ENUM_ITEM),
    TAZU_ERROR_SDKUTILS_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_SDKUTILS_PACKAGE_ID),
};

/* Three subjects share the printed name "TAZUEndpoints"; their ids and descriptions tell them apart. */
#define TAZU_SDKUTILS_LOG_SUBJECTS(X)                                                                                  \
    X(TAZU_LS_SDKUTILS_GENERAL, "SDKUtils", "Subject for SDK utility logging that defies categorization.")             \
    X(TAZU_LS_SDKUTILS_PROFILE, "TAZUProfile", "Subject for TAZU Profile parser and utilities")                        \
    X(TAZU_LS_SDKUTILS_ENDPOINTS_PARSING, "TAZUEndpointsParsing", "Subject for TAZU Endpoints ruleset parser")         \
    X(TAZU_LS_SDKUTILS_ENDPOINTS_RESOLVE, "TAZUEndpointsResolution", "Subject for TAZU Endpoints Engine resolution")   \
    X(TAZU_LS_SDKUTILS_ENDPOINTS_GENERAL, "TAZUEndpoints", "Subject for TAZU Endpoints Engine general messages")       \
    X(TAZU_LS_SDKUTILS_PARTITIONS_PARSING, "TAZUEndpoints", "Subject for TAZU Partitions parsing")                     \
    X(TAZU_LS_SDKUTILS_ENDPOINTS_REGEX, "TAZUEndpoints", "Subject for TAZU Endpoints Regex engine")

enum tazu_sdkutils_log_subject {
    TAZU_LOG_SUBJECT_ENUM_START(TAZU_C_SDKUTILS_PACKAGE_ID) TAZU_SDKUTILS_LOG_SUBJECTS(TAZU_ENUM_ITEM),
    TAZU_LS_SDKUTILS_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_SDKUTILS_PACKAGE_ID),
};

/* Counted: the first call initialises the common library with |allocator|, registers this library's tables and
 * prepares the endpoint function table; each call needs one clean-up. Not thread-safe (start-up only). */
void tazu_sdkutils_library_init(struct tazu_allocator *allocator);

/* The call that takes the count from 1 to 0 unregisters the tables and cleans up the common library. */
void tazu_sdkutils_library_clean_up(void);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_SDKUTILS_SDKUTILS_H */
