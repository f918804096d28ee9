#pragma once

#include "platform/updater/Appcast.h"
#include "platform/updater/UpdaterError.h"

#include "platform/net/UrlSession.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform::updater {

// What the updater tells its owner. Callbacks run on the updater's cycle thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The feed to read, as URL text.
    [[nodiscard]] virtual std::string feedUrlString() = 0;
    virtual void didFindValidUpdate(const AppcastItem &item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didAbort(const UpdaterError &error) = 0;
    // |error| is null when the cycle installed an update.
    virtual void didFinishUpdateCycle(const UpdaterError *error) = 0;
    virtual void didFailToDownloadUpdate(const AppcastItem &item, const UpdaterError &error) = 0;
    virtual void didExtractUpdate(const AppcastItem &item) = 0;
    virtual void willInstallUpdate(const AppcastItem &item) = 0;
};

// Asks the user before anything is downloaded. False: later (the cycle ends with installationCanceled).
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver() = default;
    [[nodiscard]] virtual bool shouldInstallUpdate(const AppcastItem &item) = 0;
};

struct UpdaterConfiguration {
    std::string currentVersion;
    // Base64 of the 32-byte Ed25519 public key that every update must be signed with.
    std::string publicKeyBase64;
    // The folder whose contents an update replaces.
    std::filesystem::path installationFolder;
    // Downloads and staging folders; the program's home folder's "updates" when empty.
    std::filesystem::path workFolder;
    // A session of its own (bodies up to 512 MiB) when null.
    std::shared_ptr<platform::net::UrlSession> session;
};

// One update cycle at a time on a thread of its own: read the feed, pick the newest item above the current
// version, ask the user, download into the work folder, check the file's length and Ed25519 signature, extract
// it into a staging folder and swap it into the installation. Nothing is extracted, installed or run from a file
// that fails the checks, and such a file is removed.
class Updater {
public:
    Updater(
        UpdaterConfiguration configuration,
        std::weak_ptr<UpdaterDelegate> delegate,
        std::shared_ptr<UpdaterUserDriver> userDriver);
    Updater(const Updater &) = delete;
    Updater &operator=(const Updater &) = delete;
    // Waits for a running cycle (unless called from it).
    ~Updater();

    // Checks the configuration: a public key of 32 bytes and an installation folder. Throws UpdaterError
    // (notConfigured).
    void start();
    [[nodiscard]] bool started() const;
    // Starts a cycle unless the updater is not started or a cycle is running; returns whether one started.
    bool checkForUpdatesInBackground();
    // Tests: waits until no cycle runs.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    void runCycle();
    void cycle(UpdaterDelegate &delegate);

    UpdaterConfiguration configuration_;
    std::weak_ptr<UpdaterDelegate> delegate_;
    std::shared_ptr<UpdaterUserDriver> userDriver_;
    std::string publicKey_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool started_ = false;
    bool running_ = false;
    std::thread worker_;
};

// The updater and its owner's wiring, created without starting the updater.
class StandardUpdaterController {
public:
    StandardUpdaterController(
        UpdaterConfiguration configuration,
        std::weak_ptr<UpdaterDelegate> delegate,
        std::shared_ptr<UpdaterUserDriver> userDriver)
        : updater_(std::make_shared<Updater>(std::move(configuration), std::move(delegate), std::move(userDriver))) {}

    [[nodiscard]] const std::shared_ptr<Updater> &updater() const { return updater_; }

private:
    std::shared_ptr<Updater> updater_;
};

} // namespace platform::updater
