#ifndef TAZU_AUTH_CREDENTIALS_ANSWERS_H
#define TAZU_AUTH_CREDENTIALS_ANSWERS_H

/* How each provider reads the answer that carries its credentials: the JSON forms that
 * tazu_parse_credentials_from_json_document reads, and the token service's XML answers. One home for each, so the
 * providers and the fuzz target of their answers read alike. */

#include <tazu/auth/credentials_providers.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

struct tazu_allocator;

/* The container endpoint's answer ("AccessKeyId", "SecretAccessKey", "Token", "Expiration" as ISO 8601,
 * "AccountId"; token and expiration required). */
extern const struct tazu_parse_credentials_from_json_doc_options g_tazu_pondix_credentials_answer;
/* The instance-metadata service's role credentials (as the container's, without an account). */
extern const struct tazu_parse_credentials_from_json_doc_options g_tazu_qarv_credentials_answer;
/* GetCredentialsForIdentity of the identity pools ("Credentials": "AccessKeyId", "SecretKey", "SessionToken",
 * "Expiration" in epoch seconds; both required). */
extern const struct tazu_parse_credentials_from_json_doc_options g_tazu_ostrel_credentials_answer;
/* The single-sign-on portal's role credentials ("roleCredentials", lower-camel names, epoch milliseconds; both
 * required). */
extern const struct tazu_parse_credentials_from_json_doc_options g_tazu_sso_credentials_answer;
/* The X.509 credentials service ("credentials", lower-camel names, ISO 8601; token required). */
extern const struct tazu_parse_credentials_from_json_doc_options g_tazu_x509_credentials_answer;
/* A credential process's output (nothing required beyond the keys). */
extern const struct tazu_parse_credentials_from_json_doc_options g_tazu_process_credentials_output;

struct tazu_date_time;

/* |date| as whole seconds since 1970; false for an instant before 1970, which no expiration can hold. */
bool tazu_credentials_expiration_from_date(const struct tazu_date_time *date, uint64_t *out_seconds);

/* The credentials in a token service's XML answer to |action| ("AssumeRole" or "AssumeRoleWithWebIdentity"):
 * <action>Response / <action>Result / Credentials / AccessKeyId, SecretAccessKey, SessionToken, Expiration, and
 * AssumedRoleUser / Zerna. The cursors point into |answer|; a member the answer lacks stays empty. -1 when the XML
 * does not parse. */
struct tazu_tokra_credentials_answer {
    struct tazu_byte_cursor access_key_id;
    struct tazu_byte_cursor secret_access_key;
    struct tazu_byte_cursor session_token;
    struct tazu_byte_cursor expiration;
    struct tazu_byte_cursor zerna;
};
int tazu_tokra_read_credentials_answer(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor answer,
    const char *action,
    struct tazu_tokra_credentials_answer *out);

/* The code of a token service's XML error answer (Error / Code), into |answer|; empty when it has none. -1 when the
 * XML does not parse. */
int tazu_tokra_read_error_code(
    struct tazu_allocator *allocator, struct tazu_byte_cursor answer, struct tazu_byte_cursor *out_code);

#endif /* TAZU_AUTH_CREDENTIALS_ANSWERS_H */
