#include "clientruntime/SdkHttpClient.h"

#include "clientruntime/CancellationContextKeys.h"
#include "clientruntime/HTTPContextKeys.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Continuation.h"
#include "platform/async/Executor.h"
#include "platform/async/Spawn.h"
#include "platform/logging/LoggingSystem.h"

#include <atomic>
#include <exception>

namespace clientruntime {

namespace {

using platform::async::Task;
using Response = std::shared_ptr<HTTPResponse>;

// The transmit step and the engine's send once a call can be cancelled: the first of the engine's outcome and the
// cancellation resumes the step.
struct TransmitRace {
    explicit TransmitRace(platform::async::Continuation<Response> continuation)
        : continuation(std::move(continuation)) {}
    bool settle() noexcept { return !settled.exchange(true, std::memory_order_acq_rel); }

    platform::async::Continuation<Response> continuation;
    std::atomic<bool> settled{false};
    platform::async::CancellationRegistration registration;
};

// From now on a cancel of the call also stops the transfer of |response|'s body, so that nothing keeps receiving
// for a caller that gave up.
void cancelTransferWith(const platform::async::CancellationToken &token, const Response &response) {
    auto registration = std::make_shared<platform::async::CancellationRegistration>(
        token.onCancel([weak = std::weak_ptr<HTTPResponse>(response)] {
            if (auto held = weak.lock()) {
                held->cancelTransfer();
            }
        }));
    response->keepWhileAlive(std::move(registration));
}

// Runs on detached when the call is cancelled first: it holds the engine until the send ends, and a response that
// comes too late has its transfer stopped at once.
Task<void> runSend(
    [[maybe_unused]] std::shared_ptr<HTTPClient> engine,
    Task<Response> sending,
    std::shared_ptr<TransmitRace> race,
    platform::async::CancellationToken token) {
    try {
        Response response = co_await std::move(sending);
        if (race->settle()) {
            cancelTransferWith(token, response);
            race->continuation.resume(std::move(response));
        } else {
            response->cancelTransfer();
        }
    } catch (...) {
        if (race->settle()) {
            race->continuation.resumeThrowing(std::current_exception());
        }
    }
    race->registration.reset();
}

} // namespace

SdkHttpClient::SdkHttpClient(std::shared_ptr<HTTPClient> engine, const std::shared_ptr<HttpClientConfiguration> &)
    : engine_(std::move(engine)) {
    if (!engine_) {
        platform::logging::fatalError("SdkHttpClient needs an engine");
    }
}

platform::async::Task<std::shared_ptr<HTTPResponse>>
SdkHttpClient::execute(std::shared_ptr<HTTPRequest> request, std::shared_ptr<Context> attributes) {
    // The frame holds the engine, so an engine let go of meanwhile by its configuration lives until its answer.
    const std::shared_ptr<HTTPClient> engine = engine_;
    const platform::async::CancellationToken token = cancellation(*attributes);
    token.throwIfCancelled();
    auto sent = shouldForceH2(*attributes) && engine->supportsForcedHTTP2()
                    ? engine->executeHTTP2Request(std::move(request))
                    : engine->send(std::move(request));
    if (!token.canBeCancelled()) {
        co_return co_await std::move(sent);
    }
    co_return co_await platform::async::withContinuation<Response>([&](platform::async::Continuation<Response> c) {
        auto race = std::make_shared<TransmitRace>(std::move(c));
        Task<void> running = runSend(engine, std::move(sent), race, token);
        race->registration = token.onCancel([race] {
            if (race->settle()) {
                race->continuation.resumeThrowing(std::make_exception_ptr(platform::async::CancellationError()));
            }
        });
        platform::async::spawn(platform::async::currentExecutorOrPool(), std::move(running));
    });
}

} // namespace clientruntime
