#include "clientruntime/DeserializeMiddleware.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/foundation/DateFormatter.h"

#include <optional>
#include <string>

namespace clientruntime::deserialization {

void recordEstimatedSkew(const HTTPResponse &response, Context &attributes, const WallClock &now) {
    const std::optional<std::string> date = response.headers().value("Date");
    if (!date) {
        return;
    }
    static const platform::foundation::DateFormatter kFormatter(
        "EEE, dd MMM yyyy HH:mm:ss z", platform::foundation::DateFormatter::Zone::utc);
    const auto current = now();
    double skew = 0;
    if (const auto server = kFormatter.instant(*date)) {
        skew = std::chrono::duration<double>(*server - current).count();
    }
    setEstimatedSkew(attributes, skew);
}

bool isSuccess(HTTPStatusCode statusCode) {
    const int code = static_cast<int>(statusCode);
    return (code >= 200 && code <= 208) || code == 226;
}

platform::async::Task<void> bufferBody(std::shared_ptr<HTTPResponse> response) {
    platform::async::Task<std::optional<Data>> reading = response->body().readData();
    std::optional<Data> bytes = co_await std::move(reading);
    response->setBody(ByteStream::data(std::move(bytes)));
}

} // namespace clientruntime::deserialization
