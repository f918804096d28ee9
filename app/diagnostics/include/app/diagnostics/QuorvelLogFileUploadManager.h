#pragma once

#include "app/diagnostics/IQuorvelLogFileUploadManager.h"
#include "app/diagnostics/LogUpload.h"

#include "services/IQuorvelSettingsService.h"

#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {

struct LogFileUploadOptions {
    // The folders' parent; the program's home folder when empty.
    std::filesystem::path homeFolder;
    // The timers' clock; the system clock when null.
    platform::async::Clock *clock = nullptr;
    // The wall clock the archive's ages are measured against; the system's when empty.
    std::function<std::chrono::system_clock::time_point()> now;
};

// Sends the finished log files every 3600 s and the metric files every 300 s, each after one pass at start,
// while the user allows it; an uploaded file moves into the "archive" folder beside it, and archived files older
// than 30 days are deleted. Each pass runs on a thread of its own, its timer on the given clock; at most four
// uploads are in flight over both. "crashes" is never touched.
class QuorvelLogFileUploadManager final : public IQuorvelLogFileUploadManager {
public:
    using Options = LogFileUploadOptions;

    QuorvelLogFileUploadManager(
        platform::logging::Logger logger,
        std::shared_ptr<IQuorvelPresignedUrlFetcher> quorvelPresignedUrlFetcher,
        std::shared_ptr<IQuorvelLogFileStowaUploader> quorvelLogFileStowaUploader,
        std::function<bool()> isBetaEnvironment,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        Options options = {});
    QuorvelLogFileUploadManager(const QuorvelLogFileUploadManager &) = delete;
    QuorvelLogFileUploadManager &operator=(const QuorvelLogFileUploadManager &) = delete;
    // Stops the passes and waits for the uploads in flight.
    ~QuorvelLogFileUploadManager() override;

    // Start the periodic passes; a second call does nothing. Both return at once.
    void startLogsUpload() override;
    void startMetricsUpload() override;

    void uploadMetricsOnly();
    void uploadLogsOnly();
    void uploadAndArchiveDir(LogType type);
    // None on a file-system error (logged).
    [[nodiscard]] std::optional<std::vector<LogFileInfo>> getLogFileInfoList(const std::filesystem::path &folder);
    void cleanupArchiveFolder(const std::filesystem::path &archive);

    // Tests: waits until no pass is due or running and no upload is in flight.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    static constexpr std::chrono::seconds metricsInterval{300};
    static constexpr std::chrono::seconds logsInterval{3600};
    static constexpr std::chrono::seconds archiveLifetime{2592000};
    static constexpr int maximumUploadsInFlight = 4;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace app
