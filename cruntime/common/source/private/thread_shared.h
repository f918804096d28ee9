#ifndef TAZU_COMMON_PRIVATE_THREAD_SHARED_H
#define TAZU_COMMON_PRIVATE_THREAD_SHARED_H

struct thread_wrapper;

/* Called by a finishing managed thread: it becomes the only pending entry and joins the ones before it. */
void tazu_thread_pending_join_add(struct thread_wrapper *wrapper);

/* Joins (or, failing that, detaches) and frees every record of the list, decrementing the unjoined count. */
void tazu_thread_join_and_free_wrapper_list(struct thread_wrapper *list);

#endif
