#pragma once

// What the QUIC transport's tests share: a throw-away PKI, a receiver that writes down what it is handed, and the
// wait for a task's end.

#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportReceiver.h"
#include "platform/testing/TempFolder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::remoting::quictest {

inline void run(const std::vector<std::string> &argv, const std::filesystem::path &folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<const char *> args;
        for (const auto &a : argv) {
            args.push_back(a.c_str());
        }
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(args[0], const_cast<char *const *>(args.data()));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("openssl failed: " + argv.at(1));
    }
}

// Two roots: "ca.pem", which signed "server.pem" (key "server.key") for localhost and 127.0.0.1, and "other-ca.pem",
// which signed nothing here. P-256 keys, as the simulator makes them.
class Pki {
public:
    Pki() {
        const auto &f = folder_.path();
        auto root = [&](const std::string &name) {
            run({"openssl",
                 "req",
                 "-x509",
                 "-newkey",
                 "ec",
                 "-pkeyopt",
                 "ec_paramgen_curve:P-256",
                 "-nodes",
                 "-keyout",
                 name + ".key",
                 "-out",
                 name + ".pem",
                 "-days",
                 "2",
                 "-subj",
                 "/CN=Quorvel " + name,
                 "-addext",
                 "basicConstraints=critical,CA:TRUE",
                 "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"},
                f);
        };
        root("ca");
        root("other-ca");
        run({"openssl",
             "req",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:P-256",
             "-nodes",
             "-keyout",
             "server.key",
             "-out",
             "server.csr",
             "-subj",
             "/CN=localhost"},
            f);
        {
            std::FILE *ext = std::fopen((f / "server.ext").c_str(), "w");
            std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n", ext);
            std::fclose(ext);
        }
        run({"openssl",
             "x509",
             "-req",
             "-in",
             "server.csr",
             "-CA",
             "ca.pem",
             "-CAkey",
             "ca.key",
             "-CAcreateserial",
             "-out",
             "server.pem",
             "-days",
             "2",
             "-extfile",
             "server.ext"},
            f);
    }
    [[nodiscard]] std::string path(const std::string &name) const { return (folder_.path() / name).string(); }

private:
    testsupport::TempFolder folder_;
};

// What a transport delivered, and its close.
class Recorder final : public TransportReceiver {
public:
    void transportReceived(std::span<const std::byte> bytes, bool) override {
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        changed_.notify_all();
    }
    void transportClosed(std::string_view why) override {
        std::lock_guard lock(mutex_);
        closes_.emplace_back(why);
        changed_.notify_all();
    }

    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, done);
    }
    bool waitForBytes(std::size_t n) {
        return waitFor([&] { return bytes_.size() >= n; });
    }
    bool waitForClose() {
        return waitFor([&] { return !closes_.empty(); });
    }
    std::vector<std::byte> bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::vector<std::string> closes() {
        std::lock_guard lock(mutex_);
        return closes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::byte> bytes_;
    std::vector<std::string> closes_;
};

// A task run on the pool to its end: its value, or the description of what it threw.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::string error;
};

template <typename T>
Outcome<T> await(platform::async::Task<T> task, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<platform::async::Task<T>>(std::move(task));
    platform::async::spawn(
        platform::async::ThreadPool::shared(), [outcome, done, shared]() -> platform::async::Task<void> {
            try {
                outcome->value.emplace(co_await std::move(*shared));
            } catch (const std::exception &e) {
                outcome->error = e.what();
            }
            done->store(true);
        });
    if (!platform::async::runMainUntil([&] { return done->load(); }, limit)) {
        throw std::runtime_error("the task did not end in time");
    }
    return *outcome;
}

} // namespace platform::remoting::quictest
