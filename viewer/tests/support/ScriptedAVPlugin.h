/*
 * Stands in for an audio and webcam plug-in by answering from a Script fixed at construction and
 * keeping a log of what was asked. Simple yes/no calls go through note(), which locks, records and
 * returns the scripted answer; the others take the lock and call record() themselves. Answers do
 * not depend on earlier calls: a successful attach changes neither the attached name nor the
 * device list. The reserved members return fixed values and leave no record.
 */
#pragma once

#include "protocols/AVPlugin.h"
#include "protocols/DeviceEntity.h"

#include "platform/core/ThreadIdentity.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace viewer::testsupport {

// An audio and video plug-in whose answers a test sets: each call is noted in calls() (attachWebcam with its id),
// and attachWebcam accepts only the ids in |attachable|. Any thread; the real plug-in expects the main thread, so
// the calls made on another one are noted in callsOffMainThread() as well.
class ScriptedAVPlugin final : public protocols::AVPlugin {
public:
    // The defaults list no devices and accept no id, yet every flag is true: with Script(),
    // attachWebcam("cam1") returns false while detachWebcam() returns true.
    struct Script {
        std::vector<std::pair<std::string, std::string>> devices{}; // (id, name)
        std::vector<std::string> attachable{};
        // Independent of attachWebcam: a test that wants a name reported after attaching has to
        // script it here beforehand.
        std::optional<std::string> attachedName{};
        bool detaches = true;
        bool webcamAvailable = true;
        bool audioInAvailable = true;
        bool audioInEnabled = true;
        bool enablesAudioIn = true;
        bool disablesAudioIn = true;
    };

    ScriptedAVPlugin() : ScriptedAVPlugin(Script()) {}
    explicit ScriptedAVPlugin(Script script) : script_(std::move(script)) {}

    // Returns a copy made under the lock, so a test can walk it while other threads go on
    // recording.
    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    [[nodiscard]] std::vector<std::string> callsOffMainThread() const {
        std::lock_guard lock(mutex_);
        return offMain_;
    }

    bool attachWebcam(const std::string &id) override {
        std::lock_guard lock(mutex_);
        // Recorded before the id is checked, so refused attempts show up in calls() too.
        record("attachWebcam " + id);
        for (const auto &accepted : script_.attachable) {
            if (accepted == id) {
                return true;
            }
        }
        return false;
    }
    bool detachWebcam() override { return note("detachWebcam", script_.detaches); }
    std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() override {
        std::lock_guard lock(mutex_);
        record("getWebcamDevices");
        std::vector<std::shared_ptr<protocols::DeviceEntity>> out;
        for (const auto &[id, name] : script_.devices) {
            // New entities are built on every call, in script order with duplicates kept, so
            // pointers from two calls never compare equal.
            out.push_back(std::make_shared<protocols::DeviceEntity>(id, name));
        }
        return out;
    }
    void setLastWebcamDeviceName(const std::optional<std::string> &name) override {
        std::lock_guard lock(mutex_);
        // The marker keeps a cleared name apart from an empty one, which would leave nothing after
        // the space.
        record("setLastWebcamDeviceName " + name.value_or("<none>"));
    }
    std::optional<std::string> getAttachedWebcamName() override {
        std::lock_guard lock(mutex_);
        record("getAttachedWebcamName");
        return script_.attachedName;
    }
    bool isWebcamAvailable() override { return note("isWebcamAvailable", script_.webcamAvailable); }
    std::vector<std::shared_ptr<protocols::DeviceEntity>> getReservedDevices() override { return {}; }
    bool isReservedFeatureA() override { return false; }
    bool isReservedFeatureB() override { return false; }
    bool isReservedFeatureC() override { return false; }
    platform::async::Task<bool> performReservedAction() override { co_return false; }
    bool isAudioInAvailable() override { return note("isAudioInAvailable", script_.audioInAvailable); }
    bool isAudioInEnabled() override { return note("isAudioInEnabled", script_.audioInEnabled); }
    bool enableAudioIn() override { return note("enableAudioIn", script_.enablesAudioIn); }
    bool disableAudioIn() override { return note("disableAudioIn", script_.disablesAudioIn); }
    bool isAudioInSupported() override { return note("isAudioInSupported", true); }

private:
    // Takes the lock itself, so it must not be called with mutex_ already held: std::mutex is not
    // recursive.
    bool note(const char *call, bool answer) {
        std::lock_guard lock(mutex_);
        record(call);
        return answer;
    }
    // Under the lock.
    void record(std::string call) {
        if (!platform::core::isMainThread()) {
            // Copied here first, because the push below moves the text away.
            offMain_.push_back(call);
        }
        calls_.push_back(std::move(call));
    }

    // Being const, it can be read without the lock, as the callers of note() do when they pass
    // their answer.
    const Script script_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> offMain_;
};

} // namespace viewer::testsupport
