/*
 * Supplies the objects a test hands to the code under test, and the means to run its tasks. The
 * delegates turn callbacks into text lines in a locked log, or into a list of times for idle
 * warnings, which the test reads back as copies. Their public settings have no lock, so they must
 * be set before other threads can call in. The task helpers start work on the shared thread pool
 * while the main thread keeps running until the work ends or the time is up.
 */
#pragma once

#include "protocols/ProtocolAVStateChange.h"
#include "protocols/ProtocolAVStateChangeDelegate.h"
#include "protocols/ProtocolCustomChannelDelegate.h"
#include "protocols/ProtocolGatewayTokenRefreshDelegate.h"
#include "protocols/ProtocolKeyboardShortcutDelegate.h"
#include "protocols/ProtocolNotificationHandlerDelegate.h"

#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/mivo/WebcamSource.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/Tinyproxy.h"
#include "platform/testing/UnusedPort.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Recording delegates of the viewer for the Mivo adapter's plug-ins, shortcuts, channels and gateway token; a
// webcam source of given devices; tinyproxy on loopback. Delegates record from any thread.
namespace protocols::testsupport {

// Every call as a line ("opened kalvor.KalvorMessageChannel", "F8 control+shift", ...), in order.
class CallLog {
public:
    // The line is built by the caller before the lock is taken, so lines from different threads
    // never mix, and their order is that in which the lock was won.
    void record(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can go through it while other threads still
    // record.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    [[nodiscard]] std::size_t size() const { return lines().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RecordingAVDelegate final : public ProtocolAVStateChangeDelegate, public CallLog {
public:
    // The state is logged as its enum number, so the expected text depends on the order of the
    // enum's values. The change must not be null, as it is read without a check.
    void onAudioStateChange(const std::shared_ptr<ProtocolAVStateChange> &change) override {
        record("audio " + std::to_string(static_cast<int>(change->getNewState())));
    }
    void onWebcamStateChange(const std::string &name, const std::shared_ptr<ProtocolAVStateChange> &change) override {
        record("webcam '" + name + "' " + std::to_string(static_cast<int>(change->getNewState())));
    }
    // Answers from the plain field below and records nothing, so a test cannot see from the log
    // that it was asked.
    bool isMicrophoneEnabledByDefault() override { return microphoneByDefault; }
    std::optional<std::string> getLastActiveWebcamName() override { return lastWebcam; }

    bool microphoneByDefault = false;
    std::optional<std::string> lastWebcam;
};

class RecordingNotificationDelegate final : public ProtocolNotificationHandlerDelegate, public CallLog {
public:
    // Kept as optional times rather than text, so a warning without a time still counts as an
    // entry, an empty one. These entries are not in the log, so their order relative to print jobs
    // is not known.
    void onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> at) override {
        std::lock_guard lock(mutex_);
        idle_.push_back(at);
    }
    void onHandlePrintJobNotification(const std::string &resourceId) override { record(resourceId); }
    [[nodiscard]] std::vector<std::optional<std::chrono::system_clock::time_point>> idleWarnings() const {
        std::lock_guard lock(mutex_);
        return idle_;
    }

private:
    // Separate from the log's own mutex, which is private to the base class; this one guards only
    // the idle warnings.
    mutable std::mutex mutex_;
    std::vector<std::optional<std::chrono::system_clock::time_point>> idle_;
};

class RecordingShortcutDelegate final : public ProtocolKeyboardShortcutDelegate, public CallLog {
public:
    bool isControlClickAsRightClickEnabled() const override { return controlClick; }
    void onControlAltShiftAndKeyShortcut(const std::string &key) override { record("Control+Alt+Shift " + key); }
    void onControlAltAndKeyShortcut(const std::string &key) override { record("Control+Alt " + key); }
    void onControlShiftAndKeyShortcut(const std::string &key) override { record("Control+Shift " + key); }
    void onShiftAltAndKeyShortcut(const std::string &key) override { record("Shift+Alt " + key); }

    bool controlClick = true;
};

class RecordingChannelDelegate final : public ProtocolCustomChannelDelegate, public CallLog {
public:
    void onCustomChannelOpened(const std::string &ns, const std::string &name) override {
        record("opened " + ns + "." + name);
    }
    void onCustomChannelClosed(const std::string &ns, const std::string &name) override {
        record("closed " + ns + "." + name);
    }
    void onReceivedCustomChannelMessage(
        const std::string &ns, const std::string &name, const std::vector<std::uint8_t> &message) override {
        // The bytes are copied unchanged into the line, including zero bytes, so a binary message
        // needs an expected string built with its length.
        record("message " + ns + "." + name + " " + std::string(message.begin(), message.end()));
    }
};

class RecordingTokenDelegate final : public ProtocolGatewayTokenRefreshDelegate, public CallLog {
public:
    void onTokenReceived(const std::string &newToken) override { record(newToken); }
};

// Cameras that exist only in the device list: opening one gives no pictures.
class ListedWebcamSource final : public platform::mivo::WebcamSource {
public:
    explicit ListedWebcamSource(std::vector<platform::mivo::WebcamDevice> devices) : devices_(std::move(devices)) {}
    std::vector<platform::mivo::WebcamDevice> devices() override { return devices_; }
    // The null result stands for a camera that is listed but cannot be opened; the picture handler
    // is dropped without being called.
    std::unique_ptr<platform::mivo::WebcamCapture> open(const platform::mivo::WebcamDevice &, PictureHandler) override {
        return nullptr;
    }

private:
    std::vector<platform::mivo::WebcamDevice> devices_;
};

// A loopback TCP port nothing listens on (bound, then closed).
inline std::uint16_t unusedPort() {
    // The port is free only at the time of the call: another process may bind it before the test
    // connects, so use it soon.
    return ::testsupport::unusedLoopbackPort();
}

// Debian's tinyproxy on loopback with Basic credentials, started once per test executable.
struct Tinyproxy {
    static constexpr const char *kUser = "proxy-user";
    static constexpr const char *kPassword = "proxy-s3cret";

    // The static local is built on the first call, even when threads race for it, and the same
    // proxy serves every later caller until the program exits.
    static ::testsupport::Tinyproxy &shared() {
        static ::testsupport::Tinyproxy proxy(std::pair<std::string, std::string>{kUser, kPassword});
        return proxy;
    }
};

// A task run on the shared pool to its end, waited for on the main thread within |wait|; its error rethrown, none
// when it did not end in time.
template <typename T> struct Awaited {
    // A task that returns 7 gives value 7, no error and ended true; one that throws gives no
    // value, an error and ended true; a timeout leaves all three at their defaults. Check ended
    // before reading the others.
    std::optional<T> value;
    std::exception_ptr error;
    bool ended = false;
};

template <typename T>
Awaited<T> awaitTask(platform::async::Task<T> task, std::chrono::seconds wait = std::chrono::seconds(20)) {
    // Shared with the pool's coroutine, because after a timeout this function returns while the
    // task may still be running and has yet to write its result.
    auto state = std::make_shared<Awaited<T>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Holding the task through a shared pointer keeps the lambda copyable even if the task itself
    // can only be moved.
    auto shared = std::make_shared<platform::async::Task<T>>(std::move(task));
    platform::async::spawn(
        platform::async::ThreadPool::shared(), [state, done, shared]() -> platform::async::Task<void> {
            try {
                state->value.emplace(co_await std::move(*shared));
            } catch (...) {
                // The exception is stored for the caller to inspect or rethrow; it does not leave
                // this function by itself.
                state->error = std::current_exception();
            }
            // Must come after the value or error is written: the atomic store is what makes them
            // visible to the main thread once it reads true.
            done->store(true);
        });
    state->ended = platform::async::runMainUntil([&] { return done->load(); }, wait);
    // The state is moved out only once the task has finished with it. After a timeout a fresh
    // result is returned instead, since the pool may still be writing to the shared one.
    return state->ended ? std::move(*state) : Awaited<T>{};
}

// The same for a task without result.
inline Awaited<bool> awaitVoid(platform::async::Task<void> task, std::chrono::seconds wait = std::chrono::seconds(20)) {
    // A result of type void would not fit in std::optional, so success becomes true. The task is a
    // parameter, not a capture, so it lives in the coroutine's own frame after this lambda is
    // gone. An exception passes through and ends up in the error field.
    auto wrapped = [](platform::async::Task<void> t) -> platform::async::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return awaitTask(wrapped(std::move(task)), wait);
}

} // namespace protocols::testsupport
