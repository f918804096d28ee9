/*
 * Runs two periodic passes, one for logs and one for metrics, over a State shared with the timer
 * and upload callbacks. A timer expiry raises a pass's due count, which wakes that pass's thread;
 * the thread lists the folder and starts one asynchronous job per file: fetch a form, post the
 * file, move it into the archive. A semaphore shared by both passes makes a thread wait while all
 * permits are taken. One mutex and one condition variable tie together the timers, the threads,
 * the finished jobs and waitUntilIdle. The destructor stops the timers and joins the threads.
 */
#include "app/diagnostics/QuorvelLogFileUploadManager.h"

#include "platform/core/HomeFolder.h"
#include "platform/core/PrivateFiles.h"
#include "platform/foundation/Url.h"

#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>

namespace app {
namespace fs = std::filesystem;
using Clock = platform::async::Clock;

// Must be owned by a shared_ptr: timers take a weak reference to it and upload callbacks a strong
// one. The mutex guards stopping, inFlight and each pass's started, running, due and nextDeadline;
// the collaborators are set in the manager's constructor, before any thread starts.
struct QuorvelLogFileUploadManager::State : std::enable_shared_from_this<State> {
    struct Pass {
        Pass(const char *name, std::chrono::seconds interval) : name(name), interval(interval) {}
        const char *name;
        std::chrono::seconds interval;
        bool started = false;
        bool running = false;
        // Expiries not yet served: start sets it to 1, the timer adds 1 each time, and the loop
        // resets it to 0 when it begins a pass.
        int due = 0;
        Clock::TimePoint nextDeadline{};
        Clock::TimerId timer = 0;
        std::thread thread;
    };

    explicit State(platform::logging::Logger logger) : logger(std::move(logger)) {}

    platform::logging::Logger logger;
    std::shared_ptr<IQuorvelPresignedUrlFetcher> fetcher;
    std::shared_ptr<IQuorvelLogFileStowaUploader> uploader;
    std::function<bool()> isBetaEnvironment;
    std::shared_ptr<services::IQuorvelSettingsService> settings;
    fs::path home;
    Clock *clock = nullptr;
    std::function<std::chrono::system_clock::time_point()> now;

    // Taken on the pass's thread and given back by whichever thread completes the upload, which a
    // semaphore allows and a mutex would not.
    std::counting_semaphore<maximumUploadsInFlight> permits{maximumUploadsInFlight};
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    int inFlight = 0;
    Pass logs{"logs", logsInterval};
    Pass metrics{"metrics", metricsInterval};

    void start(Pass &pass, void (State::*run)()) {
        {
            std::lock_guard lock(mutex);
            if (pass.started || stopping) {
                return;
            }
            pass.started = true;
            // Makes the first pass run at once, and keeps waitUntilIdle from returning true
            // between this call and that pass.
            pass.due = 1;
            pass.nextDeadline = clock->now();
            // The new thread blocks on the mutex until this scope ends, so it sees the pass fully
            // set up. It may use a plain this because stop joins it before the manager lets go of
            // the state.
            pass.thread = std::thread([this, &pass, run] { loop(pass, run); });
        }
        // Called outside the scope above because arm locks the same non-recursive mutex.
        arm(pass);
    }

    // The repeating timer: every interval from the start, whatever a pass takes.
    void arm(Pass &pass) {
        std::weak_ptr<State> weak = weak_from_this();
        Clock::TimePoint deadline;
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                return;
            }
            // The next deadline is counted from the previous one, not from the current time, so
            // delays do not add up: metrics started at T expire at T+300 s, T+600 s and so on.
            pass.nextDeadline += pass.interval;
            deadline = pass.nextDeadline;
        }
        // The weak reference keeps a pending timer from holding the state alive. The reference to
        // pass stays valid because pass is a member of the state that self holds during the
        // callback.
        Clock::TimerId id = clock->scheduleAt(deadline, [weak, &pass] {
            if (auto self = weak.lock()) {
                {
                    std::lock_guard lock(self->mutex);
                    if (self->stopping) {
                        return;
                    }
                    ++pass.due;
                    self->changed.notify_all();
                }
                // Each expiry schedules the next one, after the lock is released, since arm takes
                // it again.
                self->arm(pass);
            }
        });
        std::lock_guard lock(mutex);
        pass.timer = id;
    }

    // The thread body of one pass: it sleeps until the pass is due or the state is stopping, and
    // stopping wins if both hold.
    void loop(Pass &pass, void (State::*run)()) {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stopping || pass.due > 0; });
            if (stopping) {
                return;
            }
            // Expiries that pile up during a long pass collapse into one. If a metrics pass takes
            // 700 s, those at 300 s and 600 s bring due to 2, and a single pass follows. Due and
            // running change under one lock, so waitUntilIdle sees no idle gap between them.
            pass.due = 0;
            pass.running = true;
            // The pass runs unlocked: it takes the mutex itself to count uploads, and timers and
            // finishing uploads need it meanwhile.
            lock.unlock();
            (this->*run)();
            lock.lock();
            pass.running = false;
            changed.notify_all();
        }
    }

    void uploadMetricsOnly() {
        if (!settings->clientLogUploadEnabled()) {
            logger.info("upload metrics not allowed by customer");
            return;
        }
        uploadAndArchiveDir(LogType::metrics);
    }

    void uploadLogsOnly() {
        if (!settings->clientLogUploadEnabled()) {
            logger.info("upload logs not allowed by customer");
            return;
        }
        uploadAndArchiveDir(LogType::clientLogs);
        uploadAndArchiveDir(LogType::mivo);
    }

    // Walks one folder and starts a job per file without waiting for the jobs to end. It can also
    // be called directly through the manager, and then runs, and may block, on the caller's
    // thread.
    void uploadAndArchiveDir(LogType type) {
        const fs::path folder = home / logFolder(type);
        auto files = getLogFileInfoList(folder);
        if (!files) {
            return;
        }
        const fs::path archive = folder / "archive";
        for (const auto &file : *files) {
            // Asked again before every file: a user who turns the upload off mid-pass is obeyed at once.
            if (!settings->clientLogUploadEnabled()) {
                logger.info(
                    type == LogType::metrics ? "upload metrics not allowed by customer"
                                             : "upload logs not allowed by customer");
                return;
            }
            // Blocks while four uploads are in flight, counting those of the other pass. Every way
            // out of the file's job must run finish once, or this permit is lost for good.
            permits.acquire();
            {
                std::lock_guard lock(mutex);
                // Counted before the fetch starts and while the pass still runs, so waitUntilIdle
                // cannot miss the job.
                ++inFlight;
            }
            uploadAndArchiveFile(type, file, archive);
        }
        // Uploads from this pass may still be moving files into the archive at this point. The
        // early returns above skip the cleanup, so nothing is deleted while uploading is turned
        // off.
        cleanupArchiveFolder(archive);
    }

    // One file's task: the form, the post, the move into the archive; the permit is returned at its end.
    void uploadAndArchiveFile(LogType type, const LogFileInfo &file, const fs::path &archive) {
        // Copied into each callback, so the state outlives whichever step completes last.
        auto self = shared_from_this();
        // The single end of a job. A file that failed to upload stays in its folder, so a later
        // pass lists it and tries again.
        auto finish = [self, name = file.fileName](bool uploaded, bool archived) {
            if (uploaded && archived) {
                self->logger.info(name + " uploaded and archived successfully");
            } else if (uploaded) {
                self->logger.error("uploaded file: " + name + " could not be archived, it is uploaded again next pass");
            } else {
                self->logger.error("failed to upload file: " + name + ", skipping");
            }
            self->permits.release();
            std::lock_guard lock(self->mutex);
            --self->inFlight;
            self->changed.notify_all();
        };
        fetcher->fetchPresignedURL(
            type, file, isBetaEnvironment(), [self, file, archive, finish](PresignedPostResult result) {
                if (std::holds_alternative<NetworkError>(result)) {
                    self->logger.error(
                        "failed retrieving presigned url successful for logfile: " + file.fileName +
                        ", aborting the job");
                    finish(false, false);
                    return;
                }
                self->logger.debug("retrieved presigned url successful for logfile: " + file.fileName);
                self->uploader->uploadFile(
                    std::get<StowaPresignedPostResponse>(result),
                    file,
                    [self, file, archive, finish](std::optional<NetworkError> error) {
                        if (error) {
                            finish(false, false);
                            return;
                        }
                        self->logger.debug("successfully upload logfile: " + file.fileName + ") to Stowa");
                        finish(true, self->archiveFile(file, archive));
                    });
            });
    }

    // Each step runs only if the one before left error clear, so the first failure skips the rest
    // and is the one logged.
    bool archiveFile(const LogFileInfo &file, const fs::path &archive) {
        const fs::path source(file.url);
        const fs::path destination = archive / source.filename();
        std::error_code error;
        if (!fs::exists(archive, error)) {
            (void)platform::core::createPrivateFolder(archive, error); // archived logs are as private as logs
        }
        if (!error && fs::exists(destination, error)) {
            // An archived item of the same name gives way to the newer file; remove_all also
            // clears a folder there, which rename could not replace with a file.
            fs::remove_all(destination, error);
            if (!error) {
                logger.debug("Deleted existing file: " + file.fileName);
            }
        }
        if (!error) {
            fs::rename(source, destination, error);
        }
        if (error) {
            logger.error("Error archiving file " + file.fileName + ": " + error.message());
            return false;
        }
        logger.debug("Archived file: " + file.fileName);
        return true;
    }

    // Lists the folder itself, not its subfolders. Any file-system error, even on one entry,
    // discards the list and gives none, while an empty folder gives an empty list.
    std::optional<std::vector<LogFileInfo>> getLogFileInfoList(const fs::path &folder) {
        std::vector<LogFileInfo> files;
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::path path = entries->path();
            const std::string name = path.filename().string();
            if (name.empty() || name[0] == '.') {
                continue;
            }
            std::string extension = path.extension().string();
            extension = extension.empty() ? std::string() : extension.substr(1);
            std::string base = name;
            const std::string removed = "." + extension;
            // Removes every occurrence of the extension, not just the last:
            // "client_app_1700000000.log" becomes "client_app_1700000000".
            for (auto at = base.find(removed); at != std::string::npos; at = base.find(removed, at)) {
                base.erase(at, removed.size());
            }
            std::vector<std::string> parts;
            for (std::size_t start = 0; start <= base.size();) {
                auto end = base.find('_', start);
                std::string part = base.substr(start, end == std::string::npos ? std::string::npos : end - start);
                // Empty parts are dropped, so doubled underscores do not shift the count: "a__b_c"
                // gives a, b, c, and c is the time stamp.
                if (!part.empty()) {
                    parts.push_back(part);
                }
                if (end == std::string::npos) {
                    break;
                }
                start = end + 1;
            }
            // Names with fewer than three parts are not upload files. This also skips the
            // "archive" folder, which sits in the listed folder and has one part.
            if (parts.size() < 3) {
                continue;
            }
            auto modified = fs::last_write_time(path, error);
            if (error) {
                break;
            }
            files.push_back(LogFileInfo{
                name,
                path.string(),
                parts[2],
                std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                    std::chrono::file_clock::to_sys(modified)),
                extension});
        }
        if (error) {
            logger.error("Error reading log files: " + error.message());
            return std::nullopt;
        }
        return files;
    }

    // Deletes entries by the time they were last written. A rename keeps that time, so the age
    // runs from the last write and not from the move into the archive.
    void cleanupArchiveFolder(const fs::path &archive) {
        std::error_code error;
        fs::directory_iterator entries(archive, error);
        const auto current = now();
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::path path = entries->path();
            auto modified = fs::last_write_time(path, error);
            if (error) {
                break;
            }
            auto age = current - std::chrono::file_clock::to_sys(modified);
            // An entry exactly 2592000 s old is kept until a later cleanup.
            if (age > archiveLifetime) {
                fs::remove_all(path, error);
                if (error) {
                    break;
                }
                logger.info("Deleted: " + path.string());
            }
        }
        if (error) {
            logger.error(
                "Error cleaning up archive folder: " + platform::foundation::Url::fileUrl(archive).absoluteString() +
                " because of: " + error.message());
        }
    }

    // Sets stopping under the lock so that a waiting thread cannot miss the wake-up, then releases
    // it before joining, because the loop needs the mutex to leave. A pass already running
    // finishes its work first, so the join can take as long as that pass.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        for (Pass *pass : {&logs, &metrics}) {
            clock->cancel(pass->timer);
            // A pass that was never started has no thread to join.
            if (pass->thread.joinable()) {
                pass->thread.join();
            }
        }
    }
};

// Fills in the defaults for an empty home folder, clock, wall clock or beta check. Nothing runs
// until one of the start methods is called.
QuorvelLogFileUploadManager::QuorvelLogFileUploadManager(
    platform::logging::Logger logger,
    std::shared_ptr<IQuorvelPresignedUrlFetcher> quorvelPresignedUrlFetcher,
    std::shared_ptr<IQuorvelLogFileStowaUploader> quorvelLogFileStowaUploader,
    std::function<bool()> isBetaEnvironment,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    Options options)
    : state_(std::make_shared<State>(std::move(logger))) {
    state_->fetcher = std::move(quorvelPresignedUrlFetcher);
    state_->uploader = std::move(quorvelLogFileStowaUploader);
    state_->isBetaEnvironment = isBetaEnvironment ? std::move(isBetaEnvironment) : [] { return false; };
    state_->settings = std::move(settingsService);
    state_->home = options.homeFolder.empty() ? platform::core::homeFolder() : options.homeFolder;
    state_->clock = options.clock != nullptr ? options.clock : &Clock::system();
    state_->now = options.now ? std::move(options.now) : [] { return std::chrono::system_clock::now(); };
}

QuorvelLogFileUploadManager::~QuorvelLogFileUploadManager() {
    state_->stop();
}

void QuorvelLogFileUploadManager::startLogsUpload() {
    state_->start(state_->logs, &State::uploadLogsOnly);
}
void QuorvelLogFileUploadManager::startMetricsUpload() {
    state_->start(state_->metrics, &State::uploadMetricsOnly);
}
void QuorvelLogFileUploadManager::uploadMetricsOnly() {
    state_->uploadMetricsOnly();
}
void QuorvelLogFileUploadManager::uploadLogsOnly() {
    state_->uploadLogsOnly();
}
void QuorvelLogFileUploadManager::uploadAndArchiveDir(LogType type) {
    state_->uploadAndArchiveDir(type);
}

std::optional<std::vector<LogFileInfo>> QuorvelLogFileUploadManager::getLogFileInfoList(const fs::path &folder) {
    return state_->getLogFileInfoList(folder);
}

void QuorvelLogFileUploadManager::cleanupArchiveFolder(const fs::path &archive) {
    state_->cleanupArchiveFolder(archive);
}

// Returns false if the timeout passes first. Timers armed for later do not count as work, and a
// pass called directly shows only through its uploads in flight.
bool QuorvelLogFileUploadManager::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [this] {
        return !state_->logs.running && !state_->metrics.running && state_->logs.due == 0 && state_->metrics.due == 0 &&
               state_->inFlight == 0;
    });
}

} // namespace app
