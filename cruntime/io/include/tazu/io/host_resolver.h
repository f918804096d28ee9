#ifndef TAZU_IO_HOST_RESOLVER_H
#define TAZU_IO_HOST_RESOLVER_H

/* Host-name resolution with a per-host cache of addresses, refreshed by one background thread per host name. Every
 * answer, cached or not, is delivered asynchronously: cached answers from a task on a loop of the resolver's
 * event-loop group, fresh ones from the host's thread. */

#include <tazu/common/array_list.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/string.h>
#include <tazu/io/event_loop.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_address_record_type {
    TAZU_ADDRESS_RECORD_TYPE_A = 0,
    TAZU_ADDRESS_RECORD_TYPE_AAAA = 1,
};

enum tazu_get_host_address_flags {
    TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A = 1,
    TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA = 2,
};

struct tazu_host_address {
    struct tazu_allocator *allocator;
    const struct tazu_string *host;
    const struct tazu_string *address;
    enum tazu_address_record_type record_type;
    uint64_t expiry;
    size_t use_count;
    size_t connection_failure_count;
    uint8_t weight;
};

struct tazu_host_resolver;

/* Appends one tazu_host_address per result to |output_addresses|. Returns 0, or -1 with the error set. */
typedef int(tazu_resolve_host_implementation_fn)(
    struct tazu_allocator *allocator,
    const struct tazu_string *host_name,
    struct tazu_array_list *output_addresses,
    void *user_data);

struct tazu_host_resolution_config {
    tazu_resolve_host_implementation_fn *impl;
    size_t max_ttl; /* seconds; also the capacity of each address cache */
    void *impl_data;
    uint64_t resolve_frequency_ns;
};

/* |host_addresses| (NULL on failure) and its addresses belong to the resolver and live only during the call. */
typedef void(tazu_on_host_resolved_result_fn)(
    struct tazu_host_resolver *resolver,
    const struct tazu_string *host_name,
    int err_code,
    const struct tazu_array_list *host_addresses,
    void *user_data);

typedef void(tazu_simple_completion_callback_fn)(void *user_data);

struct tazu_host_resolver_purge_host_options {
    const struct tazu_string *host;
    tazu_simple_completion_callback_fn *on_host_purge_complete_callback;
    void *user_data;
};

struct tazu_host_resolver_vtable {
    void (*destroy)(struct tazu_host_resolver *resolver);
    int (*resolve_host)(
        struct tazu_host_resolver *resolver,
        const struct tazu_string *host_name,
        tazu_on_host_resolved_result_fn *res,
        const struct tazu_host_resolution_config *config,
        void *user_data);
    int (*record_connection_failure)(struct tazu_host_resolver *resolver, const struct tazu_host_address *address);
    int (*purge_cache)(struct tazu_host_resolver *resolver);
    int (*purge_cache_with_callback)(
        struct tazu_host_resolver *resolver,
        tazu_simple_completion_callback_fn *on_purge_cache_complete_callback,
        void *user_data);
    int (*purge_host_cache)(
        struct tazu_host_resolver *resolver, const struct tazu_host_resolver_purge_host_options *options);
    size_t (*get_host_address_count)(
        struct tazu_host_resolver *resolver, const struct tazu_string *host_name, uint32_t flags);
};

struct tazu_host_resolver {
    struct tazu_allocator *allocator;
    void *impl;
    const struct tazu_host_resolver_vtable *vtable;
    struct tazu_ref_count ref_count;
    struct tazu_shutdown_callback_options shutdown_options;
};

struct tazu_host_resolver_default_options {
    size_t max_entries;
    struct tazu_event_loop_group *el_group; /* required: cached answers and purge callbacks run on its loops */
    const struct tazu_shutdown_callback_options *shutdown_options;
    tazu_io_clock_fn *system_clock_override_fn; /* NULL = the high-resolution clock (nanoseconds) */
};

struct tazu_host_resolver *tazu_host_resolver_new_default(
    struct tazu_allocator *allocator, const struct tazu_host_resolver_default_options *options);
struct tazu_host_resolver *tazu_host_resolver_acquire(struct tazu_host_resolver *resolver);
/* The last release ends every host thread; the shutdown callback runs once all have ended. */
void tazu_host_resolver_release(struct tazu_host_resolver *resolver);

/* Ends the host threads of every default resolver not yet destroyed, as tazu_host_resolver_purge_cache does (each
 * resolver stays usable: a later request starts a new thread), and joins them and every other thread launched
 * managed, waiting at most |timeout_ns| (0: no limit); the process's exit does this while the I/O library is up. A
 * thread inside a lookup ends only when the lookup returns (getaddrinfo takes no deadline and cannot be cancelled
 * without leaving its state behind), on a slow name server many seconds later. Returns 0, or -1
 * (TAZU_ERROR_COND_VARIABLE_TIMED_OUT) when such a thread still ran at the time-out. Not from a host thread. */
int tazu_host_resolver_end_all_threads(uint64_t timeout_ns);

/* Returns 0 and answers through |res| exactly once, never from inside this call; -1 (no callback) when the request
 * could not be made. */
int tazu_host_resolver_resolve_host(
    struct tazu_host_resolver *resolver,
    const struct tazu_string *host_name,
    tazu_on_host_resolved_result_fn *res,
    const struct tazu_host_resolution_config *config,
    void *user_data);
int tazu_host_resolver_record_connection_failure(
    struct tazu_host_resolver *resolver, const struct tazu_host_address *address);
int tazu_host_resolver_purge_cache(struct tazu_host_resolver *resolver);
int tazu_host_resolver_purge_cache_with_callback(
    struct tazu_host_resolver *resolver,
    tazu_simple_completion_callback_fn *on_purge_cache_complete_callback,
    void *user_data);
int tazu_host_resolver_purge_host_cache(
    struct tazu_host_resolver *resolver, const struct tazu_host_resolver_purge_host_options *options);
/* Good (not failed) records of the kinds in |flags|; 0 for an unknown host. */
size_t tazu_host_resolver_get_host_address_count(
    struct tazu_host_resolver *resolver, const struct tazu_string *host_name, uint32_t flags);

struct tazu_host_resolution_config tazu_host_resolver_init_default_resolution_config(void);

int tazu_host_address_copy(const struct tazu_host_address *from, struct tazu_host_address *to);
void tazu_host_address_move(struct tazu_host_address *from, struct tazu_host_address *to);
void tazu_host_address_clean_up(struct tazu_host_address *address);

/* getaddrinfo on |host_name|. Errors: TAZU_IO_DNS_QUERY_FAILED, TAZU_IO_DNS_INVALID_NAME, TAZU_ERROR_OOM or
 * TAZU_ERROR_SYS_CALL_FAILURE. */
int tazu_default_dns_resolve(
    struct tazu_allocator *allocator,
    const struct tazu_string *host_name,
    struct tazu_array_list *output_addresses,
    void *user_data);

#ifdef __cplusplus
}
#endif

#endif
