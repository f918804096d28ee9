// The bridging cores over a C-style callback API of the test's own: an operation that fails at once, completes on
// another thread or completes before returning, and an object whose shutdown is reported from another thread.
#include "runtimekit/Box.h"
#include "runtimekit/CStruct.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/async/SyncWait.h>
#include <platform/async/Task.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace runtimekit {
namespace {

using platform::async::Task;

// ---- the fake C API ----

enum class Mode { failAtOnce, completeOnThread, completeBeforeReturning, completeWithError, refuseThroughCompletion };

using CompletionFn = void(int value, int errorCode, void *userData);

// The threads started by the fake API stay here until joinCompletionThreads, because destroying a
// std::thread that is still joinable ends the process.
std::vector<std::thread> &completionThreads() {
    static std::vector<std::thread> threads;
    return threads;
}

// Joins before clearing, so the vector destroys only finished threads. With no threads it does
// nothing, which lets a test call it midway and TearDown call it again.
void joinCompletionThreads() {
    for (std::thread &t : completionThreads()) {
        t.join();
    }
    completionThreads().clear();
}

// Returns -1 with TAZU_ERROR_INVALID_STATE (callback never called), or 0 with the callback called exactly once.
int fake_start(Mode mode, int value, CompletionFn *callback, void *userData) {
    switch (mode) {
        case Mode::failAtOnce:
            return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        case Mode::completeBeforeReturning:
            callback(value, 0, userData);
            return 0;
        case Mode::completeOnThread:
            // Copies the callback, value and userData into the thread, since this function has
            // usually returned by the time the thread runs.
            completionThreads().emplace_back([=] { callback(value, 0, userData); });
            return 0;
        case Mode::completeWithError:
            // The thread's last error differs from the one reported: the core must take the reported one.
            tazu_raise_error(TAZU_ERROR_OOM);
            completionThreads().emplace_back([=] { callback(0, TAZU_ERROR_SHORT_BUFFER, userData); });
            return 0;
        case Mode::refuseThroughCompletion:
            // A refusal reported both ways, as a refused HTTP/2 write is.
            callback(0, TAZU_ERROR_INVALID_STATE, userData);
            // The callback above has already used userData, so the caller gets a failure result
            // for an operation whose reference is gone and must not give it back a second time.
            return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    return -1;
}

// Keeps its own copy of the shutdown options, because the callback and its user data are needed
// long after fake_object_new has returned.
struct fake_object {
    tazu_shutdown_callback_options shutdown;
};

// On failure no shutdown callback is ever called, so the user data in the options is still the
// caller's to release.
fake_object *fake_object_new(const tazu_shutdown_callback_options &options, bool fail) {
    if (fail) {
        tazu_raise_error(TAZU_ERROR_OOM);
        return nullptr;
    }
    return new fake_object{options};
}

// Returns at once and leaves the shutdown to a new thread. The callback runs before the delete
// because its function and user data are read from the object.
void fake_object_release(fake_object *object) {
    completionThreads().emplace_back([object] {
        object->shutdown.shutdown_callback_fn(object->shutdown.shutdown_callback_user_data);
        delete object;
    });
}

// ---- a facade over it, as the facade's classes are written ----

std::weak_ptr<ContinuationCore<int>> lastCore;

// The C side's completion. takeRetained turns userData back into an owning pointer, so the core
// can die when this call ends; calling it twice for one operation would take a reference that is
// no longer there.
void onFakeCompletion(int value, int errorCode, void *userData) {
    platform::core::guardCallback("onFakeCompletion", [&] {
        ContinuationCore<int>::takeRetained(userData)->complete(errorCode, [value] { return value; });
    });
}

Task<int> fakeOperation(Mode mode, int value) {
    // Capturing mode and value by reference holds up because a coroutine's parameters live in its
    // frame, which stays in place while it is suspended.
    co_return co_await awaitCCompletion<int>([&](void *userData) {
        // The weak reference is taken before the start: in the modes that complete inside
        // fake_start, userData may already be dead when that call returns.
        lastCore = ContinuationCore<int>::peek(userData).weak_from_this();
        return fake_start(mode, value, onFakeCompletion, userData);
    });
}

class FakeObject {
public:
    FakeObject(bool fail, std::function<void()> shutdownCallback, std::shared_ptr<void> data = {}) {
        auto core = ShutdownCallbackCore::make(std::move(shutdownCallback), std::move(data));
        // The options carry a retained reference to the core as user data. From here it belongs to
        // the C object if that is created, and otherwise has to be taken back by hand.
        tazu_shutdown_callback_options options = core->retainedShutdownOptions();
        rawValue_ = fake_object_new(options, fail);
        if (rawValue_ == nullptr) {
            // Takes the unused reference back and throws. As the constructor does not finish, the
            // destructor never runs and fake_object_release is not called with null.
            ShutdownCallbackCore::throwAfterFailedConstruction(options.shutdown_callback_user_data);
        }
    }
    // Only starts the shutdown; the closure runs later on another thread, so what it captures must
    // outlive that thread and not just this object.
    ~FakeObject() { fake_object_release(rawValue_); }

private:
    fake_object *rawValue_;
};

class Cores : public ::testing::Test {
protected:
    // Collects the threads a test has left behind, so that none runs on into the next test.
    void TearDown() override { joinCompletionThreads(); }
};

TEST_F(Cores, EachCallerIsResumedOnceAndNoCoreOutlivesItsOperation) {
    struct Case {
        const char *name;
        Mode mode;
    };
    const Case kCases[] = {
        {"completes on another thread", Mode::completeOnThread},
        {"completes before returning", Mode::completeBeforeReturning},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::async::syncWait(fakeOperation(c.mode, 42)), 42);
        // The caller may be resumed while the completion thread still holds its reference to the
        // core. Joining first makes the expiry check below independent of timing.
        joinCompletionThreads();
        EXPECT_TRUE(lastCore.expired());
    }
}

// The callback never runs in this mode, so nobody takes the retained reference through it. The
// expired weak pointer shows that the failure path gave it back.
TEST_F(Cores, AFailureAtOnceThrowsTheLastErrorAndGivesTheCoreBack) {
    try {
        (void)platform::async::syncWait(fakeOperation(Mode::failAtOnce, 1));
        FAIL() << "no error";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError(), CRTError(TAZU_ERROR_INVALID_STATE));
    }
    EXPECT_TRUE(lastCore.expired());
}

// The callback takes the reference and completes with the error, then the start returns -1 as
// well. Only one of the two may resume the caller, and the core must be released once. This mode
// starts no thread, so nothing is joined before the expiry check.
TEST_F(Cores, ARefusalReportedThroughTheCompletionTooResumesTheCallerOnce) {
    try {
        (void)platform::async::syncWait(fakeOperation(Mode::refuseThroughCompletion, 1));
        FAIL() << "no error";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError(), CRTError(TAZU_ERROR_INVALID_STATE));
    }
    EXPECT_TRUE(lastCore.expired());
}

// The starting thread's last error is TAZU_ERROR_OOM while the callback reports
// TAZU_ERROR_SHORT_BUFFER; the latter must reach the caller.
TEST_F(Cores, ACompletionsErrorCodeIsTheOneThrown) {
    try {
        (void)platform::async::syncWait(fakeOperation(Mode::completeWithError, 1));
        FAIL() << "no error";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError(), CRTError(TAZU_ERROR_SHORT_BUFFER));
    }
    joinCompletionThreads();
    EXPECT_TRUE(lastCore.expired());
}

TEST_F(Cores, ManyOperationsAtOnceEachResumeTheirOwnCaller) {
    auto all = []() -> Task<int> {
        int sum = 0;
        for (int i = 0; i < 50; ++i) {
            // Each operation is awaited before the next starts. Even values complete on a thread
            // and odd ones before returning, so both ways alternate within one coroutine, and the
            // sum of 0 to 49 is 1225 only if each result came back once.
            sum += co_await fakeOperation(i % 2 == 0 ? Mode::completeOnThread : Mode::completeBeforeReturning, i);
        }
        co_return sum;
    };
    EXPECT_EQ(platform::async::syncWait(all()), 49 * 50 / 2);
}

TEST_F(Cores, ShutdownClosuresRunOnceAfterShutdownAndNeverAfterAFailedConstruction) {
    std::mutex mutex;
    std::condition_variable changed;
    int runs = 0;
    auto data = std::make_shared<int>(7);
    // Taken before data is moved into the object, to watch the value without keeping it alive.
    std::weak_ptr<int> weakData = data;
    {
        FakeObject object(
            false,
            [&] {
                std::lock_guard lock(mutex);
                ++runs;
                changed.notify_all();
            },
            std::move(data));
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return runs == 1; }));
    }
    // runs reaches 1 while the closure is still executing, when the data is still held. Joining
    // waits for the rest of the shutdown and also keeps the thread from touching the mutex after
    // it is gone.
    joinCompletionThreads();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(weakData.expired()) << "the data lives until the shutdown has run";

    // Needs no lock: a failed construction starts no thread.
    int failedRuns = 0;
    EXPECT_THROW(FakeObject(true, [&] { ++failedRuns; }), CommonRunTimeError);
    EXPECT_EQ(failedRuns, 0);

    // Without a closure the C side still gets a shutdown function, which does nothing.
    { FakeObject silent(false, nullptr); }
    joinCompletionThreads();
}

TEST(Box, LendsItsContentsAStableAddress) {
    auto box = std::make_shared<Box<std::string>>("contents");
    std::weak_ptr<Box<std::string>> weak = box;
    void *userData = box->passRetained();
    box.reset();
    EXPECT_EQ(Box<std::string>::peek(userData).contents, "contents");
    EXPECT_FALSE(weak.expired());
    // The temporary owner returned by takeRetained is the last one, so the box dies at the end of
    // this statement and the weak pointer is expired on the next line.
    EXPECT_EQ(Box<std::string>::takeRetained(userData)->contents, "contents");
    EXPECT_TRUE(weak.expired());
}

// A facade value with a C counterpart, as the types of the later facade parts are written.
struct FakeOptions {
    using RawType = tazu_shutdown_callback_options;
    template <typename Body> auto withCStruct(Body &&body) const { return body(RawType{}); }
    template <typename Body> auto withCStruct(void *userData, Body &&body) const {
        // Zeroed first, so the fields other than the user data hold no stray values. The record
        // lives only for the body's call, and the body must not keep its address.
        RawType raw{};
        raw.shutdown_callback_user_data = userData;
        return body(raw);
    }
};
static_assert(CStruct<FakeOptions>);
static_assert(CStructWithUserData<FakeOptions>);
// The concept must answer false for a plain type rather than fail to compile.
static_assert(!CStruct<int>);

} // namespace
} // namespace runtimekit
