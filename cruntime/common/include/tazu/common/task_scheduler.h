#ifndef TAZU_COMMON_TASK_SCHEDULER_H
#define TAZU_COMMON_TASK_SCHEDULER_H

#include <tazu/common/allocator.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/priority_queue.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_task_status {
    TAZU_TASK_STATUS_RUN_READY = 0,
    TAZU_TASK_STATUS_CANCELED = 1,
};

struct tazu_task;
typedef void(tazu_task_fn)(struct tazu_task *task, void *arg, enum tazu_task_status status);

/* A callback run once: when due (RUN_READY) or when cancelled (CANCELED). Owned by the caller; the scheduler never
 * allocates or frees tasks. */
struct tazu_task {
    tazu_task_fn *fn;
    void *arg;
    uint64_t timestamp; /* nanoseconds on the owner's clock; 0 for immediate tasks */
    struct tazu_linked_list_node node;
    struct tazu_priority_queue_node priority_queue_node;
    const char *type_tag;
    union {
        bool scheduled;
        size_t reserved;
    } abi_extension;
};

/* Runs due tasks on demand for the one thread that owns it; no locks. */
struct tazu_task_scheduler {
    struct tazu_allocator *alloc;
    struct tazu_priority_queue timed_queue; /* of struct tazu_task *, earliest on top */
    struct tazu_linked_list timed_list;     /* sorted by timestamp; used when the queue cannot grow */
    struct tazu_linked_list asap_list;      /* in scheduling order */
};

void tazu_task_init(struct tazu_task *task, tazu_task_fn *fn, void *arg, const char *type_tag);
/* Clears the scheduled flag, then calls fn(task, arg, status). */
void tazu_task_run(struct tazu_task *task, enum tazu_task_status status);
/* "<Running>", "<Canceled>" or "<Unknown>". */
const char *tazu_task_status_to_c_str(enum tazu_task_status status);

int tazu_task_scheduler_init(struct tazu_task_scheduler *scheduler, struct tazu_allocator *alloc);
/* Runs every remaining task with CANCELED (also those scheduled meanwhile), then frees the queue. */
void tazu_task_scheduler_clean_up(struct tazu_task_scheduler *scheduler);
bool tazu_task_scheduler_is_valid(const struct tazu_task_scheduler *scheduler);

/* Whether anything is scheduled; |next_task_time| (may be NULL) gets 0 for immediate work, the earliest timestamp,
 * or UINT64_MAX when empty. */
bool tazu_task_scheduler_has_tasks(const struct tazu_task_scheduler *scheduler, uint64_t *next_task_time);

/* Scheduling never fails. A task must not be scheduled twice before it runs. */
void tazu_task_scheduler_schedule_now(struct tazu_task_scheduler *scheduler, struct tazu_task *task);
void tazu_task_scheduler_schedule_future(
    struct tazu_task_scheduler *scheduler, struct tazu_task *task, uint64_t time_to_run);

/* Runs immediate tasks (those scheduled during this call wait for the next), then due timed tasks by timestamp. */
void tazu_task_scheduler_run_all(struct tazu_task_scheduler *scheduler, uint64_t current_time);

/* Unschedules |task| and runs it with CANCELED. Only for tasks the caller scheduled that have not run yet. */
void tazu_task_scheduler_cancel_task(struct tazu_task_scheduler *scheduler, struct tazu_task *task);

#ifdef __cplusplus
}
#endif

#endif
