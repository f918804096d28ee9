/*
 * Puts one interface over the platform's event loops and spreads work across groups of them.
 * Creation settles on a loop type and builds an epoll loop; after that, run, stop, task and I/O
 * calls are forwarded through the loop's vtable. Local objects and the load factor do not depend
 * on the implementation, so they live in the base struct and are handled here. A group creates and
 * starts its loops together, is reference counted, and picks loops by comparing load factors. The
 * last release has the loops destroyed first, then the group freed, then the shutdown callback
 * called.
 */
#include <tazu/io/event_loop.h>

#include <tazu/common/clock.h>
#include <tazu/common/device_random.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/system_info.h>

#include <stdio.h>
#include <string.h>

/* Shared by the whole process and read without a lock, so an override has to be set before other
   threads start creating loops. PLATFORM_DEFAULT in this variable means that no override is in
   force. */
static enum tazu_event_loop_type s_default_event_loop_type_override = TAZU_EVENT_LOOP_PLATFORM_DEFAULT;

/* An explicit type wins over the override, and the override wins over epoll. A request for KQUEUE
   therefore stays KQUEUE and is left for s_validate_type to refuse; it does not fall back to
   epoll. */
static enum tazu_event_loop_type s_resolve_type(enum tazu_event_loop_type type) {
    if (type != TAZU_EVENT_LOOP_PLATFORM_DEFAULT) {
        return type;
    }
    if (s_default_event_loop_type_override != TAZU_EVENT_LOOP_PLATFORM_DEFAULT) {
        return s_default_event_loop_type_override;
    }
    return TAZU_EVENT_LOOP_EPOLL;
}

/* Only epoll passes. PLATFORM_DEFAULT has no case of its own and ends in the invalid branch, which
   is why tazu_event_loop_new resolves the type before it validates it. */
static int s_validate_type(enum tazu_event_loop_type type) {
    switch (type) {
        case TAZU_EVENT_LOOP_EPOLL:
            return 0;
        case TAZU_EVENT_LOOP_KQUEUE:
            TAZU_LOGF_ERROR(TAZU_LS_IO_EVENT_LOOP, "Event loop type KQUEUE is not supported on the platform.");
            return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
        case TAZU_EVENT_LOOP_IOCP:
            TAZU_LOGF_ERROR(TAZU_LS_IO_EVENT_LOOP, "Event loop type IOCP is not supported on the platform.");
            return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
        case TAZU_EVENT_LOOP_DISPATCH_QUEUE:
            TAZU_LOGF_ERROR(TAZU_LS_IO_EVENT_LOOP, "Event loop type Dispatch Queue is not supported on the platform.");
            return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
        default:
            TAZU_LOGF_ERROR(TAZU_LS_IO_EVENT_LOOP, "Invalid event loop type.");
            return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
    }
}

/* A refused type does more than fail: it also drops an override that was set earlier. Passing
   PLATFORM_DEFAULT thus clears the override but still returns -1 with an error raised. */
int tazu_event_loop_override_default_type(enum tazu_event_loop_type default_type_override) {
    if (s_validate_type(default_type_override)) {
        s_default_event_loop_type_override = TAZU_EVENT_LOOP_PLATFORM_DEFAULT;
        return -1;
    }
    s_default_event_loop_type_override = default_type_override;
    return 0;
}

struct tazu_event_loop *
tazu_event_loop_new(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options) {
    enum tazu_event_loop_type type = s_resolve_type(options->type);
    if (s_validate_type(type)) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_EVENT_LOOP, "Invalid event loop type on the platform.");
        return NULL;
    }
    /* Epoll is the one type that gets past s_validate_type, so there is nothing left to switch on.
       |options| is passed on as received, and its type field may still say PLATFORM_DEFAULT. */
    return tazu_event_loop_new_with_epoll(alloc, options);
}

struct tazu_event_loop *tazu_event_loop_new_default(struct tazu_allocator *alloc, tazu_io_clock_fn *clock) {
    struct tazu_event_loop_options options = {
        .clock = clock,
        .thread_options = NULL,
        .type = TAZU_EVENT_LOOP_PLATFORM_DEFAULT,
    };
    return tazu_event_loop_new(alloc, &options);
}

/* Like the IOCP and Dispatch Queue constructors below, this takes the same arguments as the epoll
   one but fails at run time with PLATFORM_NOT_SUPPORTED, whatever the options say. */
struct tazu_event_loop *
tazu_event_loop_new_with_kqueue(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options) {
    (void)alloc;
    (void)options;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_EVENT_LOOP, "Kqueue is not supported on the platform");
    tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
    return NULL;
}

struct tazu_event_loop *
tazu_event_loop_new_with_iocp(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options) {
    (void)alloc;
    (void)options;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_EVENT_LOOP, "IOCP is not supported on the platform");
    tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
    return NULL;
}

struct tazu_event_loop *
tazu_event_loop_new_with_dispatch_queue(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options) {
    (void)alloc;
    (void)options;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_EVENT_LOOP, "Dispatch Queue is not supported on the platform");
    tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
    return NULL;
}

/* Given to the local object table as its value callback, and called directly by
   tazu_event_loop_remove_local_object. It does not free the record: that is left to the record's
   own callback or its owner. */
static void s_local_object_removed(void *value) {
    struct tazu_event_loop_local_object *object = value;
    if (object->on_object_removed != NULL) {
        object->on_object_removed(object);
    }
}

/* Wipes the whole struct first, so vtable and impl_data have to be set after this call, as
   tazu_event_loop_new_base does. */
int tazu_event_loop_init_base(
    struct tazu_event_loop *event_loop, struct tazu_allocator *alloc, tazu_io_clock_fn *clock) {
    memset(event_loop, 0, sizeof(*event_loop));
    event_loop->alloc = alloc;
    event_loop->clock = clock;
    tazu_atomic_init_int(&event_loop->current_load_factor, 0);
    tazu_atomic_init_int(&event_loop->next_flush_time, 0);
    /* Keys are hashed and compared by address, not by content: two equal strings stored in
       different places are two different keys. */
    return tazu_hash_table_init(
        &event_loop->local_data, alloc, 20, tazu_hash_ptr, tazu_ptr_eq, NULL, s_local_object_removed);
}

/* If the table cannot be set up, only the base struct is released. |impl| has not been touched by
   then and still belongs to the caller. */
struct tazu_event_loop *tazu_event_loop_new_base(
    struct tazu_allocator *alloc, tazu_io_clock_fn *clock, const struct tazu_event_loop_vtable *vtable, void *impl) {
    struct tazu_event_loop *event_loop = tazu_mem_calloc(alloc, 1, sizeof(struct tazu_event_loop));
    if (tazu_event_loop_init_base(event_loop, alloc, clock)) {
        tazu_mem_release(alloc, event_loop);
        return NULL;
    }
    event_loop->vtable = vtable;
    event_loop->impl_data = impl;
    return event_loop;
}

/* Undoes tazu_event_loop_init_base and no more: the struct itself and impl_data remain for the
   implementation to free. */
void tazu_event_loop_clean_up_base(struct tazu_event_loop *event_loop) {
    tazu_hash_table_clean_up(&event_loop->local_data);
}

void *tazu_event_loop_get_impl(struct tazu_event_loop *event_loop) {
    return event_loop->impl_data;
}

/* NULL is accepted and ignored. For a real loop all the work, including the base clean-up, is left
   to the implementation's destroy entry. */
void tazu_event_loop_destroy(struct tazu_event_loop *event_loop) {
    if (event_loop == NULL) {
        return;
    }
    event_loop->vtable->destroy(event_loop);
}

int tazu_event_loop_run(struct tazu_event_loop *event_loop) {
    return event_loop->vtable->run(event_loop);
}

int tazu_event_loop_stop(struct tazu_event_loop *event_loop) {
    return event_loop->vtable->stop(event_loop);
}

int tazu_event_loop_wait_for_stop_completion(struct tazu_event_loop *event_loop) {
    return event_loop->vtable->wait_for_stop_completion(event_loop);
}

void tazu_event_loop_schedule_task_now(struct tazu_event_loop *event_loop, struct tazu_task *task) {
    event_loop->vtable->schedule_task_now(event_loop, task);
}

void tazu_event_loop_schedule_task_future(struct tazu_event_loop *event_loop, struct tazu_task *task, uint64_t run_at) {
    event_loop->vtable->schedule_task_future(event_loop, task, run_at);
}

void tazu_event_loop_cancel_task(struct tazu_event_loop *event_loop, struct tazu_task *task) {
    event_loop->vtable->cancel_task(event_loop, task);
}

/* This vtable entry may be left NULL, and callers then get UNSUPPORTED_OPERATION. The other
   forwarding functions call their entry without a check, so an implementation has to fill those
   in. */
int tazu_event_loop_connect_handle_to_io_completion_port(
    struct tazu_event_loop *event_loop, struct tazu_io_handle *handle) {
    if (event_loop->vtable->connect_to_io_completion_port == NULL) {
        return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
    }
    return event_loop->vtable->connect_to_io_completion_port(event_loop, handle);
}

int tazu_event_loop_subscribe_to_io_events(
    struct tazu_event_loop *event_loop,
    struct tazu_io_handle *handle,
    int events,
    tazu_event_loop_on_event_fn *on_event,
    void *user_data) {
    return event_loop->vtable->subscribe_to_io_events(event_loop, handle, events, on_event, user_data);
}

int tazu_event_loop_unsubscribe_from_io_events(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle) {
    return event_loop->vtable->unsubscribe_from_io_events(event_loop, handle);
}

/* The implementation receives just the handle's additional_data, not the loop or the handle. The
   field is not reset here, so the handle still carries the old pointer afterwards. */
void tazu_event_loop_free_io_event_resources(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle) {
    event_loop->vtable->free_io_event_resources(handle->additional_data);
}

bool tazu_event_loop_thread_is_callers_thread(struct tazu_event_loop *event_loop) {
    return event_loop->vtable->is_on_callers_thread(event_loop);
}

/* Reads the clock chosen at creation, which a group's clock_override can replace. The load factor
   code below reads the high resolution clock directly and does not follow that override. */
int tazu_event_loop_current_clock_time(struct tazu_event_loop *event_loop, uint64_t *time_nanos) {
    return event_loop->clock(time_nanos);
}

/* Copies the stored record into |obj|; for an unknown key it raises INVALID_ARGUMENT and leaves
   |obj| as it was. None of the local object functions takes a lock, so calls for one loop must not
   overlap; the loop's own thread is the natural place for them. */
int tazu_event_loop_fetch_local_object(
    struct tazu_event_loop *event_loop, void *key, struct tazu_event_loop_local_object *obj) {
    struct tazu_hash_element *element = NULL;
    if (tazu_hash_table_find(&event_loop->local_data, key, &element) == 0 && element != NULL) {
        *obj = *(struct tazu_event_loop_local_object *)element->value;
        return 0;
    }
    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
}

/* The table keeps the pointer |obj|, not a copy, so the record has to stay alive and in place
   until its entry is removed or replaced. */
int tazu_event_loop_put_local_object(struct tazu_event_loop *event_loop, struct tazu_event_loop_local_object *obj) {
    struct tazu_hash_element *element = NULL;
    int was_created = 0;
    if (tazu_hash_table_create(&event_loop->local_data, obj->key, &element, &was_created)) {
        return -1;
    }
    /* Replacing an entry does not call the replaced record's callback. */
    element->key = obj->key;
    element->value = obj;
    return 0;
}

/* Removing an absent key succeeds and changes nothing. If |removed_obj| is given, the caller gets
   a copy of the record and the removal callback is not called here, so the clean-up passes to the
   caller. If it is NULL, the callback is called instead. */
int tazu_event_loop_remove_local_object(
    struct tazu_event_loop *event_loop, void *key, struct tazu_event_loop_local_object *removed_obj) {
    struct tazu_hash_element element = {0};
    int was_present = 0;
    if (tazu_hash_table_remove(&event_loop->local_data, key, &element, &was_present)) {
        return -1;
    }
    if (was_present && removed_obj != NULL) {
        *removed_obj = *(struct tazu_event_loop_local_object *)element.value;
    } else if (was_present) {
        s_local_object_removed(element.value);
    }
    return 0;
}

/* Has to come before each tazu_event_loop_register_tick_end. The start time and the running sum
   are plain fields, not atomics, so both calls belong on the one thread that runs the loop. */
void tazu_event_loop_register_tick_start(struct tazu_event_loop *event_loop) {
    tazu_high_res_clock_get_ticks(&event_loop->latest_tick_start);
}

/* The load factor is the time the loop spent in ticks during the last whole second. It is published once a second,
 * through atomics, because other threads read it to pick a loop. */
void tazu_event_loop_register_tick_end(struct tazu_event_loop *event_loop) {
    uint64_t now = 0;
    tazu_high_res_clock_get_ticks(&now);
    uint64_t latency = now - event_loop->latest_tick_start;
    /* With the start time back at zero, a second end without a new start would add the entire
       clock reading to the sum as if it were one tick. */
    event_loop->latest_tick_start = 0;
    /* Saturates because a sum that wrapped round to a small number would make a very busy loop
       look idle and draw more work to it. */
    event_loop->current_tick_latency_sum =
        tazu_add_size_saturating(event_loop->current_tick_latency_sum, (size_t)latency);
    size_t seconds = (size_t)(now / 1000000000ULL);
    if (seconds > tazu_atomic_load_int(&event_loop->next_flush_time)) {
        /* Nanoseconds of tick time: ticks of 2, 3 and 5 ms since the last publication store
           10,000,000. The sum then restarts from zero, so time already published is not counted
           twice. */
        tazu_atomic_store_int(&event_loop->current_load_factor, event_loop->current_tick_latency_sum);
        event_loop->current_tick_latency_sum = 0;
        tazu_atomic_store_int(&event_loop->next_flush_time, seconds + 1);
    }
}

/* Reads just the two atomics and leaves the plain tick fields to the loop's thread. The value is
   useful for comparing loops with each other; it is not a percentage. */
size_t tazu_event_loop_get_load_factor(struct tazu_event_loop *event_loop) {
    uint64_t now = 0;
    tazu_high_res_clock_get_ticks(&now);
    size_t seconds = (size_t)(now / 1000000000ULL);
    /* No tick has published for ten seconds: the loop sleeps in epoll_wait, which is idle, not busy. */
    if (seconds > tazu_atomic_load_int(&event_loop->next_flush_time) + 10) {
        return 0;
    }
    return tazu_atomic_load_int(&event_loop->current_load_factor);
}

/* Groups. */

static void s_group_destroy_loops(struct tazu_event_loop_group *el_group) {
    /* Each loop is taken off the list before it is destroyed, newest first, so the list does not
       hold a pointer to a loop that is already gone. */
    while (tazu_array_list_length(&el_group->event_loops) > 0) {
        struct tazu_event_loop *loop = NULL;
        tazu_array_list_back(&el_group->event_loops, &loop);
        tazu_array_list_pop_back(&el_group->event_loops);
        tazu_event_loop_destroy(loop);
    }
    tazu_array_list_clean_up(&el_group->event_loops);
}

static void s_group_free_at_exit(void *user_data) {
    struct tazu_event_loop_group *el_group = user_data;
    /* Copied out because the group's memory is released before the callback is called. The
       callback can therefore count on the group no longer existing, and must not use it. */
    struct tazu_shutdown_callback_options shutdown = el_group->shutdown_options;
    tazu_mem_release(el_group->allocator, el_group);
    if (shutdown.shutdown_callback_fn != NULL) {
        shutdown.shutdown_callback_fn(shutdown.shutdown_callback_user_data);
    }
}

static void s_group_cleanup_thread(void *arg) {
    struct tazu_event_loop_group *el_group = arg;
    s_group_destroy_loops(el_group);
    /* Registered after the loops are destroyed, so the shutdown callback cannot run while one of
       them is still alive. */
    tazu_thread_current_at_exit(s_group_free_at_exit, el_group);
}

/* The last release may come from one of the group's own loop threads, and destroying a loop joins its thread: the
 * loops are destroyed from a thread of their own, and the group is freed when that thread exits. */
static void s_group_on_zero(void *object) {
    struct tazu_event_loop_group *el_group = object;
    struct tazu_thread thread;
    tazu_thread_init(&thread, el_group->allocator);
    struct tazu_thread_options options = *tazu_default_thread_options();
    options.join_strategy = TAZU_TJS_MANAGED;
    /* Fifteen characters, the longest thread name Linux accepts next to the terminating zero. */
    options.name = tazu_byte_cursor_from_c_str("EvntLoopCleanup");
    if (tazu_thread_launch(&thread, s_group_cleanup_thread, el_group, &options)) {
        /* Without a thread, destroy here; this only fails when the system is out of threads. */
        s_group_destroy_loops(el_group);
        s_group_free_at_exit(el_group);
    }
}

/* Returns a group whose loops are already running, or NULL with the first failure raised as the
   error. The group keeps no pointer to |options|. The shutdown callback is not called when
   creation fails, because the error path frees the group directly. */
struct tazu_event_loop_group *tazu_event_loop_group_new_internal(
    struct tazu_allocator *allocator,
    const struct tazu_event_loop_group_options *options,
    tazu_new_event_loop_fn *new_loop_fn,
    void *new_loop_user_data) {
    TAZU_FATAL_ASSERT(new_loop_fn);
    tazu_io_clock_fn *clock = options->clock_override ? options->clock_override : tazu_high_res_clock_get_ticks;
    struct tazu_cpu_info *cpus = NULL;
    size_t cpu_count = 0;
    int kept_error = 0;

    if (options->cpu_group != NULL) {
        cpu_count = tazu_get_cpu_count_for_group(*options->cpu_group);
        /* Checked before anything is allocated, which is why this path may return directly and
           need not go through on_error. */
        if (cpu_count == 0) {
            tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
            return NULL;
        }
        cpus = tazu_mem_calloc(allocator, cpu_count, sizeof(struct tazu_cpu_info));
        tazu_get_cpu_ids_for_group(*options->cpu_group, cpus, cpu_count);
    }

    uint16_t loop_count = options->loop_count;
    /* Zero asks for half the processors but at least one loop: 8 processors give 4 loops, 3 give
       1, and 1 gives 1. The count does not come from the CPU group, even when one is given. */
    if (loop_count == 0) {
        uint16_t processors = (uint16_t)tazu_system_info_processor_count();
        loop_count = processors > 1 ? processors / 2 : 1;
    }

    struct tazu_event_loop_group *el_group = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_event_loop_group));
    el_group->allocator = allocator;
    tazu_ref_count_init(&el_group->ref_count, el_group, s_group_on_zero);
    if (tazu_array_list_init_dynamic(&el_group->event_loops, allocator, loop_count, sizeof(struct tazu_event_loop *))) {
        kept_error = tazu_last_error();
        goto on_error;
    }

    for (uint16_t i = 0; i < loop_count; ++i) {
        struct tazu_thread_options thread_options = *tazu_default_thread_options();
        if (cpus != NULL) {
            /* When pinning, loop_count is only an upper limit. With a count of 4 and CPUs 1 and 3
               suspected of being hyper-threads, loops are made for indexes 0 and 2 alone, named
               with 1 and 3. If every index is skipped, the group is created empty. */
            if (i >= cpu_count || cpus[i].suspected_hyper_thread) {
                continue;
            }
            thread_options.cpu_id = cpus[i].cpu_id;
        }
        char name[32];
        int written = snprintf(name, sizeof(name), "TazuEventLoop %d", (int)i + 1);
        /* Keeps the name within Linux's 15 characters. "TazuEventLoop 9" has exactly 15 and is
           kept; "TazuEventLoop 10" has 16, so the tenth loop and later ones go without a number. */
        if (written >= 16) {
            snprintf(name, sizeof(name), "TazuEventLoop");
        }
        thread_options.name = tazu_byte_cursor_from_c_str(name);
        struct tazu_event_loop_options loop_options = {
            .clock = clock,
            .thread_options = &thread_options,
            .type = options->type,
        };
        struct tazu_event_loop *loop = new_loop_fn(allocator, &loop_options, new_loop_user_data);
        if (loop == NULL) {
            kept_error = tazu_last_error();
            goto on_error;
        }
        if (tazu_array_list_push_back(&el_group->event_loops, &loop)) {
            kept_error = tazu_last_error();
            /* The list does not hold this loop yet, so on_error would miss it. Once the push has
               succeeded, on_error destroys the loop with the rest, also when starting it fails. */
            tazu_event_loop_destroy(loop);
            goto on_error;
        }
        if (tazu_event_loop_run(loop)) {
            kept_error = tazu_last_error();
            goto on_error;
        }
    }

    if (options->shutdown_options != NULL) {
        el_group->shutdown_options = *options->shutdown_options;
    }
    tazu_mem_release(allocator, cpus);
    return el_group;

on_error:
    tazu_mem_release(allocator, cpus);
    /* A list with an allocator has been set up and may hold loops. Destroying them can raise other
       errors, which is why kept_error was saved beforehand and is raised again last. */
    if (el_group->event_loops.alloc != NULL) {
        s_group_destroy_loops(el_group);
    }
    tazu_mem_release(allocator, el_group);
    tazu_raise_error(kept_error);
    return NULL;
}

static struct tazu_event_loop *
s_default_new_loop(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options, void *user_data) {
    (void)user_data;
    return tazu_event_loop_new(alloc, options);
}

struct tazu_event_loop_group *
tazu_event_loop_group_new(struct tazu_allocator *alloc, const struct tazu_event_loop_group_options *options) {
    return tazu_event_loop_group_new_internal(alloc, options, s_default_new_loop, NULL);
}

/* A |max_threads| of 0 does not mean no threads; it selects the count derived from the number of
   processors. */
struct tazu_event_loop_group *tazu_event_loop_group_new_default(
    struct tazu_allocator *alloc, uint16_t max_threads, const struct tazu_shutdown_callback_options *shutdown_options) {
    struct tazu_event_loop_group_options options = {
        .loop_count = max_threads,
        .shutdown_options = shutdown_options,
    };
    return tazu_event_loop_group_new(alloc, &options);
}

struct tazu_event_loop_group *tazu_event_loop_group_new_default_pinned_to_cpu_group(
    struct tazu_allocator *alloc,
    uint16_t max_threads,
    uint16_t cpu_group,
    const struct tazu_shutdown_callback_options *shutdown_options) {
    /* |cpu_group| is this function's own parameter, so its address is valid only until the return.
       That is enough, as creation reads it during the call. */
    struct tazu_event_loop_group_options options = {
        .loop_count = max_threads,
        .shutdown_options = shutdown_options,
        .cpu_group = &cpu_group,
    };
    return tazu_event_loop_group_new(alloc, &options);
}

struct tazu_event_loop_group *tazu_event_loop_group_acquire(struct tazu_event_loop_group *el_group) {
    if (el_group != NULL) {
        tazu_ref_count_acquire(&el_group->ref_count);
    }
    return el_group;
}

/* The loops may still be shutting down on the clean-up thread when this returns. Code that needs
   them gone has to wait for the shutdown callback. */
void tazu_event_loop_group_release(struct tazu_event_loop_group *el_group) {
    if (el_group != NULL) {
        tazu_ref_count_release(&el_group->ref_count);
    }
}

size_t tazu_event_loop_group_get_loop_count(struct tazu_event_loop_group *el_group) {
    return tazu_array_list_length(&el_group->event_loops);
}

struct tazu_event_loop *tazu_event_loop_group_get_loop_at(struct tazu_event_loop_group *el_group, size_t index) {
    struct tazu_event_loop *loop = NULL;
    if (tazu_array_list_get_at(&el_group->event_loops, &loop, index)) {
        tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
        return NULL;
    }
    return loop;
}

/* Returns NULL for an empty group, without raising an error of its own. */
struct tazu_event_loop *tazu_event_loop_group_get_next_loop(struct tazu_event_loop_group *el_group) {
    size_t count = tazu_array_list_length(&el_group->event_loops);
    if (count == 0) {
        return NULL;
    }
    /* Two loops at random, the less loaded wins: nearly as even as looking at every loop, for two reads. */
    uint32_t random = 0;
    tazu_device_random_u32(&random);
    /* One 32-bit number supplies both picks: with 4 loops, 0x00050002 gives index 2 from the low
       half and 5 % 4 = 1 from the high half. Sixteen bits reach every loop, since a group is
       created with at most 65535. Both picks may be the same loop, and on equal load the second is
       returned. */
    size_t a = (random & 0xFFFF) % count;
    size_t b = (random >> 16) % count;
    struct tazu_event_loop *loop_a = tazu_event_loop_group_get_loop_at(el_group, a);
    struct tazu_event_loop *loop_b = tazu_event_loop_group_get_loop_at(el_group, b);
    return tazu_event_loop_get_load_factor(loop_a) < tazu_event_loop_get_load_factor(loop_b) ? loop_a : loop_b;
}
