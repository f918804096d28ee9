// The log-upload endpoint's answer, the JSON object "presignedUploadParams" with "url" and "fields", read into the
// form and the form's multipart body built from it. A form that reads must read again the same from the JSON it is
// written back as, and its body must split at the boundary into one part a field, in order, then the file's: each
// field's name quoted on one header line without a quote or a line break of its own, its value and the file's bytes
// as they were.
#include "app/diagnostics/LogUpload.h"
#include "app/diagnostics/QuorvelPresignedUpload.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using app::QuorvelLogFileStowaUploader;
using app::StowaPresignedPostResponse;

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

constexpr std::string_view kBoundary = "4A0F6A52-1D0B-4E35-9C77-2B8E5D6C1F30";
constexpr std::string_view kFileName = "client_app_1700000000.log";
constexpr std::string_view kContents = "line one\r\n--not-a-boundary\r\n";

std::string writtenBack(const StowaPresignedPostResponse &form) {
    platform::foundation::Value fields = platform::foundation::Value::emptyObject();
    for (const auto &[name, value] : form.presignedUploadParams.fields) {
        fields.set(name, value);
    }
    platform::foundation::Value params;
    params.set("url", form.presignedUploadParams.url);
    params.set("fields", std::move(fields));
    platform::foundation::Value root;
    root.set("presignedUploadParams", std::move(params));
    return platform::foundation::writeJson(root);
}

// A quoted name with the part header's escapes undone; only meaningful for a name without '%' of its own.
std::string unescaped(std::string_view quoted) {
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const std::string_view rest = quoted.substr(i);
        if (rest.starts_with("%22") || rest.starts_with("%0D") || rest.starts_with("%0A")) {
            out += rest[2] == '2' ? '"' : rest[2] == 'D' ? '\r' : '\n';
            i += 2;
        } else {
            out += quoted[i];
        }
    }
    return out;
}

void checkBody(const StowaPresignedPostResponse &form, std::string_view body) {
    const std::string delimiter = "--" + std::string(kBoundary);
    const std::string closing = "\r\n" + delimiter + "--\r\n";
    check(body.starts_with(delimiter + "\r\n") && body.ends_with(closing));
    std::vector<std::string_view> parts;
    std::string_view rest = body.substr(delimiter.size() + 2, body.size() - delimiter.size() - 2 - closing.size());
    const std::string between = "\r\n" + delimiter + "\r\n";
    for (std::size_t at = rest.find(between); at != std::string_view::npos; at = rest.find(between)) {
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + between.size());
    }
    parts.push_back(rest);
    check(parts.size() == form.presignedUploadParams.fields.size() + 1);
    std::size_t i = 0;
    for (const auto &[name, value] : form.presignedUploadParams.fields) {
        const std::string_view part = parts[i++];
        const std::string_view opening = "Content-Disposition: form-data; name=\"";
        const std::size_t headerEnd = part.find("\r\n\r\n");
        check(part.starts_with(opening) && headerEnd != std::string_view::npos && part[headerEnd - 1] == '"');
        const std::string_view quoted = part.substr(opening.size(), headerEnd - 1 - opening.size());
        check(quoted.find_first_of("\"\r\n") == std::string_view::npos);
        check(name.find('%') != std::string::npos || unescaped(quoted) == name);
        check(part.substr(headerEnd + 4) == value);
    }
    const std::string fileHeader = "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                                   std::string(kFileName) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    check(parts.back() == fileHeader + std::string(kContents));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char *>(data), size);
    const auto form = StowaPresignedPostResponse::decode(answer);
    if (!form) {
        return 0;
    }
    const auto again = StowaPresignedPostResponse::decode(writtenBack(*form));
    check(
        again && again->presignedUploadParams.url == form->presignedUploadParams.url &&
        again->presignedUploadParams.fields == form->presignedUploadParams.fields);
    (void)QuorvelLogFileStowaUploader::postUrl(*form);
    const std::string body = QuorvelLogFileStowaUploader::formBody(*form, kFileName, kContents, kBoundary);
    // A value holding the boundary would split its part; the real boundary is a fresh random one for every post.
    for (const auto &[name, value] : form->presignedUploadParams.fields) {
        if (value.find(kBoundary) != std::string::npos || name.find(kBoundary) != std::string::npos) {
            return 0;
        }
    }
    checkBody(*form, body);
    return 0;
}
