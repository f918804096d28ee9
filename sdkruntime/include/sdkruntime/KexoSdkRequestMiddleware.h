#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Clock.h"

#include <chrono>
#include <memory>
#include <string>

namespace sdkruntime {

// The "kexo-sdk-request" value of an attempt: "attempt=1; max=N" for the first; for later ones
// "ttl=yyyyMMddTHHmmssZ; attempt=K; max=N", the time to live being |now| plus the context's estimated skew (0 when
// absent) plus its socket time-out (60 s when absent), each default logged at info through the context's logger.
[[nodiscard]] std::string kexoSdkRequestValue(
    int attempt, int maxRetries, const clientruntime::Context &context, std::chrono::system_clock::time_point now);

// Sets "kexo-sdk-request" before each attempt is signed: added on the first attempt, replaced on later ones. One
// object per operation call, shared by its attempts (add it as a std::shared_ptr); the attempts run one after
// another, so the counter needs no lock.
template <typename InputType, typename OutputType>
class KexoSdkRequestMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const int maxRetries;
    int attempt = 0;
    [[nodiscard]] std::string id() const { return "KexoSdkRequest"; }

    // The wall time is |wallNow| when the call starts, moving on as |clock| moves.
    explicit KexoSdkRequestMiddleware(
        int maxRetries,
        platform::async::Clock &clock = platform::async::Clock::system(),
        std::chrono::system_clock::time_point wallNow = std::chrono::system_clock::now())
        : maxRetries(maxRetries), clock_(clock), clockAtStart_(clock.now()), wallAtStart_(wallNow) {}

    platform::async::Task<void> modifyBeforeSigning(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        std::shared_ptr<clientruntime::Context> attributes = context->getAttributes();
        addHeader(*builder, *attributes);
        context->updateRequest(builder->build());
        co_return;
    }

    void addHeader(clientruntime::HTTPRequestBuilder &builder, const clientruntime::Context &context) {
        ++attempt;
        const std::chrono::system_clock::time_point now =
            wallAtStart_ +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(clock_.now() - clockAtStart_);
        const std::string value = kexoSdkRequestValue(attempt, maxRetries, context, now);
        if (attempt == 1) {
            builder.withHeader("kexo-sdk-request", value);
        } else {
            builder.updateHeader("kexo-sdk-request", value);
        }
    }

private:
    platform::async::Clock &clock_;
    const platform::async::Clock::TimePoint clockAtStart_;
    const std::chrono::system_clock::time_point wallAtStart_;
};

} // namespace sdkruntime
