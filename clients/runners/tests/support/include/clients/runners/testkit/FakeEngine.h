#pragma once

// An in-process HTTP engine: it records every request it is sent (with its body read out) and answers each from a
// script, in order, then with the last scripted answer again (200 with "{}" when nothing is scripted). A benchmark's
// engine, sent a request for every turn, keeps none (Recording::none): the record would grow for the whole run.

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"

#include "platform/async/Task.h"

#include <algorithm>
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
    enum class Recording { everyRequest, none };

    explicit FakeEngine(std::vector<ScriptedAnswer> script = {}, Recording recording = Recording::everyRequest)
        : script_(std::move(script)), recording_(recording) {}

    platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>>
    send(std::shared_ptr<clientruntime::HTTPRequest> request) override {
        const clientruntime::ByteStream body = request->body();
        platform::async::Task<std::optional<clientruntime::Data>> reading = body.readData();
        const std::optional<clientruntime::Data> bytes = co_await reading;
        // The script is not changed after construction: an answer is read in place, only the turn is taken under
        // the lock (with the record, so that the n-th request recorded is the one given the n-th answer).
        static const ScriptedAnswer kUnscripted;
        std::size_t turn = 0;
        {
            std::lock_guard hold(mutex_);
            if (recording_ == Recording::everyRequest) {
                sent_.push_back(
                    SentRequest{request, bytes ? std::string(bytes->begin(), bytes->end()) : std::string()});
            }
            turn = next_++;
        }
        const ScriptedAnswer &answer = script_.empty() ? kUnscripted : script_[std::min(turn, script_.size() - 1)];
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
    const std::vector<ScriptedAnswer> script_;
    const Recording recording_;
    std::size_t next_ = 0;
    std::vector<SentRequest> sent_;
};

} // namespace clients::runners::testkit
