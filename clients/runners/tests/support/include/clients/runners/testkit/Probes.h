/*
 * Records what interceptors and loggers are given while a client runs, so that a test can compare
 * it afterwards. The providers create Probe objects that all write to one Journal, which makes the
 * order of hooks across several probes visible in a single list. LogRecordingTelemetry does the
 * same for log messages through the loggers it hands out. Both stores are guarded by a mutex,
 * since hooks and loggers may be called from several threads.
 */
#pragma once

// Interceptor providers whose interceptors write down what they see: their name and hook in a shared journal, the
// operation's context at readBeforeExecution, and which headers the request already holds when it is handed to
// modifyBeforeRetryLoop and modifyBeforeTransmit.

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/HttpInterceptorProvider.h"
#include "clientruntime/InterceptorProvider.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/LoggerProvider.h"
#include "clientruntime/TelemetryProvider.h"

#include "clientruntime/DefaultTelemetry.h"

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clients::runners::testkit {

// Shared by the providers and the probes they create, each holding a shared pointer, so it lives
// as long as the last of them. Only the lines have locking accessors; whoever reads contexts or
// interceptorsMade takes the mutex or waits until the operations are over.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<clientruntime::Context>> contexts;
    // Counts the create() calls of ProbeProvider only; HttpProbeProvider does not add to it.
    int interceptorsMade = 0;

    void add(std::string line) {
        std::lock_guard hold(mutex);
        lines.push_back(std::move(line));
    }
    // Returns a copy, so the caller can go through the lines while probes keep adding to the
    // journal.
    std::vector<std::string> copy() {
        std::lock_guard hold(mutex);
        return lines;
    }
};

class Probe final : public clientruntime::ErasedInterceptor {
public:
    using Request = clientruntime::HTTPRequest;
    using Response = clientruntime::HTTPResponse;

    Probe(std::string name, std::shared_ptr<Journal> journal) : name_(std::move(name)), journal_(std::move(journal)) {}

    platform::async::Task<void> readBeforeExecution(
        std::shared_ptr<clientruntime::BeforeSerialization<std::any, std::any, Request, Response>> context) override {
        journal_->add(name_ + " readBeforeExecution");
        // Taken only after add() has returned, because add() locks the same mutex and std::mutex
        // is not recursive. The body has no co_await, so the lock is never held across a
        // suspension.
        std::lock_guard hold(journal_->mutex);
        journal_->contexts.push_back(context->getAttributes());
        co_return;
    }
    platform::async::Task<void> modifyBeforeSerialization(
        std::shared_ptr<clientruntime::MutableInput<std::any, std::any, Request, Response>>) override {
        journal_->add(name_ + " modifyBeforeSerialization");
        co_return;
    }
    platform::async::Task<void> modifyBeforeRetryLoop(
        std::shared_ptr<clientruntime::MutableRequest<std::any, std::any, Request, Response>> context) override {
        // For a probe named "a" and a request holding only Content-Type, the line reads "a
        // modifyBeforeRetryLoop +Content-Type".
        journal_->add(name_ + " modifyBeforeRetryLoop" + headersSeen(*context->getRequest()));
        co_return;
    }
    platform::async::Task<void> modifyBeforeTransmit(
        std::shared_ptr<clientruntime::MutableRequest<std::any, std::any, Request, Response>> context) override {
        journal_->add(name_ + " modifyBeforeTransmit" + headersSeen(*context->getRequest()));
        co_return;
    }

private:
    // Goes through a fixed list of names, so the text has the same order however the request
    // stores its headers: one with User-Agent and X-Kexo-Target gives " +X-Kexo-Target
    // +User-Agent". Values are not recorded, and a request with none of the four gives an empty
    // text.
    static std::string headersSeen(const Request &request) {
        std::string seen;
        for (const char *header : {"X-Kexo-Target", "Content-Type", "kexo-sdk-invocation-id", "User-Agent"}) {
            if (request.headers().value(header)) {
                seen += std::string(" +") + header;
            }
        }
        return seen;
    }

    std::string name_;
    std::shared_ptr<Journal> journal_;
};

class ProbeProvider final : public clientruntime::InterceptorProvider {
public:
    ProbeProvider(std::string name, std::shared_ptr<Journal> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {}
    // Gives a new probe on each call, so the count tells how many interceptors were asked for. The
    // inner block releases the lock before the probe is made.
    std::shared_ptr<clientruntime::ErasedInterceptor> create() override {
        {
            std::lock_guard hold(journal_->mutex);
            ++journal_->interceptorsMade;
        }
        return std::make_shared<Probe>(name_, journal_);
    }

private:
    std::string name_;
    std::shared_ptr<Journal> journal_;
};

// Creates the same Probe through the HTTP provider interface, so its lines differ from those of a
// ProbeProvider only by the name given.
class HttpProbeProvider final : public clientruntime::HttpInterceptorProvider {
public:
    HttpProbeProvider(std::string name, std::shared_ptr<Journal> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {}
    std::shared_ptr<clientruntime::ErasedInterceptor> create() override {
        return std::make_shared<Probe>(name_, journal_);
    }

private:
    std::string name_;
    std::shared_ptr<Journal> journal_;
};

// Every log record of the loggers it gives, whatever their name; meters, tracers and contexts are the default
// no-op ones.
class LogRecordingTelemetry final : public clientruntime::TelemetryProvider {
public:
    class Agent final : public clientruntime::LogAgent {
    public:
        explicit Agent(std::string name, LogRecordingTelemetry *owner) : name_(std::move(name)), owner_(owner) {}
        [[nodiscard]] const std::string &name() const override { return name_; }
        // Records the message at whatever level it is logged; the level, metadata and source
        // position are dropped.
        void
        log(clientruntime::LogAgentLevel,
            Message message,
            clientruntime::Deferred<std::optional<Metadata>>,
            clientruntime::Deferred<std::string>,
            std::string_view,
            std::string_view,
            std::uint64_t) const override {
            std::lock_guard hold(owner_->mutex_);
            // The message is evaluated while the lock is held, so it must not itself log through
            // this telemetry or ask it for a logger, which would lock the mutex twice.
            owner_->lines_.push_back(message());
        }

    private:
        std::string name_;
        // Not owning: the telemetry object must outlive every logger it has given out.
        LogRecordingTelemetry *owner_;
    };

    class Loggers final : public clientruntime::LoggerProvider {
    public:
        explicit Loggers(LogRecordingTelemetry *owner) : owner_(owner) {}
        std::shared_ptr<clientruntime::LogAgent> getLogger(std::string_view name) override {
            std::lock_guard hold(owner_->mutex_);
            // Each request is noted, so a name asked for twice appears twice.
            owner_->names_.emplace_back(name);
            return std::make_shared<Agent>(std::string(name), owner_);
        }

    private:
        LogRecordingTelemetry *owner_;
    };

    const std::shared_ptr<clientruntime::TelemetryContextManager> &contextManager() const override {
        return clientruntime::DefaultTelemetry::provider()->contextManager();
    }
    const std::shared_ptr<clientruntime::LoggerProvider> &loggerProvider() const override { return loggers_; }
    const std::shared_ptr<clientruntime::MeterProvider> &meterProvider() const override {
        return clientruntime::DefaultTelemetry::provider()->meterProvider();
    }
    const std::shared_ptr<clientruntime::TracerProvider> &tracerProvider() const override {
        return clientruntime::DefaultTelemetry::provider()->tracerProvider();
    }

    [[nodiscard]] std::vector<std::string> lines() const {
        std::lock_guard hold(mutex_);
        return lines_;
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::lock_guard hold(mutex_);
        return names_;
    }

private:
    // Mutable because log(), lines() and names() are const and still need to lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> names_;
    // Loggers only stores the pointer, so passing this during construction is fine. The pointer is
    // fixed to this object, which the mutex member keeps from being copied or moved.
    std::shared_ptr<clientruntime::LoggerProvider> loggers_ = std::make_shared<Loggers>(this);
};

} // namespace clients::runners::testkit
