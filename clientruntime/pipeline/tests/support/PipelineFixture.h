#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"
#include "clientruntime/OrchestratorBuilder.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"

#include "support/RecordingTelemetry.h"

#include "platform/async/Task.h"
#include "platform/core/Error.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// An operation of the tests' own over HTTP: its input names a path, the serialiser writes it as a request to
// example.com, the in-process engine answers with the request's path (and its "x-signed" header) as the body, and
// the deserialiser makes that the output. Every step and hook writes its name into one Trace.
namespace pipelinetest {

struct Input {
    std::string name;
};
struct Output {
    std::string value;
    bool operator==(const Output &) const = default;
};

using Request = clientruntime::HTTPRequest;
using Response = clientruntime::HTTPResponse;
using CallContext = clientruntime::DefaultInterceptorContext<Input, Output, Request, Response>;
using Builder = clientruntime::OrchestratorBuilder<Input, Output, Request, Response>;
using TypedInterceptor = clientruntime::Interceptor<Input, Output, Request, Response>;

// A failure of the tests' own, naming where it was thrown.
class Failure : public platform::core::Error {
public:
    explicit Failure(std::string where) : where(std::move(where)) {}
    [[nodiscard]] std::string description() const override { return "failed at " + where; }
    const std::string where;
};

class Trace {
public:
    void add(std::string entry) {
        std::lock_guard hold(mutex_);
        entries_.push_back(std::move(entry));
    }
    [[nodiscard]] std::vector<std::string> entries() const {
        std::lock_guard hold(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard hold(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Writes every hook into the trace; throws Failure at the hook named |failAt|.
class TraceInterceptor : public TypedInterceptor {
public:
    TraceInterceptor(std::shared_ptr<Trace> trace, std::string failAt = {})
        : trace_(std::move(trace)), failAt_(std::move(failAt)) {}

#define PIPELINETEST_HOOK(hook, Hook, View)                                                                            \
    platform::async::Task<void> hook(std::shared_ptr<clientruntime::View<Input, Output, Request, Response>>)           \
        override {                                                                                                     \
        trace_->add(#hook);                                                                                            \
        if (failAt_ == #hook) {                                                                                        \
            throw Failure(#hook);                                                                                      \
        }                                                                                                              \
        co_return;                                                                                                     \
    }
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(PIPELINETEST_HOOK)
#undef PIPELINETEST_HOOK

private:
    std::shared_ptr<Trace> trace_;
    std::string failAt_;
};

inline clientruntime::Attributes rpcAttributes() {
    clientruntime::Attributes attributes;
    attributes.set(clientruntime::OrchestratorMetricsAttributesKeys::service, "Sync");
    attributes.set(clientruntime::OrchestratorMetricsAttributesKeys::method, "ListRecords");
    return attributes;
}

inline std::string bodyText(const clientruntime::ByteStream &body) {
    const clientruntime::Data *data = body.data();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// The operation, each step tracing itself and failing with Failure when its name is |failAt|. The clock counts one
// second a reading. The engine answers every request alike; the signer adds "x-signed: yes".
struct Operation {
    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::shared_ptr<testsupport::RecordingTelemetry> provider = std::make_shared<testsupport::RecordingTelemetry>();
    std::string failAt;
    int failures = -1; // how often failAt fails; -1: always
    bool selectsNoScheme = false;
    std::string host = "example.com";
    std::atomic<int> sent{0};
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);

    void step(const std::string &name) {
        trace->add(name);
        if (failAt == name && failures != 0) {
            --failures;
            throw Failure(name);
        }
    }

    Builder builder() {
        Builder builder;
        builder.telemetry(std::make_shared<clientruntime::OrchestratorTelemetry>(provider, rpcAttributes(), "sync"))
            .clock([now = now] { return now->fetch_add(1.0) + 1.0; })
            .serialize(
                [this](const Input &input, clientruntime::HTTPRequestBuilder &request, clientruntime::Context &) {
                    step("serialize");
                    request.withHost(host)
                        .withPath("/" + input.name)
                        .withBody(clientruntime::ByteStream::data(clientruntime::Data{'b', 'o', 'd', 'y'}));
                })
            .selectAuthScheme(
                [this](std::shared_ptr<clientruntime::Context>)
                    -> platform::async::Task<std::optional<clientruntime::SelectedAuthScheme>> {
                    step("select");
                    if (selectsNoScheme) {
                        co_return std::nullopt;
                    }
                    co_return clientruntime::SelectedAuthScheme{"wrenfold.auth#sigv4", nullptr, std::nullopt, nullptr};
                })
            .applyEndpoint(
                [this](
                    std::shared_ptr<Request> request,
                    std::optional<clientruntime::SelectedAuthScheme>,
                    std::shared_ptr<clientruntime::Context>) -> platform::async::Task<std::shared_ptr<Request>> {
                    step("endpoint");
                    co_return request;
                })
            .applySigner(
                [this](
                    std::shared_ptr<Request> request,
                    std::optional<clientruntime::SelectedAuthScheme>,
                    std::shared_ptr<clientruntime::Context>) -> platform::async::Task<std::shared_ptr<Request>> {
                    step("sign");
                    co_return request->toBuilder()->withHeader("x-signed", "yes").build();
                })
            .executeRequest(
                [this](std::shared_ptr<Request> request, std::shared_ptr<clientruntime::Context>)
                    -> platform::async::Task<std::shared_ptr<Response>> {
                    step("transmit");
                    ++sent;
                    const std::string signedHeader = request->headers().value("x-signed").value_or("no");
                    const std::string text = request->path() + " signed=" + signedHeader;
                    co_return std::make_shared<Response>(
                        clientruntime::Headers(),
                        clientruntime::HTTPStatusCode::ok,
                        clientruntime::ByteStream::data(clientruntime::Data(text.begin(), text.end())));
                })
            .deserialize(
                [this](std::shared_ptr<Response> response, std::shared_ptr<clientruntime::Context>)
                    -> platform::async::Task<Output> {
                    step("deserialize");
                    co_return Output{bodyText(response->body())};
                });
        return builder;
    }
};

} // namespace pipelinetest
