#ifndef TAZU_COMMON_THREAD_H
#define TAZU_COMMON_THREAD_H

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_string;

typedef pthread_t tazu_thread_id_t;
typedef pthread_once_t tazu_thread_once;
#define TAZU_THREAD_ONCE_STATIC_INIT PTHREAD_ONCE_INIT

enum tazu_thread_detach_state {
    TAZU_THREAD_NOT_CREATED = 1,
    TAZU_THREAD_JOINABLE = 2,
    TAZU_THREAD_JOIN_COMPLETED = 3,
    TAZU_THREAD_MANAGED = 4,
};

enum tazu_thread_join_strategy {
    TAZU_TJS_MANUAL = 0,
    TAZU_TJS_MANAGED = 1,
};

struct tazu_thread_options {
    uint64_t stack_size; /* bytes; 0 = platform default, raised to 1 MiB when smaller */
    int32_t cpu_id;      /* -1 = none; this platform never pins */
    enum tazu_thread_join_strategy join_strategy;
    struct tazu_byte_cursor name; /* may be empty; the platform keeps at most 15 bytes */
};

/* Handle owned by the launching thread. */
struct tazu_thread {
    struct tazu_allocator *allocator;
    enum tazu_thread_detach_state detach_state;
    tazu_thread_id_t thread_id;
};

typedef void(tazu_thread_function)(void *arg);
typedef void(tazu_thread_atexit_fn)(void *user_data);

/* {0, -1, manual, empty name}. */
const struct tazu_thread_options *tazu_default_thread_options(void);

/* State not created, id 0. Returns 0. */
int tazu_thread_init(struct tazu_thread *thread, struct tazu_allocator *allocator);

/* Starts func(arg) on a new thread; |options| may be NULL. Returns 0, or -1 with TAZU_ERROR_THREAD_NO_PERMISSIONS,
 * TAZU_ERROR_OOM, TAZU_ERROR_THREAD_INSUFFICIENT_RESOURCE, TAZU_ERROR_THREAD_INVALID_SETTINGS or TAZU_ERROR_UNKNOWN. */
int tazu_thread_launch(
    struct tazu_thread *thread, tazu_thread_function *func, void *arg, const struct tazu_thread_options *options);

/* Joins a joinable thread; any other state returns 0 at once. */
int tazu_thread_join(struct tazu_thread *thread);

/* Detaches a thread that is still joinable. */
void tazu_thread_clean_up(struct tazu_thread *thread);

tazu_thread_id_t tazu_thread_get_id(const struct tazu_thread *thread);
enum tazu_thread_detach_state tazu_thread_get_detach_state(const struct tazu_thread *thread);
tazu_thread_id_t tazu_thread_current_thread_id(void);
bool tazu_thread_thread_id_equal(tazu_thread_id_t t1, tazu_thread_id_t t2);

/* One sleep of |nanos|; an interrupted sleep is not resumed. Returns the platform result. */
int tazu_thread_current_sleep(uint64_t nanos);

/* On a runtime-launched thread, registers callback(user_data) to run after the thread function returns (newest
 * first). Elsewhere returns -1 with TAZU_ERROR_THREAD_NOT_JOINABLE. */
int tazu_thread_current_at_exit(tazu_thread_atexit_fn *callback, void *user_data);

/* Reading thread names is not supported here: |out_name| := NULL, -1 with TAZU_ERROR_PLATFORM_NOT_SUPPORTED. */
int tazu_thread_current_name(struct tazu_allocator *allocator, struct tazu_string **out_name);
int tazu_thread_name(struct tazu_allocator *allocator, tazu_thread_id_t thread_id, struct tazu_string **out_name);

/* Runs fn(user_data) exactly once per |flag| across all threads. Returns the platform result. */
int tazu_thread_call_once(tazu_thread_once *flag, void (*call_once)(void *), void *user_data);

/* Managed threads: joined and freed as they finish; the library clean-up waits for them. */
void tazu_thread_increment_unjoined_count(void);
void tazu_thread_decrement_unjoined_count(void);
size_t tazu_thread_get_managed_thread_count(void);
void tazu_thread_set_managed_join_timeout_ns(uint64_t timeout_in_ns);

/* Waits for every managed thread. Returns 0, or -1 when the time-out passed first
 * (TAZU_ERROR_COND_VARIABLE_TIMED_OUT). */
int tazu_thread_join_all_managed(void);

/* Joins the threads launched with the managed strategy, not those only counted as unjoined (a running event loop's),
 * waiting at most |timeout_in_ns| (0: no limit) and leaving the process-wide time-out as it is. Returns 0, or -1
 * (TAZU_ERROR_COND_VARIABLE_TIMED_OUT) when one still ran then. */
int tazu_thread_join_managed_launches_within(uint64_t timeout_in_ns);

/* Empties the pending-join list; called by the common library's initialisation. */
void tazu_thread_initialize_thread_management(void);

#ifdef __cplusplus
}
#endif

#endif
