#include "app/diagnostics/QuorvelPresignedUpload.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlComponents.h"
#include "platform/foundation/Uuid.h"

#include <cstdio>

namespace app {
using platform::net::UrlRequest;
using platform::net::UrlSession;

namespace {

constexpr std::chrono::seconds requestTimeout{60};

std::shared_ptr<UrlSession> sessionOr(std::shared_ptr<UrlSession> session) {
    return session ? std::move(session) : UrlSession::shared();
}

// Seconds since 1970 as "%.0f": whole seconds, rounded, never a decimal point.
std::string wholeSeconds(std::chrono::system_clock::time_point time) {
    double seconds = std::chrono::duration<double>(time.time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", seconds);
    return text;
}

} // namespace

QuorvelPresignedUrlFetcher::QuorvelPresignedUrlFetcher(
    platform::logging::Logger logger,
    std::shared_ptr<services::IQuorvelClientIdProvider> quorvelClientIdProvider,
    LogUploadEndpoints endpoints,
    std::shared_ptr<UrlSession> session)
    : logger_(std::move(logger)), quorvelClientIdProvider_(std::move(quorvelClientIdProvider)),
      endpoints_(std::move(endpoints)), session_(sessionOr(std::move(session))) {}

void QuorvelPresignedUrlFetcher::fetchPresignedURL(
    LogType type, const LogFileInfo &file, bool useBetaEndpoint, std::function<void(PresignedPostResult)> completion) {
    auto components =
        platform::foundation::UrlComponents::parse(useBetaEndpoint ? endpoints_.beta : endpoints_.production);
    std::optional<platform::foundation::Url> url;
    if (components) {
        components->setQueryItems(std::vector<platform::foundation::UrlQueryItem>{
            {"clientIdentifier", quorvelClientIdProvider_->getClientId()},
            {"fileType", std::string(fileTypeValue(type))},
            {"processIdentifier", file.timeStamp},
            {"lastWriteTimestamp", wholeSeconds(file.lastWriteTime)},
            {"requestType", "mac"},
            {"fileExtensionName", file.fileExtension},
        });
        url = components->url();
    }
    if (!url) {
        logger_.error("component.url failed");
        completion(NetworkError(NetworkError::Kind::unknownError));
        return;
    }
    UrlRequest request(*url);
    request.timeoutInterval = requestTimeout;
    session_->dataTask(std::move(request), [logger = logger_, completion](platform::net::UrlLoadResult result) {
        if (result.error) {
            logger.error("fetch presigned url network request failed: " + result.error->description());
            completion(NetworkError(NetworkError::Kind::requestFailed));
            return;
        }
        if (!result.response) {
            logger.error("the response is not a httpUrl response: none");
            completion(NetworkError(NetworkError::Kind::decodingError));
            return;
        }
        int status = result.response->statusCode;
        if (status < 200 || status > 299) {
            logger.error("fetch presigned url return a response with error code " + std::to_string(status));
            completion(NetworkError::httpError(status));
            return;
        }
        if (!result.data || result.data->empty()) {
            logger.error("data is missing from fetch presignedUrl response");
            completion(NetworkError(NetworkError::Kind::unknownError));
            return;
        }
        auto decoded = StowaPresignedPostResponse::decode(
            std::string_view(reinterpret_cast<const char *>(result.data->data()), result.data->size()));
        if (!decoded) {
            completion(NetworkError(NetworkError::Kind::decodingError));
            return;
        }
        completion(std::move(*decoded));
    });
}

QuorvelLogFileStowaUploader::QuorvelLogFileStowaUploader(
    platform::logging::Logger logger, std::shared_ptr<UrlSession> session)
    : logger_(std::move(logger)), session_(sessionOr(std::move(session))) {}

std::string QuorvelLogFileStowaUploader::escapedPartName(std::string_view name) {
    std::string out;
    for (char c : name) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<platform::foundation::Url> QuorvelLogFileStowaUploader::postUrl(const StowaPresignedPostResponse &form) {
    auto url = platform::foundation::Url::parse(form.presignedUploadParams.url);
    if (!url || !url->scheme() || !url->host()) {
        return std::nullopt;
    }
    return url;
}

std::string QuorvelLogFileStowaUploader::formBody(
    const StowaPresignedPostResponse &form,
    std::string_view fileName,
    std::string_view contents,
    std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    std::string body;
    for (const auto &[name, value] : form.presignedUploadParams.fields) {
        body += delimiter + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + escapedPartName(name) + "\"\r\n\r\n";
        body += value + "\r\n";
    }
    body += delimiter + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escapedPartName(fileName) + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += contents;
    body += "\r\n" + delimiter + "--\r\n";
    return body;
}

void QuorvelLogFileStowaUploader::uploadFile(
    const StowaPresignedPostResponse &form,
    const LogFileInfo &file,
    std::function<void(std::optional<NetworkError>)> completion) {
    auto url = postUrl(form);
    if (!url) {
        logger_.error("no postUrl in presignPostResponse " + form.presignedUploadParams.url);
        completion(NetworkError(NetworkError::Kind::unknownError));
        return;
    }
    // A file that cannot be read is not uploaded: an answer to its fields alone would archive it unsent. Read
    // through a close-on-exec descriptor, as this runs on the upload's queue beside the main thread.
    std::string contents;
    if (platform::foundation::readFile(file.url, contents)) {
        logger_.error("Cannot read the log file " + file.fileName + ", not uploading it");
        completion(NetworkError(NetworkError::Kind::unknownError));
        return;
    }

    const std::string boundary = platform::foundation::Uuid::random().uuidString();
    const std::string body = formBody(form, std::filesystem::path(file.url).filename().string(), contents, boundary);

    UrlRequest request(*url);
    request.httpMethod = "POST";
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    request.httpBody = std::vector<std::uint8_t>(body.begin(), body.end());
    request.timeoutInterval = requestTimeout;
    request.httpShouldHandleCookies = false;
    session_->dataTask(std::move(request), [logger = logger_, completion](platform::net::UrlLoadResult result) {
        if (result.error) {
            logger.error("Failed to upload to Stowa: " + result.error->description());
            completion(NetworkError(NetworkError::Kind::unknownError));
            return;
        }
        if (result.response && (result.response->statusCode < 200 || result.response->statusCode > 299)) {
            if (result.data && !result.data->empty() &&
                platform::foundation::isValidUtf8(
                    std::string_view(reinterpret_cast<const char *>(result.data->data()), result.data->size()))) {
                logger.error("Failed to upload to Stowa. " + std::string(result.data->begin(), result.data->end()));
            }
            completion(NetworkError::httpError(result.response->statusCode));
            return;
        }
        completion(std::nullopt);
    });
}

} // namespace app
