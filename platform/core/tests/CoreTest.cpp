/*
 * Tests the home folder lookup, the usable processor count, thread descriptions and demangled type
 * names of platform::core. The home folder cases change the environment of the whole process
 * through EnvOverride, which puts the old values back as each case ends. The processor and thread
 * tests do part of their work in a short-lived thread that stores its results in locals of the
 * test. Those are compared only after join(), and the affinity or name set there ends with that
 * thread.
 */
#include "platform/core/HomeFolder.h"
#include "platform/core/Processors.h"
#include "platform/core/ThreadIdentity.h"
#include "platform/core/TypeName.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace sample {
struct Entity {};
template <class T> struct Box {};
} // namespace sample

namespace {

// Sets or clears an environment variable for one scope and restores it afterwards.
class EnvOverride {
public:
    // A null |value| removes the variable, while "" sets it to an empty text; the home folder
    // cases need both. The old value is copied before the change, because the pointer from
    // getenv() may not survive setenv() or unsetenv().
    EnvOverride(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvOverride() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char *name_;
    // Without a value when the variable was not set before, so that the destructor unsets it
    // instead of leaving an empty text.
    std::optional<std::string> old_;
};

TEST(HomeFolder, FollowsQuorvelHomeThenXdgThenHome) {
    struct Case {
        const char *name;
        const char *quorvelHome;
        const char *xdgDataHome;
        const char *home;
        const char *want;
    };
    const Case kCases[] = {
        {"QUORVEL_HOME wins", "/tmp/q", "/tmp/x", "/tmp/h", "/tmp/q"},
        {"empty QUORVEL_HOME is ignored", "", "/tmp/x", "/tmp/h", "/tmp/x/quorvel-client"},
        {"XDG data folder", nullptr, "/tmp/x", "/tmp/h", "/tmp/x/quorvel-client"},
        {"home fallback", nullptr, nullptr, "/tmp/h", "/tmp/h/.local/share/quorvel-client"},
        {"empty XDG is ignored", nullptr, "", "/tmp/h", "/tmp/h/.local/share/quorvel-client"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // All three variables are set or cleared in every case, so the environment the tests were
        // started in cannot decide the result.
        EnvOverride q("QUORVEL_HOME", c.quorvelHome);
        EnvOverride x("XDG_DATA_HOME", c.xdgDataHome);
        EnvOverride h("HOME", c.home);
        EXPECT_EQ(platform::core::homeFolder(), std::filesystem::path(c.want));
    }
}

TEST(Processors, CountsTheProcessorsTheThreadMayRunOnNotTheMachines) {
    cpu_set_t original;
    // Pid 0 means the calling thread. A failure ends the test here, since the code below would
    // otherwise read a mask that was never filled.
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(platform::core::usableProcessorCount(), static_cast<std::size_t>(CPU_COUNT(&original)));
    // A thread of its own, pinned to the first processor it may use, sees one.
    std::size_t pinned = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // The first allowed processor need not be number 0: with 2 and 3 allowed, the loop picks
        // 2.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        // If pinning fails, |pinned| stays 0 and the check after join() fails.
        if (sched_setaffinity(0, sizeof(one), &one) == 0) {
            pinned = platform::core::usableProcessorCount();
        }
    }).join();
    EXPECT_EQ(pinned, 1u);
}

TEST(ThreadIdentity, DescribesMainNamedQueueAndAnonymousThreads) {
    using namespace platform::core;
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(currentThreadDescription(), "main");

    std::string named;
    std::string queued;
    std::string anonymous;
    // Starts as true, so the check below passes only if the thread has stored false.
    bool mainSeen = true;
    std::thread([&] {
        mainSeen = isMainThread();
        // Read before any label or name is set, as either would replace the "0x" form.
        anonymous = currentThreadDescription();
        {
            QueueLabelScope scope("com.example.queue");
            queued = currentThreadDescription();
        }
        setCurrentThreadName("worker-7");
        named = currentThreadDescription();
    }).join();
    EXPECT_FALSE(mainSeen);
    // rfind() from position 0 can match only at the start, so this tests the prefix alone.
    EXPECT_EQ(anonymous.rfind("0x", 0), 0u) << anonymous;
    EXPECT_EQ(queued, "com.example.queue");
    EXPECT_EQ(named, "worker-7");
}

TEST(TypeName, NamesTypesAsTheCodeWritesThem) {
    struct Case {
        const char *name;
        // A std::string, so that EXPECT_EQ compares the text with |want| and not two pointers.
        std::string got;
        const char *want;
    };
    const Case cases[] = {
        {"built-in", platform::core::demangledTypeName(typeid(int)), "int"},
        {"namespaced", platform::core::demangledTypeName(typeid(sample::Entity)), "sample::Entity"},
        {"template",
         platform::core::demangledTypeName(typeid(sample::Box<sample::Entity>)),
         "sample::Box<sample::Entity>"},
        {"through a type index",
         platform::core::demangledTypeName(std::type_index(typeid(sample::Entity)).name()),
         "sample::Entity"},
        {"not a mangled name", platform::core::demangledTypeName("not a mangled name"), "not a mangled name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

} // namespace
