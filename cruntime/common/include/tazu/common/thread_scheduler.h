#ifndef TAZU_COMMON_THREAD_SCHEDULER_H
#define TAZU_COMMON_THREAD_SCHEDULER_H

#include <tazu/common/allocator.h>
#include <tazu/common/task_scheduler.h>
#include <tazu/common/thread.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One worker thread running a task scheduler; any thread may hand it tasks or cancel them. Reference counted: the
 * last release stops the worker and runs every task still pending with CANCELED before it returns. */
struct tazu_thread_scheduler;

/* NULL when the worker cannot be started. |thread_options| may be NULL. */
struct tazu_thread_scheduler *
tazu_thread_scheduler_new(struct tazu_allocator *allocator, const struct tazu_thread_options *thread_options);

void tazu_thread_scheduler_acquire(struct tazu_thread_scheduler *scheduler);
void tazu_thread_scheduler_release(const struct tazu_thread_scheduler *scheduler);

/* |time_to_run| on the high-resolution clock, in nanoseconds. A task must not be scheduled twice before it runs. */
void tazu_thread_scheduler_schedule_future(
    struct tazu_thread_scheduler *scheduler, struct tazu_task *task, uint64_t time_to_run);
void tazu_thread_scheduler_schedule_now(struct tazu_thread_scheduler *scheduler, struct tazu_task *task);

/* The worker runs |task| with CANCELED unless it has run already. */
void tazu_thread_scheduler_cancel_task(struct tazu_thread_scheduler *scheduler, struct tazu_task *task);

#ifdef __cplusplus
}
#endif

#endif
