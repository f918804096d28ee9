/*
 * Helpers for handling a response: they estimate the clock skew from its Date header, tell success
 * from failure by status code, read the body to its end and turn a redirect into an error.
 */
#include "clientruntime/DeserializeMiddleware.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/UnknownHTTPServiceError.h"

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
    // Seconds by which the server is ahead of the local clock: 12:00:30 against 12:00:00 gives 30,
    // and a server that is behind gives a negative value. A Date that cannot be parsed is recorded
    // as 0, while a missing one leaves the context as it was.
    double skew = 0;
    if (const auto server = kFormatter.instant(*date)) {
        skew = std::chrono::duration<double>(*server - current).count();
    }
    setEstimatedSkew(attributes, skew);
}

// Not the whole 2xx range: 209 to 225 and 227 to 299 count as failures.
bool isSuccess(HTTPStatusCode statusCode) {
    const int code = static_cast<int>(statusCode);
    return (code >= 200 && code <= 208) || code == 226;
}

platform::async::Task<void> bufferBody(std::shared_ptr<HTTPResponse> response) {
    // Bounded by the response's body ceiling.
    platform::async::Task<Data> reading = response->data();
    (void)co_await std::move(reading);
}

// Returns the error instead of throwing it, and null for a status outside 300 to 399, so the
// caller has to test the result and raise it.
std::exception_ptr redirectNotFollowed(const std::shared_ptr<HTTPResponse> &response) {
    const int code = rawValue(response->statusCode());
    if (code < 300 || code > 399) {
        return nullptr;
    }
    const std::optional<std::string> location = response->headers().value("Location");
    return std::make_exception_ptr(UnknownHTTPServiceError(
        response,
        "the service answered with the redirect " + std::to_string(code) +
            (location ? " to " + *location : std::string(" without a Location")) + ", which is not followed"));
}

} // namespace clientruntime::deserialization
