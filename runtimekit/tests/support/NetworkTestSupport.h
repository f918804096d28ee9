#pragma once

// The facade's network objects for a test: loops, a resolver and a bootstrap that a fixture makes and waits to see
// gone; requests whose closures record what their stream heard; tasks run to their end; and, through the C HTTP
// tests' harness, the loopback peers (the HTTP/1.1 and the scripted HTTP/2 peer, nghttpd, the test PKI).

#include "runtimekit/ByteBuffer.h"
#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/EventLoopGroup.h"
#include "runtimekit/HTTP2Request.h"
#include "runtimekit/HTTPClientConnection.h"
#include "runtimekit/HTTPClientConnectionManager.h"
#include "runtimekit/HTTPRequest.h"
#include "runtimekit/HTTPRequestOptions.h"
#include "runtimekit/HostResolver.h"

#include "support/h2_harness.h"

#include <platform/async/SyncWait.h>
#include <platform/async/Task.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runtimekit::testsupport {

using iotest::Signal;

constexpr auto kWait = std::chrono::milliseconds(30000);

// Runs |task| to its end on the calling thread.
template <typename T> T await(platform::async::Task<T> task) {
    return platform::async::syncWait(std::move(task));
}

// The code of the CommonRunTimeError that |body| throws; 0 when it throws none.
template <typename Body> int errorCodeOf(Body &&body) {
    try {
        body();
    } catch (const CommonRunTimeError &error) {
        return error.crtError().code;
    }
    return 0;
}
template <typename T> int errorCodeOf(platform::async::Task<T> task) {
    return errorCodeOf([&] { (void)await(std::move(task)); });
}

// Counts the runs of a shutdown callback and wakes a waiter.
struct ShutdownProbe {
    std::atomic<int> runs{0};
    Signal done;
    [[nodiscard]] std::function<void()> callback() {
        return [this] {
            ++runs;
            done.set();
        };
    }
};

// One event-loop group (two loops), a default resolver and a bootstrap over them. TearDown lets them go and waits
// for the group's shutdown, which comes only once everything made over them (managers, connections) has gone: a
// test lets go of its objects before it ends.
class Network : public ::testing::Test {
protected:
    void SetUp() override {
        group = std::make_shared<EventLoopGroup>(2, groupShutdown.callback());
        resolver = HostResolver::makeDefault(*group, 8, 30);
        bootstrap = std::make_shared<ClientBootstrap>(*group, *resolver);
    }
    void TearDown() override {
        bootstrap.reset();
        resolver.reset();
        group.reset();
        EXPECT_TRUE(groupShutdown.done.wait(kWait)) << "something made over the loops is still alive";
        logger.reset();
    }

    // Options for a pool of plain HTTP/1.1 connections to 127.0.0.1:|port|.
    [[nodiscard]] HTTPClientConnectionOptions connectionOptions(std::uint32_t port) const {
        HTTPClientConnectionOptions options;
        options.clientBootstrap = bootstrap;
        options.hostName = "127.0.0.1";
        options.port = port;
        options.maxConnections = 4;
        return options;
    }

    ShutdownProbe groupShutdown;
    std::shared_ptr<EventLoopGroup> group;
    std::shared_ptr<HostResolver> resolver;
    std::shared_ptr<ClientBootstrap> bootstrap;
    // A test's C log capture, set before it makes anything that logs; it goes after the loops.
    std::unique_ptr<httptest::CapturingLogger> logger;
};

// What one stream's closures heard, in order. The closures hold it, so it outlives the stream object; read it
// after done().
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    [[nodiscard]] static std::shared_ptr<Exchange> make() { return std::make_shared<Exchange>(); }

    // Closures over this exchange for |request|.
    [[nodiscard]] HTTPRequestOptions options(std::shared_ptr<HTTPRequestBase> request, bool manualWrites = false);

    [[nodiscard]] bool wait() { return complete_.wait(kWait); }

    // "interim <status>", "response <status>", "body", "trailer", "complete <status>" or "failed <error name>", a
    // run of body pieces as one "body".
    [[nodiscard]] std::vector<std::string> events() const;
    [[nodiscard]] std::vector<HTTPHeader> headers() const;
    [[nodiscard]] std::vector<HTTPHeader> interimHeaders() const;
    [[nodiscard]] std::vector<HTTPHeader> trailers() const;
    [[nodiscard]] std::string body() const;
    // The value of the first response header of that name (exact case), or "".
    [[nodiscard]] std::string header(const std::string &name) const;
    // The completion's C error, 0 after a success.
    [[nodiscard]] int error() const;
    [[nodiscard]] int completions() const { return completions_; }

    // Runs on the connection's thread when the main header block arrives (a test's way to throw there).
    std::function<void()> onResponse;

private:
    void note(const std::string &event);

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<HTTPHeader> headers_;
    std::vector<HTTPHeader> interimHeaders_;
    std::vector<HTTPHeader> trailers_;
    std::string body_;
    int error_ = -1;
    std::atomic<int> completions_{0};
    Signal complete_;
};

inline HTTPRequestOptions Exchange::options(std::shared_ptr<HTTPRequestBase> request, bool manualWrites) {
    auto self = shared_from_this();
    HTTPRequestOptions options;
    options.request = std::move(request);
    options.onInterimResponse = [self](std::uint32_t status, const std::vector<HTTPHeader> &headers) {
        std::lock_guard lock(self->mutex_);
        self->interimHeaders_.insert(self->interimHeaders_.end(), headers.begin(), headers.end());
        self->events_.push_back("interim " + std::to_string(status));
    };
    options.onResponse = [self](std::uint32_t status, const std::vector<HTTPHeader> &headers) {
        if (self->onResponse) {
            self->onResponse();
        }
        std::lock_guard lock(self->mutex_);
        self->headers_ = headers;
        self->events_.push_back("response " + std::to_string(status));
    };
    options.onIncomingBody = [self](std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(self->mutex_);
        self->body_.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        if (self->events_.empty() || self->events_.back() != "body") {
            self->events_.push_back("body");
        }
    };
    options.onTrailer = [self](const std::vector<HTTPHeader> &headers) {
        std::lock_guard lock(self->mutex_);
        self->trailers_ = headers;
        self->events_.push_back("trailer");
    };
    options.onStreamComplete = [self](const HTTPStreamResult &result) {
        {
            std::lock_guard lock(self->mutex_);
            if (const auto *status = std::get_if<std::uint32_t>(&result)) {
                self->error_ = 0;
                self->events_.push_back("complete " + std::to_string(*status));
            } else {
                const CRTError &error = std::get<CommonRunTimeError>(result).crtError();
                self->error_ = error.code;
                self->events_.push_back("failed " + error.name);
            }
        }
        ++self->completions_;
        self->complete_.set();
    };
    options.http2ManualDataWrites = manualWrites;
    return options;
}

inline std::vector<std::string> Exchange::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}
inline std::vector<HTTPHeader> Exchange::headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}
inline std::vector<HTTPHeader> Exchange::interimHeaders() const {
    std::lock_guard lock(mutex_);
    return interimHeaders_;
}
inline std::vector<HTTPHeader> Exchange::trailers() const {
    std::lock_guard lock(mutex_);
    return trailers_;
}
inline std::string Exchange::body() const {
    std::lock_guard lock(mutex_);
    return body_;
}
inline std::string Exchange::header(const std::string &name) const {
    std::lock_guard lock(mutex_);
    for (const HTTPHeader &header : headers_) {
        if (header.name == name) {
            return header.value;
        }
    }
    return {};
}
inline int Exchange::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// An HTTP/1.1 request to the loopback peers.
inline std::shared_ptr<HTTPRequest>
http1Request(const std::string &method, const std::string &path, std::vector<HTTPHeader> headers = {}) {
    headers.insert(headers.begin(), HTTPHeader{"Host", "127.0.0.1"});
    return std::make_shared<HTTPRequest>(method, path, headers);
}

// An HTTP/2 request with its pseudo-headers.
inline std::shared_ptr<HTTP2Request> http2Request(
    const std::string &method,
    const std::string &path,
    const std::string &scheme,
    std::vector<HTTPHeader> headers = {}) {
    std::vector<HTTPHeader> all = {
        {":method", method}, {":scheme", scheme}, {":authority", "127.0.0.1"}, {":path", path}};
    all.insert(all.end(), headers.begin(), headers.end());
    return std::make_shared<HTTP2Request>(all);
}

[[nodiscard]] inline std::vector<std::uint8_t> textBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Two hexadecimal digits a byte.
[[nodiscard]] inline std::vector<std::uint8_t> bytesFromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

} // namespace runtimekit::testsupport
