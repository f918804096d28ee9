#pragma once

// An in-process HTTP engine: it records every request it is sent (with its body read out) and answers each from a
// script, in order, then with the last scripted answer again (200 with "{}" when nothing is scripted).

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"

#include "platform/async/Task.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clients::runners::testkit {

struct ScriptedAnswer {
    int status = 200;
    std::string body = "{}";
    std::map<std::string, std::string> headers;
};

struct SentRequest {
    std::shared_ptr<clientruntime::HTTPRequest> request;
    std::string body;
};

class FakeEngine final : public clientruntime::HTTPClient {
public:
    explicit FakeEngine(std::vector<ScriptedAnswer> script = {}) : script_(std::move(script)) {}

    platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>>
    send(std::shared_ptr<clientruntime::HTTPRequest> request) override {
        const clientruntime::ByteStream body = request->body();
        platform::async::Task<std::optional<clientruntime::Data>> reading = body.readData();
        const std::optional<clientruntime::Data> bytes = co_await reading;
        ScriptedAnswer answer;
        {
            std::lock_guard hold(mutex_);
            sent_.push_back(SentRequest{request, bytes ? std::string(bytes->begin(), bytes->end()) : std::string()});
            if (!script_.empty()) {
                answer = script_[std::min(next_, script_.size() - 1)];
                ++next_;
            }
        }
        co_return std::make_shared<clientruntime::HTTPResponse>(
            clientruntime::Headers(answer.headers),
            static_cast<clientruntime::HTTPStatusCode>(answer.status),
            clientruntime::ByteStream::data(clientruntime::Data(answer.body.begin(), answer.body.end())));
    }

    [[nodiscard]] std::vector<SentRequest> sent() const {
        std::lock_guard hold(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ScriptedAnswer> script_;
    std::size_t next_ = 0;
    std::vector<SentRequest> sent_;
};

} // namespace clients::runners::testkit
