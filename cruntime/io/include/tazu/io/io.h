/*
 * Gives the I/O library its shared vocabulary: the handle that event loops watch, the message that
 * channels pass along, and the numbers for errors and log subjects. Errors and subjects are each
 * listed once, in a macro that applies a caller's macro to every entry, so an enum and a table of
 * texts built from the same list stay in step. tazu_io_library_init comes first, as it registers
 * both lists; tazu_io_library_clean_up undoes it, and tazu_io_fatal_assert_library_initialized
 * stops the process where that order was not kept.
 */
#ifndef TAZU_IO_IO_H
#define TAZU_IO_IO_H

/* The I/O library: initialisation, error codes, log subjects, io handles and I/O messages. */

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/common/linked_list.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A descriptor registered with an event loop; |additional_data| belongs to the loop while subscribed. */
struct tazu_io_handle {
    /* Both members share the same storage and nothing records which one was set, so the code that
       fills the handle and the code that reads it must agree. Setting fd need not clear the rest
       of a wider pointer, so handle is no test for whether a descriptor is present. */
    union {
        /* 0 is a valid descriptor on POSIX systems, so a zero-filled handle names descriptor 0
           rather than no descriptor; -1 is the usual mark for none, as open and socket return it
           on failure. */
        int fd;
        /* Room for a system whose I/O objects are named by a pointer-sized value, such as a
           Windows HANDLE. The epoll calls work with int descriptors instead. */
        void *handle;
    } data;
    /* Code that subscribes a handle must leave this field alone until the handle is unsubscribed.
       The event loop functions take the handle's address, so the same struct should go to
       subscribe and unsubscribe: a copy made earlier lacks whatever the loop has put here since,
       and a copy made later may keep a pointer the loop has already given up. */
    void *additional_data;
};

/* Tells a receiver what kind of content a message carries. A new kind has to be handled wherever
   code switches on the type; the error list has TAZU_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE for a type
   that is not recognised. */
enum tazu_io_message_type {
    /* Being 0, this is also the type of a message whose memory was zero-filled, so such a message
       counts as application data without an assignment. */
    TAZU_IO_MESSAGE_APPLICATION_DATA = 0,
};

/* An incomplete type is enough, since channels appear here only through pointers. It spares this
   header from including the channel's own, which code that needs the members must include itself. */
struct tazu_channel;
/* Declared ahead of the callback type because, in C, a struct first named in a parameter list is
   visible only within that list. Without this line the callback would take a pointer to a
   different type from the message defined below, and functions written for the real one would not
   match it. */
struct tazu_io_message;

/* Reports the end of a message's write, with |err_code| telling how it went. The type is a
   function rather than a pointer to one, so a field of it is written with a star, as on_completion
   is. One function can serve many messages, since the channel, the message and the caller's state
   all arrive as arguments. */
typedef void(tazu_channel_on_message_write_completed_fn)(
    struct tazu_channel *channel, struct tazu_io_message *message, int err_code, void *user_data);

/* A message travelling through a channel. Whoever holds it frees it with tazu_mem_release(message->allocator, message).
 */
struct tazu_io_message {
    /* Kept in the message so that its last holder can free it without knowing who created it. It
       must stay unchanged for the message's life: another allocator would be handed memory that it
       did not provide. */
    struct tazu_allocator *allocator;
    /* Embedded by value, so the buffer's bookkeeping lives exactly as long as the message and is
       reached as &message->message_data. Keep no pointer to it after the message has been freed or
       given to another holder. */
    struct tazu_byte_buf message_data;
    /* A C enum can hold integers outside its named values, so code that receives a message cannot
       count on the compiler to keep unknown types out. */
    enum tazu_io_message_type message_type;
    /* A plain int beside the type. This header sets neither a range nor a meaning for it, so a
       sender and a receiver that use it must settle the values between themselves, and 0 is not
       marked here as "unset". */
    int message_tag;
    /* Unsigned, so it has no negative value to mean "not set", and subtracting a larger number
       wraps round: 3 - 5 gives SIZE_MAX - 1. Compare before subtracting. */
    size_t copy_mark;
    /* A bare pointer: assigning it does not by itself take a hold on the channel, so something
       else must keep the channel alive for as long as this pointer is followed. */
    struct tazu_channel *owning_channel;
    /* Belongs together with user_data: replacing one without the other would hand the callback
       state it does not expect. Completion is tied to the message object and not to its bytes, so
       code that moves the bytes into another message has to decide what becomes of both fields. */
    tazu_channel_on_message_write_completed_fn *on_completion;
    /* Untyped, so the callback must cast it back to the type that was stored. Freeing the
       message's memory frees just this pointer, not what it points to, and the target has to stay
       valid until on_completion has run. */
    void *user_data;
    /* Being part of the message, the node lets it join a queue without a further allocation, so
       queueing cannot fail for lack of memory. One node means one list at a time: take a message
       off its list before it joins another or is freed, and do not copy or move it while queued,
       since its neighbours point at this address. The message is found from its node by
       subtracting the member's offset: with an offset of 120, a node at 1120 belongs to the
       message at 1000. */
    struct tazu_linked_list_node queueing_handle;
};

/* The library's codes: X(code, message), and CKR(X, NAME) for each Cryptoki return value it tells apart, whose code
 * TAZU_ERROR_PKCS11_CKR_NAME the PKCS#11 layer raises for CKR_NAME. */
#define TAZU_IO_PKCS11_CKR_ERROR(X, name)                                                                              \
    X(TAZU_ERROR_PKCS11_CKR_##name, "A PKCS#11 (Cryptoki) library function failed with return value CKR_" #name)
/* An entry's place in the list fixes its number, as enumerators count up from one to the next; a
   new code therefore goes at the end, since one put in the middle would renumber those after it.
   CKR(X, CANCEL) becomes X(TAZU_ERROR_PKCS11_CKR_CANCEL, ...) with a text ending in CKR_CANCEL,
   and a caller may pass another CKR to treat these entries differently. The name meets only # and
   ## there, so it stays as written even if some header defines a macro called, say, DEVICE_ERROR. */
#define TAZU_IO_ERRORS(X, CKR)                                                                                         \
    X(TAZU_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT, "Channel cannot accept input")                                    \
    X(TAZU_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE, "Channel unknown message type")                                            \
    X(TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW,                                                                        \
      "A channel handler attempted to propagate a read larger than the upstream window")                               \
    X(TAZU_IO_EVENT_LOOP_ALREADY_ASSIGNED,                                                                             \
      "An attempt was made to assign an io handle to an event loop, but the handle was already assigned.")             \
    X(TAZU_IO_EVENT_LOOP_SHUTDOWN,                                                                                     \
      "Event loop has shutdown and a resource was still using it, the resource has been removed from the loop.")       \
    X(TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE, "TLS (SSL) negotiation failed")                                           \
    X(TAZU_IO_TLS_ERROR_NOT_NEGOTIATED, "Attempt to read/write, but TLS (SSL) hasn't been negotiated")                 \
    X(TAZU_IO_TLS_ERROR_WRITE_FAILURE, "Failed to write to TLS handler")                                               \
    X(TAZU_IO_TLS_ERROR_ALERT_RECEIVED, "Fatal TLS Alert was received")                                                \
    X(TAZU_IO_TLS_CTX_ERROR, "Failed to create tls context")                                                           \
    X(TAZU_IO_TLS_VERSION_UNSUPPORTED,                                                                                 \
      "A TLS version was specified that is currently not supported. Consider using TAZU_IO_TLS_VER_SYS_DEFAULTS,  "    \
      "and when this lib or the operating system is updated, it will automatically be used.")                          \
    X(TAZU_IO_TLS_CIPHER_PREF_UNSUPPORTED,                                                                             \
      "A TLS Cipher Preference was specified that is currently not supported by the current platform. Consider  "      \
      "using TAZU_IO_TLS_CIPHER_SYSTEM_DEFAULT, and when this lib or the operating system is updated, it will "        \
      "automatically be used.")                                                                                        \
    X(TAZU_IO_MISSING_ALPN_MESSAGE, "An ALPN message was expected but not received")                                   \
    X(TAZU_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE,                                                                         \
      "An ALPN message was received but a handler was not created by the user")                                        \
    X(TAZU_IO_FILE_VALIDATION_FAILURE, "A file was read and the input did not match the expected value")               \
    X(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY,                                                                            \
      "Attempt to perform operation that must be run inside the event loop thread")                                    \
    X(TAZU_ERROR_IO_ALREADY_SUBSCRIBED, "Already subscribed to receive events")                                        \
    X(TAZU_ERROR_IO_NOT_SUBSCRIBED, "Not subscribed to receive events")                                                \
    X(TAZU_ERROR_IO_OPERATION_CANCELLED, "Operation cancelled before it could complete")                               \
    X(TAZU_IO_READ_WOULD_BLOCK, "Read operation would block, try again later")                                         \
    X(TAZU_IO_BROKEN_PIPE, "Attempt to read or write to io handle that has already been closed.")                      \
    X(TAZU_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY, "Socket, unsupported address family.")                                \
    X(TAZU_IO_SOCKET_INVALID_OPERATION_FOR_TYPE, "Invalid socket operation for socket type.")                          \
    X(TAZU_IO_SOCKET_CONNECTION_REFUSED, "socket connection refused.")                                                 \
    X(TAZU_IO_SOCKET_TIMEOUT, "socket operation timed out.")                                                           \
    X(TAZU_IO_SOCKET_NO_ROUTE_TO_HOST, "socket connect failure, no route to host.")                                    \
    X(TAZU_IO_SOCKET_NETWORK_DOWN, "network is down.")                                                                 \
    X(TAZU_IO_SOCKET_CLOSED, "socket is closed.")                                                                      \
    X(TAZU_IO_SOCKET_NOT_CONNECTED, "socket not connected.")                                                           \
    X(TAZU_IO_SOCKET_INVALID_OPTIONS, "Invalid socket options.")                                                       \
    X(TAZU_IO_SOCKET_ADDRESS_IN_USE, "Socket address already in use.")                                                 \
    X(TAZU_IO_SOCKET_INVALID_ADDRESS, "Invalid socket address.")                                                       \
    X(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE, "Illegal operation for socket state.")                               \
    X(TAZU_IO_SOCKET_CONNECT_ABORTED, "Incoming connection was aborted.")                                              \
    X(TAZU_IO_DNS_QUERY_FAILED, "A query to dns failed to resolve.")                                                   \
    X(TAZU_IO_DNS_INVALID_NAME, "Host name was invalid for dns resolution.")                                           \
    X(TAZU_IO_DNS_NO_ADDRESS_FOR_HOST, "No address was found for the supplied host name.")                             \
    X(TAZU_IO_DNS_HOST_REMOVED_FROM_CACHE, "The entries for host name were removed from the local dns cache.")         \
    X(TAZU_IO_STREAM_INVALID_SEEK_POSITION, "The seek position was outside of a stream's bounds")                      \
    X(TAZU_IO_STREAM_READ_FAILED, "Stream failed to read from the underlying io source")                               \
    X(DEPRECATED_TAZU_IO_INVALID_FILE_HANDLE, "Operation failed because the file handle was invalid")                  \
    X(TAZU_IO_SHARED_LIBRARY_LOAD_FAILURE, "System call error during attempt to load shared library")                  \
    X(TAZU_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE, "System call error during attempt to find shared library symbol")    \
    X(TAZU_IO_TLS_NEGOTIATION_TIMEOUT, "Channel shutdown due to tls negotiation timeout")                              \
    X(TAZU_IO_TLS_ALERT_NOT_GRACEFUL, "Channel shutdown due to tls alert. The alert was not for a graceful shutdown.") \
    X(TAZU_IO_MAX_RETRIES_EXCEEDED,                                                                                    \
      "Retry cannot be attempted because the maximum number of retries has been exceeded.")                            \
    X(TAZU_IO_RETRY_PERMISSION_DENIED,                                                                                 \
      "Retry cannot be attempted because the retry strategy has prevented the operation.")                             \
    X(TAZU_IO_TLS_DIGEST_ALGORITHM_UNSUPPORTED, "TLS digest was created with an unsupported algorithm")                \
    X(TAZU_IO_TLS_SIGNATURE_ALGORITHM_UNSUPPORTED, "TLS signature algorithm is currently unsupported.")                \
    X(TAZU_ERROR_PKCS11_VERSION_UNSUPPORTED, "The PKCS#11 library uses an unsupported API version.")                   \
    X(TAZU_ERROR_PKCS11_TOKEN_NOT_FOUND,                                                                               \
      "Could not pick PKCS#11 token matching search criteria (none found, or multiple found)")                         \
    X(TAZU_ERROR_PKCS11_KEY_NOT_FOUND,                                                                                 \
      "Could not pick PKCS#11 key matching search criteria (none found, or multiple found)")                           \
    X(TAZU_ERROR_PKCS11_KEY_TYPE_UNSUPPORTED, "PKCS#11 key type not supported")                                        \
    X(TAZU_ERROR_PKCS11_UNKNOWN_CRYPTOKI_RETURN_VALUE,                                                                 \
      "A PKCS#11 (Cryptoki) library function failed with an unknown return value (CKR_). See log for more details.")   \
    CKR(X, CANCEL)                                                                                                     \
    CKR(X, HOST_MEMORY)                                                                                                \
    CKR(X, SLOT_ID_INVALID)                                                                                            \
    CKR(X, GENERAL_ERROR)                                                                                              \
    CKR(X, FUNCTION_FAILED)                                                                                            \
    CKR(X, ARGUMENTS_BAD)                                                                                              \
    CKR(X, NO_EVENT)                                                                                                   \
    CKR(X, NEED_TO_CREATE_THREADS)                                                                                     \
    CKR(X, CANT_LOCK)                                                                                                  \
    CKR(X, ATTRIBUTE_READ_ONLY)                                                                                        \
    CKR(X, ATTRIBUTE_SENSITIVE)                                                                                        \
    CKR(X, ATTRIBUTE_TYPE_INVALID)                                                                                     \
    CKR(X, ATTRIBUTE_VALUE_INVALID)                                                                                    \
    CKR(X, ACTION_PROHIBITED)                                                                                          \
    CKR(X, DATA_INVALID)                                                                                               \
    CKR(X, DATA_LEN_RANGE)                                                                                             \
    CKR(X, DEVICE_ERROR)                                                                                               \
    CKR(X, DEVICE_MEMORY)                                                                                              \
    CKR(X, DEVICE_REMOVED)                                                                                             \
    CKR(X, ENCRYPTED_DATA_INVALID)                                                                                     \
    CKR(X, ENCRYPTED_DATA_LEN_RANGE)                                                                                   \
    CKR(X, FUNCTION_CANCELED)                                                                                          \
    CKR(X, FUNCTION_NOT_PARALLEL)                                                                                      \
    CKR(X, FUNCTION_NOT_SUPPORTED)                                                                                     \
    CKR(X, KEY_HANDLE_INVALID)                                                                                         \
    CKR(X, KEY_SIZE_RANGE)                                                                                             \
    CKR(X, KEY_TYPE_INCONSISTENT)                                                                                      \
    CKR(X, KEY_NOT_NEEDED)                                                                                             \
    CKR(X, KEY_CHANGED)                                                                                                \
    CKR(X, KEY_NEEDED)                                                                                                 \
    CKR(X, KEY_INDIGESTIBLE)                                                                                           \
    CKR(X, KEY_FUNCTION_NOT_PERMITTED)                                                                                 \
    CKR(X, KEY_NOT_WRAPPABLE)                                                                                          \
    CKR(X, KEY_UNEXTRACTABLE)                                                                                          \
    CKR(X, MECHANISM_INVALID)                                                                                          \
    CKR(X, MECHANISM_PARAM_INVALID)                                                                                    \
    CKR(X, OBJECT_HANDLE_INVALID)                                                                                      \
    CKR(X, OPERATION_ACTIVE)                                                                                           \
    CKR(X, OPERATION_NOT_INITIALIZED)                                                                                  \
    CKR(X, PIN_INCORRECT)                                                                                              \
    CKR(X, PIN_INVALID)                                                                                                \
    CKR(X, PIN_LEN_RANGE)                                                                                              \
    CKR(X, PIN_EXPIRED)                                                                                                \
    CKR(X, PIN_LOCKED)                                                                                                 \
    CKR(X, SESSION_CLOSED)                                                                                             \
    CKR(X, SESSION_COUNT)                                                                                              \
    CKR(X, SESSION_HANDLE_INVALID)                                                                                     \
    CKR(X, SESSION_PARALLEL_NOT_SUPPORTED)                                                                             \
    CKR(X, SESSION_READ_ONLY)                                                                                          \
    CKR(X, SESSION_EXISTS)                                                                                             \
    CKR(X, SESSION_READ_ONLY_EXISTS)                                                                                   \
    CKR(X, SESSION_READ_WRITE_SO_EXISTS)                                                                               \
    CKR(X, SIGNATURE_INVALID)                                                                                          \
    CKR(X, SIGNATURE_LEN_RANGE)                                                                                        \
    CKR(X, TEMPLATE_INCOMPLETE)                                                                                        \
    CKR(X, TEMPLATE_INCONSISTENT)                                                                                      \
    CKR(X, TOKEN_NOT_PRESENT)                                                                                          \
    CKR(X, TOKEN_NOT_RECOGNIZED)                                                                                       \
    CKR(X, TOKEN_WRITE_PROTECTED)                                                                                      \
    CKR(X, UNWRAPPING_KEY_HANDLE_INVALID)                                                                              \
    CKR(X, UNWRAPPING_KEY_SIZE_RANGE)                                                                                  \
    CKR(X, UNWRAPPING_KEY_TYPE_INCONSISTENT)                                                                           \
    CKR(X, USER_ALREADY_LOGGED_IN)                                                                                     \
    CKR(X, USER_NOT_LOGGED_IN)                                                                                         \
    CKR(X, USER_PIN_NOT_INITIALIZED)                                                                                   \
    CKR(X, USER_TYPE_INVALID)                                                                                          \
    CKR(X, USER_ANOTHER_ALREADY_LOGGED_IN)                                                                             \
    CKR(X, USER_TOO_MANY_TYPES)                                                                                        \
    CKR(X, WRAPPED_KEY_INVALID)                                                                                        \
    CKR(X, WRAPPED_KEY_LEN_RANGE)                                                                                      \
    CKR(X, WRAPPING_KEY_HANDLE_INVALID)                                                                                \
    CKR(X, WRAPPING_KEY_SIZE_RANGE)                                                                                    \
    CKR(X, WRAPPING_KEY_TYPE_INCONSISTENT)                                                                             \
    CKR(X, RANDOM_SEED_NOT_SUPPORTED)                                                                                  \
    CKR(X, RANDOM_NO_RNG)                                                                                              \
    CKR(X, DOMAIN_PARAMS_INVALID)                                                                                      \
    CKR(X, CURVE_NOT_SUPPORTED)                                                                                        \
    CKR(X, BUFFER_TOO_SMALL)                                                                                           \
    CKR(X, SAVED_STATE_INVALID)                                                                                        \
    CKR(X, INFORMATION_SENSITIVE)                                                                                      \
    CKR(X, STATE_UNSAVEABLE)                                                                                           \
    CKR(X, CRYPTOKI_NOT_INITIALIZED)                                                                                   \
    CKR(X, CRYPTOKI_ALREADY_INITIALIZED)                                                                               \
    CKR(X, MUTEX_BAD)                                                                                                  \
    CKR(X, MUTEX_NOT_LOCKED)                                                                                           \
    CKR(X, NEW_PIN_MODE)                                                                                               \
    CKR(X, NEXT_OTP)                                                                                                   \
    CKR(X, EXCEEDED_MAX_ITERATIONS)                                                                                    \
    CKR(X, FIPS_SELF_TEST_FAILED)                                                                                      \
    CKR(X, LIBRARY_LOAD_FAILED)                                                                                        \
    CKR(X, PIN_TOO_WEAK)                                                                                               \
    CKR(X, PUBLIC_KEY_INVALID)                                                                                         \
    CKR(X, FUNCTION_REJECTED)                                                                                          \
    X(TAZU_ERROR_IO_PINNED_EVENT_LOOP_MISMATCH,                                                                        \
      "A connection was requested on an event loop that is not associated with the client bootstrap's event loop "     \
      "group.")                                                                                                        \
    X(TAZU_ERROR_PKCS11_ENCODING_ERROR,                                                                                \
      "A PKCS#11 (Cryptoki) library function was unable to ASN.1 (DER) encode a data structure. See log for more "     \
      "details.")                                                                                                      \
    X(TAZU_IO_TLS_ERROR_DEFAULT_TRUST_STORE_NOT_FOUND,                                                                 \
      "Default TLS trust store not found on this system. Trusted CA certificates must be installed, or \"override "    \
      "default trust store\" must be used while creating the TLS context.")                                            \
    X(TAZU_IO_STREAM_SEEK_FAILED, "Stream failed to seek from the underlying I/O source.")                             \
    X(TAZU_IO_STREAM_GET_LENGTH_FAILED, "Stream failed to get length from the underlying I/O source.")                 \
    X(TAZU_IO_STREAM_SEEK_UNSUPPORTED, "Seek is not supported in the underlying I/O source.")                          \
    X(TAZU_IO_STREAM_GET_LENGTH_UNSUPPORTED, "Get length is not supported in the underlying I/O source.")              \
    X(TAZU_IO_TLS_ERROR_READ_FAILURE, "Failure during TLS read.")                                                      \
    X(TAZU_ERROR_PEM_MALFORMED, "Malformed PEM object encountered.")

/* The range comes from TAZU_C_IO_PACKAGE_ID, which keeps this library's numbers apart from those
   of other packages. The names are compile-time constants and can serve as case labels; code built
   against an older list keeps the old numbers until it is rebuilt. */
enum tazu_io_errors {
    /* The list puts nothing between its entries and a single comma follows the whole expansion, so
       the item macro has to put its comma in front of each name, and the start macro has to supply
       an enumerator for the first comma to follow. An item macro ending in a comma would leave two
       in a row, which C rejects. Just the code is used here; the message text passed with it is
       dropped. */
    TAZU_ERROR_ENUM_START(TAZU_C_IO_PACKAGE_ID) TAZU_IO_ERRORS(TAZU_ENUM_ITEM, TAZU_IO_PKCS11_CKR_ERROR),
    /* Set from the package id rather than by counting, so it stays put when codes are added. It is
       a bound and not an error to raise: it is not in the list and so has no message there. The
       list has to stay short enough for its numbers to fit below the bound. */
    TAZU_IO_ERROR_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_IO_PACKAGE_ID),
    /* Another name for the common library's code, so a test against either name matches the same
       error. The two cannot both be case labels in one switch, as C forbids duplicates.
       DEPRECATED_TAZU_IO_INVALID_FILE_HANDLE has a number of its own from the list; its entry
       holds that place, so the codes after it keep their numbers. */
    TAZU_IO_INVALID_FILE_HANDLE = TAZU_ERROR_INVALID_FILE_HANDLE,
};

/* Each entry gives the enum name, a short name and a description. TAZU_ENUM_ITEM gets three
   arguments from here but two from the error list, so it has to accept a varying number. Order
   fixes the numbers as it does for the errors, so a new subject goes last. The present last line
   has no trailing backslash: give it one when adding an entry after it, or the macro ends before
   the new entry. */
#define TAZU_IO_LOG_SUBJECTS(X)                                                                                        \
    X(TAZU_LS_IO_GENERAL, "tazu-c-io", "Subject for IO logging that doesn't belong to any particular category")        \
    X(TAZU_LS_IO_EVENT_LOOP, "event-loop", "Subject for Event-loop specific logging.")                                 \
    X(TAZU_LS_IO_SOCKET, "socket", "Subject for Socket specific logging.")                                             \
    X(TAZU_LS_IO_SOCKET_HANDLER, "socket-handler", "Subject for a socket channel handler.")                            \
    X(TAZU_LS_IO_TLS, "tls-handler", "Subject for TLS-related logging")                                                \
    X(TAZU_LS_IO_ALPN, "alpn", "Subject for ALPN-related logging")                                                     \
    X(TAZU_LS_IO_DNS, "dns", "Subject for DNS-related logging")                                                        \
    X(TAZU_LS_IO_PKI, "pki-utils", "Subject for Pki utilities.")                                                       \
    X(TAZU_LS_IO_CHANNEL, "channel", "Subject for Channels")                                                           \
    X(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "channel-bootstrap", "Subject for channel bootstrap (client and server modes)")    \
    X(TAZU_LS_IO_FILE_UTILS, "file-utils", "Subject for file operations")                                              \
    X(TAZU_LS_IO_SHARED_LIBRARY, "shared-library", "Subject for shared library operations")                            \
    X(TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,                                                                   \
      "exp-backoff-strategy",                                                                                          \
      "Subject for exponential backoff retry strategy")                                                                \
    X(TAZU_LS_IO_STANDARD_RETRY_STRATEGY, "standard-retry-strategy", "Subject for standard retry strategy")            \
    X(TAZU_LS_IO_PKCS11, "pkcs11", "Subject for PKCS#11 library operations")                                           \
    X(TAZU_LS_IO_PEM, "pem", "Subject for pem operations")

/* Numbered separately from the error codes, so a subject and an error can have the same value.
   Both are integers to C, and the compiler may not object when one is passed in place of the
   other. */
enum tazu_io_log_subject {
    /* Built as the error enum is: the start macro supplies a first enumerator, and each entry adds
       its name with the comma in front. The short names and descriptions are strings, which an
       enum cannot hold, so they are dropped here and serve other expansions of the same list. */
    TAZU_LOG_SUBJECT_ENUM_START(TAZU_C_IO_PACKAGE_ID) TAZU_IO_LOG_SUBJECTS(TAZU_ENUM_ITEM),
    /* Fixed by the package id, whatever the number of subjects. It marks the end of the range and
       has no short name or description in the list, so it is not a subject to log under. */
    TAZU_IO_LS_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_IO_PACKAGE_ID),
};

/* Once per process (later calls do nothing): initialises the common library, registers this library's errors and
 * log subjects and ignores SIGPIPE, since writes to a closed pipe must fail with EPIPE rather than end the process. */
void tazu_io_library_init(struct tazu_allocator *allocator);
/* Undoes tazu_io_library_init after joining managed threads; does nothing when not initialised. Until then, the
 * process's exit ends and joins the host resolvers' threads, waiting at most a second for any inside a lookup. */
void tazu_io_library_clean_up(void);
/* Stops the process with a fatal log line when the library is not initialised. */
void tazu_io_fatal_assert_library_initialized(void);
/* Clears the tracing handles (there is no tracing back end here). */
void tazu_io_tracing_init(void);

#ifdef __cplusplus
}
#endif

#endif
