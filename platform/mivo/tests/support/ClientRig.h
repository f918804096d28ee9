/*
 * Joins a Client to a MemoryConnector, so that a test can run whole sessions without a network.
 * The constructor registers the connector and the log callback before it creates the client;
 * connect() then starts a session whose handlers append to the shared Record. completed(),
 * connectOk() and ended() pump the main thread until that record shows what they wait for.
 */
#pragma once

#include "platform/async/SyncWait.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/Mivo.h"
#include "platform/remoting/TransportFactory.h"

#include "support/ScriptedServer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::mivo::testsupport {

// A client of the library over memory transports to scripted servers, with every handler call and log line written
// down.
struct ClientRig {
    // What the handlers write into: shared with them, since a session may report after the rig is gone.
    struct Record {
        std::mutex mutex;
        std::vector<std::optional<MivoError>> completions;
        std::vector<std::uint32_t> reasons;
        std::vector<std::string> logLines;
    };

    explicit ClientRig(
        int selection = 1,
        std::function<void(ScriptedServer &)> configure = {},
        std::optional<ProxyConfig> proxy = std::nullopt) {
        // Has to be in place before the first connection, since the connector runs it on each new
        // server before attaching it.
        connector->configure = std::move(configure);
        Mivo::transports().setConnector(remoting::TransportKind::webSocket, connector);
        Mivo::loggingWithCallback(
            [r = rec](std::string_view, auto, std::int32_t, std::string_view line) {
                std::lock_guard lock(r->mutex);
                r->logLines.emplace_back(line);
            },
            0);
        client = Client::create(
            "quorvel-client",
            "instance.test",
            8443,
            8444,
            selection,
            std::move(proxy),
            "/mivo",
            {},
            std::nullopt,
            10000);
        Client::Timings t;
        // Four ping intervals fit into one keep-alive timeout, and both are far below the 5 s that
        // until() allows.
        t.pingInterval = std::chrono::milliseconds(100);
        t.keepAliveTimeout = std::chrono::milliseconds(400);
        client->setTimings(t);
    }
    ~ClientRig() { Mivo::loggingWithCallback({}, 0); }

    // The default token equals ScriptedServer::expectedToken, so a plain connect() is accepted;
    // another token gets the refused hello.
    void connect(std::string token = "secret-token", std::optional<std::string> extension = "secret-gateway-token") {
        client->connectAsync(
            {"session-1", std::move(token)},
            std::move(extension),
            std::nullopt,
            [r = rec](std::uint32_t reason) {
                std::lock_guard lock(r->mutex);
                r->reasons.push_back(reason);
            },
            [r = rec](std::optional<MivoError> error) {
                std::lock_guard lock(r->mutex);
                r->completions.push_back(std::move(error));
            });
    }
    // Pumps the main thread until |predicate| holds (at most 5 s).
    static bool until(const std::function<bool()> &predicate) {
        return platform::async::runMainUntil(predicate, std::chrono::seconds(5));
    }
    bool completed() {
        // The predicate takes the lock afresh at each check and the caller holds none, because the
        // handlers need the same mutex to record anything.
        return until([&] {
            std::lock_guard lock(mutex);
            return !completions.empty();
        });
    }
    bool connectOk() {
        if (!completed()) {
            return false;
        }
        std::lock_guard lock(mutex);
        // A completion handler that has run twice by now counts as a failure, even if neither call
        // carried an error.
        return completions.size() == 1 && !completions[0].has_value();
    }
    bool ended() {
        return until([&] {
            std::lock_guard lock(mutex);
            return !reasons.empty();
        });
    }
    // The server of the newest connection, so after a reconnect this is another object than
    // before; null until a connection is made.
    [[nodiscard]] std::shared_ptr<ScriptedServer> server() const { return connector->server(); }

    // Must stay declared above the references below: members are initialised in declaration order,
    // and those bind into *rec.
    std::shared_ptr<Record> rec = std::make_shared<Record>();
    std::mutex &mutex = rec->mutex;
    std::vector<std::optional<MivoError>> &completions = rec->completions;
    std::vector<std::uint32_t> &reasons = rec->reasons;
    std::vector<std::string> &logLines = rec->logLines;
    std::shared_ptr<MemoryConnector> connector = std::make_shared<MemoryConnector>();
    std::shared_ptr<Client> client;
};

} // namespace platform::mivo::testsupport
