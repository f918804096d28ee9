// The work of the SDK's request middlewares that does not depend on the operation's types.
#include "sdkruntime/ByteStreamCopy.h"
#include "sdkruntime/KexoSdkInvocationIdMiddleware.h"
#include "sdkruntime/KexoSdkRequestMiddleware.h"
#include "sdkruntime/TazuStowaErrorWith200StatusXMLMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/xml/Reader.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sdkruntime {

namespace {

constexpr const char *kSdkRequestSource = "TazuClientRuntime/KexoSdkRequestMiddleware";
constexpr const char *kRequestFunction = "addHeader(builder:context:)";

// The pattern writes 'Z' as literal text, so the formatter must work in UTC for the suffix to be
// true. The static is built once, on the first call, and concurrent first calls wait for it.
const platform::foundation::DateFormatter &ttlFormatter() {
    static const platform::foundation::DateFormatter formatter(
        "yyyyMMdd'T'HHmmss'Z'", platform::foundation::DateFormatter::Zone::utc);
    return formatter;
}

} // namespace

std::string newInvocationId() {
    std::string text = platform::foundation::Uuid::random().uuidString();
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The first attempt reports only its number and the maximum. Later ones start with a ttl, which is
// the current time plus the estimated skew plus the socket time-out. With no skew, a 60 second
// time-out and a clock at 12:00:00 UTC, attempt 2 of 3 gives a ttl ending in "T120100Z", then ";
// attempt=2; max=3".
std::string kexoSdkRequestValue(
    int attempt, int maxRetries, const clientruntime::Context &context, std::chrono::system_clock::time_point now) {
    if (attempt == 1) {
        return "attempt=1; max=" + std::to_string(maxRetries);
    }
    const std::shared_ptr<clientruntime::LogAgent> logger = context.getLogger();
    std::optional<double> skew = clientruntime::estimatedSkew(context);
    if (!skew) {
        if (logger) {
            logger->info(
                std::string("Estimated skew not found; defaulting to zero."),
                kSdkRequestSource,
                kRequestFunction,
                __LINE__);
        }
        skew = 0;
    }
    std::optional<double> timeout = clientruntime::socketTimeout(context);
    if (!timeout) {
        if (logger) {
            logger->info(
                std::string("Socket timeout value not found; defaulting to 60 seconds."),
                kSdkRequestSource,
                kRequestFunction,
                __LINE__);
        }
        timeout = 60;
    }
    // A skew or time-out that is no number adds nothing, rather than a time no formatter can write.
    double offset = *skew + *timeout;
    // Testing the sum covers both inputs at once, including infinities of opposite sign that add
    // up to NaN. std::llround has no defined result for such values.
    if (!std::isfinite(offset)) {
        offset = 0;
    }
    // The offset is in seconds and is rounded to whole milliseconds, so 1.2346 adds 1235 ms.
    const auto ttl = std::chrono::time_point_cast<std::chrono::milliseconds>(now) +
                     std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(offset * 1000)));
    return "ttl=" + ttlFormatter().string(ttl) + "; attempt=" + std::to_string(attempt) +
           "; max=" + std::to_string(maxRetries);
}

// Builds a body of the same kind as the given one around bytes that were already read from it.
// Without bytes the given body itself is returned, and a noStream body stays as it is even when
// bytes are passed.
clientruntime::ByteStream copy(const clientruntime::ByteStream &body, std::optional<clientruntime::Data> bytes) {
    if (!bytes) {
        return body;
    }
    switch (body.kind()) {
        case clientruntime::ByteStream::Case::data:
            return clientruntime::ByteStream::data(std::move(bytes));
        case clientruntime::ByteStream::Case::stream:
            return clientruntime::ByteStream::stream(
                std::make_shared<clientruntime::BufferedStream>(std::move(*bytes), true));
        case clientruntime::ByteStream::Case::noStream:
            return body;
    }
    return body;
}

// Gives a 200 response the error status when its body is an XML document whose root is "Error", so
// that a failure reported under a success status is seen as one. Other statuses return at once
// with their body unread.
platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>> errorWith200StatusResponse(
    std::shared_ptr<clientruntime::HTTPResponse> response, clientruntime::HTTPStatusCode errorStatusCode) {
    if (response->statusCode() != clientruntime::HTTPStatusCode::ok) {
        co_return response;
    }
    const clientruntime::ByteStream body = response->body();
    platform::async::Task<std::optional<clientruntime::Data>> reading = body.readData();
    std::optional<clientruntime::Data> bytes = co_await std::move(reading);
    if (!bytes) {
        co_return response;
    }
    const std::shared_ptr<clientruntime::xml::Reader> root = clientruntime::xml::Reader::from(*bytes);
    // The root must be examined before the bytes are moved into the restored body below.
    const clientruntime::HTTPStatusCode status =
        root->nodeInfo().name() == "Error" ? errorStatusCode : response->statusCode();
    // Reading can use up a stream, so the body is rebuilt from the bytes for whoever reads it
    // next. This is needed for ordinary 200 responses too, not only for those whose status
    // changes.
    clientruntime::ByteStream restored = copy(body, std::move(bytes));
    co_return response->copy(std::nullopt, std::move(restored), status);
}

} // namespace sdkruntime
