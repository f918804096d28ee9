#pragma once

#include "platform/core/Error.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

// The kind of an uploaded file: its folder under the home folder and its "fileType" query value.
enum class LogType { clientLogs, metrics, mivo, crashReports };

[[nodiscard]] std::string_view logFolder(LogType type);
[[nodiscard]] std::string_view fileTypeValue(LogType type);

// One file on disk, as the upload sees it.
struct LogFileInfo {
    std::string fileName;
    // A path in the file system.
    std::string url;
    // The third "_"-separated part of the base name; sent as "processIdentifier".
    std::string timeStamp;
    std::chrono::system_clock::time_point lastWriteTime;
    std::string fileExtension;
};

// The error of both upload steps.
class NetworkError : public platform::core::Error {
public:
    enum class Kind { httpError, requestFailed, unknownError, decodingError };

    NetworkError(Kind kind, int statusCode = 0) : kind_(kind), statusCode_(kind == Kind::httpError ? statusCode : 0) {}
    static NetworkError httpError(int statusCode) { return {Kind::httpError, statusCode}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] int statusCode() const { return statusCode_; }
    [[nodiscard]] std::string description() const override;
    friend bool operator==(const NetworkError &a, const NetworkError &b) {
        return a.kind_ == b.kind_ && a.statusCode_ == b.statusCode_;
    }

private:
    Kind kind_;
    int statusCode_;
};

struct PresignedUploadParams {
    std::string url;
    std::map<std::string, std::string> fields;
};

// The log-upload endpoint's answer: the form to post.
struct StowaPresignedPostResponse {
    PresignedUploadParams presignedUploadParams;

    // None unless the text is a JSON object with "presignedUploadParams" holding a text "url" and an object
    // "fields" of texts; other keys are ignored.
    [[nodiscard]] static std::optional<StowaPresignedPostResponse> decode(std::string_view json);
};

using PresignedPostResult = std::variant<StowaPresignedPostResponse, NetworkError>;

class IQuorvelPresignedUrlFetcher {
public:
    virtual ~IQuorvelPresignedUrlFetcher() = default;
    // Returns at once; |completion| runs exactly once.
    virtual void fetchPresignedURL(
        LogType type,
        const LogFileInfo &file,
        bool useBetaEndpoint,
        std::function<void(PresignedPostResult)> completion) = 0;
};

class IQuorvelLogFileStowaUploader {
public:
    virtual ~IQuorvelLogFileStowaUploader() = default;
    // Returns at once; |completion| runs exactly once, with no error on success.
    virtual void uploadFile(
        const StowaPresignedPostResponse &form,
        const LogFileInfo &file,
        std::function<void(std::optional<NetworkError>)> completion) = 0;
};

} // namespace app
