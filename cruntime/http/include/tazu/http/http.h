#ifndef TAZU_HTTP_HTTP_H
#define TAZU_HTTP_HTTP_H

/* The HTTP library ("tazu-c-http"): initialisation, error codes, log subjects, versions and reason phrases. */

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's error codes, 0x800 onwards, in code order: X(name, message). One list makes both the enumeration and
 * the registered rows, so a code can never lose its message. */
#define TAZU_HTTP_ERROR_LIST(X)                                                                                        \
    X(TAZU_ERROR_HTTP_UNKNOWN, "Encountered an unknown error.")                                                        \
    X(TAZU_ERROR_HTTP_HEADER_NOT_FOUND, "The specified header was not found")                                          \
    X(TAZU_ERROR_HTTP_INVALID_HEADER_FIELD, "Invalid header field, including a forbidden header field.")               \
    X(TAZU_ERROR_HTTP_INVALID_HEADER_NAME, "Invalid header name.")                                                     \
    X(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE, "Invalid header value.")                                                   \
    X(TAZU_ERROR_HTTP_INVALID_METHOD, "Method is invalid.")                                                            \
    X(TAZU_ERROR_HTTP_INVALID_PATH, "Path is invalid.")                                                                \
    X(TAZU_ERROR_HTTP_INVALID_STATUS_CODE, "Status code is invalid.")                                                  \
    X(TAZU_ERROR_HTTP_MISSING_BODY_STREAM, "Given the provided headers (ex: Content-Length), a body is expected.")     \
    X(TAZU_ERROR_HTTP_INVALID_BODY_STREAM,                                                                             \
      "A body stream provided, but the message does not allow body (ex: response for HEAD Request and 304 response)")  \
    X(TAZU_ERROR_HTTP_CONNECTION_CLOSED, "The connection has closed or is closing.")                                   \
    X(TAZU_ERROR_HTTP_SWITCHED_PROTOCOLS, "The connection has switched protocols.")                                    \
    X(TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL, "An unsupported protocol was encountered.")                                \
    X(TAZU_ERROR_HTTP_REACTION_REQUIRED, "A necessary function was not invoked from a user callback.")                 \
    X(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE, "This data is not yet available.")                                           \
    X(TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT,                                                                \
      "Amount of data streamed out does not match the previously declared length.")                                    \
    X(TAZU_ERROR_HTTP_CALLBACK_FAILURE, "A callback has reported failure.")                                            \
    X(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE, "Failed to upgrade HTTP connection to Websocket.")                    \
    X(TAZU_ERROR_HTTP_WEBSOCKET_CLOSE_FRAME_SENT, "Websocket has sent CLOSE frame, no more data will be sent.")        \
    X(TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER,                                                                 \
      "Operation cannot be performed because websocket has been converted to a midchannel handler.")                   \
    X(TAZU_ERROR_HTTP_CONNECTION_MANAGER_INVALID_STATE_FOR_ACQUIRE,                                                    \
      "Acquire called after the connection manager's ref count has reached zero")                                      \
    X(TAZU_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW,                                                  \
      "Release called when the connection manager's vended connection count was zero")                                 \
    X(TAZU_ERROR_HTTP_SERVER_CLOSED, "The http server is closed, no more connections will be accepted")                \
    X(TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED,                                                                            \
      "Proxy-based connection establishment failed because the CONNECT call failed")                                   \
    X(TAZU_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN,                                                                \
      "Connection acquisition failed because connection manager is shutting down")                                     \
    X(TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE,                                                                      \
      "Http connection channel shut down due to failure to meet throughput minimum")                                   \
    X(TAZU_ERROR_HTTP_PROTOCOL_ERROR, "Protocol rules violated by peer")                                               \
    X(TAZU_ERROR_HTTP_STREAM_IDS_EXHAUSTED,                                                                            \
      "Connection exhausted all possible HTTP-stream IDs. Establish a new connection for new streams.")                \
    X(TAZU_ERROR_HTTP_GOAWAY_RECEIVED,                                                                                 \
      "Peer sent GOAWAY to initiate connection shutdown. Establish a new connection to retry the HTTP-streams.")       \
    X(TAZU_ERROR_HTTP_RST_STREAM_RECEIVED, "Peer sent RST_STREAM to terminate HTTP-stream.")                           \
    X(TAZU_ERROR_HTTP_RST_STREAM_SENT,                                                                                 \
      "RST_STREAM has sent from local implementation and HTTP-stream has been terminated.")                            \
    X(TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED, "HTTP-stream must be activated before use.")                               \
    X(TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED, "HTTP-stream has completed, action cannot be performed.")                  \
    X(TAZU_ERROR_HTTP_PROXY_STRATEGY_NTLM_CHALLENGE_TOKEN_MISSING,                                                     \
      "NTLM Proxy strategy was initiated without a challenge token")                                                   \
    X(TAZU_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE,                                                          \
      "Failure in user code while retrieving proxy auth token")                                                        \
    X(TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE,                                                                  \
      "Proxy connection attempt failed but the negotiation could be continued on a new connection")                    \
    X(TAZU_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE, "Internal state failure prevent connection from switching protocols")   \
    X(TAZU_ERROR_HTTP_MAX_CONCURRENT_STREAMS_EXCEEDED, "Max concurrent stream reached")                                \
    X(TAZU_ERROR_HTTP_STREAM_MANAGER_SHUTTING_DOWN,                                                                    \
      "Stream acquisition failed because stream manager is shutting down")                                             \
    X(TAZU_ERROR_HTTP_STREAM_MANAGER_CONNECTION_ACQUIRE_FAILURE,                                                       \
      "Stream acquisition failed because stream manager failed to acquire a connection")                               \
    X(TAZU_ERROR_HTTP_STREAM_MANAGER_UNEXPECTED_HTTP_VERSION,                                                          \
      "Stream acquisition failed because stream manager got an unexpected version of HTTP connection")                 \
    X(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR, "Websocket protocol rules violated by peer")                           \
    X(TAZU_ERROR_HTTP_MANUAL_WRITE_NOT_ENABLED, "Manual write failed because manual writes are not enabled.")          \
    X(TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED, "Manual write failed because manual writes are already completed.")  \
    X(TAZU_ERROR_HTTP_RESPONSE_FIRST_BYTE_TIMEOUT,                                                                     \
      "Timed out waiting for first byte of HTTP response, after sending the full request.")                            \
    X(TAZU_ERROR_HTTP_CONNECTION_MANAGER_ACQUISITION_TIMEOUT,                                                          \
      "Connection Manager failed to acquire a connection within the defined timeout.")                                 \
    X(TAZU_ERROR_HTTP_CONNECTION_MANAGER_MAX_PENDING_ACQUISITIONS_EXCEEDED, "Max pending acquisitions reached")        \
    X(TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE, "Decoded header list exceeds the allowed size.")                          \
    X(TAZU_ERROR_HTTP_RESPONSE_TIMEOUT, "Timed out waiting for the whole HTTP response.")

/* The library's log subjects, 0x800 onwards: X(name, text, description). */
#define TAZU_HTTP_LOG_SUBJECT_LIST(X)                                                                                  \
    X(TAZU_LS_HTTP_GENERAL, "http", "Misc HTTP logging")                                                               \
    X(TAZU_LS_HTTP_CONNECTION, "http-connection", "HTTP client or server connection")                                  \
    X(TAZU_LS_HTTP_ENCODER, "http-encoder", "HTTP data encoder")                                                       \
    X(TAZU_LS_HTTP_DECODER, "http-decoder", "HTTP data decoder")                                                       \
    X(TAZU_LS_HTTP_SERVER, "http-server", "HTTP server socket listening for incoming connections")                     \
    X(TAZU_LS_HTTP_STREAM, "http-stream", "HTTP request-response exchange")                                            \
    X(TAZU_LS_HTTP_CONNECTION_MANAGER, "connection-manager", "HTTP connection manager")                                \
    X(TAZU_LS_HTTP_STREAM_MANAGER, "http2-stream-manager", "HTTP/2 stream manager")                                    \
    X(TAZU_LS_HTTP_WEBSOCKET, "websocket", "Websocket")                                                                \
    X(TAZU_LS_HTTP_WEBSOCKET_SETUP, "websocket-setup", "Websocket setup")                                              \
    X(TAZU_LS_HTTP_PROXY_NEGOTIATION, "proxy-negotiation", "Negotiating an http connection with a proxy server")

#define TAZU_HTTP_ENUMERATOR_(name, ...) name,

enum tazu_http_errors {
    /* Only anchors the first listed code at the block's first value. */
    TAZU_ERROR_HTTP_BEFORE_FIRST_ = TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_HTTP_PACKAGE_ID) - 1,
    TAZU_HTTP_ERROR_LIST(TAZU_HTTP_ENUMERATOR_) TAZU_ERROR_HTTP_AFTER_LAST_,
    TAZU_ERROR_HTTP_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_HTTP_PACKAGE_ID)
};

enum tazu_http_log_subject {
    TAZU_LS_HTTP_BEFORE_FIRST_ = TAZU_LOG_SUBJECT_BEGIN_RANGE(TAZU_C_HTTP_PACKAGE_ID) - 1,
    TAZU_HTTP_LOG_SUBJECT_LIST(TAZU_HTTP_ENUMERATOR_) TAZU_LS_HTTP_AFTER_LAST_,
    TAZU_LS_HTTP_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_HTTP_PACKAGE_ID)
};

enum tazu_http_version {
    TAZU_HTTP_VERSION_UNKNOWN = 0,
    TAZU_HTTP_VERSION_1_0 = 1,
    TAZU_HTTP_VERSION_1_1 = 2,
    TAZU_HTTP_VERSION_2 = 3,
    TAZU_HTTP_VERSION_COUNT,
};

/* Once per process, before any other call of this library (later calls do nothing): initialises the I/O and
 * compression libraries, registers this library's errors and log subjects and builds its lookup tables. */
void tazu_http_library_init(struct tazu_allocator *alloc);
/* Undoes tazu_http_library_init after joining the managed threads; does nothing when not initialised. */
void tazu_http_library_clean_up(void);

/* "HTTP/1.0", "HTTP/1.1", "HTTP/2", or "Unknown" for any other value. The bytes are static. */
struct tazu_byte_cursor tazu_http_version_to_str(enum tazu_http_version version);

/* The reason phrase of a status code ("Not Found"), or "" for a code without one. Static. */
const char *tazu_http_status_text(int status_code);

#ifdef __cplusplus
}
#endif

#endif
