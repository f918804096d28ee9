/* The public headers of the containers, logging, threads, clocks, system and file layers compile as strict C11 on
 * their own and together. */
#include <tazu/common/backtrace.h>
#include <tazu/common/cache.h>
#include <tazu/common/clock.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/date_time.h>
#include <tazu/common/environment.h>
#include <tazu/common/file.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/linked_hash_table.h>
#include <tazu/common/log_pipeline.h>
#include <tazu/common/logging.h>
#include <tazu/common/mem_trace.h>
#include <tazu/common/mutex.h>
#include <tazu/common/priority_queue.h>
#include <tazu/common/process.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/rw_lock.h>
#include <tazu/common/small_block_allocator.h>
#include <tazu/common/system_info.h>
#include <tazu/common/thread.h>

int tazu_test_static_mutex_from_c(void);

static struct tazu_mutex s_mutex_from_c = TAZU_MUTEX_INIT;

int tazu_test_static_mutex_from_c(void) {
    if (tazu_mutex_lock(&s_mutex_from_c) != 0) {
        return 0;
    }
    return tazu_mutex_unlock(&s_mutex_from_c) == 0;
}
