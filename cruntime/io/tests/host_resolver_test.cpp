/*
 * Tests the host resolver with a scripted lookup in place of DNS: caching, address rotation,
 * failures, purging, and how its threads end. The fixture builds a one-loop group and a resolver
 * on it, and points the resolution config at FakeDns. A request starts a lookup on a thread of the
 * resolver or uses cached addresses, and s_on_resolved copies the outcome into an Answer and
 * signals the waiting test. Teardown releases the resolver and waits for its shutdown callback
 * before the group and the fixture's data go away.
 */
#include "io_test_support.h"

#include <tazu/common/thread.h>
#include <tazu/io/host_resolver.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using iotest::Signal;

// A scriptable lookup: returns its current answers or fails with |error|.
struct FakeDns {
    // Guards the answers and the error, which a test may change while a resolver thread is inside
    // a lookup.
    std::mutex mutex;
    std::vector<std::pair<std::string, tazu_address_record_type>> answers;
    int error = 0;
    std::atomic<int> calls{0};

    static int resolve(tazu_allocator *alloc, const tazu_string *host, tazu_array_list *out, void *ud) {
        auto *self = static_cast<FakeDns *>(ud);
        // Counted before the script is consulted, so failed lookups count as well.
        self->calls++;
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->error != 0)
            return tazu_raise_error(self->error);
        for (const auto &[text, type] : self->answers) {
            tazu_host_address address{};
            address.allocator = alloc;
            // Each entry gets its own copies of the strings from the given allocator. They leave
            // with the list, so nothing is freed here.
            address.host = tazu_string_new_from_string(alloc, host);
            address.address = tazu_string_new_from_c_str(alloc, text.c_str());
            address.record_type = type;
            EXPECT_EQ(tazu_array_list_push_back(out, &address), 0);
        }
        return 0;
    }
};

// One answer as the callback saw it.
struct Answer {
    // Set last by the callback; after waiting for it the test reads the other fields without the
    // mutex. An Answer serves one request only.
    Signal done;
    std::mutex mutex;
    // Neither success nor a value any test expects, so a callback that never ran cannot pass for
    // one.
    int error = -1;
    std::vector<std::string> addresses;
    bool inside_resolve_call = false;
    std::thread::id thread;
};

// Set on the calling thread for the length of a resolver call: a callback that sees it ran inside the call. A flag
// shared by all threads would not do: the loop thread may run the callback before the caller's next statement.
thread_local bool g_in_resolver_call = false;

void s_on_resolved(tazu_host_resolver *, const tazu_string *, int error, const tazu_array_list *list, void *ud) {
    auto *answer = static_cast<Answer *>(ud);
    {
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->error = error;
        answer->inside_resolve_call = g_in_resolver_call;
        answer->thread = std::this_thread::get_id();
        // The list may be null, so the addresses are then left empty.
        if (list != nullptr) {
            for (size_t i = 0; i < tazu_array_list_length(list); ++i) {
                tazu_host_address *address = nullptr;
                tazu_array_list_get_at_ptr(list, reinterpret_cast<void **>(&address), i);
                // Copied into a std::string, so the test does not depend on the list after the
                // callback has returned.
                answer->addresses.emplace_back(tazu_string_c_str(address->address));
            }
        }
    }
    // Signalled after the lock is released, because the woken test may read the Answer and let it
    // go out of scope.
    answer->done.set();
}

class HostResolver : public iotest::IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        group = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, nullptr);
        ASSERT_NE(group, nullptr);
        // The shutdown callback writes to a Signal in the fixture, so the fixture must not go away
        // before that callback has run.
        shutdown_options = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &resolver_gone};
        tazu_host_resolver_default_options options{8, group, &shutdown_options, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &options);
        ASSERT_NE(resolver, nullptr);
        config = tazu_host_resolver_init_default_resolution_config();
        config.impl = FakeDns::resolve;
        // The resolver's threads keep using this pointer for later lookups, which is one reason
        // why TearDown waits for the resolver to be gone.
        config.impl_data = &dns;
        host = tazu_string_new_from_c_str(tazu_default_allocator(), "service.test");
    }
    void TearDown() override {
        // Null when a test has already released the resolver. The wait below then sees the same
        // signal a second time, so it relies on the signal staying set.
        tazu_host_resolver_release(resolver);
        EXPECT_TRUE(resolver_gone.wait());
        tazu_string_destroy(host);
        tazu_event_loop_group_release(group);
        IoLibrary::TearDown();
    }
    void resolve(Answer &answer) {
        // Raised only around the call itself, so a callback that runs on this thread before the
        // call returns is told apart from one that comes later.
        g_in_resolver_call = true;
        ASSERT_EQ(tazu_host_resolver_resolve_host(resolver, host, s_on_resolved, &config, &answer), 0);
        g_in_resolver_call = false;
        ASSERT_TRUE(answer.done.wait());
    }

    FakeDns dns;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_shutdown_callback_options shutdown_options{};
    Signal resolver_gone;
    tazu_host_resolution_config config{};
    tazu_string *host = nullptr;
};

TEST_F(HostResolver, CachedAnswerComesLaterFromTheLoopNotFromInsideTheCall) {
    dns.answers = {{"192.0.2.1", TAZU_ADDRESS_RECORD_TYPE_A}, {"2001:db8::1", TAZU_ADDRESS_RECORD_TYPE_AAAA}};
    Answer first;
    resolve(first);
    EXPECT_EQ(first.error, 0);
    EXPECT_NE(first.thread, std::this_thread::get_id());
    // One address of each family is returned, IPv6 first, although the script lists the IPv4
    // address first.
    EXPECT_EQ(first.addresses, (std::vector<std::string>{"2001:db8::1", "192.0.2.1"}));

    Answer cached;
    resolve(cached);
    EXPECT_EQ(cached.error, 0);
    EXPECT_FALSE(cached.inside_resolve_call);
    EXPECT_NE(cached.thread, std::this_thread::get_id());
    EXPECT_EQ(cached.addresses, (std::vector<std::string>{"2001:db8::1", "192.0.2.1"}));
    // Only a lower bound, because the host's thread may repeat the lookup on its own schedule.
    EXPECT_EQ(dns.calls.load() >= 1, true);
}

TEST_F(HostResolver, SuccessiveCachedAnswersRotateThroughTheAddresses) {
    dns.answers = {
        {"192.0.2.1", TAZU_ADDRESS_RECORD_TYPE_A},
        {"192.0.2.2", TAZU_ADDRESS_RECORD_TYPE_A},
        {"192.0.2.3", TAZU_ADDRESS_RECORD_TYPE_A},
    };
    Answer first;
    resolve(first);
    Answer second;
    resolve(second);
    Answer third;
    resolve(third);
    // Three IPv4 addresses are known, but each answer carries one per family, so the next request
    // shows the rotation.
    ASSERT_EQ(second.addresses.size(), 1u);
    ASSERT_EQ(third.addresses.size(), 1u);
    EXPECT_NE(second.addresses[0], third.addresses[0]);
    EXPECT_EQ(tazu_host_resolver_get_host_address_count(resolver, host, TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A), 3u);
    EXPECT_EQ(
        tazu_host_resolver_get_host_address_count(resolver, host, TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA), 0u);
}

TEST_F(HostResolver, LookupFailuresReachTheCallback) {
    struct Case {
        const char *name;
        int lookup_error;
        int want;
    };
    const Case cases[] = {
        {"name does not resolve", TAZU_IO_DNS_INVALID_NAME, TAZU_IO_DNS_INVALID_NAME},
        {"resolves to nothing", 0, TAZU_IO_DNS_QUERY_FAILED},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The previous host's thread may still be calling the script, so both fields change
            // under its lock.
            std::lock_guard<std::mutex> lock(dns.mutex);
            dns.error = c.lookup_error;
            dns.answers.clear();
        }
        tazu_string_destroy(host);
        // A fresh name for each case, failing0.test and then failing1.test, keeps the outcome
        // cached for one from answering the next.
        host =
            tazu_string_new_from_c_str(tazu_default_allocator(), ("failing" + std::to_string(n++) + ".test").c_str());
        Answer answer;
        resolve(answer);
        EXPECT_EQ(answer.error, c.want);
        EXPECT_TRUE(answer.addresses.empty());
    }
}

TEST_F(HostResolver, FailedAddressIsStillVendedByTheThreadWhenNothingElseIsLeft) {
    dns.answers = {{"192.0.2.9", TAZU_ADDRESS_RECORD_TYPE_A}};
    Answer first;
    resolve(first);
    tazu_host_address failed{};
    failed.allocator = tazu_default_allocator();
    // Borrows the fixture's string, so only the address is destroyed below; destroying the host
    // here would free it twice.
    failed.host = host;
    failed.address = tazu_string_new_from_c_str(tazu_default_allocator(), "192.0.2.9");
    failed.record_type = TAZU_ADDRESS_RECORD_TYPE_A;
    ASSERT_EQ(tazu_host_resolver_record_connection_failure(resolver, &failed), 0);
    tazu_string_destroy(const_cast<tazu_string *>(failed.address));
    // An address with a recorded failure no longer counts as available, so 1 becomes 0.
    EXPECT_EQ(tazu_host_resolver_get_host_address_count(resolver, host, TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A), 0u);
    Answer again;
    // With no good address left, the failed one is handed out again: a doubtful address is more
    // use to a caller than none.
    resolve(again);
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.addresses, (std::vector<std::string>{"192.0.2.9"}));
}

TEST_F(HostResolver, PurgingAnUnknownHostStillCallsBackAsynchronously) {
    struct Purge {
        Signal done;
        // Starts as true, so only a callback that really ran outside the call can make the check
        // pass.
        bool inside_call = true;
        std::thread::id thread;
    } purge;
    tazu_host_resolver_purge_host_options options{
        host,
        [](void *ud) {
            auto *p = static_cast<Purge *>(ud);
            p->inside_call = g_in_resolver_call;
            p->thread = std::this_thread::get_id();
            p->done.set();
        },
        &purge};
    // No request was made in this test, so the resolver has no entry for the host and nothing to
    // wait for. That is the case where calling back at once would be tempting.
    g_in_resolver_call = true;
    ASSERT_EQ(tazu_host_resolver_purge_host_cache(resolver, &options), 0);
    g_in_resolver_call = false;
    ASSERT_TRUE(purge.done.wait());
    EXPECT_FALSE(purge.inside_call);
    EXPECT_NE(purge.thread, std::this_thread::get_id());
}

TEST_F(HostResolver, ReleasingWithALiveEntryWaitsForItsThread) {
    dns.answers = {{"192.0.2.1", TAZU_ADDRESS_RECORD_TYPE_A}};
    Answer first;
    resolve(first);
    // The host's entry and its thread are still alive here, and the shutdown callback may come
    // only after that thread has ended.
    tazu_host_resolver_release(resolver);
    resolver = nullptr;
    EXPECT_TRUE(resolver_gone.wait());
}

// This process's threads, as the kernel lists them.
size_t threadCount() {
    size_t count = 0;
    // The kernel keeps one directory per thread here, so the count includes the main thread and
    // the event loop's thread.
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        ++count;
    }
    return count;
}

// Whether this process's threads come down to |count|: a joined thread's entry leaves /proc a moment after the join
// has returned, longer on a loaded machine.
bool threadsComeDownTo(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadCount() > count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    // Equality is tested again because the loop also ends when there are fewer threads than
    // expected. With a target of 3, a drop from 4 to 3 passes and a drop to 2 fails.
    return threadCount() == count;
}

// The time-outs below are in nanoseconds: 5000 times this is five seconds.
constexpr uint64_t kNsPerMs = 1000000;

// A resolver kept alive, as one kept for the whole process is, has its threads ended and joined as at the process's
// exit, while its event loop runs on; it stays usable after it.
TEST_F(HostResolver, EndingAllThreadsJoinsThoseOfALiveResolver) {
    dns.answers = {{"192.0.2.1", TAZU_ADDRESS_RECORD_TYPE_A}};
    config.max_ttl = 3600; // left alone, the host's thread would run for an hour
    // Taken after SetUp, so the event loop's thread is part of the baseline and the first request
    // adds just the host's thread.
    const size_t before = threadCount();
    Answer first;
    resolve(first);
    EXPECT_EQ(threadCount(), before + 1);

    EXPECT_EQ(tazu_host_resolver_end_all_threads(5000 * kNsPerMs), 0);
    EXPECT_TRUE(threadsComeDownTo(before)) << threadCount() << " threads, " << before << " before";

    Answer again;
    resolve(again);
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.addresses, std::vector<std::string>{"192.0.2.1"});
    // One lookup before the ending and one after it: the repeated request was not answered from
    // what the ended thread had found.
    EXPECT_EQ(dns.calls, 2);
}

// A lookup cannot be interrupted: a thread inside one holds the ending only as long as its time-out, and ends,
// having answered, once the lookup returns.
TEST_F(HostResolver, AThreadInsideALookupHoldsTheEndingOnlyUntilItsTimeOut) {
    // Holds a lookup open: it signals on entry, waits for the gate, and then passes the request on
    // to the ordinary script.
    struct GatedDns {
        FakeDns *dns;
        Signal entered;
        Signal open;
        static int resolve(tazu_allocator *alloc, const tazu_string *host, tazu_array_list *out, void *ud) {
            auto *self = static_cast<GatedDns *>(ud);
            self->entered.set();
            EXPECT_TRUE(self->open.wait());
            return FakeDns::resolve(alloc, host, out, self->dns);
        }
    } gated{&dns, {}, {}};
    dns.answers = {{"192.0.2.7", TAZU_ADDRESS_RECORD_TYPE_A}};
    config.impl = GatedDns::resolve;
    config.impl_data = &gated;
    const size_t before = threadCount();
    Answer answer;
    // Calls the resolver directly because the fixture's helper waits for the answer, which cannot
    // come while the gate is shut.
    ASSERT_EQ(tazu_host_resolver_resolve_host(resolver, host, s_on_resolved, &config, &answer), 0);
    ASSERT_TRUE(gated.entered.wait());

    EXPECT_EQ(tazu_host_resolver_end_all_threads(50 * kNsPerMs), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_COND_VARIABLE_TIMED_OUT);
    // The time-out leaves the thread running; it is neither killed nor dropped from the count.
    EXPECT_EQ(threadCount(), before + 1);

    gated.open.set();
    // Joins the thread that outlived the time-out. This has to happen before the test returns,
    // since the thread still uses the gate and the answer on this stack.
    EXPECT_EQ(tazu_thread_join_managed_launches_within(5000 * kNsPerMs), 0);
    EXPECT_TRUE(threadsComeDownTo(before)) << threadCount() << " threads, " << before << " before";
    ASSERT_TRUE(answer.done.wait());
    EXPECT_EQ(answer.error, 0);
    EXPECT_EQ(answer.addresses, std::vector<std::string>{"192.0.2.7"});
}

TEST_F(HostResolver, SystemLookupOfLocalhostFindsLoopback) {
    tazu_array_list out;
    ASSERT_EQ(tazu_array_list_init_dynamic(&out, tazu_default_allocator(), 4, sizeof(tazu_host_address)), 0);
    tazu_string *localhost = tazu_string_new_from_c_str(tazu_default_allocator(), "localhost");
    // Uses the system's own lookup in place of the script, so the result depends on the machine's
    // configuration; either loopback family is accepted.
    ASSERT_EQ(tazu_default_dns_resolve(tazu_default_allocator(), localhost, &out, nullptr), 0);
    bool loopback = false;
    for (size_t i = 0; i < tazu_array_list_length(&out); ++i) {
        tazu_host_address *address = nullptr;
        tazu_array_list_get_at_ptr(&out, reinterpret_cast<void **>(&address), i);
        std::string text = tazu_string_c_str(address->address);
        loopback |= text == "127.0.0.1" || text == "::1";
        // Releases the strings of each entry after its text has been copied. The list is cleaned
        // up separately, after the loop.
        tazu_host_address_clean_up(address);
    }
    EXPECT_TRUE(loopback);
    tazu_array_list_clean_up(&out);
    tazu_string_destroy(localhost);
}

} // namespace
