#pragma once

// The service simulator (tools/sim/sim.py) for tests that link platform-foundation: started once per test
// executable, scripted through its control routes, stopped when the executable ends (its standard input closes).
// An executable built with QUORVEL_QUIC_RELAY (the path of tools/quic-relay's program) gets the simulator's QUIC
// relay too.

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/net/UrlSession.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUORVEL_PYTHON
#error "QUORVEL_PYTHON comes from the build: the test executables of quorvel_module() have it"
#endif

namespace testsupport {

class Simulator {
public:
    using Value = platform::foundation::Value;

    // The one simulator of this test executable.
    static Simulator &shared() {
        static Simulator simulator;
        return simulator;
    }

    [[nodiscard]] const std::string &portalUrl() const { return portalUrl_; }
    [[nodiscard]] const std::filesystem::path &caFile() const { return caFile_; }
    [[nodiscard]] int port() const { return port_; }
    // The port of the listener on ::1 (same portal and instance), or 0 without one.
    [[nodiscard]] int ipv6Port() const { return ipv6Port_; }
    // The QUIC relay's UDP port on 127.0.0.1 in front of the instance, or 0 without it.
    [[nodiscard]] int quicPort() const { return quicPort_; }
    // Whether session answers and portal pages offer QUIC (the relay's endpoint, UDP preferred); reset() ends it.
    void offerQuic(bool offer) {
        Value body = Value::emptyObject();
        body.set("offer", Value(offer));
        (void)control("POST", "quic", body);
    }
    // The URL of |path| on the simulator ("/api/catalog").
    [[nodiscard]] std::string url(const std::string &path) const {
        return "https://localhost:" + std::to_string(port_) + path;
    }

    // The ready line's members, such as "updates" (the update host and its public keys) and "uploads".
    [[nodiscard]] const Value &ready() const { return ready_; }
    [[nodiscard]] std::string readyText(const std::string &member, const std::string &key) const {
        return *ready_.find(member)->find(key)->ifString();
    }

    void reset() { (void)control("POST", "reset", Value::emptyObject()); }

    // The frame counter the instance draws along the top of every head, read from the head's BGRX pixels (|width|
    // pixels a row): 32 blocks of 8 x 8 pixels, most significant bit first, white for 1.
    [[nodiscard]] static std::uint32_t frameCounter(std::span<const std::byte> pixels, std::uint32_t width) {
        std::uint32_t value = 0;
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            const auto at = (std::size_t{4} * width + bit * 8 + 4) * 4;
            value = (value << 1) | (static_cast<unsigned>(pixels[at]) > 127 ? 1u : 0u);
        }
        return value;
    }

    // Puts an update into a feed of the update host (tools/sim/updates.py); |update| is its JSON object.
    void publishUpdate(const std::string &update) {
        (void)control("POST", "update", platform::foundation::readJson(update));
    }

    // The storage's form posts since the last reset, as the simulator parsed them.
    [[nodiscard]] Value::Array uploads() {
        Value answer = control("GET", "uploads", Value());
        return *answer.find("uploads")->ifArray();
    }

    // |answers| is a JSON array of answers (tools/sim/README.md).
    void script(const std::string &method, const std::string &path, const std::string &answers, bool repeat = false) {
        Value body = Value::emptyObject();
        body.set("method", Value(method));
        body.set("path", Value(path));
        body.set("answers", platform::foundation::readJson(answers));
        body.set("repeat", Value(repeat));
        (void)control("POST", "script", body);
    }

    void expectCredentials(const std::string &csrfName, const std::string &csrfValue, const Value &cookies) {
        Value csrf = Value::emptyObject();
        csrf.set("name", Value(csrfName));
        csrf.set("value", Value(csrfValue));
        Value body = Value::emptyObject();
        body.set("csrf", csrf);
        body.set("cookies", cookies);
        (void)control("POST", "portal", body);
    }

    // The requests recorded since the last reset.
    [[nodiscard]] Value::Array requests() {
        Value answer = control("GET", "requests", Value());
        const Value *list = answer.find("requests");
        return list != nullptr && list->ifArray() != nullptr ? *list->ifArray() : Value::Array{};
    }

    // The value of the first header |name| (any case) of a recorded request; empty when absent.
    [[nodiscard]] static std::string header(const Value &request, const std::string &name) {
        for (const Value &pair : *request.find("headers")->ifArray()) {
            const auto &items = *pair.ifArray();
            if (strcasecmp(items[0].ifString()->c_str(), name.c_str()) == 0) {
                return *items[1].ifString();
            }
        }
        return {};
    }

    Value control(const std::string &method, const std::string &route, const Value &body) {
        platform::net::UrlRequest request(*platform::foundation::Url::parse(url("/_sim/" + route)));
        request.httpMethod = method;
        if (!body.isNull()) {
            std::string text = platform::foundation::writeJson(body);
            request.httpBody = std::vector<std::uint8_t>(text.begin(), text.end());
        }
        auto result = platform::async::syncWait(session_->load(std::move(request)));
        if (result.error || !result.response || result.response->statusCode != 200) {
            throw std::runtime_error("simulator control " + route + " failed");
        }
        return platform::foundation::readJson(std::string(result.data->begin(), result.data->end()));
    }

    ~Simulator() {
        if (stdinWrite_ >= 0) {
            ::close(stdinWrite_);
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    Simulator() {
        int in[2];
        int out[2];
        // Close-on-exec: a process the test starts later (a web engine's) must not keep the simulator's standard
        // input open, or the simulator never sees it close and the test never ends.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
#ifdef QUORVEL_QUIC_RELAY
            ::execl(
                QUORVEL_PYTHON,
                QUORVEL_PYTHON,
                QUORVEL_SIM_SCRIPT,
                "--quic-relay",
                QUORVEL_QUIC_RELAY,
                static_cast<char *>(nullptr));
#else
            ::execl(QUORVEL_PYTHON, QUORVEL_PYTHON, QUORVEL_SIM_SCRIPT, static_cast<char *>(nullptr));
#endif
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdinWrite_ = in[1];
        std::string line = readLine(out[0]);
        ::close(out[0]);
        ready_ = platform::foundation::readJson(line);
        const Value &ready = ready_;
        port_ = static_cast<int>(*ready.find("port")->ifInteger());
        caFile_ = *ready.find("caFile")->ifString();
        if (const Value *v6 = ready.find("ipv6Port"); v6 != nullptr && v6->ifInteger() != nullptr) {
            ipv6Port_ = static_cast<int>(*v6->ifInteger());
        }
        if (const Value *quic = ready.find("quic"); quic != nullptr && quic->find("port") != nullptr) {
            quicPort_ = static_cast<int>(*quic->find("port")->ifInteger());
        }
        portalUrl_ = *ready.find("portal")->find("api")->ifString();
        platform::net::UrlSessionConfiguration configuration;
        configuration.caFile = caFile_;
        configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
        configuration.timeoutInterval = std::chrono::seconds(10);
        session_ = platform::net::UrlSession::create(configuration);
    }

    static std::string readLine(int fd) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) {
                continue;
            }
            if (::read(fd, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        throw std::runtime_error("the simulator did not get ready");
    }

    Value ready_;
    pid_t pid_ = -1;
    int stdinWrite_ = -1;
    int port_ = 0;
    int ipv6Port_ = 0;
    int quicPort_ = 0;
    std::filesystem::path caFile_;
    std::string portalUrl_;
    std::shared_ptr<platform::net::UrlSession> session_;
};

} // namespace testsupport
