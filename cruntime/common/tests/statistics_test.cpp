/*
 * Drives a statistics handler through its wrapper calls and checks that each reaches the matching
 * function in a table the test supplies. Those functions find their Recorder through the handler's
 * impl pointer, so both vtable and impl must be set before the first call.
 */
#include <tazu/common/statistics.h>

#include <gtest/gtest.h>

namespace commontest::statistics {

struct Recorder {
    tazu_crt_statistics_handler handler{};
    int processed = 0;
    int destroyed = 0;
    uint64_t lastEnd = 0;
};

void process(tazu_crt_statistics_handler *h, tazu_crt_statistics_sample_interval *interval, tazu_array_list *, void *) {
    auto *r = static_cast<Recorder *>(h->impl);
    r->processed++;
    r->lastEnd = interval->end_time_ms;
}
void destroy(tazu_crt_statistics_handler *h) {
    static_cast<Recorder *>(h->impl)->destroyed++;
}
uint64_t interval(tazu_crt_statistics_handler *) {
    return 1000;
}

TEST(StatisticsHandler, DispatchesThroughItsTable) {
    static tazu_crt_statistics_handler_vtable vtable{process, destroy, interval};
    Recorder r;
    r.handler.vtable = &vtable;
    r.handler.impl = &r;
    tazu_crt_statistics_sample_interval sample{10, 20};
    tazu_crt_statistics_handler_process_statistics(&r.handler, &sample, nullptr, nullptr);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.lastEnd, 20u);
    EXPECT_EQ(tazu_crt_statistics_handler_get_report_interval_ms(&r.handler), 1000u);
    tazu_crt_statistics_handler_destroy(&r.handler);
    EXPECT_EQ(r.destroyed, 1);
    // A null handler has no table to go through, so the call must simply return.
    tazu_crt_statistics_handler_destroy(nullptr);
}

} // namespace commontest::statistics
