#pragma once
// The viewer's side of the data channel for tests: a CustomChannelMessageSender that carries the bytes over loopback
// TCP to the fake agent of tools/sim/datachannel/agent.py (python3-thrift, started once per test executable) and
// hands what the agent sends back to a receiver on its reader thread, as the viewer does. The frames are described
// in agent.py.

#include "viewer/CustomChannelMessageReceiver.h"
#include "viewer/CustomChannelMessageSender.h"
#include "viewer/ViewerCustomChannel.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/Value.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef QUORVEL_DATACHANNEL_PY
#error "link platform-datachannel-testing"
#endif

namespace services::testsupport {

// The agent process, one per test executable; it stops when the executable ends (its standard input closes).
class FakeAgentProcess {
public:
    static FakeAgentProcess &shared() {
        static FakeAgentProcess process;
        return process;
    }
    [[nodiscard]] int port() const { return port_; }

    ~FakeAgentProcess() {
        if (stdinWrite_ >= 0) {
            ::close(stdinWrite_);
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    FakeAgentProcess() {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("QUORVEL_DATACHANNEL_PY", QUORVEL_DATACHANNEL_PY, 1);
            ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
            ::execl(
                QUORVEL_PYTHON, QUORVEL_PYTHON, QUORVEL_SIM_DIR "/datachannel/agent.py", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdinWrite_ = in[1];
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) {
                continue;
            }
            if (::read(out[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        ::close(out[0]);
        const auto ready = platform::foundation::readJson(line);
        port_ = static_cast<int>(*ready.find("port")->ifInteger());
    }

    pid_t pid_ = -1;
    int stdinWrite_ = -1;
    int port_ = 0;
};

// One connection to the agent: the agent forgets its scripts and records when it is made.
class FakeAgentSender final : public viewer::CustomChannelMessageSender {
public:
    using Value = platform::foundation::Value;
    static constexpr auto kWaitLimit = std::chrono::seconds(10);

    FakeAgentSender() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(FakeAgentProcess::shared().port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot reach the fake agent");
        }
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        reader_ = std::thread([this] { readLoop(); });
        (void)control(R"({"op": "reset"})");
    }

    ~FakeAgentSender() override {
        stop();
        ::close(fd_);
    }

    FakeAgentSender(const FakeAgentSender &) = delete;
    FakeAgentSender &operator=(const FakeAgentSender &) = delete;

    // Ends the connection and waits for the reader thread, so that no delivery is under way once it returns: a
    // receiver may hold the last reference to objects (this sender among them) while it handles a message, and those
    // must not be destroyed on the reader thread. Call it before letting go of them; harmless twice. Not from the
    // reader thread.
    void stop() {
        if (reader_.joinable()) {
            ::shutdown(fd_, SHUT_RDWR);
            reader_.join();
        }
    }

    // Where the agent's messages go; absent: they are counted and dropped.
    void setReceiver(viewer::CustomChannelMessageReceiver *receiver) {
        std::lock_guard lock(mutex_);
        receiver_ = receiver;
    }
    // Every send fails with |message| from now on.
    void refuseWith(std::optional<std::string> message) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(message);
    }
    // Each send returns only once a message from the agent has been delivered after it: the answer beats the
    // send's return.
    void holdSendsUntilAnswered(bool hold) {
        std::lock_guard lock(mutex_);
        holdSends_ = hold;
    }

    viewer::ViewerCommandResult
    sendCustomChannelMessage(const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override {
        std::unique_lock lock(mutex_);
        if (refusal_) {
            return viewer::ViewerCommandResult::failed(*refusal_);
        }
        const auto deliveredBefore = delivered_;
        lock.unlock();
        const std::string text = channel.description();
        std::string body = "M";
        body += static_cast<char>(text.size() >> 8);
        body += static_cast<char>(text.size() & 0xff);
        body += text;
        body.append(data.begin(), data.end());
        writeFrame(body);
        lock.lock();
        ++sent_;
        changed_.notify_all();
        if (holdSends_ && !changed_.wait_for(lock, kWaitLimit, [&] { return delivered_ > deliveredBefore; })) {
            return viewer::ViewerCommandResult::failed("no answer came while the send was held");
        }
        return viewer::ViewerCommandResult::succeeded();
    }

    // Sends one command (JSON text) and returns its result, after every message it made has been delivered.
    Value control(const std::string &command) {
        std::unique_lock lock(mutex_);
        const auto before = results_.size() + taken_;
        lock.unlock();
        writeFrame("C" + command);
        lock.lock();
        if (!changed_.wait_for(lock, kWaitLimit, [&] { return results_.size() + taken_ > before || closed_; }) ||
            results_.empty()) {
            throw std::runtime_error("the fake agent did not answer " + command);
        }
        Value result = platform::foundation::readJson(results_.front());
        results_.pop_front();
        ++taken_;
        const Value *ok = result.find("ok");
        if (ok == nullptr || ok->ifBool() == nullptr || !*ok->ifBool()) {
            throw std::runtime_error(
                "the fake agent refused " + command + ": " + platform::foundation::writeJson(result));
        }
        return result;
    }

    // Scripts the next requests of |kind| ("LaunchApp"); |actions| is a JSON array of actions.
    void script(const std::string &kind, const std::string &actions) {
        (void)control(R"({"op": "script", "kind": ")" + kind + R"(", "actions": )" + actions + "}");
    }
    void release(bool reverse = false) {
        (void)control(std::string(R"({"op": "release", "order": ")") + (reverse ? "reverse" : "sent") + "\"}");
    }
    // Every client message the agent received, as JSON records (fields by name, plus "kind" and "channel").
    [[nodiscard]] Value::Array requests() { return *control(R"({"op": "requests"})").find("requests")->ifArray(); }

    // Blocks until |n| sends in all have left (bounded); false on time-out.
    bool waitForSends(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return sent_ >= n; });
    }
    [[nodiscard]] int sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    void writeFrame(const std::string &body) {
        std::lock_guard lock(writeMutex_);
        std::string frame(4, '\0');
        const auto n = static_cast<std::uint32_t>(body.size());
        frame[0] = static_cast<char>(n >> 24);
        frame[1] = static_cast<char>((n >> 16) & 0xff);
        frame[2] = static_cast<char>((n >> 8) & 0xff);
        frame[3] = static_cast<char>(n & 0xff);
        frame += body;
        std::size_t done = 0;
        while (done < frame.size()) {
            const auto wrote = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (wrote <= 0) {
                throw std::runtime_error("the fake agent went away");
            }
            done += static_cast<std::size_t>(wrote);
        }
    }

    bool readExactly(std::string &into, std::size_t n) {
        into.resize(n);
        std::size_t done = 0;
        while (done < n) {
            const auto got = ::recv(fd_, into.data() + done, n - done, 0);
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    void readLoop() {
        std::string header;
        std::string body;
        while (readExactly(header, 4)) {
            const std::uint32_t n = (std::uint32_t(std::uint8_t(header[0])) << 24) |
                                    (std::uint32_t(std::uint8_t(header[1])) << 16) |
                                    (std::uint32_t(std::uint8_t(header[2])) << 8) | std::uint8_t(header[3]);
            if (!readExactly(body, n) || body.empty()) {
                break;
            }
            if (body[0] == 'R') {
                std::lock_guard lock(mutex_);
                results_.push_back(body.substr(1));
                changed_.notify_all();
                continue;
            }
            const std::size_t length = (std::size_t(std::uint8_t(body[1])) << 8) | std::uint8_t(body[2]);
            const std::string text = body.substr(3, length);
            const auto dot = text.find('.');
            const viewer::ViewerCustomChannel channel(
                text.substr(0, dot), dot == std::string::npos ? "" : text.substr(dot + 1));
            const std::vector<std::uint8_t> data(body.begin() + 3 + static_cast<std::ptrdiff_t>(length), body.end());
            viewer::CustomChannelMessageReceiver *receiver = nullptr;
            {
                std::lock_guard lock(mutex_);
                receiver = receiver_;
            }
            if (receiver != nullptr) {
                receiver->onReceivedCustomChannelMessage(channel, data);
            }
            std::lock_guard lock(mutex_);
            ++delivered_;
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    int fd_ = -1;
    std::thread reader_;
    std::mutex writeMutex_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    viewer::CustomChannelMessageReceiver *receiver_ = nullptr;
    std::optional<std::string> refusal_;
    bool holdSends_ = false;
    int sent_ = 0;
    int delivered_ = 0;
    std::size_t taken_ = 0;
    bool closed_ = false;
    std::deque<std::string> results_;
};

} // namespace services::testsupport
