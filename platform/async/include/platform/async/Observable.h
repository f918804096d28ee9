#pragma once

#include "platform/async/ObservationToken.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::async {

// A value whose changes can be observed: every set() calls each observer with (old, new) on the setting thread,
// after the value has changed and outside any lock, in the order the observers were added. There is no call
// for the value at the time of observing. Thread-safe; sets from several threads are notified one at a time
// (so an observer must not wait for another thread that sets the same value).
template <typename T> class Observable {
public:
    using Observer = std::function<void(const T &oldValue, const T &newValue)>;

    explicit Observable(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    [[nodiscard]] T value() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    void set(T newValue) {
        std::lock_guard notifying(state_->notifyMutex);
        T oldValue;
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(state_->mutex);
            oldValue = std::exchange(state_->value, newValue);
            entries = state_->entries;
        }
        for (const auto &entry : entries) {
            entry->call(oldValue, newValue);
        }
    }

    // Calls `observer` on every later change until the token ends.
    ObservationToken observe(Observer observer) {
        auto entry = std::make_shared<Entry>(std::move(observer));
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weakState = state_;
        return ObservationToken([weakState, entry] {
            entry->end();
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->entries, entry);
            }
        });
    }

private:
    struct Entry {
        explicit Entry(Observer o) : observer(std::move(o)) {}

        void call(const T &oldValue, const T &newValue) {
            if (caller.load() == std::this_thread::get_id()) {
                // A set from inside this observer: the entry is ours already.
                if (!ended.load()) {
                    observer(oldValue, newValue);
                }
                return;
            }
            std::unique_lock lock(mutex);
            if (ended.load()) {
                return;
            }
            caller.store(std::this_thread::get_id());
            struct Reset {
                std::atomic<std::thread::id> &caller;
                ~Reset() { caller.store(std::thread::id()); }
            } reset{caller};
            observer(oldValue, newValue);
        }

        void end() {
            // From inside the observer (on the notifying thread) the entry is already locked by us.
            if (caller.load() == std::this_thread::get_id()) {
                ended.store(true);
                return;
            }
            std::lock_guard lock(mutex);
            ended.store(true);
        }

        Observer observer;
        std::mutex mutex;
        std::atomic<std::thread::id> caller{};
        std::atomic<bool> ended{false};
    };

    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        std::recursive_mutex notifyMutex; // one notification round at a time; a set from an observer nests
        std::mutex mutex;
        T value;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::shared_ptr<State> state_;
};

} // namespace platform::async
