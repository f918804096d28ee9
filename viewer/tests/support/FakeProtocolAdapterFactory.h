/*
 * Creating an adapter turns the delegates into weak pointers, builds the adapter on the factory's
 * library thread, lets the test adjust it and records it with its configuration. Opening and
 * closing a session, as well as a test's own reports, then post work to that thread, where the
 * state changes and the delegate hears of it. Since the pool has a single thread, work runs in the
 * order it was posted, and openSessionAsync() depends on this. State, counters and reportsDone are
 * atomic, while the message list and a held opening are guarded by a mutex.
 */
#pragma once

#include "protocols/IProtocolAdapterFactory.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolDisconnectReason.h"
#include "protocols/ProtocolStateChange.h"

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A scriptable adapter factory and the adapters it makes. Like a real adapter, each holds the viewer's delegates
// weakly and reports on a thread of its own (the factory's "library thread"), never on the caller's. Any thread.
namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Must be owned by a shared_ptr, as the factory does: posting work calls shared_from_this(), which
// throws for an object that has no such owner.
class ScriptedProtocolAdapter final : public protocols::ProtocolAdapter,
                                      public std::enable_shared_from_this<ScriptedProtocolAdapter> {
public:
    // Filled by position in the two create methods of the factory, so a change in the order of
    // these fields has to be made there too. Being weak, they do not keep the viewer's objects
    // alive, and each use has to lock the pointer and accept null.
    struct Delegates {
        std::weak_ptr<protocols::ProtcolStateChangeDelegate> state;
        std::weak_ptr<protocols::ProtocolCustomChannelDelegate> channels;
        std::weak_ptr<protocols::ProtocolAVStateChangeDelegate> av;
        std::weak_ptr<protocols::ProtocolKeyboardShortcutDelegate> shortcuts;
        std::weak_ptr<protocols::ProtocolNotificationHandlerDelegate> notifications;
        std::weak_ptr<protocols::ProtocolEventHandlersSetupDelegate> handlers;
        std::weak_ptr<protocols::ProtocolDisplayLayoutChangeDelegate> layout;
    };

    // The thread pool is shared with the factory and its other adapters. A new adapter starts out
    // disconnected, whatever is scripted later.
    ScriptedProtocolAdapter(
        std::shared_ptr<platform::async::ThreadPool> library, Delegates delegates, bool mivo, std::string name)
        : library_(std::move(library)), delegates_(std::move(delegates)), mivo_(mivo), name_(std::move(name)) {}

    // How the next openSessionAsync() ends: none succeeds and reports connecting, connected and streaming; a text
    // throws it without a state change.
    std::optional<std::string> openFailure;
    // Whether a successful opening reports its states.
    bool reportsOnOpen = true;
    // Decides only the answer of sendCustomChannelMessage(); a refused message is recorded as
    // well.
    bool acceptsMessages = true;
    // Whether openSessionAsync() waits for releaseOpen() before it goes on.
    bool holdsOpen = false;
    // The audio and video plug-in handed out (none, as the PCoIP adapter's); set before the adapter is handed out.
    std::shared_ptr<protocols::AVPlugin> av;

    // Counts attempts, before any hold or failure, so an opening that throws is included.
    std::atomic<int> opens{0};
    // Counts every call of closeSession(), also those on an adapter already disconnected, which
    // report nothing.
    std::atomic<int> closes{0};
    std::atomic<int> exits{0};
    // Turned false just before work is posted, and true by the work that brings the pending count
    // back to zero. It starts out true, so waiting on it makes sense only after something has been
    // triggered.
    std::atomic<bool> reportsDone{true};

    [[nodiscard]] std::vector<std::string> sentMessages() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Lets a test see which delegates were passed in and whether they are still alive.
    [[nodiscard]] const Delegates &delegates() const { return delegates_; }
    // True once an opening has parked itself. Wait for this before releaseOpen(): a release that
    // comes too early finds nothing to resume, and the opening that parks afterwards stays held.
    [[nodiscard]] bool isHeld() const {
        std::lock_guard lock(mutex_);
        return held_.has_value();
    }
    // Lets a held opening go on, to fail with |failure| when given.
    void releaseOpen(std::optional<std::string> failure = std::nullopt) {
        // The continuation is taken out under the lock but resumed after it is released. The
        // resumed opening locks the same mutex to read openFailure, so resuming inside the lock
        // could deadlock.
        std::optional<platform::async::Continuation<void>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
            // Replaces any earlier script, also when no failure is given, and is written before
            // the resume so that the held opening reads the new value.
            openFailure = std::move(failure);
        }
        if (held) {
            held->resume();
        }
    }

    // Reports a change to the state delegate on the library thread, moving the adapter into |to| first.
    void report(
        protocols::ProtocolState from,
        protocols::ProtocolState to,
        std::optional<protocols::ProtocolDisconnectReasonCode> reason = std::nullopt,
        std::uint32_t rawCode = 0) {
        auto change = std::make_shared<protocols::ProtocolStateChange>(from, to, "quic", true, 2);
        // Without a reason the raw code is dropped and the change carries no disconnect reason.
        if (reason) {
            change->setDisconnectReason(std::make_shared<protocols::ProtocolDisconnectReason>(*reason, rawCode));
        }
        // Capturing the bare pointer works because the work posted by onLibraryThread() holds a
        // shared_ptr to this adapter until it has run.
        onLibraryThread([this, to, change](Delegates &d) {
            // Stored before the delegate is called, so a delegate that asks for state() sees the
            // new one. The state moves even if the delegate is gone, and the earlier state passed
            // in is not compared with it.
            state_.store(to);
            if (auto s = d.state.lock()) {
                s->onProtocolStateChanged(change);
            }
        });
    }
    // Runs |work| with the delegates on the library thread.
    void onLibraryThread(std::function<void(Delegates &)> work) {
        reportsDone.store(false);
        // Counted before posting, because the library thread may run the work and count it down at
        // once.
        pending_.fetch_add(1);
        // Keeps the adapter alive until the work has run, even if everyone else has released it.
        auto self = shared_from_this();
        library_->post([self, work = std::move(work)] {
            work(self->delegates_);
            // fetch_sub() gives the value before the subtraction, so 1 means that none is left.
            // With three pieces of work posted, they see 3, 2 and 1, and only the third sets the
            // flag.
            if (self->pending_.fetch_sub(1) == 1) {
                self->reportsDone.store(true);
            }
        });
    }
    // Takes effect at once on the caller's thread and tells no delegate; report() does both on the
    // library thread.
    void setState(protocols::ProtocolState state) { state_.store(state); }

    // The record joins the parts and takes the bytes as characters: namespace "a", name "b" and
    // the bytes of "hi" give "a.b:hi".
    bool sendCustomChannelMessage(
        const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &m) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(channelNamespace + "." + name + ":" + std::string(m.begin(), m.end()));
        return acceptsMessages;
    }
    void requestNewLayout(bool) override {}
    bool isInHighDpiMode() override { return false; }
    std::optional<platform::ui::Size> getMaxDisplayResolution() override { return std::nullopt; }
    std::optional<std::uint32_t> getMaxHeads() override { return std::nullopt; }
    bool isHighDpiModeSupported() const override { return false; }
    void scanCodeDown(std::uint32_t, bool) override {}
    void scanCodeUp(std::uint32_t, bool) override {}
    void virtualKeyCodeDown(std::uint32_t) override {}
    void virtualKeyCodeUp(std::uint32_t) override {}
    void unicodeCharacterDown(const std::string &) override {}
    void unicodeCharacterUp(const std::string &) override {}
    bool isKeyboardEventSupported() override { return true; }
    void syncLockKeys(const protocols::LockKeyStates &, const protocols::LockKeyStates &) override {}
    void setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction) override {}
    bool isControlClickAsRightClickEnabled() const override { return false; }
    void sendMouseButtonEvent(
        const platform::ui::Rect &,
        int,
        int,
        const protocols::MouseButtonPressedState &,
        protocols::MouseButtonChanged) override {}
    void sendMouseMoveEvent(
        const platform::ui::Rect &,
        int,
        int,
        const protocols::MouseButtonPressedState &,
        protocols::MouseButtonChanged) override {}
    std::optional<std::uint64_t> getStreamingLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getFrameRate() override { return std::nullopt; }
    std::optional<std::uint64_t> getConnectToFirstFrameDuration() override { return std::nullopt; }
    std::optional<std::uint64_t> getDisplayTopologySize() override { return std::nullopt; }
    protocols::ProtocolState state() const override { return state_.load(); }
    std::string protocolName() const override { return mivo_ ? "MIVO" : "Pcoip"; }
    std::shared_ptr<protocols::AVPlugin> avPlugin() const override { return av; }
    std::shared_ptr<protocols::FileStorage> fileStorage() const override { return nullptr; }
    std::shared_ptr<protocols::Printer> printer() const override { return nullptr; }
    bool isMivoProtocol() const override { return mivo_; }
    bool supportsHomeFolders() const override { return mivo_; }
    // Null once the viewer has released the delegate, since only a weak pointer is held.
    std::shared_ptr<protocols::ProtocolDisplayLayoutChangeDelegate> getDisplayLayoutChangeDelegate() const override {
        return delegates_.layout.lock();
    }
    int getMaxMonitorCount() const override { return 4; }
    // Runs in a fixed order: count, wait if held, fail if scripted, then report. With
    // reportsOnOpen off it succeeds silently, and the test drives the states through report().
    platform::async::Task<void> openSessionAsync() override {
        opens.fetch_add(1);
        if (holdsOpen) {
            // Only parks the continuation; the coroutine stays suspended until releaseOpen() takes
            // it out and resumes it.
            auto hold = [this](platform::async::Continuation<void> c) {
                std::lock_guard lock(mutex_);
                held_.emplace(std::move(c));
            };
            co_await platform::async::withContinuation<void>(std::move(hold));
        }
        // Read after the hold, so a failure passed to releaseOpen() counts for this opening. It is
        // copied under the lock and thrown outside it.
        std::optional<std::string> failure;
        {
            std::lock_guard lock(mutex_);
            failure = openFailure;
        }
        if (failure) {
            throw std::runtime_error(*failure);
        }
        if (reportsOnOpen) {
            // As a library does: the opening ends once connected, the first layout then makes it stream.
            using S = protocols::ProtocolState;
            report(S::disconnected, S::connecting);
            report(S::connecting, S::connected);
            // Queued behind the two reports above on the single library thread, so the opening
            // goes on only after the state delegate has heard of connecting and connected.
            auto connected = [this](platform::async::Continuation<void> c) {
                onLibraryThread([c](Delegates &) { c.resume(); });
            };
            co_await platform::async::withContinuation<void>(std::move(connected));
            // Posted without waiting, so the opening can end before the delegate hears of
            // streaming.
            report(S::connected, S::streaming);
        }
    }
    // Returns before the delegate is told: the state becomes disconnected only when the report
    // runs on the library thread. An adapter that is already disconnected just counts the call.
    void closeSession() override {
        closes.fetch_add(1);
        if (state_.load() != protocols::ProtocolState::disconnected) {
            report(
                state_.load(),
                protocols::ProtocolState::disconnected,
                protocols::ProtocolDisconnectReasonCode::DisconnectByUser);
        }
    }
    // Counts the call and leaves the state as it is.
    void exitProtocolClient() override { exits.fetch_add(1); }
    bool triggerRelativeMouseMode() override { return false; }
    bool isRelativeMouseModeActive() override { return false; }
    bool setDisplayMode(bool) override { return false; }
    std::optional<bool> isDisplayModeBestQuality() override { return std::nullopt; }
    bool setCommandKeyMode(bool) override { return false; }
    bool setOptionKeyMode(bool) override { return false; }
    bool isCommandToControlEnabled() override { return false; }
    bool isOptionToAltEnabled() override { return false; }
    bool triggerShortcut(protocols::ProtocolShortcutType, const std::string &) override { return false; }
    std::string getTransportSelection() override { return "AUTO"; }
    void clearDisplayBuffer(std::int32_t) override {}

private:
    std::shared_ptr<platform::async::ThreadPool> library_;
    Delegates delegates_;
    bool mivo_;
    std::string name_;
    std::atomic<protocols::ProtocolState> state_{protocols::ProtocolState::disconnected};
    std::atomic<int> pending_{0};
    // Guards the message list and the held continuation, and the reading of openFailure during an
    // opening. Mutable so that the const queries can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
    // Room for one opening only, so a test should hold one at a time on each adapter.
    std::optional<platform::async::Continuation<void>> held_;
};

// Both create methods end in make() and differ only in the protocol flag and in which
// configuration they record.
class ScriptedProtocolAdapterFactory final : public protocols::IProtocolAdapterFactory {
public:
    // The thread every adapter reports on.
    std::shared_ptr<platform::async::ThreadPool> library = platform::async::ThreadPool::create(1);

    // A text makes the next creations throw it.
    std::optional<std::string> createFailure;
    // Applied to every new adapter before it is handed out.
    std::function<void(ScriptedProtocolAdapter &)> prepare;

    // Exactly one of the two configurations is passed on, the one for the create method used; the
    // other stays null. The adapter is filled in by make(), and the create methods fill the rest
    // by position.
    struct Made {
        std::shared_ptr<ScriptedProtocolAdapter> adapter;
        std::shared_ptr<protocols::MivoProtocolConfiguration> mivo;
        std::shared_ptr<protocols::PCoIPProtocolConfiguration> pcoip;
        protocols::ProtocolShortcutsMap shortcuts;
    };

    // A copy taken under the lock, so it can be walked while other threads create adapters. The
    // adapters in it are shared, not copied.
    [[nodiscard]] std::vector<Made> made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }
    [[nodiscard]] std::size_t count() const {
        std::lock_guard lock(mutex_);
        return made_.size();
    }
    // Null before the first creation. While prepare runs, this is still the previous adapter,
    // because the new one is recorded afterwards.
    [[nodiscard]] std::shared_ptr<ScriptedProtocolAdapter> last() const {
        std::lock_guard lock(mutex_);
        return made_.empty() ? nullptr : made_.back().adapter;
    }

    std::shared_ptr<protocols::ProtocolAdapter> createMivoAdapter(
        const std::shared_ptr<protocols::MivoProtocolConfiguration> &with,
        const std::shared_ptr<protocols::ProtocolDisplayLayoutChangeDelegate> &layout,
        const std::shared_ptr<protocols::ProtocolAVStateChangeDelegate> &av,
        const std::shared_ptr<protocols::ProtocolCustomChannelDelegate> &channels,
        const std::shared_ptr<protocols::ProtocolKeyboardShortcutDelegate> &shortcuts,
        const std::shared_ptr<protocols::ProtcolStateChangeDelegate> &state,
        const std::shared_ptr<protocols::ProtocolNotificationHandlerDelegate> &notifications,
        const std::shared_ptr<protocols::ProtocolEventHandlersSetupDelegate> &handlers,
        const std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> &,
        const protocols::ProtocolShortcutsMap &shortcutsMap) override {
        // The braces follow the field order of Delegates, which differs from the parameter order.
        // The metric tracker delegate is not kept.
        return make(
            true,
            {state, channels, av, shortcuts, notifications, handlers, layout},
            {nullptr, with, nullptr, shortcutsMap});
    }
    std::shared_ptr<protocols::ProtocolAdapter> createPCoIPAdapter(
        const std::shared_ptr<protocols::PCoIPProtocolConfiguration> &with,
        const std::shared_ptr<protocols::ProtocolDisplayLayoutChangeDelegate> &layout,
        const std::shared_ptr<protocols::ProtocolAVStateChangeDelegate> &av,
        const std::shared_ptr<protocols::ProtocolCustomChannelDelegate> &channels,
        const std::shared_ptr<protocols::ProtocolKeyboardShortcutDelegate> &shortcuts,
        const std::shared_ptr<protocols::ProtcolStateChangeDelegate> &state,
        const std::shared_ptr<protocols::ProtocolNotificationHandlerDelegate> &notifications,
        const std::shared_ptr<protocols::ProtocolEventHandlersSetupDelegate> &handlers,
        const std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> &,
        const protocols::ProtocolShortcutsMap &shortcutsMap) override {
        return make(
            false,
            {state, channels, av, shortcuts, notifications, handlers, layout},
            {nullptr, nullptr, with, shortcutsMap});
    }

private:
    std::shared_ptr<protocols::ProtocolAdapter>
    make(bool mivo, ScriptedProtocolAdapter::Delegates delegates, Made record) {
        // Copied under the lock and called outside it, so that the callback may itself use made(),
        // count() or last(), which lock the same mutex.
        std::function<void(ScriptedProtocolAdapter &)> prepareNow;
        {
            std::lock_guard lock(mutex_);
            // A scripted failure leaves no record, and it stays in force until the test clears it.
            if (createFailure) {
                throw std::runtime_error(*createFailure);
            }
            prepareNow = prepare;
        }
        // The mutex must be free here, since count() locks it. With nothing recorded yet the name
        // is "adapter-1".
        auto adapter = std::make_shared<ScriptedProtocolAdapter>(
            library, std::move(delegates), mivo, "adapter-" + std::to_string(count() + 1));
        if (prepareNow) {
            prepareNow(*adapter);
        }
        record.adapter = adapter;
        // Recorded last, so an adapter that shows up in made() has already been prepared.
        std::lock_guard lock(mutex_);
        made_.push_back(std::move(record));
        return adapter;
    }

    mutable std::mutex mutex_;
    // Keeps every adapter alive as long as the factory, so a test can examine one that the viewer
    // has dropped.
    std::vector<Made> made_;
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
