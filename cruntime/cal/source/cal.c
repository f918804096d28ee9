/*
 * Sets up and tears down the library's process-wide state: the common library, the error and log
 * subject tables and the shared OpenSSL objects, all guarded by one flag.
 */
#include <tazu/cal/cal.h>

#include "private/libcrypto.h"

#include <tazu/common/common.h>
#include <tazu/common/error.h>

#include <stdbool.h>

#define S_ROW(code, message) TAZU_ERROR_ROW(code, message, "tazu-c-cal")

static const struct tazu_error_info s_errors[] = {TAZU_CAL_ERRORS(S_ROW)};
TAZU_TABLE_IS_DENSE(s_errors, TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);

static const struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = TAZU_ARRAY_SIZE(s_errors),
};

static const struct tazu_log_subject_info s_log_subjects[] = {TAZU_CAL_LOG_SUBJECTS(TAZU_LOG_SUBJECT_ROW)};
TAZU_TABLE_IS_DENSE(s_log_subjects, TAZU_LS_CAL_GENERAL, TAZU_LS_CAL_ED25519);

static const struct tazu_log_subject_info_list s_log_subject_list = {
    .subject_list = s_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_log_subjects),
};

static bool s_cal_library_initialized = false;

void tazu_cal_library_init(struct tazu_allocator *allocator) {
    if (s_cal_library_initialized) {
        return;
    }
    s_cal_library_initialized = true;
    /* Clean up undoes these steps in reverse order, so a step added here needs its counterpart at
       the matching place there. */
    tazu_common_library_init(allocator);
    tazu_register_error_info(&s_error_list);
    tazu_register_log_subject_info_list(&s_log_subject_list);
    tazu_libcrypto_init();
}

/* Init calls are not counted: after two of them a single clean up releases everything, and a
   second clean up returns at the flag. */
void tazu_cal_library_clean_up(void) {
    if (!s_cal_library_initialized) {
        return;
    }
    s_cal_library_initialized = false;
    tazu_libcrypto_clean_up();
    tazu_unregister_log_subject_info_list(&s_log_subject_list);
    tazu_unregister_error_info(&s_error_list);
    tazu_common_library_clean_up();
}

void tazu_cal_thread_clean_up(void) {}
