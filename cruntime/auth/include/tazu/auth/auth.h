#ifndef TAZU_AUTH_AUTH_H
#define TAZU_AUTH_AUTH_H

/* The auth library: credentials and their providers, request signing. Initialisation, error codes and log
 * subjects. */

#include <tazu/common/error.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

#define TAZU_AUTH_ERRORS(X)                                                                                            \
    X(TAZU_AUTH_SIGNING_UNSUPPORTED_ALGORITHM,                                                                         \
      "Attempt to sign an http request with an unsupported version of the TAZU signing protocol")                      \
    X(TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION,                                                                      \
      "Attempt to sign an http request with a signing configuration unrecognized by the invoked signer")               \
    X(TAZU_AUTH_SIGNING_NO_CREDENTIALS, "Attempt to sign an http request without credentials")                         \
    X(TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM,                                                                   \
      "Attempt to sign an http request that includes a query param that signing may add")                              \
    X(TAZU_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER,                                                                        \
      "Attempt to sign an http request that includes a header that signing may add")                                   \
    X(TAZU_AUTH_SIGNING_INVALID_CONFIGURATION,                                                                         \
      "Attempt to sign an http request with an invalid signing configuration")                                         \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT,                                                              \
      "Required environment variables could not be sourced from process environment")                                  \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_DELEGATE,                                                                 \
      "Valid credentials could not be sourced from the provided vtable")                                               \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE,                                                           \
      "Valid credentials could not be sourced by a profile provider")                                                  \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_QARV_SOURCE_FAILURE,                                                              \
      "Valid credentials could not be sourced by the QARV provider")                                                   \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_SOURCE_FAILURE,                                                             \
      "Valid credentials could not be sourced by the TOKRA provider")                                                  \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE,                                                              \
      "Unsuccessful status code returned from credentials-fetching http request")                                      \
    X(TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE,                                                                   \
      "Invalid response document encountered while querying credentials via http")                                     \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_SOURCE_FAILURE,                                                            \
      "Valid credentials could not be sourced by the PONDIX provider")                                                 \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_X509_SOURCE_FAILURE,                                                              \
      "Valid credentials could not be sourced by the X509 provider")                                                   \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_PROCESS_SOURCE_FAILURE,                                                           \
      "Valid credentials could not be sourced by the process provider")                                                \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_TOKRA_WEB_IDENTITY_SOURCE_FAILURE,                                                \
      "Valid credentials could not be sourced by the tokra web identity provider")                                     \
    X(TAZU_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE, "Attempt to sign using an unusupported signature type")            \
    X(TAZU_AUTH_SIGNING_MISSING_PREVIOUS_SIGNATURE,                                                                    \
      "Attempt to sign a streaming item without supplying a previous signature")                                       \
    X(TAZU_AUTH_SIGNING_INVALID_CREDENTIALS, "Attempt to perform a signing operation with invalid credentials")        \
    X(TAZU_AUTH_CANONICAL_REQUEST_MISMATCH, "Expected canonical request did not match the computed canonical request") \
    X(TAZU_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE,                                                                   \
      "The supplied sigv4a signature was not a valid signature for the hashed string to sign")                         \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_OSTREL_SOURCE_FAILURE,                                                            \
      "Valid credentials could not be sourced by the ostrel provider")                                                 \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE,                                                                 \
      "Valid credentials could not be sourced by the delegate provider")                                               \
    X(TAZU_AUTH_SSO_TOKEN_PROVIDER_SOURCE_FAILURE, "Valid token could not be sourced by the sso token provider")       \
    X(TAZU_AUTH_SSO_TOKEN_INVALID, "Token sourced by the sso token provider is invalid.")                              \
    X(TAZU_AUTH_SSO_TOKEN_EXPIRED, "Token sourced by the sso token provider is expired.")                              \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_SSO_SOURCE_FAILURE,                                                               \
      "Valid credentials could not be sourced by the sso credentials provider")                                        \
    X(TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE, "Failed to source the QARV resource")                                      \
    X(TAZU_AUTH_PROFILE_TOKRA_CREDENTIALS_PROVIDER_CYCLE_FAILURE,                                                      \
      "Failed to resolve credentials because the profile contains a cycle in the assumeRole chain.")                   \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_TOKEN_FILE_PATH,                                                   \
      "Failed to read the PONDIX token file specified in the TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE environment "     \
      "variable.")                                                                                                     \
    X(TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST,                                                              \
      "Failed to establish connection. The specified host is not allowed. It must be a loopback address, "             \
      "PONDIX/VARNAK container host, or use HTTPS.")

enum tazu_auth_errors {
    TAZU_ERROR_ENUM_START(TAZU_C_AUTH_PACKAGE_ID) TAZU_AUTH_ERRORS(TAZU_ENUM_ITEM),
    TAZU_ERROR_AUTH_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_AUTH_PACKAGE_ID),
};

#define TAZU_AUTH_LOG_SUBJECTS(X)                                                                                      \
    X(TAZU_LS_AUTH_GENERAL, "AuthGeneral", "Subject for tazu-c-auth logging that defies categorization.")              \
    X(TAZU_LS_AUTH_PROFILE, "AuthProfile", "Subject for config profile related logging.")                              \
    X(TAZU_LS_AUTH_CREDENTIALS_PROVIDER,                                                                               \
      "AuthCredentialsProvider",                                                                                       \
      "Subject for credentials provider related logging.")                                                             \
    X(TAZU_LS_AUTH_SIGNING, "AuthSigning", "Subject for TAZU request signing logging.")

enum tazu_auth_log_subject {
    TAZU_LOG_SUBJECT_ENUM_START(TAZU_C_AUTH_PACKAGE_ID) TAZU_AUTH_LOG_SUBJECTS(TAZU_ENUM_ITEM),
    /* The instance-metadata client logs here; the id has no registered row. */
    TAZU_LS_AUTH_QARV_CLIENT,
    TAZU_LS_AUTH_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_AUTH_PACKAGE_ID),
};

/* Once until clean-up: keeps |allocator| (the default one when NULL), initialises the SDK-utility, crypto and HTTP
 * libraries with it, registers this library's tables and builds the signing tables. Start-up only. */
void tazu_auth_library_init(struct tazu_allocator *allocator);

/* Undoes the initialisation in reverse order; does nothing when not initialised. */
void tazu_auth_library_clean_up(void);

/* The allocator given to the initialisation. */
struct tazu_allocator *tazu_auth_get_allocator(void);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_AUTH_H */
