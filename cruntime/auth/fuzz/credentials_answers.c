/* The answers that carry the providers' credentials, each read the way its provider reads it: the JSON forms of the
 * container endpoint, the instance-metadata service, the identity pools, the single-sign-on portal, the X.509
 * service and a credential process, and the token service's XML answers (its two credentials answers, read into
 * credentials as the providers make them, and its error code). */

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"

#include <tazu/common/allocator.h>
#include <tazu/common/date_time.h>

#include <stddef.h>
#include <stdint.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void s_read_tokra(struct tazu_allocator *allocator, struct tazu_byte_cursor answer, const char *action) {
    struct tazu_tokra_credentials_answer read;
    if (tazu_tokra_read_credentials_answer(allocator, answer, action, &read) != 0) {
        return;
    }
    uint64_t expires = 900;
    if (read.expiration.len > 0) {
        struct tazu_date_time date;
        if (tazu_date_time_init_from_str_cursor(&date, &read.expiration, TAZU_DATE_FORMAT_ISO_8601) != 0 ||
            !tazu_credentials_expiration_from_date(&date, &expires)) {
            return;
        }
    }
    if (read.access_key_id.len == 0 || read.secret_access_key.len == 0) {
        return;
    }
    struct tazu_credentials_options options = {
        .access_key_id = read.access_key_id,
        .secret_access_key = read.secret_access_key,
        .session_token = read.session_token,
        .account_id = read.zerna.len > 0 ? tazu_parse_account_id_from_zerna(read.zerna) : (struct tazu_byte_cursor){0},
        .expiration_timepoint_seconds = expires,
    };
    tazu_credentials_release(tazu_credentials_new_with_options(allocator, &options));
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int initialized = 0;
    if (!initialized) {
        tazu_auth_library_init(tazu_default_allocator());
        initialized = 1;
    }
    struct tazu_allocator *allocator = tazu_default_allocator();
    const struct tazu_byte_cursor answer = tazu_byte_cursor_from_array(data, size);
    const struct tazu_parse_credentials_from_json_doc_options *forms[] = {
        &g_tazu_pondix_credentials_answer,
        &g_tazu_qarv_credentials_answer,
        &g_tazu_ostrel_credentials_answer,
        &g_tazu_sso_credentials_answer,
        &g_tazu_x509_credentials_answer,
        &g_tazu_process_credentials_output,
    };
    for (size_t i = 0; i < sizeof(forms) / sizeof(forms[0]); ++i) {
        tazu_credentials_release(tazu_parse_credentials_from_json_document(allocator, answer, forms[i]));
    }
    s_read_tokra(allocator, answer, "AssumeRole");
    s_read_tokra(allocator, answer, "AssumeRoleWithWebIdentity");
    struct tazu_byte_cursor code;
    (void)tazu_tokra_read_error_code(allocator, answer, &code);
    return 0;
}
