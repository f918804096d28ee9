#ifndef TAZU_HTTP_SERVER_H
#define TAZU_HTTP_SERVER_H

/* What a server connection tells its owner. */

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http_connection;
struct tazu_http_stream;

/* A request has begun: returns the stream made with tazu_http_stream_new_server_request_handler, NULL to refuse. */
typedef struct tazu_http_stream *(
    tazu_http_on_incoming_request_fn)(struct tazu_http_connection *connection, void *user_data);
typedef void(tazu_http_on_server_connection_shutdown_fn)(
    struct tazu_http_connection *connection, int error_code, void *connection_user_data);

#ifdef __cplusplus
}
#endif

#endif
