/*
 * Maps each log type to its folder and query value, puts a NetworkError into words, and reads the
 * endpoint's JSON answer into a form. Reading is all or nothing: a wrong shape at any level gives
 * none, not a half-filled form.
 */
#include "app/diagnostics/LogUpload.h"

#include "platform/foundation/JsonCoding.h"

namespace app {

std::string_view logFolder(LogType type) {
    switch (type) {
        case LogType::clientLogs:
            return "logs/client";
        case LogType::metrics:
            return "metrics";
        case LogType::mivo:
            return "logs/mivo";
        case LogType::crashReports:
            return "crashes";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new type is not handled.
    return {};
}

std::string_view fileTypeValue(LogType type) {
    switch (type) {
        case LogType::clientLogs:
            return "log";
        case LogType::metrics:
            return "metric";
        case LogType::mivo:
            return "mivo";
        case LogType::crashReports:
            return "crash_dump";
    }
    return {};
}

std::string NetworkError::description() const {
    switch (kind_) {
        case Kind::httpError:
            // The status code is printed for this kind alone, for example "httpError(403)"; the
            // constructor sets it to 0 for the others.
            return "httpError(" + std::to_string(statusCode_) + ")";
        case Kind::requestFailed:
            return "requestFailed";
        case Kind::unknownError:
            return "unknownError";
        case Kind::decodingError:
            return "decodingError";
    }
    return {};
}

std::optional<StowaPresignedPostResponse> StowaPresignedPostResponse::decode(std::string_view json) {
    platform::foundation::Value root;
    try {
        root = platform::foundation::readJson(json);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // The object check comes before find, so an answer that is a JSON array or a bare text ends as
    // none.
    const auto *params = root.ifObject() != nullptr ? root.find("presignedUploadParams") : nullptr;
    if (params == nullptr || params->ifObject() == nullptr) {
        return std::nullopt;
    }
    const auto *url = params->find("url");
    const auto *fields = params->find("fields");
    if (url == nullptr || url->ifString() == nullptr || fields == nullptr || fields->ifObject() == nullptr) {
        return std::nullopt;
    }
    StowaPresignedPostResponse response;
    response.presignedUploadParams.url = *url->ifString();
    for (const auto &[name, value] : *fields->ifObject()) {
        // One field that is not a text rejects the whole form, even if the fields before it were
        // read.
        if (value.ifString() == nullptr) {
            return std::nullopt;
        }
        response.presignedUploadParams.fields[name] = *value.ifString();
    }
    return response;
}

} // namespace app
