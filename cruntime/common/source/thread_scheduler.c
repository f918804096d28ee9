#include <tazu/common/thread_scheduler.h>

#include <tazu/common/assert.h>
#include <tazu/common/atomics.h>
#include <tazu/common/clock.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>

#include <stddef.h>
#include <string.h>

#define S_TASK_FROM_NODE(n) ((struct tazu_task *)((uint8_t *)(n)-offsetof(struct tazu_task, node)))
#define S_CANCEL_FROM_NODE(n) ((struct s_cancellation *)((uint8_t *)(n)-offsetof(struct s_cancellation, node)))

static const int64_t s_idle_wait_ns = 30000000000LL;

struct tazu_thread_scheduler {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_thread thread;
    struct tazu_task_scheduler scheduler;
    struct {
        struct tazu_atomic_var should_exit;
        struct tazu_linked_list scheduling_queue;
        struct tazu_linked_list cancel_queue;
        struct tazu_mutex mutex;
        struct tazu_condition_variable c_var;
    } thread_data;
};

struct s_cancellation {
    struct tazu_linked_list_node node;
    struct tazu_task *task;
    /* Taken out of the scheduling queue by the canceller: the worker never saw it. */
    bool was_handed_over;
};

static void s_lock(struct tazu_thread_scheduler *scheduler) {
    TAZU_FATAL_ASSERT(!tazu_mutex_lock(&scheduler->thread_data.mutex) && "mutex lock failed!");
}

static void s_unlock(struct tazu_thread_scheduler *scheduler) {
    TAZU_FATAL_ASSERT(!tazu_mutex_unlock(&scheduler->thread_data.mutex) && "mutex unlock failed!");
}

static uint64_t s_now(void) {
    uint64_t now = 0;
    (void)tazu_high_res_clock_get_ticks(&now);
    return now;
}

/* Worker side: moves handed-over tasks into the task scheduler and carries out cancellations. A cancelled task that
 * has run already (its scheduled flag is clear) is not run again. */
static void
s_absorb(struct tazu_thread_scheduler *scheduler, struct tazu_linked_list *tasks, struct tazu_linked_list *cancels) {
    while (!tazu_linked_list_empty(tasks)) {
        struct tazu_task *task = S_TASK_FROM_NODE(tazu_linked_list_pop_front(tasks));
        if (task->timestamp == 0) {
            tazu_task_scheduler_schedule_now(&scheduler->scheduler, task);
        } else {
            tazu_task_scheduler_schedule_future(&scheduler->scheduler, task, task->timestamp);
        }
    }
    while (!tazu_linked_list_empty(cancels)) {
        struct s_cancellation *cancel = S_CANCEL_FROM_NODE(tazu_linked_list_pop_front(cancels));
        if (cancel->was_handed_over) {
            tazu_task_run(cancel->task, TAZU_TASK_STATUS_CANCELED);
        } else if (cancel->task->abi_extension.scheduled) {
            tazu_task_scheduler_cancel_task(&scheduler->scheduler, cancel->task);
        }
        tazu_mem_release(scheduler->allocator, cancel);
    }
}

static void s_take_shared_queues(
    struct tazu_thread_scheduler *scheduler, struct tazu_linked_list *tasks, struct tazu_linked_list *cancels) {
    s_lock(scheduler);
    tazu_linked_list_move_all_back(tasks, &scheduler->thread_data.scheduling_queue);
    tazu_linked_list_move_all_back(cancels, &scheduler->thread_data.cancel_queue);
    s_unlock(scheduler);
}

static bool s_should_wake(void *arg) {
    struct tazu_thread_scheduler *scheduler = arg;
    if (tazu_atomic_load_int(&scheduler->thread_data.should_exit)) {
        return true;
    }
    if (!tazu_linked_list_empty(&scheduler->thread_data.scheduling_queue) ||
        !tazu_linked_list_empty(&scheduler->thread_data.cancel_queue)) {
        return true;
    }
    uint64_t next = UINT64_MAX;
    tazu_task_scheduler_has_tasks(&scheduler->scheduler, &next);
    return next <= s_now();
}

static void s_worker(void *arg) {
    struct tazu_thread_scheduler *scheduler = arg;
    while (!tazu_atomic_load_int(&scheduler->thread_data.should_exit)) {
        struct tazu_linked_list tasks;
        struct tazu_linked_list cancels;
        tazu_linked_list_init(&tasks);
        tazu_linked_list_init(&cancels);
        s_take_shared_queues(scheduler, &tasks, &cancels);
        s_absorb(scheduler, &tasks, &cancels);

        uint64_t now = s_now();
        tazu_task_scheduler_run_all(&scheduler->scheduler, now);

        uint64_t next = UINT64_MAX;
        int64_t wait = s_idle_wait_ns;
        if (tazu_task_scheduler_has_tasks(&scheduler->scheduler, &next)) {
            wait = (int64_t)(next - now);
        }
        if (wait >= 1) {
            s_lock(scheduler);
            (void)tazu_condition_variable_wait_for_pred(
                &scheduler->thread_data.c_var, &scheduler->thread_data.mutex, wait, s_should_wake, scheduler);
            s_unlock(scheduler);
        }
    }
}

static void s_destroy(void *object) {
    struct tazu_thread_scheduler *scheduler = object;
    s_lock(scheduler);
    tazu_atomic_store_int(&scheduler->thread_data.should_exit, 1);
    (void)tazu_condition_variable_notify_all(&scheduler->thread_data.c_var);
    s_unlock(scheduler);
    (void)tazu_thread_join(&scheduler->thread);

    /* Work handed over after the worker's last pass still runs once, cancelled, like everything else pending. */
    struct tazu_linked_list tasks;
    struct tazu_linked_list cancels;
    tazu_linked_list_init(&tasks);
    tazu_linked_list_init(&cancels);
    s_take_shared_queues(scheduler, &tasks, &cancels);
    s_absorb(scheduler, &tasks, &cancels);
    tazu_task_scheduler_clean_up(&scheduler->scheduler);

    tazu_condition_variable_clean_up(&scheduler->thread_data.c_var);
    tazu_mutex_clean_up(&scheduler->thread_data.mutex);
    tazu_thread_clean_up(&scheduler->thread);
    tazu_mem_release(scheduler->allocator, scheduler);
}

struct tazu_thread_scheduler *
tazu_thread_scheduler_new(struct tazu_allocator *allocator, const struct tazu_thread_options *thread_options) {
    struct tazu_thread_scheduler *scheduler = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_thread_scheduler));
    scheduler->allocator = allocator;
    if (tazu_thread_init(&scheduler->thread, allocator)) {
        goto on_thread_init_error;
    }
    TAZU_FATAL_ASSERT(!tazu_mutex_init(&scheduler->thread_data.mutex) && "mutex init failed!");
    TAZU_FATAL_ASSERT(
        !tazu_condition_variable_init(&scheduler->thread_data.c_var) && "condition variable init failed!");
    if (tazu_task_scheduler_init(&scheduler->scheduler, allocator)) {
        goto on_scheduler_error;
    }
    tazu_ref_count_init(&scheduler->ref_count, scheduler, s_destroy);
    tazu_atomic_init_int(&scheduler->thread_data.should_exit, 0);
    tazu_linked_list_init(&scheduler->thread_data.scheduling_queue);
    tazu_linked_list_init(&scheduler->thread_data.cancel_queue);
    if (tazu_thread_launch(&scheduler->thread, s_worker, scheduler, thread_options)) {
        goto on_launch_error;
    }
    return scheduler;

on_launch_error:
    tazu_task_scheduler_clean_up(&scheduler->scheduler);
on_scheduler_error:
    tazu_condition_variable_clean_up(&scheduler->thread_data.c_var);
    tazu_mutex_clean_up(&scheduler->thread_data.mutex);
    tazu_thread_clean_up(&scheduler->thread);
on_thread_init_error:
    tazu_mem_release(allocator, scheduler);
    return NULL;
}

void tazu_thread_scheduler_acquire(struct tazu_thread_scheduler *scheduler) {
    tazu_ref_count_acquire(&scheduler->ref_count);
}

void tazu_thread_scheduler_release(const struct tazu_thread_scheduler *scheduler) {
    tazu_ref_count_release(&((struct tazu_thread_scheduler *)scheduler)->ref_count);
}

void tazu_thread_scheduler_schedule_future(
    struct tazu_thread_scheduler *scheduler, struct tazu_task *task, uint64_t time_to_run) {
    task->timestamp = time_to_run;
    s_lock(scheduler);
    tazu_linked_list_push_back(&scheduler->thread_data.scheduling_queue, &task->node);
    s_unlock(scheduler);
    (void)tazu_condition_variable_notify_one(&scheduler->thread_data.c_var);
}

void tazu_thread_scheduler_schedule_now(struct tazu_thread_scheduler *scheduler, struct tazu_task *task) {
    tazu_thread_scheduler_schedule_future(scheduler, task, 0);
}

void tazu_thread_scheduler_cancel_task(struct tazu_thread_scheduler *scheduler, struct tazu_task *task) {
    struct s_cancellation *cancel = tazu_mem_calloc(scheduler->allocator, 1, sizeof(struct s_cancellation));
    TAZU_FATAL_ASSERT(cancel && "allocation failed for cancellation node!");
    cancel->task = task;
    s_lock(scheduler);
    struct tazu_linked_list *queue = &scheduler->thread_data.scheduling_queue;
    for (struct tazu_linked_list_node *it = tazu_linked_list_begin(queue); it != tazu_linked_list_end(queue);
         it = tazu_linked_list_next(it)) {
        if (it == &task->node) {
            tazu_linked_list_remove(it);
            cancel->was_handed_over = true;
            break;
        }
    }
    tazu_linked_list_push_back(&scheduler->thread_data.cancel_queue, &cancel->node);
    s_unlock(scheduler);
    (void)tazu_condition_variable_notify_one(&scheduler->thread_data.c_var);
}
