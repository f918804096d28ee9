#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <functional>
#include <thread>

namespace {

using namespace platform::async;

constexpr int kBatch = 1000;

// A batch of main-thread hops through the main executor, pumped to completion (batch size as argument).
void BM_MainExecutorHop(benchmark::State &state) {
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < batch; ++i) {
            MainExecutor::shared().post([&ran] { ++ran; });
        }
        while (ran < batch) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MainExecutorHop)->Arg(1)->Arg(kBatch);

gboolean bump(gpointer data) {
    ++*static_cast<int *>(data);
    return G_SOURCE_REMOVE;
}

// The same as bare g_idle_add posts.
void BM_BareGIdleAdd(benchmark::State &state) {
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < batch; ++i) {
            g_idle_add(bump, &ran);
        }
        while (ran < batch) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_BareGIdleAdd)->Arg(1)->Arg(kBatch);

Task<int> leaf(int x) {
    co_return x + 1;
}

Task<int> roundTrips(int n) {
    int total = 0;
    for (int i = 0; i < n; ++i) {
        total += co_await leaf(i);
    }
    co_return total;
}

// Creating, awaiting and finishing a Task (frame allocation included).
void BM_TaskRoundTrip(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(syncWait(roundTrips(kBatch)));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TaskRoundTrip);

Task<int> onThePool(int x) {
    co_await resumeOn(ThreadPool::shared());
    co_return x + 1;
}

// syncWait of a task that finishes on the pool, on the main thread and off it: the hand-back's latency.
void BM_SyncWaitOfAPoolTask(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(syncWait(onThePool(1)));
    }
}
BENCHMARK(BM_SyncWaitOfAPoolTask);

void BM_SyncWaitOfAPoolTaskOffTheMainThread(benchmark::State &state) {
    std::thread([&state] {
        for (auto _ : state) {
            benchmark::DoNotOptimize(syncWait(onThePool(1)));
        }
    }).join();
}
BENCHMARK(BM_SyncWaitOfAPoolTaskOffTheMainThread);

// Calling a std::function that does the same work.
void BM_StdFunctionCall(benchmark::State &state) {
    std::function<int(int)> f = [](int x) { return x + 1; };
    benchmark::DoNotOptimize(f);
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < kBatch; ++i) {
            total += f(i);
            benchmark::DoNotOptimize(total);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StdFunctionCall);

} // namespace
