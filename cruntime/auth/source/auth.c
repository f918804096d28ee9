/*
 * Brings the authentication library up and down and registers its error texts and log subjects.
 * Start-up initialises the libraries it depends on, then the two registrations, then the signing
 * name tables; clean-up runs in exactly the reverse order. A flag and the chosen allocator are the
 * shared state.
 */
#include <tazu/auth/auth.h>

#include "private/signing_impl.h"

#include <tazu/cal/cal.h>
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/http/http.h>
#include <tazu/sdkutils/sdkutils.h>

#define S_ROW(code, message) TAZU_ERROR_ROW(code, message, "tazu-c-auth")

static const struct tazu_error_info s_errors[] = {TAZU_AUTH_ERRORS(S_ROW)};
/* Names the first and last code the table covers; a code appended to the list has to become the
   new upper bound. */
TAZU_TABLE_IS_DENSE(
    s_errors, TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_AUTH_PACKAGE_ID), TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST);

static const struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = TAZU_ARRAY_SIZE(s_errors),
};

static const struct tazu_log_subject_info s_log_subjects[] = {TAZU_AUTH_LOG_SUBJECTS(TAZU_LOG_SUBJECT_ROW)};
TAZU_TABLE_IS_DENSE(s_log_subjects, TAZU_LS_AUTH_GENERAL, TAZU_LS_AUTH_SIGNING);

static const struct tazu_log_subject_info_list s_log_subject_list = {
    .subject_list = s_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_log_subjects),
};

/* A flag, not a counter: repeated init calls do nothing, and a single clean-up undoes them all. */
static bool s_library_initialized = false;
static struct tazu_allocator *s_library_allocator = NULL;

void tazu_auth_library_init(struct tazu_allocator *allocator) {
    if (s_library_initialized) {
        return;
    }
    s_library_allocator = allocator != NULL ? allocator : tazu_default_allocator();
    tazu_sdkutils_library_init(s_library_allocator);
    tazu_cal_library_init(s_library_allocator);
    tazu_http_library_init(s_library_allocator);
    tazu_register_error_info(&s_error_list);
    tazu_register_log_subject_info_list(&s_log_subject_list);
    /* Signing looks names up in these tables, so a failure here stops the process instead of being
       reported. */
    TAZU_FATAL_ASSERT_WITH_TEXT(
        tazu_signing_init_signing_tables(s_library_allocator) == TAZU_OP_SUCCESS,
        "tazu_signing_init_signing_tables(allocator) == TAZU_OP_SUCCESS");
    s_library_initialized = true;
}

void tazu_auth_library_clean_up(void) {
    if (!s_library_initialized) {
        return;
    }
    s_library_initialized = false;
    tazu_signing_clean_up_signing_tables();
    tazu_unregister_log_subject_info_list(&s_log_subject_list);
    tazu_unregister_error_info(&s_error_list);
    tazu_http_library_clean_up();
    tazu_cal_library_clean_up();
    tazu_sdkutils_library_clean_up();
    s_library_allocator = NULL;
}

struct tazu_allocator *tazu_auth_get_allocator(void) {
    /* Before init and after clean-up this falls back to the default allocator, so callers never
       get NULL from an unset variable. */
    return s_library_allocator != NULL ? s_library_allocator : tazu_default_allocator();
}
