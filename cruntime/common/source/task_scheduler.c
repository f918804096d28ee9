#include <tazu/common/task_scheduler.h>

#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#include <stddef.h>
#include <string.h>

#define S_TASK_FROM_NODE(n) ((struct tazu_task *)((uint8_t *)(n)-offsetof(struct tazu_task, node)))

static const size_t s_initial_queue_room = 7;

const char *tazu_task_status_to_c_str(enum tazu_task_status status) {
    switch (status) {
        case TAZU_TASK_STATUS_RUN_READY:
            return "<Running>";
        case TAZU_TASK_STATUS_CANCELED:
            return "<Canceled>";
        default:
            return "<Unknown>";
    }
}

void tazu_task_init(struct tazu_task *task, tazu_task_fn *fn, void *arg, const char *type_tag) {
    memset(task, 0, sizeof(*task));
    task->fn = fn;
    task->arg = arg;
    task->type_tag = type_tag;
}

void tazu_task_run(struct tazu_task *task, enum tazu_task_status status) {
    TAZU_LOGF_TRACE(
        TAZU_LS_COMMON_TASK_SCHEDULER,
        "id=%p: Running %s task with %s status",
        (void *)task,
        task->type_tag,
        tazu_task_status_to_c_str(status));
    task->abi_extension.scheduled = false;
    task->fn(task, task->arg, status);
}

static int s_compare_timestamps(const void *a, const void *b) {
    const struct tazu_task *task_a = *(const struct tazu_task *const *)a;
    const struct tazu_task *task_b = *(const struct tazu_task *const *)b;
    return task_a->timestamp > task_b->timestamp;
}

int tazu_task_scheduler_init(struct tazu_task_scheduler *scheduler, struct tazu_allocator *alloc) {
    memset(scheduler, 0, sizeof(*scheduler));
    scheduler->alloc = alloc;
    tazu_linked_list_init(&scheduler->timed_list);
    tazu_linked_list_init(&scheduler->asap_list);
    return tazu_priority_queue_init_dynamic(
        &scheduler->timed_queue, alloc, s_initial_queue_room, sizeof(struct tazu_task *), s_compare_timestamps);
}

bool tazu_task_scheduler_is_valid(const struct tazu_task_scheduler *scheduler) {
    return scheduler != NULL && scheduler->alloc != NULL && tazu_priority_queue_is_valid(&scheduler->timed_queue) &&
           tazu_linked_list_is_valid(&scheduler->asap_list) && tazu_linked_list_is_valid(&scheduler->timed_list);
}

static struct tazu_task *s_queue_top(const struct tazu_task_scheduler *scheduler) {
    struct tazu_task **top = NULL;
    if (tazu_priority_queue_top(&scheduler->timed_queue, (void **)&top)) {
        return NULL;
    }
    return *top;
}

bool tazu_task_scheduler_has_tasks(const struct tazu_task_scheduler *scheduler, uint64_t *next_task_time) {
    uint64_t next = UINT64_MAX;
    bool has_tasks = false;
    if (!tazu_linked_list_empty(&scheduler->asap_list)) {
        next = 0;
        has_tasks = true;
    } else {
        if (!tazu_linked_list_empty(&scheduler->timed_list)) {
            next = S_TASK_FROM_NODE(tazu_linked_list_front(&scheduler->timed_list))->timestamp;
            has_tasks = true;
        }
        struct tazu_task *top = s_queue_top(scheduler);
        if (top != NULL) {
            if (top->timestamp < next) {
                next = top->timestamp;
            }
            has_tasks = true;
        }
    }
    if (next_task_time != NULL) {
        *next_task_time = next;
    }
    return has_tasks;
}

void tazu_task_scheduler_schedule_now(struct tazu_task_scheduler *scheduler, struct tazu_task *task) {
    TAZU_LOGF_TRACE(
        TAZU_LS_COMMON_TASK_SCHEDULER,
        "id=%p: Scheduling %s task for immediate execution",
        (void *)task,
        task->type_tag);
    tazu_priority_queue_node_init(&task->priority_queue_node);
    tazu_linked_list_node_reset(&task->node);
    task->timestamp = 0;
    tazu_linked_list_push_back(&scheduler->asap_list, &task->node);
    task->abi_extension.scheduled = true;
}

void tazu_task_scheduler_schedule_future(
    struct tazu_task_scheduler *scheduler, struct tazu_task *task, uint64_t time_to_run) {
    TAZU_LOGF_TRACE(
        TAZU_LS_COMMON_TASK_SCHEDULER,
        "id=%p: Scheduling %s task for future execution at time %llu",
        (void *)task,
        task->type_tag,
        (unsigned long long)time_to_run);
    task->timestamp = time_to_run;
    tazu_priority_queue_node_init(&task->priority_queue_node);
    tazu_linked_list_node_reset(&task->node);
    struct tazu_task *as_item = task;
    if (tazu_priority_queue_push_ref(&scheduler->timed_queue, &as_item, &task->priority_queue_node)) {
        /* The queue cannot grow: keep the task in the sorted list, after every task not due later. */
        struct tazu_linked_list_node *it = tazu_linked_list_begin(&scheduler->timed_list);
        while (it != tazu_linked_list_end(&scheduler->timed_list) && S_TASK_FROM_NODE(it)->timestamp <= time_to_run) {
            it = tazu_linked_list_next(it);
        }
        tazu_linked_list_insert_before(it, &task->node);
    }
    task->abi_extension.scheduled = true;
}

static void s_run_all(struct tazu_task_scheduler *scheduler, uint64_t current_time, enum tazu_task_status status) {
    struct tazu_linked_list running;
    tazu_linked_list_init(&running);
    tazu_linked_list_move_all_back(&running, &scheduler->asap_list);

    while (!tazu_linked_list_empty(&scheduler->timed_list)) {
        struct tazu_task *listed = S_TASK_FROM_NODE(tazu_linked_list_front(&scheduler->timed_list));
        if (listed->timestamp > current_time) {
            break;
        }
        struct tazu_task *top = s_queue_top(scheduler);
        if (top != NULL && top->timestamp <= current_time && top->timestamp < listed->timestamp) {
            struct tazu_task *popped = NULL;
            tazu_priority_queue_pop(&scheduler->timed_queue, &popped);
            tazu_linked_list_push_back(&running, &popped->node);
        } else {
            tazu_linked_list_pop_front(&scheduler->timed_list);
            tazu_linked_list_push_back(&running, &listed->node);
        }
    }
    for (struct tazu_task *top = s_queue_top(scheduler); top != NULL && top->timestamp <= current_time;
         top = s_queue_top(scheduler)) {
        struct tazu_task *popped = NULL;
        tazu_priority_queue_pop(&scheduler->timed_queue, &popped);
        tazu_linked_list_push_back(&running, &popped->node);
    }

    while (!tazu_linked_list_empty(&running)) {
        struct tazu_task *task = S_TASK_FROM_NODE(tazu_linked_list_pop_front(&running));
        tazu_task_run(task, status);
    }
}

void tazu_task_scheduler_run_all(struct tazu_task_scheduler *scheduler, uint64_t current_time) {
    s_run_all(scheduler, current_time, TAZU_TASK_STATUS_RUN_READY);
}

void tazu_task_scheduler_cancel_task(struct tazu_task_scheduler *scheduler, struct tazu_task *task) {
    if (task->node.next != NULL) {
        tazu_linked_list_remove(&task->node);
    } else if (task->abi_extension.scheduled) {
        struct tazu_task *removed = NULL;
        tazu_priority_queue_remove(&scheduler->timed_queue, &removed, &task->priority_queue_node);
    }
    tazu_task_run(task, TAZU_TASK_STATUS_CANCELED);
}

void tazu_task_scheduler_clean_up(struct tazu_task_scheduler *scheduler) {
    while (tazu_task_scheduler_has_tasks(scheduler, NULL)) {
        s_run_all(scheduler, UINT64_MAX, TAZU_TASK_STATUS_CANCELED);
    }
    tazu_priority_queue_clean_up(&scheduler->timed_queue);
    memset(scheduler, 0, sizeof(*scheduler));
}
