// Event-loop groups and the bootstraps over them: the loops a group runs, and the shutdown callbacks of the group, its
// resolver and a bootstrap: each once, in the order their C holders let go, and never after a failed construction.
#include "support/NetworkTestSupport.h"

#include "runtimekit/ShutdownCallbackCore.h"

#include <tazu/common/error.h>
#include <tazu/common/system_info.h>
#include <tazu/io/event_loop.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace runtimekit {
namespace {

using testsupport::kWait;
using testsupport::ShutdownProbe;

TEST(EventLoopGroup, RunsTheLoopsItIsAskedForAndOnePerTwoProcessorsForZero) {
    std::size_t processors = tazu_system_info_processor_count();
    struct Case {
        std::uint16_t threadCount;
        std::size_t wantLoops;
    };
    const Case kCases[] = {{0, processors > 1 ? processors / 2 : 1}, {1, 1}, {3, 3}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.threadCount);
        ShutdownProbe shutdown;
        {
            EventLoopGroup group(c.threadCount, shutdown.callback());
            EXPECT_EQ(tazu_event_loop_group_get_loop_count(group.rawValue()), c.wantLoops);
        }
        ASSERT_TRUE(shutdown.done.wait(kWait));
        EXPECT_EQ(shutdown.runs, 1);
    }
}

TEST(EventLoopGroup, ShutsDownOnlyAfterTheBootstrapAndResolverOverItAreGone) {
    std::mutex mutex;
    std::vector<std::string> order;
    testsupport::Signal all;
    auto record = [&](const char *what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            order.emplace_back(what);
            if (order.size() == 3) {
                all.set();
            }
        };
    };
    auto group = std::make_shared<EventLoopGroup>(1, record("group"));
    auto resolver = HostResolver::makeDefault(*group, 4, 30, record("resolver"));
    auto bootstrap = std::make_shared<ClientBootstrap>(*group, *resolver, record("bootstrap"));
    // The facade objects of the group and the resolver go first: the bootstrap still holds their C objects.
    group.reset();
    resolver.reset();
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty());
    }
    bootstrap.reset();
    ASSERT_TRUE(all.wait(kWait));
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), "group");
}

// Lowers the process's limit of open descriptors to those open now, for its lifetime.
struct NoDescriptorsLeft {
    rlimit saved{};
    bool active = false;
    NoDescriptorsLeft() {
        int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0 || ::getrlimit(RLIMIT_NOFILE, &saved) != 0) {
            return;
        }
        ::close(lowestFree);
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t>(lowestFree);
        active = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~NoDescriptorsLeft() {
        if (active) {
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
    }
};

TEST(EventLoopGroup, ThatCannotBeMadeThrowsAndNeverCallsBack) {
    // The failure's own steps once with descriptors to spare: the undefined-behaviour checks of the objects
    // involved then need none (without any they would take every object for a broken one).
    auto witness = std::make_shared<int>(0);
    ShutdownCallbackCore::releaseAfterFailedConstruction(ShutdownCallbackCore::make([witness] {})->retainedUserData());
    (void)testsupport::errorCodeOf([] { throw CommonRunTimeError(CRTError(TAZU_ERROR_SYS_CALL_FAILURE)); });

    std::weak_ptr<int> weakWitness = witness;
    int code = 0;
    {
        // No descriptor left for the loop's epoll handle while the group is made.
        NoDescriptorsLeft none;
        ASSERT_TRUE(none.active);
        code = testsupport::errorCodeOf([&] { EventLoopGroup group(1, [witness] { ++*witness; }); });
    }

    EXPECT_EQ(code, TAZU_ERROR_SYS_CALL_FAILURE);
    EXPECT_EQ(*witness, 0);
    witness.reset();
    EXPECT_TRUE(weakWitness.expired()) << "the shutdown closure outlived the failed construction";
}

} // namespace
} // namespace runtimekit
