/*
 * Registers the library's error and log subject tables and prepares the rule engine, once however
 * often it is initialised. A shared counter pairs the calls: after two inits, the second clean-up
 * does the teardown.
 */
#include <tazu/sdkutils/sdkutils.h>

#include "private/endpoints_types_impl.h"

#include <tazu/common/common.h>

#define S_ROW(code, message) TAZU_ERROR_ROW(code, message, "tazu-c-sdkutils")

static const struct tazu_error_info s_errors[] = {TAZU_SDKUTILS_ERRORS(S_ROW)};
TAZU_TABLE_IS_DENSE(
    s_errors, TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_SDKUTILS_PACKAGE_ID), TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE);

static const struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = TAZU_ARRAY_SIZE(s_errors),
};

static const struct tazu_log_subject_info s_log_subjects[] = {TAZU_SDKUTILS_LOG_SUBJECTS(TAZU_LOG_SUBJECT_ROW)};
TAZU_TABLE_IS_DENSE(s_log_subjects, TAZU_LS_SDKUTILS_GENERAL, TAZU_LS_SDKUTILS_ENDPOINTS_REGEX);

static const struct tazu_log_subject_info_list s_log_subject_list = {
    .subject_list = s_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_log_subjects),
};

/* A plain counter without a lock, so init and clean-up calls must not overlap between threads. */
static int s_library_init_count = 0;

void tazu_sdkutils_library_init(struct tazu_allocator *allocator) {
    /* Later calls only add to the count; their allocator is ignored. */
    if (s_library_init_count++ != 0) {
        return;
    }
    tazu_common_library_init(allocator);
    tazu_register_error_info(&s_error_list);
    tazu_register_log_subject_info_list(&s_log_subject_list);
    tazu_endpoints_rule_engine_init();
}

void tazu_sdkutils_library_clean_up(void) {
    /* The zero check keeps a surplus clean-up from driving the count negative, which would make
       the next init skip its work. */
    if (s_library_init_count == 0 || --s_library_init_count != 0) {
        return;
    }
    tazu_unregister_log_subject_info_list(&s_log_subject_list);
    tazu_unregister_error_info(&s_error_list);
    tazu_common_library_clean_up();
}
