#include <tazu/io/io.h>

#include <tazu/common/common.h>
#include <tazu/common/logging.h>
#include <tazu/common/thread.h>

#include <signal.h>
#include <stdbool.h>

#define S_ERR(code, message) TAZU_DEFINE_ERROR_INFO(code, message, "tazu-c-io")

static const struct tazu_error_info s_io_errors[] = {
    S_ERR(TAZU_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT, "Channel cannot accept input"),
    S_ERR(TAZU_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE, "Channel unknown message type"),
    S_ERR(
        TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW,
        "A channel handler attempted to propagate a read larger than the upstream window"),
    S_ERR(
        TAZU_IO_EVENT_LOOP_ALREADY_ASSIGNED,
        "An attempt was made to assign an io handle to an event loop, but the handle was already assigned."),
    S_ERR(
        TAZU_IO_EVENT_LOOP_SHUTDOWN,
        "Event loop has shutdown and a resource was still using it, the resource has been removed from the loop."),
    S_ERR(TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE, "TLS (SSL) negotiation failed"),
    S_ERR(TAZU_IO_TLS_ERROR_NOT_NEGOTIATED, "Attempt to read/write, but TLS (SSL) hasn't been negotiated"),
    S_ERR(TAZU_IO_TLS_ERROR_WRITE_FAILURE, "Failed to write to TLS handler"),
    S_ERR(TAZU_IO_TLS_ERROR_ALERT_RECEIVED, "Fatal TLS Alert was received"),
    S_ERR(TAZU_IO_TLS_CTX_ERROR, "Failed to create tls context"),
    S_ERR(
        TAZU_IO_TLS_VERSION_UNSUPPORTED,
        "A TLS version was specified that is currently not supported. Consider using TAZU_IO_TLS_VER_SYS_DEFAULTS,  "
        "and when this lib or the operating system is updated, it will automatically be used."),
    S_ERR(
        TAZU_IO_TLS_CIPHER_PREF_UNSUPPORTED,
        "A TLS Cipher Preference was specified that is currently not supported by the current platform. Consider  "
        "using TAZU_IO_TLS_CIPHER_SYSTEM_DEFAULT, and when this lib or the operating system is updated, it will "
        "automatically be used."),
    S_ERR(TAZU_IO_MISSING_ALPN_MESSAGE, "An ALPN message was expected but not received"),
    S_ERR(
        TAZU_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE,
        "An ALPN message was received but a handler was not created by the user"),
    S_ERR(TAZU_IO_FILE_VALIDATION_FAILURE, "A file was read and the input did not match the expected value"),
    S_ERR(
        TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY,
        "Attempt to perform operation that must be run inside the event loop thread"),
    S_ERR(TAZU_ERROR_IO_ALREADY_SUBSCRIBED, "Already subscribed to receive events"),
    S_ERR(TAZU_ERROR_IO_NOT_SUBSCRIBED, "Not subscribed to receive events"),
    S_ERR(TAZU_ERROR_IO_OPERATION_CANCELLED, "Operation cancelled before it could complete"),
    S_ERR(TAZU_IO_READ_WOULD_BLOCK, "Read operation would block, try again later"),
    S_ERR(TAZU_IO_BROKEN_PIPE, "Attempt to read or write to io handle that has already been closed."),
    S_ERR(TAZU_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY, "Socket, unsupported address family."),
    S_ERR(TAZU_IO_SOCKET_INVALID_OPERATION_FOR_TYPE, "Invalid socket operation for socket type."),
    S_ERR(TAZU_IO_SOCKET_CONNECTION_REFUSED, "socket connection refused."),
    S_ERR(TAZU_IO_SOCKET_TIMEOUT, "socket operation timed out."),
    S_ERR(TAZU_IO_SOCKET_NO_ROUTE_TO_HOST, "socket connect failure, no route to host."),
    S_ERR(TAZU_IO_SOCKET_NETWORK_DOWN, "network is down."),
    S_ERR(TAZU_IO_SOCKET_CLOSED, "socket is closed."),
    S_ERR(TAZU_IO_SOCKET_NOT_CONNECTED, "socket not connected."),
    S_ERR(TAZU_IO_SOCKET_INVALID_OPTIONS, "Invalid socket options."),
    S_ERR(TAZU_IO_SOCKET_ADDRESS_IN_USE, "Socket address already in use."),
    S_ERR(TAZU_IO_SOCKET_INVALID_ADDRESS, "Invalid socket address."),
    S_ERR(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE, "Illegal operation for socket state."),
    S_ERR(TAZU_IO_SOCKET_CONNECT_ABORTED, "Incoming connection was aborted."),
    S_ERR(TAZU_IO_DNS_QUERY_FAILED, "A query to dns failed to resolve."),
    S_ERR(TAZU_IO_DNS_INVALID_NAME, "Host name was invalid for dns resolution."),
    S_ERR(TAZU_IO_DNS_NO_ADDRESS_FOR_HOST, "No address was found for the supplied host name."),
    S_ERR(TAZU_IO_DNS_HOST_REMOVED_FROM_CACHE, "The entries for host name were removed from the local dns cache."),
    S_ERR(TAZU_IO_STREAM_INVALID_SEEK_POSITION, "The seek position was outside of a stream's bounds"),
    S_ERR(TAZU_IO_STREAM_READ_FAILED, "Stream failed to read from the underlying io source"),
    S_ERR(DEPRECATED_TAZU_IO_INVALID_FILE_HANDLE, "Operation failed because the file handle was invalid"),
    S_ERR(TAZU_IO_SHARED_LIBRARY_LOAD_FAILURE, "System call error during attempt to load shared library"),
    S_ERR(TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE, "System call error during attempt to find shared library symbol"),
    S_ERR(TAZU_IO_TLS_NEGOTIATION_TIMEOUT, "Channel shutdown due to tls negotiation timeout"),
    S_ERR(
        TAZU_IO_TLS_ALERT_NOT_GRACEFUL,
        "Channel shutdown due to tls alert. The alert was not for a graceful shutdown."),
    S_ERR(
        TAZU_IO_MAX_RETRIES_EXCEEDED,
        "Retry cannot be attempted because the maximum number of retries has been exceeded."),
    S_ERR(
        TAZU_IO_RETRY_PERMISSION_DENIED,
        "Retry cannot be attempted because the retry strategy has prevented the operation."),
    S_ERR(TAZU_IO_TLS_DIGEST_ALGORITHM_UNSUPPORTED, "TLS digest was created with an unsupported algorithm"),
    S_ERR(TAZU_IO_TLS_SIGNATURE_ALGORITHM_UNSUPPORTED, "TLS signature algorithm is currently unsupported."),
    S_ERR(TAZU_ERROR_PKCS11_VERSION_UNSUPPORTED, "The PKCS#11 library uses an unsupported API version."),
    S_ERR(
        TAZU_ERROR_PKCS11_TOKEN_NOT_FOUND,
        "Could not pick PKCS#11 token matching search criteria (none found, or multiple found)"),
    S_ERR(
        TAZU_ERROR_PKCS11_KEY_NOT_FOUND,
        "Could not pick PKCS#11 key matching search criteria (none found, or multiple found)"),
    S_ERR(TAZU_ERROR_PKCS11_KEY_TYPE_UNSUPPORTED, "PKCS#11 key type not supported"),
    S_ERR(
        TAZU_ERROR_PKCS11_UNKNOWN_CRYPTOKI_RETURN_VALUE,
        "A PKCS#11 (Cryptoki) library function failed with an unknown return value (CKR_). See log for more details."),
    S_ERR(TAZU_ERROR_PKCS11_CKR_CANCEL, "A PKCS#11 (Cryptoki) library function failed with return value CKR_CANCEL"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_HOST_MEMORY,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_HOST_MEMORY"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SLOT_ID_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SLOT_ID_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_GENERAL_ERROR,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_GENERAL_ERROR"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_FUNCTION_FAILED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_FUNCTION_FAILED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ARGUMENTS_BAD,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ARGUMENTS_BAD"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_NO_EVENT, "A PKCS#11 (Cryptoki) library function failed with return value CKR_NO_EVENT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_NEED_TO_CREATE_THREADS,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_NEED_TO_CREATE_THREADS"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_CANT_LOCK,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_CANT_LOCK"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ATTRIBUTE_READ_ONLY,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ATTRIBUTE_READ_ONLY"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ATTRIBUTE_SENSITIVE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ATTRIBUTE_SENSITIVE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ATTRIBUTE_TYPE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ATTRIBUTE_TYPE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ATTRIBUTE_VALUE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ATTRIBUTE_VALUE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ACTION_PROHIBITED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ACTION_PROHIBITED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_DATA_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_DATA_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_DATA_LEN_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_DATA_LEN_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_DEVICE_ERROR,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_DEVICE_ERROR"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_DEVICE_MEMORY,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_DEVICE_MEMORY"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_DEVICE_REMOVED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_DEVICE_REMOVED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ENCRYPTED_DATA_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ENCRYPTED_DATA_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_ENCRYPTED_DATA_LEN_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_ENCRYPTED_DATA_LEN_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_FUNCTION_CANCELED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_FUNCTION_CANCELED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_FUNCTION_NOT_PARALLEL,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_FUNCTION_NOT_PARALLEL"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_FUNCTION_NOT_SUPPORTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_FUNCTION_NOT_SUPPORTED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_HANDLE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_HANDLE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_SIZE_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_SIZE_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_TYPE_INCONSISTENT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_TYPE_INCONSISTENT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_NOT_NEEDED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_NOT_NEEDED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_CHANGED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_CHANGED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_NEEDED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_NEEDED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_INDIGESTIBLE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_INDIGESTIBLE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_FUNCTION_NOT_PERMITTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_FUNCTION_NOT_PERMITTED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_NOT_WRAPPABLE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_NOT_WRAPPABLE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_KEY_UNEXTRACTABLE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_KEY_UNEXTRACTABLE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_MECHANISM_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_MECHANISM_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_MECHANISM_PARAM_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_MECHANISM_PARAM_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_OBJECT_HANDLE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_OBJECT_HANDLE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_OPERATION_ACTIVE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_OPERATION_ACTIVE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_OPERATION_NOT_INITIALIZED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_OPERATION_NOT_INITIALIZED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PIN_INCORRECT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PIN_INCORRECT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PIN_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PIN_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PIN_LEN_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PIN_LEN_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PIN_EXPIRED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PIN_EXPIRED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PIN_LOCKED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PIN_LOCKED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_CLOSED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_CLOSED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_COUNT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_COUNT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_HANDLE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_HANDLE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_PARALLEL_NOT_SUPPORTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_PARALLEL_NOT_SUPPORTED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_READ_ONLY,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_READ_ONLY"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_EXISTS,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_EXISTS"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_READ_ONLY_EXISTS,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_READ_ONLY_EXISTS"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SESSION_READ_WRITE_SO_EXISTS,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SESSION_READ_WRITE_SO_EXISTS"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SIGNATURE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SIGNATURE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SIGNATURE_LEN_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SIGNATURE_LEN_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_TEMPLATE_INCOMPLETE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_TEMPLATE_INCOMPLETE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_TEMPLATE_INCONSISTENT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_TEMPLATE_INCONSISTENT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_TOKEN_NOT_PRESENT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_TOKEN_NOT_PRESENT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_TOKEN_NOT_RECOGNIZED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_TOKEN_NOT_RECOGNIZED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_TOKEN_WRITE_PROTECTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_TOKEN_WRITE_PROTECTED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_UNWRAPPING_KEY_HANDLE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_UNWRAPPING_KEY_HANDLE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_UNWRAPPING_KEY_SIZE_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_UNWRAPPING_KEY_SIZE_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_USER_ALREADY_LOGGED_IN,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_USER_ALREADY_LOGGED_IN"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_USER_NOT_LOGGED_IN,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_USER_NOT_LOGGED_IN"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_USER_PIN_NOT_INITIALIZED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_USER_PIN_NOT_INITIALIZED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_USER_TYPE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_USER_TYPE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_USER_ANOTHER_ALREADY_LOGGED_IN,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_USER_ANOTHER_ALREADY_LOGGED_IN"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_USER_TOO_MANY_TYPES,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_USER_TOO_MANY_TYPES"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_WRAPPED_KEY_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_WRAPPED_KEY_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_WRAPPED_KEY_LEN_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_WRAPPED_KEY_LEN_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_WRAPPING_KEY_HANDLE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_WRAPPING_KEY_HANDLE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_WRAPPING_KEY_SIZE_RANGE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_WRAPPING_KEY_SIZE_RANGE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_WRAPPING_KEY_TYPE_INCONSISTENT,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_WRAPPING_KEY_TYPE_INCONSISTENT"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_RANDOM_SEED_NOT_SUPPORTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_RANDOM_SEED_NOT_SUPPORTED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_RANDOM_NO_RNG,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_RANDOM_NO_RNG"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_DOMAIN_PARAMS_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_DOMAIN_PARAMS_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_CURVE_NOT_SUPPORTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_CURVE_NOT_SUPPORTED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_BUFFER_TOO_SMALL,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_BUFFER_TOO_SMALL"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_SAVED_STATE_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_SAVED_STATE_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_INFORMATION_SENSITIVE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_INFORMATION_SENSITIVE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_STATE_UNSAVEABLE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_STATE_UNSAVEABLE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_CRYPTOKI_NOT_INITIALIZED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_CRYPTOKI_NOT_INITIALIZED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_CRYPTOKI_ALREADY_INITIALIZED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_CRYPTOKI_ALREADY_INITIALIZED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_MUTEX_BAD,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_MUTEX_BAD"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_MUTEX_NOT_LOCKED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_MUTEX_NOT_LOCKED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_NEW_PIN_MODE,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_NEW_PIN_MODE"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_NEXT_OTP, "A PKCS#11 (Cryptoki) library function failed with return value CKR_NEXT_OTP"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_EXCEEDED_MAX_ITERATIONS,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_EXCEEDED_MAX_ITERATIONS"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_FIPS_SELF_TEST_FAILED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_FIPS_SELF_TEST_FAILED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_LIBRARY_LOAD_FAILED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_LIBRARY_LOAD_FAILED"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PIN_TOO_WEAK,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PIN_TOO_WEAK"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_PUBLIC_KEY_INVALID,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_PUBLIC_KEY_INVALID"),
    S_ERR(
        TAZU_ERROR_PKCS11_CKR_FUNCTION_REJECTED,
        "A PKCS#11 (Cryptoki) library function failed with return value CKR_FUNCTION_REJECTED"),
    S_ERR(
        TAZU_ERROR_IO_PINNED_EVENT_LOOP_MISMATCH,
        "A connection was requested on an event loop that is not associated with the client bootstrap's event loop "
        "group."),
    S_ERR(
        TAZU_ERROR_PKCS11_ENCODING_ERROR,
        "A PKCS#11 (Cryptoki) library function was unable to ASN.1 (DER) encode a data structure. See log for more "
        "details."),
    S_ERR(
        TAZU_IO_TLS_ERROR_DEFAULT_TRUST_STORE_NOT_FOUND,
        "Default TLS trust store not found on this system. Trusted CA certificates must be installed, or \"override "
        "default trust store\" must be used while creating the TLS context."),
    S_ERR(TAZU_IO_STREAM_SEEK_FAILED, "Stream failed to seek from the underlying I/O source."),
    S_ERR(TAZU_IO_STREAM_GET_LENGTH_FAILED, "Stream failed to get length from the underlying I/O source."),
    S_ERR(TAZU_IO_STREAM_SEEK_UNSUPPORTED, "Seek is not supported in the underlying I/O source."),
    S_ERR(TAZU_IO_STREAM_GET_LENGTH_UNSUPPORTED, "Get length is not supported in the underlying I/O source."),
    S_ERR(TAZU_IO_TLS_ERROR_READ_FAILURE, "Failure during TLS read."),
    S_ERR(TAZU_ERROR_PEM_MALFORMED, "Malformed PEM object encountered."),
};

static const struct tazu_error_info_list s_io_error_list = {
    .error_list = s_io_errors,
    .count = TAZU_ARRAY_SIZE(s_io_errors),
};

static const struct tazu_log_subject_info s_io_log_subjects[] = {
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_IO_GENERAL, "tazu-c-io", "Subject for IO logging that doesn't belong to any particular category"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_EVENT_LOOP, "event-loop", "Subject for Event-loop specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_SOCKET, "socket", "Subject for Socket specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_SOCKET_HANDLER, "socket-handler", "Subject for a socket channel handler."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_TLS, "tls-handler", "Subject for TLS-related logging"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_ALPN, "alpn", "Subject for ALPN-related logging"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_DNS, "dns", "Subject for DNS-related logging"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_PKI, "pki-utils", "Subject for Pki utilities."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_CHANNEL, "channel", "Subject for Channels"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP, "channel-bootstrap", "Subject for channel bootstrap (client and server modes)"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_FILE_UTILS, "file-utils", "Subject for file operations"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_SHARED_LIBRARY, "shared-library", "Subject for shared library operations"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
        "exp-backoff-strategy",
        "Subject for exponential backoff retry strategy"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY, "standard-retry-strategy", "Subject for standard retry strategy"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_PKCS11, "pkcs11", "Subject for PKCS#11 library operations"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_IO_PEM, "pem", "Subject for pem operations"),
};

static const struct tazu_log_subject_info_list s_io_log_subject_list = {
    .subject_list = s_io_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_io_log_subjects),
};

static bool s_io_library_initialized = false;

/* Handles of a tracing back end; none exists here, so they only start cleared. */
static void *s_trace_handles[5];

void tazu_io_tracing_init(void) {
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(s_trace_handles); ++i) {
        s_trace_handles[i] = NULL;
    }
}

void tazu_io_library_init(struct tazu_allocator *allocator) {
    if (s_io_library_initialized) {
        return;
    }
    s_io_library_initialized = true;
    tazu_common_library_init(allocator);
    tazu_register_error_info(&s_io_error_list);
    tazu_register_log_subject_info_list(&s_io_log_subject_list);
    /* Sockets send with MSG_NOSIGNAL; pipes have no such flag, so a write to a closed pipe must not kill us. */
    signal(SIGPIPE, SIG_IGN);
    tazu_io_tracing_init();
}

void tazu_io_library_clean_up(void) {
    if (!s_io_library_initialized) {
        return;
    }
    s_io_library_initialized = false;
    tazu_thread_join_all_managed();
    tazu_unregister_error_info(&s_io_error_list);
    tazu_unregister_log_subject_info_list(&s_io_log_subject_list);
    tazu_common_library_clean_up();
}

void tazu_io_fatal_assert_library_initialized(void) {
    if (!s_io_library_initialized) {
        TAZU_LOGF_FATAL(
            TAZU_LS_IO_GENERAL, "tazu_io_library_init() must be called before using any functionality in tazu-c-io.");
        TAZU_FATAL_ASSERT(s_io_library_initialized);
    }
}
