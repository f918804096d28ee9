/*
 * Checks the order in which a task scheduler runs and cancels tasks, with time supplied by the
 * test as a plain number instead of a clock. make() ties a NamedTask to the fixture's log; the
 * scheduler later calls record(), which appends the name and outcome, and the test inspects the
 * log. Callbacks fire on the calling thread, inside the run, cancel or clean-up call. Queued tasks
 * are locals of the test, so each must have run or been cancelled before its test returns.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/task_scheduler.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Log {
    std::vector<std::string> entries;
};

// The scheduler is handed the address of the embedded task, and the callback gets the address of
// the whole struct, so an object must not move or be copied between make() and its last callback.
struct NamedTask {
    tazu_task task{};
    std::string name;
    Log *log = nullptr;
    tazu_task_scheduler *reschedule = nullptr; // schedules itself again from inside fn
};

// Logs first, then reschedules. The status check keeps a cancelled task from putting itself back
// into a scheduler that is dropping it.
void record(tazu_task *task, void *arg, tazu_task_status status) {
    (void)task;
    auto *t = static_cast<NamedTask *>(arg);
    t->log->entries.push_back(t->name + (status == TAZU_TASK_STATUS_CANCELED ? ":canceled" : ":ran"));
    if (t->reschedule != nullptr && status == TAZU_TASK_STATUS_RUN_READY) {
        tazu_task_scheduler_schedule_now(t->reschedule, &t->task);
    }
}

class TaskScheduler : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tazu_task_scheduler_init(&scheduler, tazu_default_allocator()), 0); }
    // Runs after the test body's locals are gone, so a task still queued here would call record()
    // with a dangling argument.
    void TearDown() override { tazu_task_scheduler_clean_up(&scheduler); }
    void make(NamedTask &t, const char *name) {
        t.name = name;
        t.log = &log;
        tazu_task_init(&t.task, record, &t, "test");
    }
    tazu_task_scheduler scheduler{};
    Log log;
};

TEST_F(TaskScheduler, ImmediateTasksFirstThenDueTimedTasks) {
    NamedTask a, b, c, d;
    make(a, "A");
    make(b, "B");
    make(c, "C");
    make(d, "D");
    tazu_task_scheduler_schedule_future(&scheduler, &c.task, 5);
    tazu_task_scheduler_schedule_future(&scheduler, &d.task, 3);
    tazu_task_scheduler_schedule_now(&scheduler, &a.task);
    tazu_task_scheduler_schedule_now(&scheduler, &b.task);
    EXPECT_TRUE(tazu_task_scheduler_is_valid(&scheduler));
    // Starts at a value no check expects, so the 0 below proves that has_tasks wrote it: a task
    // scheduled for now counts as due at time 0.
    uint64_t next = 99;
    EXPECT_TRUE(tazu_task_scheduler_has_tasks(&scheduler, &next));
    EXPECT_EQ(next, 0u);
    tazu_task_scheduler_run_all(&scheduler, 10);
    // A and B keep the order in which they were scheduled, then timed tasks follow by timestamp: D
    // at 3 precedes C at 5 although C was added first.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A:ran", "B:ran", "D:ran", "C:ran"}));
    EXPECT_FALSE(tazu_task_scheduler_has_tasks(&scheduler, &next));
    // An empty scheduler reports the largest time, meaning that nothing is due.
    EXPECT_EQ(next, UINT64_MAX);
}

TEST_F(TaskScheduler, TaskNotYetDueWaits) {
    NamedTask late;
    make(late, "late");
    tazu_task_scheduler_schedule_future(&scheduler, &late.task, 11);
    tazu_task_scheduler_run_all(&scheduler, 10);
    EXPECT_TRUE(log.entries.empty());
    uint64_t next = 0;
    EXPECT_TRUE(tazu_task_scheduler_has_tasks(&scheduler, &next));
    EXPECT_EQ(next, 11u);
    tazu_task_scheduler_run_all(&scheduler, 11);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"late:ran"}));
}

TEST_F(TaskScheduler, TaskReschedulingItselfRunsOncePerRun) {
    NamedTask self;
    make(self, "self");
    self.reschedule = &scheduler;
    tazu_task_scheduler_schedule_now(&scheduler, &self.task);
    // The task queues itself again while this run is in progress. The new entry has to wait for
    // the next call, otherwise this one would never end.
    tazu_task_scheduler_run_all(&scheduler, 1);
    EXPECT_EQ(log.entries.size(), 1u);
    tazu_task_scheduler_run_all(&scheduler, 2);
    EXPECT_EQ(log.entries.size(), 2u);
    // Stops further rescheduling, but the entry queued during the second run is still there, so
    // the third run logs once more and leaves the scheduler empty.
    self.reschedule = nullptr;
    tazu_task_scheduler_run_all(&scheduler, 3);
    EXPECT_EQ(log.entries.size(), 3u);
    EXPECT_FALSE(tazu_task_scheduler_has_tasks(&scheduler, nullptr));
}

TEST_F(TaskScheduler, CancelledTimedTaskRunsOnceCancelled) {
    NamedTask t, other;
    make(t, "T");
    make(other, "O");
    tazu_task_scheduler_schedule_future(&scheduler, &t.task, 5);
    tazu_task_scheduler_schedule_future(&scheduler, &other.task, 6);
    tazu_task_scheduler_cancel_task(&scheduler, &t.task);
    // The callback has already happened when cancel_task returns. The later run at 100 passes T's
    // time of 5 and must not log it again.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"T:canceled"}));
    tazu_task_scheduler_run_all(&scheduler, 100);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"T:canceled", "O:ran"}));
}

TEST_F(TaskScheduler, CancelledImmediateTaskLeavesTheList) {
    NamedTask a, b;
    make(a, "A");
    make(b, "B");
    tazu_task_scheduler_schedule_now(&scheduler, &a.task);
    tazu_task_scheduler_schedule_now(&scheduler, &b.task);
    tazu_task_scheduler_cancel_task(&scheduler, &a.task);
    tazu_task_scheduler_run_all(&scheduler, 0);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A:canceled", "B:ran"}));
}

TEST_F(TaskScheduler, CleanUpCancelsEverything) {
    NamedTask a, b, c;
    make(a, "A");
    make(b, "B");
    make(c, "C");
    tazu_task_scheduler_schedule_now(&scheduler, &a.task);
    tazu_task_scheduler_schedule_future(&scheduler, &b.task, 50);
    tazu_task_scheduler_schedule_future(&scheduler, &c.task, 20);
    tazu_task_scheduler_clean_up(&scheduler);
    // Immediate tasks are cancelled first, then timed ones by timestamp, so C at 20 comes before B
    // at 50.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A:canceled", "C:canceled", "B:canceled"}));
    // Gives TearDown an initialised scheduler to clean up, as this test has already cleaned up the
    // first.
    ASSERT_EQ(tazu_task_scheduler_init(&scheduler, tazu_default_allocator()), 0);
}

TEST_F(TaskScheduler, ManyTimedTasksRunInTimestampOrder) {
    // Sized once up front, because growing the vector would move tasks whose addresses the
    // scheduler holds.
    std::vector<NamedTask> tasks(200);
    for (size_t i = 0; i < tasks.size(); ++i) {
        make(tasks[i], "t");
        // The name carries the timestamp so that the log can be checked by number. The times jump
        // about, 0, 919, 838, 757 and so on, and stay below the 1000 used for the run.
        tasks[i].name = std::to_string((i * 7919) % 1000);
        tazu_task_scheduler_schedule_future(&scheduler, &tasks[i].task, (i * 7919) % 1000);
    }
    tazu_task_scheduler_run_all(&scheduler, 1000);
    ASSERT_EQ(log.entries.size(), tasks.size());
    int previous = -1;
    for (const auto &e : log.entries) {
        int value = std::stoi(e.substr(0, e.find(':')));
        EXPECT_GE(value, previous);
        previous = value;
    }
}

TEST(TaskStatus, Names) {
    EXPECT_STREQ(tazu_task_status_to_c_str(TAZU_TASK_STATUS_RUN_READY), "<Running>");
    EXPECT_STREQ(tazu_task_status_to_c_str(TAZU_TASK_STATUS_CANCELED), "<Canceled>");
    EXPECT_STREQ(tazu_task_status_to_c_str(static_cast<tazu_task_status>(7)), "<Unknown>");
}

} // namespace
