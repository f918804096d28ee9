/*
 * Gives the device tests a client connected to the shared simulator, control requests that steer
 * its instance, and holders for asynchronous results. A DeviceSession resets the instance, points
 * the downloads at a temporary folder, creates the client and by default connects it; its
 * destructor disconnects and waits for the end. Completions write under a mutex into a shared
 * State or an Outcome, and the test polls these through until(). The simulator and the downloads
 * variable belong to the whole process, so sessions must follow one another and not overlap.
 */
#pragma once

// A connected client of the simulator's instance for the device tests, with the helpers they share.
#include "platform/async/SyncWait.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/Mivo.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace devicetest {

using platform::foundation::Value;

// The lambda runs on the first call only, so both transports are registered once, and before a
// DeviceSession creates its client; the statics keep what the registrations return until the
// process ends.
inline testsupport::Simulator &sim() {
    static testsupport::Simulator &s = []() -> testsupport::Simulator & {
        auto &shared = testsupport::Simulator::shared();
        static auto webSocket =
            platform::remoting::WebSocketConnector::registerWith(platform::mivo::Mivo::transports());
        static auto quic = platform::remoting::QuicConnector::registerWith(platform::mivo::Mivo::transports());
        return shared;
    }();
    return s;
}

inline bool until(const std::function<bool()> &predicate, std::chrono::seconds wait = std::chrono::seconds(20)) {
    return platform::async::runMainUntil(predicate, wait);
}

inline Value json(const std::string &text) {
    return platform::foundation::readJson(text);
}

inline Value control(const std::string &method, const std::string &route, const std::string &body = "{}") {
    return sim().control(method, "instance/" + route, method == "GET" ? Value() : json(body));
}

inline std::string sha256(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    return platform::foundation::hexEncoded(std::span<const std::uint8_t>(md, n));
}

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The instance's device log.
inline Value::Array deviceEvents() {
    // Returns a copy, since the pointer leads into the reply, a temporary that goes at the end of
    // this statement.
    return *control("GET", "log").find("devices")->find("events")->ifArray();
}

// A client connected to a freshly reset instance (over WEBSOCKET, or QUIC through the simulator's relay), with the
// program's home and downloads in a temporary folder.
struct DeviceSession {
    // |selection| is 1 for WEBSOCKET and 2 for QUIC. Pass false for |connectNow| to configure the
    // instance between its reset and the connection; connect() is then the test's to call.
    explicit DeviceSession(bool connectNow = true, int selection = 1) {
        sim().reset();
        ::setenv("QUORVEL_DOWNLOADS", downloads().c_str(), 1);
        client = platform::mivo::Client::create(
            "quorvel-client",
            "localhost",
            static_cast<std::uint16_t>(sim().port()),
            static_cast<std::uint16_t>(sim().quicPort()),
            selection,
            std::nullopt,
            "/mivo",
            {},
            sim().caFile().string(),
            0);
        if (connectNow) {
            connect();
        }
    }
    // Waits for the end only after a successful connect; otherwise a failed one could hold the
    // test for another 20 seconds.
    ~DeviceSession() {
        client->disconnect();
        if (connected) {
            (void)until([&] {
                std::lock_guard lock(state->mutex);
                return state->ended;
            });
        }
        ::unsetenv("QUORVEL_DOWNLOADS");
    }

    // The callbacks hold the shared State and not the session, so one that comes late still writes
    // to live memory. A failed ASSERT leaves this method only, with |connected| still false.
    void connect() {
        client->connectAsync(
            {"s-1", "sim-auth-token"},
            std::nullopt,
            std::nullopt,
            [s = state](std::uint32_t) {
                std::lock_guard lock(s->mutex);
                s->ended = true;
            },
            [s = state](std::optional<platform::mivo::MivoError> error) {
                std::lock_guard lock(s->mutex);
                s->completed = true;
                s->ok = !error;
            });
        ASSERT_TRUE(until([&] {
            std::lock_guard lock(state->mutex);
            return state->completed;
        }));
        std::lock_guard lock(state->mutex);
        ASSERT_TRUE(state->ok);
        connected = true;
    }
    bool ended() {
        return until([&] {
            std::lock_guard lock(state->mutex);
            return state->ended;
        });
    }

    [[nodiscard]] std::filesystem::path downloads() const { return home.root() / "Downloads"; }

    struct State {
        std::mutex mutex;
        bool completed = false;
        bool ok = false;
        bool ended = false;
    };
    // Declared first so that it is destroyed last: the session lets go of its client before the
    // folder is removed.
    testsupport::TempHome home;
    std::shared_ptr<State> state = std::make_shared<State>();
    std::shared_ptr<platform::mivo::Client> client;
    bool connected = false;
};

// What a completion handed over, and how often it came.
template <typename T> struct Outcome {
    std::mutex mutex;
    int calls = 0;
    T value{};

    // The handler points at this Outcome, which must outlive each call of it. Repeated calls are
    // counted too, so a test can tell a completion that came twice from one that came once.
    std::function<void(T)> handler() {
        return [this](T v) {
            std::lock_guard lock(mutex);
            ++calls;
            value = std::move(v);
        };
    }
    bool wait() {
        return until([&] {
            std::lock_guard lock(mutex);
            return calls > 0;
        });
    }
    T get() {
        std::lock_guard lock(mutex);
        return value;
    }
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

} // namespace devicetest
