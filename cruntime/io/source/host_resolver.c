/* Resolves host names to addresses and keeps the answers fresh. Each host asked for gets an entry
   with its own thread, which repeats the lookup, updates caches of good and failed addresses and
   answers queued requests. Requests for a host with good cached addresses are answered from an
   event loop task instead. The entry ends when purged or when no request has come for the length
   of the TTL. Locks are taken in the order s_live_lock, resolver_lock, entry_lock. The resolver's
   memory is released only after its last reference is gone and its host threads have ended. */
#define _POSIX_C_SOURCE 200809L /* getaddrinfo */

#include <tazu/io/host_resolver.h>

#include <tazu/common/cache.h>
#include <tazu/common/clock.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/common/thread.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#define S_NS_PER_SEC 1000000000ULL
/* 100 ms, the least time a host thread waits between two lookups, even if requests are queued or
   the configured frequency is shorter. */
#define S_MIN_WAIT_BETWEEN_RESOLVES_NS (100ULL * 1000000ULL)

/* Supplies the settings used when a caller passes no config: max_ttl is in seconds, so an address
   lives 30 s past the lookup that last returned it, and the lookup is repeated about every second. */
struct tazu_host_resolution_config tazu_host_resolver_init_default_resolution_config(void) {
    struct tazu_host_resolution_config config = {
        .impl = tazu_default_dns_resolve,
        .max_ttl = 30,
        .impl_data = NULL,
        .resolve_frequency_ns = S_NS_PER_SEC,
    };
    return config;
}

/* Makes a deep copy: the plain assignment carries over the expiry, counters, type and allocator,
   then both strings are replaced with copies that |to| owns. */
int tazu_host_address_copy(const struct tazu_host_address *from, struct tazu_host_address *to) {
    *to = *from;
    to->host = tazu_string_new_from_string(from->allocator, from->host);
    to->address = tazu_string_new_from_string(from->allocator, from->address);
    if (to->host == NULL || to->address == NULL) {
        tazu_string_destroy((struct tazu_string *)to->host);
        tazu_string_destroy((struct tazu_string *)to->address);
        /* On failure |to| is left all zero, so no pointer into |from| survives and a caller can
           tell a failed copy by its NULL host, as s_vend_addresses does. */
        memset(to, 0, sizeof(*to));
        return -1;
    }
    return 0;
}

/* Hands the strings over without copying them. |from| is zeroed, so |to| is left as the one owner;
   whatever |to| held before is overwritten, not released. */
void tazu_host_address_move(struct tazu_host_address *from, struct tazu_host_address *to) {
    *to = *from;
    memset(from, 0, sizeof(*from));
}

void tazu_host_address_clean_up(struct tazu_host_address *address) {
    tazu_string_destroy((struct tazu_string *)address->host);
    tazu_string_destroy((struct tazu_string *)address->address);
    memset(address, 0, sizeof(*address));
}

/* Destroys the addresses in the list and then the list's own storage. The list holds addresses by
   value, so they are cleaned up in place through a pointer. */
static void s_clean_up_address_list(struct tazu_array_list *list) {
    for (size_t i = 0; i < tazu_array_list_length(list); ++i) {
        struct tazu_host_address *address = NULL;
        tazu_array_list_get_at_ptr(list, (void **)&address, i);
        tazu_host_address_clean_up(address);
    }
    tazu_array_list_clean_up(list);
}

/* Blocking lookup through getaddrinfo, appending one address per usable record. If it fails
   partway, addresses already appended stay in |output_addresses|, and the caller must clean the
   list up in either case, as s_host_entry_thread does. */
int tazu_default_dns_resolve(
    struct tazu_allocator *allocator,
    const struct tazu_string *host_name,
    struct tazu_array_list *output_addresses,
    void *user_data) {
    (void)user_data;
    const char *host = tazu_string_c_str(host_name);
    TAZU_LOGF_DEBUG(TAZU_LS_IO_DNS, "static: resolving host %s", host);
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    /* Asks for both IPv4 and IPv6 records in one call. */
    hints.ai_family = AF_UNSPEC;
    /* Naming one socket type keeps getaddrinfo from listing the same address again for each type
       it supports. */
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ALL | AI_V4MAPPED;
    struct addrinfo *result = NULL;
    int err = getaddrinfo(host, NULL, &hints, &result);
    if (err) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_DNS, "static: getaddrinfo failed with error_code %d: %s", err, gai_strerror(err));
        /* Sorts the system's codes into the library's errors. For example, EAI_NONAME raises
           TAZU_IO_DNS_INVALID_NAME, which the host thread reads back and passes to the waiting
           callbacks if no cached address can serve them. */
        switch (err) {
            case EAI_AGAIN:
            case EAI_FAIL:
                return tazu_raise_error(TAZU_IO_DNS_QUERY_FAILED);
            case EAI_MEMORY:
                return tazu_raise_error(TAZU_ERROR_OOM);
            case EAI_NONAME:
            case EAI_SERVICE:
                return tazu_raise_error(TAZU_IO_DNS_INVALID_NAME);
            default:
                return tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
        }
    }
    int status = 0;
    for (struct addrinfo *info = result; info != NULL; info = info->ai_next) {
        /* INET6_ADDRSTRLEN covers the longest text of either family with its terminator, so one
           buffer size serves both branches. */
        char text[INET6_ADDRSTRLEN] = {0};
        struct tazu_host_address address = {.allocator = allocator};
        const void *raw = NULL;
        if (info->ai_family == AF_INET6) {
            address.record_type = TAZU_ADDRESS_RECORD_TYPE_AAAA;
            raw = &((const struct sockaddr_in6 *)(const void *)info->ai_addr)->sin6_addr;
        } else if (info->ai_family == AF_INET) {
            address.record_type = TAZU_ADDRESS_RECORD_TYPE_A;
            raw = &((const struct sockaddr_in *)(const void *)info->ai_addr)->sin_addr;
        } else {
            /* Other families have no record type here and are skipped without failing the lookup. */
            continue;
        }
        if (inet_ntop(info->ai_family, raw, text, sizeof(text)) == NULL) {
            continue;
        }
        address.address = tazu_string_new_from_c_str(allocator, text);
        address.host = tazu_string_new_from_string(allocator, host_name);
        if (address.address == NULL || address.host == NULL) {
            tazu_host_address_clean_up(&address);
            status = -1;
            break;
        }
        TAZU_LOGF_DEBUG(TAZU_LS_IO_DNS, "static: resolved record: %s", text);
        /* On success the list takes over both strings, so they are cleaned up here only if the
           push fails. */
        if (tazu_array_list_push_back(output_addresses, &address)) {
            tazu_host_address_clean_up(&address);
            status = -1;
            break;
        }
    }
    /* Reached on the error breaks as well, since both leave the loop rather than the function. */
    freeaddrinfo(result);
    return status;
}

/* The default resolver. */

enum s_state {
    /* Used for resolvers and for host entries alike. Both go from active to shutting down and
       never back. */
    S_ACTIVE = 0,
    S_SHUTTING_DOWN = 1,
};

/* The state behind a tazu_host_resolver, allocated in one block with it. resolver_lock guards the
   table, the state and the count of running threads. */
struct default_host_resolver {
    struct tazu_allocator *allocator;
    /* Leads from a node in s_live back to the public object, which s_purge_cache takes as its
       argument. */
    struct tazu_host_resolver *self;
    struct tazu_linked_list_node live_node; /* in s_live, under s_live_lock */
    struct tazu_mutex resolver_lock;
    struct tazu_hash_table host_entry_table; /* tazu_string * (the entry's own) -> struct host_entry * */
    /* Set to shutting down once, by s_resolver_destroy. From then on the host thread that brings
       the count to zero does the final destruction. */
    enum s_state state;
    size_t pending_host_entry_shutdown_completion_callbacks; /* host threads still running */
    /* Gives the times for expiry and for the idle check. The waits in the host thread are given
       durations instead of times from this clock. */
    tazu_io_clock_fn *system_clock_fn;
    /* Holds a reference, taken at creation and released in s_resolver_destroy_final, so cached
       answers and purge callbacks have loops to run on. */
    struct tazu_event_loop_group *event_loop_group;
};

/* Every default resolver not yet destroyed, so that the process's exit can end their host threads: a resolver kept
 * for the whole process would otherwise leave them running into the exit, inside a lookup or still holding the
 * system resolver's per-thread state. Lock order: this lock before any resolver's. */
static struct tazu_mutex s_live_lock = TAZU_MUTEX_INIT;
/* An empty list written out by hand, head and tail pointing at each other, so that it is valid
   before any function has run. */
static struct tazu_linked_list s_live = {
    .head = {.next = &s_live.tail, .prev = NULL},
    .tail = {.next = NULL, .prev = &s_live.head},
};

static void s_live_add(struct default_host_resolver *impl) {
    tazu_mutex_lock(&s_live_lock);
    tazu_linked_list_push_back(&s_live, &impl->live_node);
    tazu_mutex_unlock(&s_live_lock);
}

/* Waits for a walk by tazu_host_resolver_end_all_threads to finish, so the resolver is not torn
   down while that walk is using it. */
static void s_live_remove(struct default_host_resolver *impl) {
    tazu_mutex_lock(&s_live_lock);
    tazu_linked_list_remove(&impl->live_node);
    tazu_mutex_unlock(&s_live_lock);
}

/* One request waiting for a lookup. It is released right after its callback has been called, or
   without a call if the entry could not be set up. */
struct pending_callback {
    tazu_on_host_resolved_result_fn *callback;
    void *user_data;
    struct tazu_linked_list_node node;
};

/* The cache and worker for one host name. Once its thread is running, only that thread frees it,
   on exit. entry_lock guards the caches, the queued requests, the request time, the state and the
   purge callback; the name and the config do not change after setup and are read without the lock. */
struct host_entry {
    struct tazu_allocator *allocator;
    struct tazu_host_resolver *resolver;
    struct tazu_thread resolver_thread;
    /* Also serves as the key in host_entry_table, so the entry has to leave the table before this
       string is destroyed. */
    struct tazu_string *host_name;
    uint64_t resolve_frequency_ns;
    /* A copy of the config given with the request that created the entry. Later requests for the
       same host do not change it. */
    struct tazu_host_resolution_config resolution_config;
    struct tazu_mutex entry_lock;
    struct tazu_condition_variable entry_signal;
    /* Addresses in the four caches are keyed by their text. An address sits in the good or the
       failed cache of its record type, not in both: new ones go to good, a connection failure
       moves them to failed, and s_tidy_records may move one back. */
    struct tazu_cache *aaaa_records;
    struct tazu_cache *a_records;
    struct tazu_cache *failed_connection_aaaa_records;
    struct tazu_cache *failed_connection_a_records;
    struct tazu_linked_list pending_resolution_callbacks;
    /* Set by requests, not by lookups, so the thread's own refreshes do not keep an unused entry
       alive. */
    uint64_t last_resolve_request_timestamp_ns;
    enum s_state state;
    /* Called once by the host thread as it ends, if a purge set it. */
    tazu_simple_completion_callback_fn *on_host_purge_complete;
    void *on_host_purge_complete_user_data;
};

struct cache_element {
    struct tazu_host_address address;
    struct host_entry *entry;
};

/* The caches call this for a value they drop. The allocator is read out first because cleaning up
   the address zeroes the field that holds it. */
static void s_cache_element_destroy(void *value) {
    struct cache_element *element = value;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_DNS,
        "static: purging address %s for host %s from the cache due to cache eviction or shutdown",
        tazu_string_c_str(element->address.address),
        tazu_string_c_str(element->address.host));
    struct tazu_allocator *allocator = element->address.allocator;
    tazu_host_address_clean_up(&element->address);
    tazu_mem_release(allocator, element);
}

/* Gives the cache no key destructor, because the key is the element's own address string and goes
   with the element. */
static struct tazu_cache *s_new_address_cache(struct tazu_allocator *allocator, size_t capacity) {
    return tazu_cache_new_lru(
        allocator, tazu_hash_string, tazu_hash_callback_string_eq, NULL, s_cache_element_destroy, capacity);
}

/* Stores a copy of |from| in |cache|, leaving the original with its owner. Entry lock held.
   Returns -1 with nothing stored if the copy or the insertion fails. */
static int
s_cache_insert_copy(struct tazu_cache *cache, struct host_entry *entry, const struct tazu_host_address *from) {
    struct cache_element *element = tazu_mem_calloc(entry->allocator, 1, sizeof(struct cache_element));
    if (tazu_host_address_copy(from, &element->address)) {
        /* The failed copy left the address zeroed, so the element's memory is all there is to give
           back. */
        tazu_mem_release(entry->allocator, element);
        return -1;
    }
    /* The copy brought along the allocator of |from|. s_cache_element_destroy releases the element
       through this field, so it must name the allocator the element came from. */
    element->address.allocator = entry->allocator;
    element->entry = entry;
    if (tazu_cache_put(cache, element->address.address, element)) {
        s_cache_element_destroy(element);
        return -1;
    }
    return 0;
}

static struct cache_element *s_cache_find(struct tazu_cache *cache, const struct tazu_string *address) {
    void *value = NULL;
    if (tazu_cache_find(cache, address, &value)) {
        return NULL;
    }
    return value;
}

/* Picks the cache pair for a record type. Any type other than AAAA is treated as A. */
static void s_good_and_failed(
    struct host_entry *entry,
    enum tazu_address_record_type type,
    struct tazu_cache **good,
    struct tazu_cache **failed) {
    if (type == TAZU_ADDRESS_RECORD_TYPE_AAAA) {
        *good = entry->aaaa_records;
        *failed = entry->failed_connection_aaaa_records;
    } else {
        *good = entry->a_records;
        *failed = entry->failed_connection_a_records;
    }
}

/* Ends an entry that is out of the table and whose thread is finishing. Requests still queued were
   not reached by a lookup, so they are told that the host was removed. This comes first because
   the callbacks are given the entry's host name. No lock is held during the calls. */
static void s_free_host_entry(struct host_entry *entry) {
    while (!tazu_linked_list_empty(&entry->pending_resolution_callbacks)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&entry->pending_resolution_callbacks);
        struct pending_callback *pending = TAZU_CONTAINER_OF(node, struct pending_callback, node);
        pending->callback(
            entry->resolver, entry->host_name, TAZU_IO_DNS_HOST_REMOVED_FROM_CACHE, NULL, pending->user_data);
        tazu_mem_release(entry->allocator, pending);
    }
    tazu_cache_destroy(entry->aaaa_records);
    tazu_cache_destroy(entry->a_records);
    tazu_cache_destroy(entry->failed_connection_aaaa_records);
    tazu_cache_destroy(entry->failed_connection_a_records);
    tazu_string_destroy(entry->host_name);
    tazu_condition_variable_clean_up(&entry->entry_signal);
    tazu_mutex_clean_up(&entry->entry_lock);
    tazu_mem_release(entry->allocator, entry);
}

/* Runs once, when the resolver is shutting down and its last host thread has ended, or at once if
   none was running. */
static void s_resolver_destroy_final(struct tazu_host_resolver *resolver) {
    struct default_host_resolver *impl = resolver->impl;
    /* Copied out because the resolver's memory is gone by the time the shutdown callback is
       called. */
    struct tazu_shutdown_callback_options shutdown = resolver->shutdown_options;
    tazu_event_loop_group_release(impl->event_loop_group);
    tazu_hash_table_clean_up(&impl->host_entry_table);
    tazu_mutex_clean_up(&impl->resolver_lock);
    /* Releases the implementation as well: both were allocated as one block by
       tazu_mem_acquire_many. */
    tazu_mem_release(resolver->allocator, resolver);
    if (shutdown.shutdown_callback_fn != NULL) {
        shutdown.shutdown_callback_fn(shutdown.shutdown_callback_user_data);
    }
}

/* Runs as the host thread ends and removes the entry from the resolver's count. */
static void s_on_host_entry_thread_exit(void *user_data) {
    struct host_entry *entry = user_data;
    struct tazu_host_resolver *resolver = entry->resolver;
    struct default_host_resolver *impl = resolver->impl;
    /* Done before the count drops: callbacks made in here are given the resolver, which may be
       destroyed as soon as the count reaches zero. */
    s_free_host_entry(entry);
    tazu_mutex_lock(&impl->resolver_lock);
    impl->pending_host_entry_shutdown_completion_callbacks -= 1;
    /* Decided under the lock under which s_resolver_destroy sets the state and reads the count, so
       exactly one of the two does the final destruction. With two threads left at shutdown, the
       first leaves the count at 1 and the second, leaving 0, destroys. */
    bool destroy = impl->state == S_SHUTTING_DOWN && impl->pending_host_entry_shutdown_completion_callbacks == 0;
    tazu_mutex_unlock(&impl->resolver_lock);
    if (destroy) {
        s_resolver_destroy_final(resolver);
    }
}

/* Merges the result of a lookup into the caches. Entry lock held. Addresses missing from the
   result are not removed here; their expiry just stops moving forward. */
static void s_update_caches(struct host_entry *entry, struct tazu_array_list *addresses, uint64_t new_expiry) {
    for (size_t i = 0; i < tazu_array_list_length(addresses); ++i) {
        struct tazu_host_address *address = NULL;
        tazu_array_list_get_at_ptr(addresses, (void **)&address, i);
        struct tazu_cache *good = NULL;
        struct tazu_cache *failed = NULL;
        s_good_and_failed(entry, address->record_type, &good, &failed);
        struct cache_element *element = s_cache_find(good, address->address);
        /* A known bad address stays in the failed cache and only has its expiry renewed. Seeing it
           in DNS again does not make it good. */
        if (element == NULL) {
            element = s_cache_find(failed, address->address);
        }
        if (element != NULL) {
            element->address.expiry = new_expiry;
            TAZU_LOGF_TRACE(
                TAZU_LS_IO_DNS,
                "static: updating expiry for %s for host %s to %llu",
                tazu_string_c_str(address->address),
                tazu_string_c_str(entry->host_name),
                (unsigned long long)new_expiry);
            continue;
        }
        address->expiry = new_expiry;
        if (s_cache_insert_copy(good, entry, address)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_DNS,
                "static: could not add new address to host entry cache for host '%s' in s_update_address_cache.",
                tazu_string_c_str(entry->host_name));
            continue;
        }
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_DNS,
            "static: new address resolved %s for host %s caching",
            tazu_string_c_str(address->address),
            tazu_string_c_str(entry->host_name));
    }
}

/* Drops expired good addresses and, if no good one is left, brings back a failed one. Entry lock
   held. It runs after failed lookups too, so it must not empty the good cache. */
static void s_tidy_records(struct host_entry *entry, struct tazu_cache *good, struct tazu_cache *failed, uint64_t now) {
    size_t count = tazu_cache_get_element_count(good);
    if (count > 1) {
        size_t removed = 0;
        /* Fetching the least recently used element also marks it as used, so |count| rounds look
           at each element once. At least one is kept even if expired: with 3 expired addresses, 2
           are removed and the loop stops, leaving something to hand out during a DNS outage. */
        for (size_t i = 0; i < count && removed < count - 1; ++i) {
            struct cache_element *element = tazu_lru_cache_use_lru_element(good);
            if (element != NULL && element->address.expiry < now) {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_IO_DNS,
                    "static: purging expired record %s for %s",
                    tazu_string_c_str(element->address.address),
                    tazu_string_c_str(entry->host_name));
                tazu_cache_remove(good, element->address.address);
                removed++;
            }
        }
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_DNS, "static: remaining record count for host %d", (int)tazu_cache_get_element_count(good));
    if (tazu_cache_get_element_count(good) == 0) {
        size_t failed_count = tazu_cache_get_element_count(failed);
        for (size_t i = 0; i < failed_count; ++i) {
            struct cache_element *element = tazu_lru_cache_use_lru_element(failed);
            /* Only an address that DNS has returned recently enough is worth trying again, and one
               is enough. */
            if (element != NULL && element->address.expiry > now) {
                TAZU_LOGF_INFO(
                    TAZU_LS_IO_DNS,
                    "static: promoting spotty record %s for %s back to good list",
                    tazu_string_c_str(element->address.address),
                    tazu_string_c_str(entry->host_name));
                /* Copied before it is removed, since removal destroys the element. If the copy
                   fails the address stays where it is. */
                if (s_cache_insert_copy(good, entry, &element->address) == 0) {
                    tazu_cache_remove(failed, element->address.address);
                }
                break;
            }
        }
    }
}

/* Entry lock held. Appends copies of one AAAA and one A address (good ones first) to |answer|. */
static void s_vend_addresses(struct host_entry *entry, struct tazu_array_list *answer, bool good_only) {
    /* One row per record type, with the good cache first and the failed one second. */
    struct tazu_cache *caches[2][2] = {
        {entry->aaaa_records, entry->failed_connection_aaaa_records},
        {entry->a_records, entry->failed_connection_a_records},
    };
    for (int kind = 0; kind < 2; ++kind) {
        /* Taking the least recently used address and marking it used spreads callers over a host's
           addresses: with two good A records, successive requests get them in turn. */
        struct cache_element *element = tazu_lru_cache_use_lru_element(caches[kind][0]);
        if (element == NULL && !good_only) {
            element = tazu_lru_cache_use_lru_element(caches[kind][1]);
        }
        /* A host may have no address of this kind, so the answer holds from zero to two addresses. */
        if (element == NULL) {
            continue;
        }
        struct tazu_host_address copy;
        if (tazu_host_address_copy(&element->address, &copy) || tazu_array_list_push_back(answer, &copy)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_DNS,
                "static: failed to vend address %s for host %s to caller",
                tazu_string_c_str(element->address.address),
                tazu_string_c_str(entry->host_name));
            /* Tells the two failures apart: a failed copy is all zero and has nothing to clean up,
               while a failed push leaves a full copy still owned here. */
            if (copy.host != NULL) {
                tazu_host_address_clean_up(&copy);
            }
            continue;
        }
        /* Counted on the cached element after the copy was made, so the caller's copy does not
           include this use. */
        element->address.use_count += 1;
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_DNS,
            "static: vending address %s for host %s to caller",
            tazu_string_c_str(element->address.address),
            tazu_string_c_str(entry->host_name));
    }
}

/* Condition for the first wait: queued requests do not end it, which is what holds lookups at
   least 100 ms apart. */
static bool s_entry_shutting_down(void *ctx) {
    return ((struct host_entry *)ctx)->state == S_SHUTTING_DOWN;
}

/* Condition for the rest of the wait, which a new request may cut short. */
static bool s_entry_shutting_down_or_pending(void *ctx) {
    struct host_entry *entry = ctx;
    return entry->state == S_SHUTTING_DOWN || !tazu_linked_list_empty(&entry->pending_resolution_callbacks);
}

/* The life of one host entry. Each round looks the name up without any lock, updates the caches,
   answers the requests queued so far, waits, and then decides under both locks whether to go on. A
   purge during a lookup is noticed only after that lookup has returned. */
static void s_host_entry_thread(void *arg) {
    struct host_entry *entry = arg;
    struct tazu_host_resolver *resolver = entry->resolver;
    struct default_host_resolver *impl = resolver->impl;
    /* The entry is freed when the thread exits rather than before the return below, so it stays
       valid for the whole of this function. */
    tazu_thread_current_at_exit(s_on_host_entry_thread_exit, entry);

    /* Raised to at least one second, so that a TTL of 0 does not end the thread as idle almost at
       once. */
    size_t ttl_sec = entry->resolution_config.max_ttl > 0 ? entry->resolution_config.max_ttl : 1;
    uint64_t ttl_ns = tazu_mul_u64_saturating(ttl_sec, S_NS_PER_SEC);
    /* Never waits longer than the TTL, or addresses would expire between lookups. With the
       defaults, 1 s against 30 s gives 1 s. */
    uint64_t wait_between = entry->resolve_frequency_ns < ttl_ns ? entry->resolve_frequency_ns : ttl_ns;

    for (;;) {
        struct tazu_array_list addresses;
        tazu_array_list_init_dynamic(&addresses, entry->allocator, 4, sizeof(struct tazu_host_address));
        int lookup_error = 0;
        /* Cleared first so that an error left by earlier work on this thread is not taken for this
           lookup's. */
        tazu_reset_error();
        if (entry->resolution_config.impl(
                entry->allocator, entry->host_name, &addresses, entry->resolution_config.impl_data)) {
            lookup_error = tazu_last_error();
        }
        if (lookup_error == 0) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_DNS,
                "static, resolving host %s successful, returned %d addresses",
                tazu_string_c_str(entry->host_name),
                (int)tazu_array_list_length(&addresses));
        } else {
            TAZU_LOGF_WARN(
                TAZU_LS_IO_DNS,
                "static, resolving host %s failed, ec %d (%s)",
                tazu_string_c_str(entry->host_name),
                lookup_error,
                tazu_error_str(lookup_error));
        }
        uint64_t now = 0;
        impl->system_clock_fn(&now);
        /* Saturates so that a very large TTL means no expiry instead of wrapping to a time in the
           past. With the clock at 5 s and a TTL of 30, the addresses expire at 35 s. */
        uint64_t new_expiry =
            tazu_add_u64_saturating(now, tazu_mul_u64_saturating(entry->resolution_config.max_ttl, S_NS_PER_SEC));

        struct tazu_linked_list pending;
        tazu_linked_list_init(&pending);
        tazu_mutex_lock(&entry->entry_lock);
        if (lookup_error == 0) {
            s_update_caches(entry, &addresses, new_expiry);
        }
        s_tidy_records(entry, entry->aaaa_records, entry->failed_connection_aaaa_records, now);
        s_tidy_records(entry, entry->a_records, entry->failed_connection_a_records, now);
        /* Takes the whole queue at once, including requests that arrived while the lookup was
           running. Those queued after this point wait for the next round. */
        tazu_linked_list_swap_contents(&pending, &entry->pending_resolution_callbacks);
        tazu_mutex_unlock(&entry->entry_lock);
        s_clean_up_address_list(&addresses);

        while (!tazu_linked_list_empty(&pending)) {
            struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&pending);
            struct pending_callback *request = TAZU_CONTAINER_OF(node, struct pending_callback, node);
            struct tazu_array_list answer;
            tazu_array_list_init_dynamic(&answer, entry->allocator, 2, sizeof(struct tazu_host_address));
            /* The lock is held just for the copying. The callback runs without it, so it may call
               back into the resolver for the same host. */
            tazu_mutex_lock(&entry->entry_lock);
            /* Failed addresses are allowed here: a request that waited for a lookup is better
               served by a doubtful address than by an error. */
            s_vend_addresses(entry, &answer, false);
            tazu_mutex_unlock(&entry->entry_lock);
            if (tazu_array_list_length(&answer) == 0) {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_IO_DNS,
                    "static, invoking resolution callback for host %s with failure",
                    tazu_string_c_str(entry->host_name));
                /* A lookup can succeed and still yield nothing usable, and the callback needs an
                   error then. The reverse also holds: after a failed lookup, addresses still
                   cached are handed out as a success. */
                int error = lookup_error == 0 ? TAZU_IO_DNS_QUERY_FAILED : lookup_error;
                request->callback(resolver, entry->host_name, error, NULL, request->user_data);
            } else {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_IO_DNS,
                    "static, invoking resolution callback for host %s with %d addresses",
                    tazu_string_c_str(entry->host_name),
                    (int)tazu_array_list_length(&answer));
                request->callback(resolver, entry->host_name, 0, &answer, request->user_data);
            }
            /* The list lasts only for the callback; it and the addresses left in it are destroyed
               here. */
            s_clean_up_address_list(&answer);
            tazu_mem_release(entry->allocator, request);
        }

        tazu_mutex_lock(&entry->entry_lock);
        tazu_condition_variable_wait_for_pred(
            &entry->entry_signal,
            &entry->entry_lock,
            (int64_t)S_MIN_WAIT_BETWEEN_RESOLVES_NS,
            s_entry_shutting_down,
            entry);
        /* Waits out the remainder: with the default of 1 s, 900 ms after the first 100 ms. A
           frequency of 50 ms skips this wait, so the gap is still 100 ms. */
        if (wait_between > S_MIN_WAIT_BETWEEN_RESOLVES_NS) {
            tazu_condition_variable_wait_for_pred(
                &entry->entry_signal,
                &entry->entry_lock,
                (int64_t)(wait_between - S_MIN_WAIT_BETWEEN_RESOLVES_NS),
                s_entry_shutting_down_or_pending,
                entry);
        }
        tazu_mutex_unlock(&entry->entry_lock);

        /* The entry lock was dropped just above because resolver_lock has to be taken first.
           Holding both means no request can find the entry between the idle check and its removal
           from the table. */
        tazu_mutex_lock(&impl->resolver_lock);
        tazu_mutex_lock(&entry->entry_lock);
        impl->system_clock_fn(&now);
        /* Idle means nothing queued and no request for a full TTL. With a TTL of 30 s and a last
           request at 10 s, the thread ends once the clock is past 40 s. */
        if (tazu_linked_list_empty(&entry->pending_resolution_callbacks) &&
            now > tazu_add_u64_saturating(entry->last_resolve_request_timestamp_ns, ttl_ns)) {
            entry->state = S_SHUTTING_DOWN;
        }
        if (entry->state == S_SHUTTING_DOWN) {
            /* A purge may already have replaced this entry under the same name: remove only our own. */
            struct tazu_hash_element *element = NULL;
            tazu_hash_table_find(&impl->host_entry_table, entry->host_name, &element);
            if (element != NULL && element->value == entry) {
                tazu_hash_table_remove_element(&impl->host_entry_table, element);
            }
            tazu_simple_completion_callback_fn *purge_callback = entry->on_host_purge_complete;
            void *purge_user_data = entry->on_host_purge_complete_user_data;
            tazu_mutex_unlock(&entry->entry_lock);
            tazu_mutex_unlock(&impl->resolver_lock);
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_DNS,
                "static: Either no requests have been made for an address for %s for the duration of the ttl, or this "
                "thread is being forcibly shutdown. Killing thread.",
                tazu_string_c_str(entry->host_name));
            /* Called with no lock held, so it may use the resolver. The entry is still allocated
               at this point, and requests left in its queue are failed afterwards, as the thread
               exits. */
            if (purge_callback != NULL) {
                purge_callback(purge_user_data);
            }
            return;
        }
        tazu_mutex_unlock(&entry->entry_lock);
        tazu_mutex_unlock(&impl->resolver_lock);
    }
}

/* Cached answers go out from a loop task, never from inside resolve_host. */
struct cached_answer {
    struct tazu_allocator *allocator;
    /* Holds a reference until the task has run, so the caller may release its own before the
       answer arrives. */
    struct tazu_host_resolver *resolver;
    struct tazu_string *host_name;
    struct tazu_array_list addresses;
    tazu_on_host_resolved_result_fn *callback;
    void *user_data;
    struct tazu_task task;
};

/* Delivers a cached answer on the loop. If the loop is shutting down, the callback still gets its
   one call, with an error and no addresses. */
static void s_cached_answer_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct cached_answer *answer = arg;
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        answer->callback(answer->resolver, answer->host_name, 0, &answer->addresses, answer->user_data);
    } else {
        answer->callback(answer->resolver, answer->host_name, TAZU_IO_EVENT_LOOP_SHUTDOWN, NULL, answer->user_data);
    }
    s_clean_up_address_list(&answer->addresses);
    tazu_string_destroy(answer->host_name);
    /* Comes after the callback, which is given the resolver. This may be the last reference and so
       start its destruction. */
    tazu_host_resolver_release(answer->resolver);
    tazu_mem_release(answer->allocator, answer);
}

/* Takes one of three paths: answer from the cache by a loop task, queue on an existing entry, or
   create an entry with its thread. A result of 0 means |res| will be called later, once; -1 means
   it will not be called. |config| matters only when the entry is created. */
static int s_resolve_host(
    struct tazu_host_resolver *resolver,
    const struct tazu_string *host_name,
    tazu_on_host_resolved_result_fn *res,
    const struct tazu_host_resolution_config *config,
    void *user_data) {
    struct default_host_resolver *impl = resolver->impl;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_DNS, "id=%p: Host resolution requested for %s", (void *)resolver, tazu_string_c_str(host_name));
    uint64_t now = 0;
    impl->system_clock_fn(&now);

    tazu_mutex_lock(&impl->resolver_lock);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&impl->host_entry_table, host_name, &element);
    if (element != NULL) {
        struct host_entry *entry = element->value;
        tazu_mutex_lock(&entry->entry_lock);
        /* The entry is locked before the resolver is unlocked. Its thread needs both locks before
           it can end, so the entry cannot be freed while it is in use here. */
        tazu_mutex_unlock(&impl->resolver_lock);
        /* Restarts the idle period even when the answer comes from the cache. */
        entry->last_resolve_request_timestamp_ns = now;
        struct tazu_event_loop *loop = tazu_event_loop_group_get_next_loop(impl->event_loop_group);
        /* Only good addresses count. If there are none, or no loop to answer from, the request is
           queued for the thread instead. */
        if (loop != NULL && (tazu_cache_get_element_count(entry->aaaa_records) > 0 ||
                             tazu_cache_get_element_count(entry->a_records) > 0)) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_DNS,
                "id=%p: cached entries found for %s returning to caller.",
                (void *)resolver,
                tazu_string_c_str(host_name));
            struct cached_answer *answer = tazu_mem_calloc(impl->allocator, 1, sizeof(struct cached_answer));
            if (tazu_array_list_init_dynamic(
                    &answer->addresses, impl->allocator, 2, sizeof(struct tazu_host_address)) == 0) {
                s_vend_addresses(entry, &answer->addresses, true);
                answer->host_name = tazu_string_new_from_string(impl->allocator, host_name);
            }
            tazu_mutex_unlock(&entry->entry_lock);
            /* Nothing could be copied. No callback is made, and the caller learns of it from the
               result. */
            if (answer->host_name == NULL || tazu_array_list_length(&answer->addresses) == 0) {
                s_clean_up_address_list(&answer->addresses);
                tazu_string_destroy(answer->host_name);
                tazu_mem_release(impl->allocator, answer);
                return -1;
            }
            answer->allocator = impl->allocator;
            answer->resolver = tazu_host_resolver_acquire(resolver);
            answer->callback = res;
            answer->user_data = user_data;
            tazu_task_init(&answer->task, s_cached_answer_task, answer, "host_resolver_cached_answer");
            tazu_event_loop_schedule_task_now(loop, &answer->task);
            return 0;
        }
        struct pending_callback *pending = tazu_mem_calloc(impl->allocator, 1, sizeof(struct pending_callback));
        pending->callback = res;
        pending->user_data = user_data;
        tazu_linked_list_push_back(&entry->pending_resolution_callbacks, &pending->node);
        /* Wakes the thread if it is in the second part of its wait. In the first 100 ms the
           request stays queued until that time is over. */
        tazu_condition_variable_notify_all(&entry->entry_signal);
        tazu_mutex_unlock(&entry->entry_lock);
        return 0;
    }

    /* From here to the end resolver_lock stays held, so two requests for a new host cannot both
       create an entry. */
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_DNS,
        "id=%p: No cached entries found for %s starting new resolver thread.",
        (void *)resolver,
        tazu_string_c_str(host_name));
    struct tazu_host_resolution_config default_config = tazu_host_resolver_init_default_resolution_config();
    if (config == NULL) {
        config = &default_config;
    }
    struct host_entry *entry = tazu_mem_calloc(impl->allocator, 1, sizeof(struct host_entry));
    struct pending_callback *pending = tazu_mem_calloc(impl->allocator, 1, sizeof(struct pending_callback));
    entry->allocator = impl->allocator;
    entry->resolver = resolver;
    entry->resolution_config = *config;
    if (entry->resolution_config.impl == NULL) {
        entry->resolution_config.impl = tazu_default_dns_resolve;
    }
    entry->resolve_frequency_ns = config->resolve_frequency_ns ? config->resolve_frequency_ns : S_NS_PER_SEC;
    entry->last_resolve_request_timestamp_ns = now;
    entry->state = S_ACTIVE;
    tazu_linked_list_init(&entry->pending_resolution_callbacks);
    tazu_thread_init(&entry->resolver_thread, impl->allocator);
    entry->host_name = tazu_string_new_from_string(impl->allocator, host_name);
    /* Each of the four caches holds as many addresses as the TTL has seconds, and at least one: 30
       with the default config. */
    size_t capacity = config->max_ttl > 0 ? config->max_ttl : 1;
    entry->aaaa_records = s_new_address_cache(impl->allocator, capacity);
    entry->a_records = s_new_address_cache(impl->allocator, capacity);
    entry->failed_connection_aaaa_records = s_new_address_cache(impl->allocator, capacity);
    entry->failed_connection_a_records = s_new_address_cache(impl->allocator, capacity);
    if (entry->host_name == NULL || entry->aaaa_records == NULL || entry->a_records == NULL ||
        entry->failed_connection_aaaa_records == NULL || entry->failed_connection_a_records == NULL ||
        tazu_mutex_init(&entry->entry_lock) || tazu_condition_variable_init(&entry->entry_signal)) {
        goto on_entry_error;
    }
    pending->callback = res;
    pending->user_data = user_data;
    tazu_linked_list_push_back(&entry->pending_resolution_callbacks, &pending->node);
    /* The queue has it now. Clearing the local keeps on_entry_error from releasing it a second
       time. */
    pending = NULL;
    if (tazu_hash_table_put(&impl->host_entry_table, entry->host_name, entry, NULL)) {
        goto on_entry_error;
    }
    struct tazu_thread_options options = *tazu_default_thread_options();
    /* Managed threads are not joined through the entry, which they free themselves.
       tazu_host_resolver_end_all_threads can still wait for them. */
    options.join_strategy = TAZU_TJS_MANAGED;
    options.name = tazu_byte_cursor_from_c_str("TazuHostResolver");
    if (tazu_thread_launch(&entry->resolver_thread, s_host_entry_thread, entry, &options)) {
        /* The key belongs to the entry, so the table must let go of it before the error path
           destroys it. */
        tazu_hash_table_remove(&impl->host_entry_table, entry->host_name, NULL, NULL);
        goto on_entry_error;
    }
    /* Counted after the launch but still under the lock. The new thread needs the same lock to
       leave, so it cannot take itself off the count before it has been added. */
    impl->pending_host_entry_shutdown_completion_callbacks += 1;
    tazu_mutex_unlock(&impl->resolver_lock);
    return 0;

on_entry_error:
    /* The request is dropped without a call: the caller learns of the failure from the result. */
    while (!tazu_linked_list_empty(&entry->pending_resolution_callbacks)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&entry->pending_resolution_callbacks);
        tazu_mem_release(impl->allocator, TAZU_CONTAINER_OF(node, struct pending_callback, node));
    }
    tazu_cache_destroy(entry->aaaa_records);
    tazu_cache_destroy(entry->a_records);
    tazu_cache_destroy(entry->failed_connection_aaaa_records);
    tazu_cache_destroy(entry->failed_connection_a_records);
    tazu_string_destroy(entry->host_name);
    tazu_mem_release(impl->allocator, entry);
    tazu_mem_release(impl->allocator, pending);
    tazu_mutex_unlock(&impl->resolver_lock);
    return -1;
}

/* Finds a host's entry and returns it with entry_lock held, which the caller must release. Returns
   NULL with no lock held if the host is unknown. The locks overlap as in s_resolve_host, to keep
   the entry from being freed in between. */
static struct host_entry *s_lock_entry(struct default_host_resolver *impl, const struct tazu_string *host) {
    tazu_mutex_lock(&impl->resolver_lock);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&impl->host_entry_table, host, &element);
    if (element == NULL) {
        tazu_mutex_unlock(&impl->resolver_lock);
        return NULL;
    }
    struct host_entry *entry = element->value;
    tazu_mutex_lock(&entry->entry_lock);
    tazu_mutex_unlock(&impl->resolver_lock);
    return entry;
}

/* Moves a good address to the failed cache, or counts one more failure if it is there already. An
   unknown host or address is not an error, since it may have expired or been purged while the
   caller was connecting. */
static int s_record_connection_failure(struct tazu_host_resolver *resolver, const struct tazu_host_address *address) {
    struct default_host_resolver *impl = resolver->impl;
    TAZU_LOGF_INFO(
        TAZU_LS_IO_DNS,
        "id=%p: recording failure for record %s for %s, moving to bad list",
        (void *)resolver,
        tazu_string_c_str(address->address),
        tazu_string_c_str(address->host));
    struct host_entry *entry = s_lock_entry(impl, address->host);
    if (entry == NULL) {
        return 0;
    }
    struct tazu_cache *good = NULL;
    struct tazu_cache *failed = NULL;
    s_good_and_failed(entry, address->record_type, &good, &failed);
    int result = 0;
    struct cache_element *element = s_cache_find(good, address->address);
    if (element != NULL) {
        /* Raised before the copy is made, so the element in the failed cache carries the new
           count. */
        element->address.connection_failure_count += 1;
        if (s_cache_insert_copy(failed, entry, &element->address)) {
            result = -1;
        } else {
            /* Removed only once the copy is stored, so a failed insertion leaves the address in
               the good cache instead of losing it. */
            tazu_cache_remove(good, address->address);
        }
    } else {
        element = s_cache_find(failed, address->address);
        if (element != NULL) {
            element->address.connection_failure_count += 1;
        }
    }
    tazu_mutex_unlock(&entry->entry_lock);
    return result;
}

/* Counts good addresses of the requested types; those in the failed caches are left out. With both
   flags set, two A records and one AAAA give 3. An unknown host gives 0. */
static size_t
s_get_host_address_count(struct tazu_host_resolver *resolver, const struct tazu_string *host_name, uint32_t flags) {
    struct host_entry *entry = s_lock_entry(resolver->impl, host_name);
    if (entry == NULL) {
        return 0;
    }
    size_t count = 0;
    if (flags & TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A) {
        count += tazu_cache_get_element_count(entry->a_records);
    }
    if (flags & TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA) {
        count += tazu_cache_get_element_count(entry->aaaa_records);
    }
    tazu_mutex_unlock(&entry->entry_lock);
    return count;
}

/* Resolver lock held. */
static void s_shut_down_entry(struct host_entry *entry, tazu_simple_completion_callback_fn *callback, void *user_data) {
    /* Marks the entry and wakes its thread, without waiting for it to end. Callers must take the
       entry out of the table before they release resolver_lock. Entries still in the table are
       therefore active, and a purge callback set here is not overwritten by a later purge. */
    tazu_mutex_lock(&entry->entry_lock);
    if (callback != NULL) {
        entry->on_host_purge_complete = callback;
        entry->on_host_purge_complete_user_data = user_data;
    }
    entry->state = S_SHUTTING_DOWN;
    tazu_condition_variable_notify_all(&entry->entry_signal);
    tazu_mutex_unlock(&entry->entry_lock);
}

/* Ends all entries without waiting for their threads. The resolver stays usable: a request made
   right afterwards creates a new entry, even while the old thread for that name is still
   finishing. */
static int s_purge_cache(struct tazu_host_resolver *resolver) {
    struct default_host_resolver *impl = resolver->impl;
    tazu_mutex_lock(&impl->resolver_lock);
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&impl->host_entry_table); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        s_shut_down_entry(iter.element.value, NULL, NULL);
    }
    /* Must happen before the lock is released: the table's keys belong to the entries, and their
       threads can free them once they get this lock. */
    tazu_hash_table_clear(&impl->host_entry_table);
    tazu_mutex_unlock(&impl->resolver_lock);
    return 0;
}

/* Shared by the ending host threads and one loop task, so that a purge of many hosts makes a
   single call to the user. */
struct purge_completion {
    struct tazu_allocator *allocator;
    struct tazu_atomic_var ref_count;
    tazu_simple_completion_callback_fn *callback;
    void *user_data;
    struct tazu_task task;
};

/* Whoever drops the last reference makes the call, so it may run on a host thread or on a loop. */
static void s_purge_completion_release(void *user_data) {
    struct purge_completion *completion = user_data;
    if (tazu_atomic_fetch_sub(&completion->ref_count, 1) == 1) {
        completion->callback(completion->user_data);
        tazu_mem_release(completion->allocator, completion);
    }
}

/* The status does not matter: a cancelled task has to give up its reference too, or the callback
   would never come. */
static void s_purge_completion_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    s_purge_completion_release(arg);
}

static struct purge_completion *s_new_purge_completion(
    struct default_host_resolver *impl, tazu_simple_completion_callback_fn *callback, void *user_data) {
    struct purge_completion *completion = tazu_mem_calloc(impl->allocator, 1, sizeof(struct purge_completion));
    completion->allocator = impl->allocator;
    completion->callback = callback;
    completion->user_data = user_data;
    /* The first reference belongs to the loop task, or to the caller if the task cannot be
       scheduled. */
    tazu_atomic_init_int(&completion->ref_count, 1);
    tazu_task_init(&completion->task, s_purge_completion_task, completion, "async_purge_host_callback_task");
    return completion;
}

/* Returns -1 if the group has no loop to offer. The completion then still belongs to the caller. */
static int s_schedule_purge_completion(struct default_host_resolver *impl, struct purge_completion *completion) {
    struct tazu_event_loop *loop = tazu_event_loop_group_get_next_loop(impl->event_loop_group);
    if (loop == NULL) {
        return -1;
    }
    tazu_event_loop_schedule_task_now(loop, &completion->task);
    return 0;
}

/* Like s_purge_cache, but reports when the purged entries' threads are ending. With two hosts the
   count goes to 3: one for each thread and one for the task. With no hosts the task alone brings
   about the call. */
static int s_purge_cache_with_callback(
    struct tazu_host_resolver *resolver,
    tazu_simple_completion_callback_fn *on_purge_cache_complete_callback,
    void *user_data) {
    struct default_host_resolver *impl = resolver->impl;
    if (on_purge_cache_complete_callback == NULL) {
        return s_purge_cache(resolver);
    }
    struct purge_completion *completion = s_new_purge_completion(impl, on_purge_cache_complete_callback, user_data);
    tazu_mutex_lock(&impl->resolver_lock);
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&impl->host_entry_table); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        tazu_atomic_fetch_add(&completion->ref_count, 1);
        s_shut_down_entry(iter.element.value, s_purge_completion_release, completion);
    }
    tazu_hash_table_clear(&impl->host_entry_table);
    tazu_mutex_unlock(&impl->resolver_lock);
    if (s_schedule_purge_completion(impl, completion)) {
        /* With no loop, the task's reference is dropped here. If no host thread still holds one,
           the callback runs before this function returns. */
        s_purge_completion_release(completion);
    }
    return 0;
}

/* Purges one host. If it has an entry, that entry's thread makes the completion call; otherwise a
   loop task does, so the caller is told in both cases and not from inside this function. */
static int
s_purge_host_cache(struct tazu_host_resolver *resolver, const struct tazu_host_resolver_purge_host_options *options) {
    struct default_host_resolver *impl = resolver->impl;
    if (options == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_DNS, "Cannot purge host cache; options structure is NULL.");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    TAZU_LOGF_INFO(TAZU_LS_IO_DNS, "id=%p: purging record for %s", (void *)resolver, tazu_string_c_str(options->host));
    tazu_mutex_lock(&impl->resolver_lock);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&impl->host_entry_table, options->host, &element);
    if (element != NULL) {
        struct host_entry *entry = element->value;
        s_shut_down_entry(entry, options->on_host_purge_complete_callback, options->user_data);
        /* The entry is still valid here although it was told to end, because its thread cannot get
           past resolver_lock, held here. */
        tazu_hash_table_remove_element(&impl->host_entry_table, element);
        tazu_mutex_unlock(&impl->resolver_lock);
        return 0;
    }
    tazu_mutex_unlock(&impl->resolver_lock);
    if (options->on_host_purge_complete_callback != NULL) {
        struct purge_completion *completion =
            s_new_purge_completion(impl, options->on_host_purge_complete_callback, options->user_data);
        if (s_schedule_purge_completion(impl, completion)) {
            /* Released without calling the callback, because the -1 already tells the caller. */
            tazu_mem_release(impl->allocator, completion);
            return -1;
        }
    }
    return 0;
}

/* Runs when the last reference is dropped. It asks the host threads to end and returns without
   waiting; if some are running, the last of them finishes the destruction. */
static void s_resolver_destroy(struct tazu_host_resolver *resolver) {
    struct default_host_resolver *impl = resolver->impl;
    s_live_remove(impl);
    tazu_mutex_lock(&impl->resolver_lock);
    TAZU_FATAL_ASSERT(impl->state == S_ACTIVE);
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&impl->host_entry_table); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        s_shut_down_entry(iter.element.value, NULL, NULL);
    }
    tazu_hash_table_clear(&impl->host_entry_table);
    impl->state = S_SHUTTING_DOWN;
    /* Read in the same locked section that sets the state, so a thread exiting at this moment
       either has been counted off already or will see the shutdown. */
    bool destroy_now = impl->pending_host_entry_shutdown_completion_callbacks == 0;
    tazu_mutex_unlock(&impl->resolver_lock);
    if (destroy_now) {
        s_resolver_destroy_final(resolver);
    }
}

static const struct tazu_host_resolver_vtable s_vtable = {
    .destroy = s_resolver_destroy,
    .resolve_host = s_resolve_host,
    .record_connection_failure = s_record_connection_failure,
    .purge_cache = s_purge_cache,
    .purge_cache_with_callback = s_purge_cache_with_callback,
    .purge_host_cache = s_purge_host_cache,
    .get_host_address_count = s_get_host_address_count,
};

static void s_resolver_on_zero(void *object) {
    struct tazu_host_resolver *resolver = object;
    resolver->vtable->destroy(resolver);
}

/* Creates a resolver with no host entries and no threads of its own; threads start with requests.
   |options| must name an event loop group. Returns NULL if the memory, the lock or the table
   cannot be set up. */
struct tazu_host_resolver *tazu_host_resolver_new_default(
    struct tazu_allocator *allocator, const struct tazu_host_resolver_default_options *options) {
    TAZU_FATAL_ASSERT(options->el_group != NULL);
    struct tazu_host_resolver *resolver = NULL;
    struct default_host_resolver *impl = NULL;
    if (tazu_mem_acquire_many(
            allocator, 2, &resolver, sizeof(struct tazu_host_resolver), &impl, sizeof(struct default_host_resolver)) ==
        NULL) {
        return NULL;
    }
    /* The zeros matter later: without shutdown options the callback stays NULL, which
       s_resolver_destroy_final checks for. */
    memset(resolver, 0, sizeof(*resolver));
    memset(impl, 0, sizeof(*impl));
    TAZU_LOGF_INFO(
        TAZU_LS_IO_DNS,
        "id=%p: Initializing default host resolver with %llu max host entries.",
        (void *)resolver,
        (unsigned long long)options->max_entries);
    resolver->allocator = allocator;
    resolver->impl = impl;
    resolver->vtable = &s_vtable;
    impl->allocator = allocator;
    impl->self = resolver;
    impl->event_loop_group = tazu_event_loop_group_acquire(options->el_group);
    impl->system_clock_fn =
        options->system_clock_override_fn ? options->system_clock_override_fn : tazu_high_res_clock_get_ticks;
    if (tazu_mutex_init(&impl->resolver_lock)) {
        goto on_error;
    }
    /* The table gets no destructors, as its keys and values belong to the host entries, which
       outlive their place in it. */
    if (tazu_hash_table_init(
            &impl->host_entry_table,
            allocator,
            options->max_entries > 0 ? options->max_entries : 1,
            tazu_hash_string,
            tazu_hash_callback_string_eq,
            NULL,
            NULL)) {
        tazu_mutex_clean_up(&impl->resolver_lock);
        goto on_error;
    }
    tazu_ref_count_init(&resolver->ref_count, resolver, s_resolver_on_zero);
    if (options->shutdown_options != NULL) {
        resolver->shutdown_options = *options->shutdown_options;
    }
    /* Added last, so other threads cannot reach a half-built resolver through s_live and the error
       path has nothing to take out. */
    s_live_add(impl);
    return resolver;

on_error:
    tazu_event_loop_group_release(impl->event_loop_group);
    tazu_mem_release(allocator, resolver);
    return NULL;
}

/* Meant for process exit: purges the live resolvers and then waits up to |timeout_ns| for managed
   threads to end. The limit is needed because a thread inside a blocking lookup cannot be
   interrupted. */
int tazu_host_resolver_end_all_threads(uint64_t timeout_ns) {
    tazu_mutex_lock(&s_live_lock);
    for (struct tazu_linked_list_node *node = tazu_linked_list_begin(&s_live); node != tazu_linked_list_end(&s_live);
         node = tazu_linked_list_next(node)) {
        s_purge_cache(TAZU_CONTAINER_OF(node, struct default_host_resolver, live_node)->self);
    }
    /* Released before the join. A callback on an ending host thread may drop a resolver's last
       reference, and s_resolver_destroy then needs this lock. */
    tazu_mutex_unlock(&s_live_lock);
    return tazu_thread_join_managed_launches_within(timeout_ns);
}

/* Accepts NULL and returns its argument, so a reference can be taken as part of an assignment. */
struct tazu_host_resolver *tazu_host_resolver_acquire(struct tazu_host_resolver *resolver) {
    if (resolver != NULL) {
        tazu_ref_count_acquire(&resolver->ref_count);
    }
    return resolver;
}

void tazu_host_resolver_release(struct tazu_host_resolver *resolver) {
    if (resolver != NULL) {
        tazu_ref_count_release(&resolver->ref_count);
    }
}

int tazu_host_resolver_resolve_host(
    struct tazu_host_resolver *resolver,
    const struct tazu_string *host_name,
    tazu_on_host_resolved_result_fn *res,
    const struct tazu_host_resolution_config *config,
    void *user_data) {
    return resolver->vtable->resolve_host(resolver, host_name, res, config, user_data);
}

int tazu_host_resolver_record_connection_failure(
    struct tazu_host_resolver *resolver, const struct tazu_host_address *address) {
    return resolver->vtable->record_connection_failure(resolver, address);
}

int tazu_host_resolver_purge_cache(struct tazu_host_resolver *resolver) {
    return resolver->vtable->purge_cache(resolver);
}

int tazu_host_resolver_purge_cache_with_callback(
    struct tazu_host_resolver *resolver,
    tazu_simple_completion_callback_fn *on_purge_cache_complete_callback,
    void *user_data) {
    /* A resolver with another vtable may leave this entry NULL; callers then get an error and no
       completion call. */
    if (resolver->vtable->purge_cache_with_callback == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_DNS, "purge_cache_with_callback function is not supported");
        return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
    }
    return resolver->vtable->purge_cache_with_callback(resolver, on_purge_cache_complete_callback, user_data);
}

int tazu_host_resolver_purge_host_cache(
    struct tazu_host_resolver *resolver, const struct tazu_host_resolver_purge_host_options *options) {
    /* Optional in the same way as purge_cache_with_callback, unlike the entries that are called
       without a check. */
    if (resolver->vtable->purge_host_cache == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_DNS, "purge_host_cache function is not supported");
        return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
    }
    return resolver->vtable->purge_host_cache(resolver, options);
}

size_t tazu_host_resolver_get_host_address_count(
    struct tazu_host_resolver *resolver, const struct tazu_string *host_name, uint32_t flags) {
    return resolver->vtable->get_host_address_count(resolver, host_name, flags);
}
