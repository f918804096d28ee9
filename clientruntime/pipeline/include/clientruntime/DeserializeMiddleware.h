#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/HTTPStatusCode.h"

#include "platform/async/Task.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace clientruntime {

// The wall clock the skew is measured against.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The parts of the step that do not depend on the output.
namespace deserialization {

// The response's "Date" minus |now| in seconds (0 for a date that does not parse), stored as the context's estimated
// skew; without the header the entry stays as it was.
void recordEstimatedSkew(const HTTPResponse &response, Context &attributes, const WallClock &now);
// The ten named successes, 200 to 208 and 226.
[[nodiscard]] bool isSuccess(HTTPStatusCode statusCode);
// The whole body read into memory and made the response's body, so that the error decoder may read it often; bounded
// by the response's body ceiling (HTTPResponse::data()).
[[nodiscard]] platform::async::Task<void> bufferBody(std::shared_ptr<HTTPResponse> response);
// A 3xx answer that no error decoder could read: redirects are not followed, and the error says so with the status
// and the Location (an UnknownHTTPServiceError carrying the response); none for any other status.
[[nodiscard]] std::exception_ptr redirectNotFollowed(const std::shared_ptr<HTTPResponse> &response);

} // namespace deserialization

// The response deserialiser: records the clock skew from the response's "Date" header (on error responses too),
// takes the body of a response an earlier step left in the context, then gives the output closure's result for a
// success, its body untouched so that a streaming output stays a stream; any other status has its body read into
// memory and fails with the error the error closure makes. Failures of the body read and of either closure pass
// through.
template <typename Output> struct DeserializeMiddleware {
    using OutputType = Output;
    using ResponseType = HTTPResponse;
    using WireResponseClosure = std::function<platform::async::Task<Output>(std::shared_ptr<HTTPResponse>)>;
    // The error value, as a std::exception_ptr to throw.
    using WireResponseErrorClosure =
        std::function<platform::async::Task<std::exception_ptr>(std::shared_ptr<HTTPResponse>)>;

    DeserializeMiddleware(
        WireResponseClosure wireResponseClosure,
        WireResponseErrorClosure wireResponseErrorClosure,
        WallClock now = std::chrono::system_clock::now)
        : wireResponseClosure(std::move(wireResponseClosure)),
          wireResponseErrorClosure(std::move(wireResponseErrorClosure)), now(std::move(now)) {}

    [[nodiscard]] platform::async::Task<Output>
    deserialize(std::shared_ptr<HTTPResponse> response, std::shared_ptr<Context> attributes) const {
        deserialization::recordEstimatedSkew(*response, *attributes, now);
        if (const std::shared_ptr<HTTPResponse> earlier = httpResponse(*attributes)) {
            response->setBody(earlier->body());
        }
        if (deserialization::isSuccess(response->statusCode())) {
            platform::async::Task<Output> reading = wireResponseClosure(response);
            co_return co_await std::move(reading);
        }
        platform::async::Task<void> buffering = deserialization::bufferBody(response);
        co_await std::move(buffering);
        std::exception_ptr decoded;
        std::exception_ptr undecodable;
        try {
            platform::async::Task<std::exception_ptr> decoding = wireResponseErrorClosure(response);
            decoded = co_await std::move(decoding);
        } catch (...) {
            undecodable = std::current_exception();
        }
        if (undecodable) {
            if (std::exception_ptr redirect = deserialization::redirectNotFollowed(response)) {
                std::rethrow_exception(redirect);
            }
            std::rethrow_exception(undecodable);
        }
        std::rethrow_exception(decoded);
    }

    const std::string id = "Deserialize";
    const WireResponseClosure wireResponseClosure;
    const WireResponseErrorClosure wireResponseErrorClosure;
    const WallClock now;
};

} // namespace clientruntime
