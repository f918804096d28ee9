#ifndef TAZU_IO_EPOLL_EVENT_LOOP_PRIVATE_H
#define TAZU_IO_EPOLL_EVENT_LOOP_PRIVATE_H

#include <tazu/io/event_loop.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Wake-up writes made so far to |event_loop|'s eventfd; for tests that check cross-thread batching. */
size_t tazu_epoll_event_loop_wakeup_write_count(struct tazu_event_loop *event_loop);

#ifdef __cplusplus
}
#endif

#endif
