#pragma once

#include "app/diagnostics/LogUpload.h"

#include "services/IQuorvelClientIdProvider.h"

#include "platform/foundation/Url.h"
#include "platform/logging/Logger.h"
#include "platform/net/UrlSession.h"

#include <memory>

namespace app {

// The log-upload endpoints: https origins without a path. Settings; tests aim them at the simulator.
struct LogUploadEndpoints {
    std::string production = "https://logupload.quorvel.example";
    std::string beta = "https://logupload.beta.quorvel.example";
};

// Asks the log-upload endpoint for a presigned form post for one file.
class QuorvelPresignedUrlFetcher final : public IQuorvelPresignedUrlFetcher {
public:
    QuorvelPresignedUrlFetcher(
        platform::logging::Logger logger,
        std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider,
        LogUploadEndpoints endpoints = {},
        std::shared_ptr<platform::net::UrlSession> session = {});

    void fetchPresignedURL(
        LogType type,
        const LogFileInfo &file,
        bool useBetaEndpoint,
        std::function<void(PresignedPostResult)> completion) override;

private:
    const platform::logging::Logger logger_;
    const std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider_;
    const LogUploadEndpoints endpoints_;
    const std::shared_ptr<platform::net::UrlSession> session_;
};

// Posts one file with its presigned form as multipart/form-data, straight to the storage.
class QuorvelLogFileStowaUploader final : public IQuorvelLogFileStowaUploader {
public:
    explicit QuorvelLogFileStowaUploader(
        platform::logging::Logger logger, std::shared_ptr<platform::net::UrlSession> session = {});

    void uploadFile(
        const StowaPresignedPostResponse &form,
        const LogFileInfo &file,
        std::function<void(std::optional<NetworkError>)> completion) override;

    // A part header's quoted name or file name, as curl -F writes it: '"', CR and LF as %22, %0D and %0A.
    [[nodiscard]] static std::string escapedPartName(std::string_view name);

    // Where |form| is posted: its url, when that is a URL with a scheme and a host.
    [[nodiscard]] static std::optional<platform::foundation::Url> postUrl(const StowaPresignedPostResponse &form);

    // The multipart/form-data body that posts |form|'s fields and then |contents| as the file |fileName|, its parts
    // delimited by |boundary|.
    [[nodiscard]] static std::string formBody(
        const StowaPresignedPostResponse &form,
        std::string_view fileName,
        std::string_view contents,
        std::string_view boundary);

private:
    const platform::logging::Logger logger_;
    const std::shared_ptr<platform::net::UrlSession> session_;
};

} // namespace app
