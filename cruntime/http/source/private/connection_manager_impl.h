#ifndef TAZU_HTTP_PRIVATE_CONNECTION_MANAGER_IMPL_H
#define TAZU_HTTP_PRIVATE_CONNECTION_MANAGER_IMPL_H

/* The connection manager's outside operations, which tests replace per manager. */

#include <tazu/http/connection_manager.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_channel;

struct tazu_http_connection_manager_system_vtable {
    int (*create_connection)(const struct tazu_http_client_connection_options *options);
    void (*close_connection)(struct tazu_http_connection *connection);
    void (*release_connection)(struct tazu_http_connection *connection);
    bool (*is_connection_available)(const struct tazu_http_connection *connection);
    int (*get_monotonic_time)(uint64_t *out_time);
    bool (*is_callers_thread)(struct tazu_channel *channel);
    struct tazu_channel *(*connection_get_channel)(struct tazu_http_connection *connection);
    enum tazu_http_version (*connection_get_version)(const struct tazu_http_connection *connection);
};

/* The first four slots are required. */
bool tazu_http_connection_manager_system_vtable_is_valid(
    const struct tazu_http_connection_manager_system_vtable *table);
/* The table new managers start with, process-wide and without locking (NULL restores the default). */
void tazu_http_connection_manager_set_default_system_vtable(
    const struct tazu_http_connection_manager_system_vtable *system_vtable);
/* An invalid table stops the process. */
void tazu_http_connection_manager_set_system_vtable(
    struct tazu_http_connection_manager *manager,
    const struct tazu_http_connection_manager_system_vtable *system_vtable);

#ifdef __cplusplus
}
#endif

#endif
