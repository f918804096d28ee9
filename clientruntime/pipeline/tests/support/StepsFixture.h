#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/StandardLogAgent.h"

#include "support/PipelineFixture.h"

#include "platform/async/SyncWait.h"
#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The standard steps run through the orchestrator of PipelineFixture.h: a call whose serialised request a test
// shapes, with the request the engine received kept, and a logger whose records a RecordingHandler keeps.
namespace pipelinetest {

// Every logger made while it lives records into one handler (trace and up unless given a threshold); the agent
// "test" writes through it.
class RecordingLogging {
public:
    explicit RecordingLogging(platform::logging::Level threshold = platform::logging::Level::trace)
        : handler(std::make_shared<testsupport::RecordingHandler>(threshold)) {
        platform::logging::LoggingSystem::resetForTesting();
        platform::logging::LoggingSystem::bootstrap([handler = handler](const std::string &) { return handler; });
        agent = std::make_shared<clientruntime::StandardLogAgent>("test");
    }
    ~RecordingLogging() { platform::logging::LoggingSystem::resetForTesting(); }
    RecordingLogging(const RecordingLogging &) = delete;
    RecordingLogging &operator=(const RecordingLogging &) = delete;

    std::shared_ptr<testsupport::RecordingHandler> handler;
    std::shared_ptr<clientruntime::LogAgent> agent;
};

struct Sent {
    std::shared_ptr<Request> request;   // what the engine received; null when nothing was sent
    std::shared_ptr<Response> response; // what it answered
    std::string error;                  // the call's failure, empty on success
};

// One call through |builder| (an Operation's, with the steps under test added) whose request |shape| finishes after
// the operation's own serialiser; the engine keeps what it receives and answers 200 with the body "ok" and a secret
// header.
inline Sent sendThrough(Builder &builder, std::function<void(clientruntime::HTTPRequestBuilder &)> shape = {}) {
    auto sent = std::make_shared<Sent>();
    if (shape) {
        builder.serialize([shape](const Input &, clientruntime::HTTPRequestBuilder &request, clientruntime::Context &) {
            shape(request);
        });
    }
    builder.executeRequest(
        [sent](std::shared_ptr<Request> request, std::shared_ptr<clientruntime::Context>)
            -> platform::async::Task<std::shared_ptr<Response>> {
            sent->request = request;
            sent->response = std::make_shared<Response>(
                clientruntime::Headers(
                    std::map<std::string, std::string>{{"Set-Cookie", "session=secret"}, {"X-Id", "7"}}),
                clientruntime::HTTPStatusCode::ok,
                clientruntime::ByteStream::data(clientruntime::Data{'o', 'k'}));
            co_return sent->response;
        });
    try {
        (void)platform::async::syncWait(builder.build().execute(Input{"call"}));
    } catch (...) {
        sent->error = platform::core::describeFailure(std::current_exception());
    }
    return *sent;
}

} // namespace pipelinetest
