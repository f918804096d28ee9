// libFuzzer target: the reconnect settings the Mivo adapter reads from a server's extension data. Beyond the
// sanitizers' findings, the run stops when the reading throws, when it writes other than one line, when that line is
// not one of its own texts (a token or any other part of the server's text in a log line), when a text it refuses
// changes a setting, or when its closing line names other settings than the adapter holds.
#include "protocols/MivoProtocolAdapter.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/ProtocolStateMachine.h"

#include "platform/logging/Logger.h"
#include "platform/testing/RecordingHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using platform::logging::Level;

struct Rig {
    Rig() {
        auto configuration = std::make_shared<protocols::MivoProtocolConfiguration>(
            "quorvel",
            "instance.example",
            443,
            "/mivo",
            8443,
            protocols::ProtocolTransportSelection::AUTO,
            std::nullopt,
            true,
            false,
            "session-id",
            "auth-token",
            std::nullopt,
            false,
            std::vector<protocols::ProtocolConnectionEndpoint>{},
            std::vector<protocols::ProtocolCustomChannel>{},
            protocols::ProtocolProxyType::System,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt);
        adapter = std::make_shared<protocols::MivoProtocolAdapter>(
            configuration,
            std::weak_ptr<protocols::ProtocolCustomChannelDelegate>(),
            std::weak_ptr<protocols::ProtocolDisplayLayoutChangeDelegate>(),
            std::weak_ptr<protocols::ProtocolAVStateChangeDelegate>(),
            std::weak_ptr<protocols::ProtocolKeyboardShortcutDelegate>(),
            std::weak_ptr<protocols::ProtocolNotificationHandlerDelegate>(),
            std::make_shared<protocols::ProtocolStateMachine>(std::weak_ptr<protocols::ProtcolStateChangeDelegate>()),
            nullptr,
            nullptr,
            protocols::ProtocolShortcutsMap{},
            platform::logging::Logger("fuzz", records));
    }

    [[nodiscard]] auto settings() const {
        return std::make_tuple(adapter->reconnectEnabled(), adapter->reconnectTimeout(), adapter->hasReconnectToken());
    }

    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<protocols::MivoProtocolAdapter> adapter;
};

// The lines that leave the settings as they were.
bool refusal(Level level, const std::string &message) {
    const std::pair<Level, const char *> lines[] = {
        {Level::debug, "Server extension data is empty and cannot be used to extract reconnect Info"},
        {Level::warning, "serverExtensionString could not be converted to UTF8"},
        {Level::warning, "serverExtension data could not be deserialized"},
        {Level::debug, "serverExtension data does not have reconnectInfo"},
        {Level::warning, "reconnectInfo could not be converted to dictionary"},
    };
    for (const auto &[l, m] : lines) {
        if (level == l && message == m) {
            return true;
        }
    }
    return false;
}

void extract(Rig &rig, const std::string &text) {
    const auto before = rig.settings();
    rig.records->clear();
    try {
        rig.adapter->extractReconnectInfo(text);
    } catch (...) {
        __builtin_trap(); // the reading never fails
    }
    const auto lines = rig.records->entries();
    if (lines.size() != 1) {
        __builtin_trap();
    }
    const auto &line = lines[0];
    if (refusal(line.level, line.message)) {
        if (rig.settings() != before) {
            __builtin_trap();
        }
        return;
    }
    const auto [enabled, timeout, token] = rig.settings();
    const std::string closing =
        "ReconnectInfo extracted from server extension data (enabled: " + std::string(enabled ? "true" : "false") +
        ", timeOut: " + std::to_string(timeout) + ")";
    if (line.level != Level::info || line.message != closing) {
        __builtin_trap();
    }
}

} // namespace

// The first byte says whether the settings are all set before the text is read (else all cleared); the rest is the
// server's extension text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Rig rig;
    if (size == 0) {
        return 0;
    }
    extract(rig, R"({"reconnectInfo": {"reconnectEnabled": false, "reconnectTimeout": 0, "reconnectToken": ""}})");
    if ((data[0] & 1) != 0) {
        extract(
            rig, R"({"reconnectInfo": {"reconnectEnabled": true, "reconnectTimeout": 300, "reconnectToken": "t"}})");
    }
    extract(rig, std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    return 0;
}
