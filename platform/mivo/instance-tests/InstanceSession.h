#pragma once

// A client of the simulator's instance over loopback TLS, for the instance tests: the simulator (with its QUIC relay)
// once per executable, the WEBSOCKET and QUIC connectors registered.
#include "platform/async/SyncWait.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Mivo.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/FrameSurface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace instancetest {

using namespace platform::mivo;
namespace ui = platform::ui;
using platform::foundation::Value;
using testsupport::Simulator;

inline constexpr auto kWait = std::chrono::seconds(10);
inline const std::string kToken = "sim-auth-token";

inline Simulator &sim() {
    static Simulator &s = []() -> Simulator & {
        // The data channel's fake agent in the instance takes the message classes the build made.
        ::setenv("QUORVEL_DATACHANNEL_PY", QUORVEL_DATACHANNEL_PY, 1);
        auto &shared = Simulator::shared();
        static auto webSocket = platform::remoting::WebSocketConnector::registerWith(Mivo::transports());
        static auto quic = platform::remoting::QuicConnector::registerWith(Mivo::transports());
        Mivo::setProbeOptions({"/mivo", shared.caFile().string()});
        return shared;
    }();
    return s;
}

inline bool until(const std::function<bool()> &predicate) {
    return platform::async::runMainUntil(predicate, kWait);
}

inline Value object(std::initializer_list<std::pair<const char *, Value>> members) {
    Value v = Value::emptyObject();
    for (const auto &[k, m] : members) {
        v.set(k, m);
    }
    return v;
}

// A client of the instance with its handler calls and the library's log lines written down (shared with the handlers,
// which may outlive it). The instance's websocket on the simulator's port, its QUIC on the relay's.
struct Session {
    struct Record {
        std::mutex mutex;
        std::vector<std::optional<MivoError>> completions;
        std::vector<std::uint32_t> reasons;
        std::vector<std::string> logLines;
    };

    explicit Session(int selection = 1, std::optional<ProxyConfig> proxy = std::nullopt) {
        sim().reset();
        Mivo::loggingWithCallback(
            [r = record](std::string_view, auto, std::int32_t, std::string_view line) {
                std::lock_guard lock(r->mutex);
                r->logLines.emplace_back(line);
            },
            0);
        client = Client::create(
            "quorvel-client",
            "localhost",
            static_cast<std::uint16_t>(sim().port()),
            static_cast<std::uint16_t>(sim().quicPort()),
            selection,
            std::move(proxy),
            "/mivo",
            {},
            sim().caFile().string(),
            10000);
        Client::Timings t;
        t.pingInterval = std::chrono::milliseconds(200);
        t.keepAliveTimeout = std::chrono::milliseconds(800);
        client->setTimings(t);
    }
    ~Session() {
        const bool wasConnected = connected();
        client->disconnect();
        if (wasConnected) {
            (void)ended();
        }
        Mivo::loggingWithCallback({}, 0);
    }

    // One attempt, waited for; the client may have had others before.
    void connect(const std::string &token = kToken) {
        std::size_t before = 0;
        {
            std::lock_guard lock(record->mutex);
            before = record->completions.size();
        }
        client->connectAsync(
            {"s-1", token},
            std::string("gateway-token"),
            std::nullopt,
            [r = record](std::uint32_t reason) {
                std::lock_guard lock(r->mutex);
                r->reasons.push_back(reason);
            },
            [r = record](std::optional<MivoError> error) {
                std::lock_guard lock(r->mutex);
                r->completions.push_back(std::move(error));
            });
        ASSERT_TRUE(until([&] {
            std::lock_guard lock(record->mutex);
            return record->completions.size() > before;
        }));
    }
    // The last attempt connected.
    bool connected() {
        std::lock_guard lock(record->mutex);
        return !record->completions.empty() && !record->completions.back().has_value();
    }
    // The last attempt's error.
    std::optional<MivoError> error() {
        std::lock_guard lock(record->mutex);
        return record->completions.at(record->completions.size() - 1);
    }
    bool ended() {
        return until([&] {
            std::lock_guard lock(record->mutex);
            return !record->reasons.empty();
        });
    }
    std::vector<std::uint32_t> reasons() {
        std::lock_guard lock(record->mutex);
        return record->reasons;
    }
    std::vector<std::string> logLines() {
        std::lock_guard lock(record->mutex);
        return record->logLines;
    }

    // Asks for one head of |width| x |height| and maps it onto |surface|, shown at its own size.
    void mapOne(std::uint32_t width, std::uint32_t height) {
        std::atomic<int> changes{0};
        auto token = client->display().layout().observe([&](const auto &, const auto &) { changes.fetch_add(1); });
        ASSERT_TRUE(client->display().requestLayout(*DisplayLayout::create({{"main", true, 0, 0, width, height, 96}})));
        ASSERT_TRUE(until([&] { return changes.load() > 0; }));
        EXPECT_EQ(changes.load(), 1);
        surface->setFrame({{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
        ASSERT_FALSE(client->display().map({{surface, 0}}).has_value());
    }

    static Value log() { return sim().control("GET", "instance/log", Value()); }

    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<Client> client;
    std::shared_ptr<ui::FrameSurface> surface = std::make_shared<ui::FrameSurface>();
};

inline std::uint32_t counterOf(const ui::FrameBuffer::Snapshot &s) {
    return Simulator::frameCounter(s.pixels, s.width);
}

} // namespace instancetest
