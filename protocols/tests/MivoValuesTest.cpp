// The Mivo adapter's values: its configuration, the layout and probe conversions, the reconnect information read
// from the server's extension data, and the library's logging set-up.
#include "protocols/MivoConversions.h"
#include "protocols/MivoProtocolAdapter.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/ProtocolAdapterFactory.h"
#include "protocols/ProtocolConfigurationError.h"

#include "platform/mivo/Mivo.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace protocolstest::mivovalues {

using namespace protocols;
using platform::logging::Level;
using Case = ProtocolConfigurationError::Case;

// The arguments of one configuration, valid unless a case changes them.
struct Args {
    std::string clientName = "quorvel";
    std::string host = "instance.example";
    std::uint16_t quicPort = 443;
    std::optional<std::string> webUrlPath = "/mivo";
    std::uint16_t webPort = 8443;
    ProtocolTransportSelection transport = ProtocolTransportSelection::AUTO;
    std::string sessionId = "session-secret-id";
    std::string authToken = "token-secret";
    std::optional<std::string> extensionData = "extension-secret";
    std::vector<ProtocolConnectionEndpoint> endpoints;
    ProtocolProxyType proxyType = ProtocolProxyType::System;
    std::optional<std::string> proxyHost;
    std::optional<std::uint16_t> proxyPort;
    std::optional<std::string> proxyUsername;
    std::optional<std::string> proxyPassword;

    [[nodiscard]] MivoProtocolConfiguration make() const {
        return MivoProtocolConfiguration(
            clientName,
            host,
            quicPort,
            webUrlPath,
            webPort,
            transport,
            std::nullopt,
            true,
            false,
            sessionId,
            authToken,
            extensionData,
            false,
            endpoints,
            {},
            proxyType,
            proxyHost,
            proxyPort,
            proxyUsername,
            proxyPassword);
    }
};

ProtocolConnectionEndpoint endpoint(std::string host, std::string sessionId) {
    return {
        ProtocolTransportType::WebSocket,
        true,
        std::move(host),
        0,
        "/p",
        0,
        std::move(sessionId),
        "endpoint-token-secret",
        ProtocolIpVersion::Ipv6,
        "endpoint-extension-secret"};
}

TEST(MivoProtocolConfiguration, ValidatesItsSingleEndpointInOrder) {
    struct Row {
        const char *name;
        void (*change)(Args &);
        std::optional<Case> error;
        const char *text;
    };
    using S = ProtocolTransportSelection;
    const Row rows[] = {
        {"valid", [](Args &) {}, std::nullopt, ""},
        {"blank client name first",
         [](Args &a) {
             a.clientName = " ";
             a.host = "";
         },
         Case::invalidClientName,
         "Protocol clientName   configuration is invalid"},
        {"blank host", [](Args &a) { a.host = " \n"; }, Case::invalidHost, ""},
        {"UDP without QUIC port",
         [](Args &a) {
             a.transport = S::UDP;
             a.quicPort = 0;
         },
         Case::invalidPort,
         "Protocol Quic port: 0 is invalid"},
        {"TCP without QUIC port",
         [](Args &a) {
             a.transport = S::TCP;
             a.quicPort = 0;
         },
         std::nullopt,
         ""},
        {"TCP without web port",
         [](Args &a) {
             a.transport = S::TCP;
             a.webPort = 0;
         },
         Case::invalidWebPort,
         ""},
        {"AUTO with one port", [](Args &a) { a.quicPort = 0; }, std::nullopt, ""},
        {"AUTO without ports",
         [](Args &a) {
             a.quicPort = 0;
             a.webPort = 0;
         },
         Case::invalidPort,
         ""},
        {"blank session id", [](Args &a) { a.sessionId = "\t"; }, Case::invalidSessionId, ""},
        {"blank token", [](Args &a) { a.authToken = ""; }, Case::invalidAuthToken, ""},
        {"extended endpoints skip the checks",
         [](Args &a) {
             a.host = "";
             a.quicPort = 0;
             a.webPort = 0;
             a.sessionId = "";
             a.authToken = "";
             a.endpoints = {endpoint("", "")};
         },
         std::nullopt,
         ""},
        {"custom proxy without port",
         [](Args &a) {
             a.proxyType = ProtocolProxyType::Custom;
             a.proxyHost = "proxy";
         },
         Case::invalidProxy,
         "Protocol Proxy with type: Custom, host: proxy, port: 0  is invalid"},
        {"custom proxy with an empty host",
         [](Args &a) {
             a.proxyType = ProtocolProxyType::Custom;
             a.proxyHost = "";
             a.proxyPort = 3128;
         },
         std::nullopt,
         ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Args args;
        row.change(args);
        if (!row.error) {
            EXPECT_NO_THROW((void)args.make());
            continue;
        }
        try {
            (void)args.make();
            ADD_FAILURE() << "no error";
        } catch (const ProtocolConfigurationError &e) {
            EXPECT_EQ(e.errorCase(), *row.error);
            if (*row.text != '\0') {
                EXPECT_EQ(e.description(), row.text);
            }
        }
    }
}

TEST(MivoProtocolConfiguration, StoresNormalisedValuesAndDescribesThemWithoutSecrets) {
    struct PathRow {
        std::optional<std::string> given;
        std::string stored;
    };
    const PathRow paths[] = {
        {std::nullopt, ""}, {" //desktop/app ", "/desktop/app"}, {"desktop", "/desktop"}, {"///", "/"}, {"/", "/"}};
    for (const auto &row : paths) {
        Args args;
        args.webUrlPath = row.given;
        auto config = args.make();
        EXPECT_EQ(config.webUrlPath(), std::optional<std::string>(row.stored));
    }

    Args args;
    args.proxyType = ProtocolProxyType::Custom;
    args.proxyHost = "proxy.example";
    args.proxyPort = 3128;
    args.proxyUsername = "  ";
    args.proxyPassword = "proxy-password-secret";
    auto config = args.make();
    EXPECT_EQ(config.protocolType(), ProtocolType::Mivo);
    EXPECT_EQ(config.port(), 443);
    EXPECT_EQ(config.sessionTarget()->sessionId(), "session-secret-id");
    EXPECT_EQ(config.sessionTarget()->connectionTag(), "");
    EXPECT_EQ(config.proxyConfig()->proxyUsername(), std::optional<std::string>(""));
    EXPECT_EQ(config.proxyConfig()->proxyPassword(), std::optional<std::string>(""));
    EXPECT_EQ(
        config.description(),
        "{host: instance.example, port: 443, webPort: 8443, transport: AUTO, proxy: {proxyType: Custom, host: "
        "proxy.example, port: 3128}}");

    Args system;
    system.proxyHost = "ignored";
    system.proxyPort = 1;
    auto systemConfig = system.make();
    EXPECT_EQ(systemConfig.proxyConfig()->proxyType(), ProtocolProxyType::System);
    EXPECT_FALSE(systemConfig.proxyConfig()->proxyHost().has_value());
    EXPECT_FALSE(systemConfig.proxyConfig()->proxyPort().has_value());

    Args named = args;
    named.proxyUsername = " user ";
    auto namedConfig = named.make();
    EXPECT_EQ(namedConfig.proxyConfig()->proxyUsername(), std::optional<std::string>("user"));
    EXPECT_EQ(namedConfig.proxyConfig()->proxyPassword(), std::optional<std::string>("proxy-password-secret"));

    // A copy is the adapter's per-endpoint configuration: changing it leaves the original alone.
    MivoProtocolConfiguration copy(config);
    copy.sessionTarget()->setSessionId("other");
    EXPECT_EQ(config.sessionTarget()->sessionId(), "session-secret-id");

    const auto text = endpoint("gateway.example", "session-secret-id").description();
    EXPECT_EQ(
        text,
        "{transport: WebSocket, isZentroGateway: true, host: gateway.example, port: 0, webUrlPath, /p, webPort: 0, "
        "ipVersion: Ipv6}");
    for (const auto &description : {text, config.description(), namedConfig.description()}) {
        for (const char *secret : {"secret", "user"}) {
            EXPECT_EQ(description.find(secret), std::string::npos) << description;
        }
    }
}

TEST(MivoConversions, CarryLayoutsBothWaysAndDescribeThem) {
    DisplayLayout layout({
        std::make_shared<DisplayHead>("Left", 5, true, 0, 0, 1920, 1080, 96),
        std::make_shared<DisplayHead>("Right", 9, false, 1920, 0, 0, 0, 0),
    });
    layout.heads[1]->rotation = ScreenRotation::Degree90;
    auto library = toMivoCocoaDisplayLayout(layout);
    ASSERT_TRUE(library.has_value());
    ASSERT_EQ(library->heads().size(), 2u);
    EXPECT_EQ(library->heads()[1], (platform::mivo::DisplayHead{"Right", false, 1920, 0, 0, 0, 0}));
    const std::string text = "\thead[Left]: {x: 0, y: 0, size: 1920x1080, isPrimary: true, dpi: 96},\n"
                             "\thead[Right]: {x: 1920, y: 0, size: 0x0, isPrimary: false, dpi: 0}";
    EXPECT_EQ(toString(*library), text);

    auto back = toDisplayLayout(*library);
    ASSERT_EQ(back->heads.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back->heads[i]->receivedIndex, i);
        EXPECT_EQ(back->heads[i]->rotation, ScreenRotation::Degree0);
        EXPECT_EQ(back->heads[i]->name, layout.heads[i]->name);
        EXPECT_EQ(back->heads[i]->toString(), layout.heads[i]->toString());
    }
    EXPECT_EQ(back->toString(), text);
    EXPECT_EQ(toString(platform::mivo::DisplayLayout()), "");

    // More heads than the library takes: no library layout.
    std::vector<std::shared_ptr<DisplayHead>> many;
    for (int i = 0; i < 17; ++i) {
        many.push_back(std::make_shared<DisplayHead>("h", i, i == 0, 0, 0, 10, 10, 96));
    }
    EXPECT_FALSE(toMivoCocoaDisplayLayout(DisplayLayout(many)).has_value());
}

TEST(MivoConversions, ProbeTargetsBracketIPv6LiteralsAndReadThemBack) {
    using T = ProtocolTransportType;
    using V = ProtocolIpVersion;
    struct Row {
        std::string host;
        std::optional<std::string> port;
        std::string target;
        std::string hostBack;
        std::string portBack;
    };
    const Row rows[] = {
        {"example", "443", "example:443", "example", "443"},
        {"example", " ", "example", "example", ""},
        {"example", "", "example", "example", ""},
        {"example", std::nullopt, "example", "example", ""},
        {"::1", "443", "[::1]:443", "::1", "443"},
        {"fe80::1:2", std::nullopt, "fe80::1:2", "fe80::1:2", ""},
        {"[::1]", "8443", "[::1]:8443", "::1", "8443"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.target);
        auto target = toMivoProbeEndpoint(ProtocolProbeEndpoint(row.host, row.port, T::WebSocket, V::Ipv6));
        EXPECT_EQ(target, (platform::mivo::ProbeEndpoint{row.target, 0, 2}));
        auto back = fromMivoProbeEndpoint(target);
        EXPECT_EQ(back.host(), row.hostBack);
        EXPECT_EQ(back.port(), std::optional<std::string>(row.portBack));
        EXPECT_EQ(back.transport(), T::WebSocket);
        EXPECT_EQ(back.ipVersion(), V::Ipv6);
    }
    EXPECT_EQ(
        toMivoProbeEndpoint(ProtocolProbeEndpoint("h", "1", T::Quic, V::Ipv4)),
        (platform::mivo::ProbeEndpoint{"h:1", 1, 1}));
    auto other = fromMivoProbeEndpoint({"h", 7, 9});
    EXPECT_EQ(other.transport(), T::WebSocket);
    EXPECT_EQ(other.ipVersion(), V::Ipv4);
    EXPECT_EQ(fromMivoProbeEndpoint({"", 1, 2}).host(), "");
}

struct ReconnectRig {
    ReconnectRig() {
        Args args;
        adapter = std::make_shared<MivoProtocolAdapter>(
            std::make_shared<MivoProtocolConfiguration>(args.make()),
            std::weak_ptr<ProtocolCustomChannelDelegate>(),
            std::weak_ptr<ProtocolDisplayLayoutChangeDelegate>(),
            std::weak_ptr<ProtocolAVStateChangeDelegate>(),
            std::weak_ptr<ProtocolKeyboardShortcutDelegate>(),
            std::weak_ptr<ProtocolNotificationHandlerDelegate>(),
            std::make_shared<ProtocolStateMachine>(std::weak_ptr<ProtcolStateChangeDelegate>()),
            nullptr,
            nullptr,
            ProtocolShortcutsMap{},
            platform::logging::Logger("test", records));
    }
    // The lines written by one extraction.
    std::vector<::testsupport::RecordingHandler::Entry> extract(const std::string &text) {
        const auto before = records->entries().size();
        adapter->extractReconnectInfo(text);
        auto all = records->entries();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<MivoProtocolAdapter> adapter;
};

TEST(MivoReconnectInfo, ReadsTheServersSettingsAndLogsWhatItCouldNot) {
    ReconnectRig rig;
    EXPECT_FALSE(rig.adapter->reconnectEnabled());
    EXPECT_EQ(rig.adapter->state(), ProtocolState::disconnected);
    EXPECT_EQ(rig.adapter->getTransportSelection(), "(nil)");
    EXPECT_FALSE(rig.adapter->isUsingFallbackTransport());
    EXPECT_EQ(rig.adapter->avPlugin(), nullptr);

    auto lines = rig.extract(
        R"({"other": 1, "reconnectInfo": {"reconnectEnabled": true, "reconnectTimeout": 300, "reconnectToken": "rt-secret"}})");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Level::info);
    EXPECT_EQ(lines[0].message, "ReconnectInfo extracted from server extension data (enabled: true, timeOut: 300)");
    EXPECT_TRUE(rig.adapter->reconnectEnabled());
    EXPECT_EQ(rig.adapter->reconnectTimeout(), 300);
    EXPECT_TRUE(rig.adapter->hasReconnectToken());

    // An absent key keeps its field; one of the wrong type resets it.
    lines = rig.extract(R"({"reconnectInfo": {"reconnectEnabled": true}})");
    EXPECT_EQ(lines.at(0).message, "ReconnectInfo extracted from server extension data (enabled: true, timeOut: 300)");
    lines =
        rig.extract(R"({"reconnectInfo": {"reconnectEnabled": "true", "reconnectTimeout": "5", "reconnectToken": 1}})");
    EXPECT_EQ(lines.at(0).message, "ReconnectInfo extracted from server extension data (enabled: false, timeOut: 0)");
    EXPECT_FALSE(rig.adapter->hasReconnectToken());

    struct Row {
        const char *text;
        Level level;
        const char *message;
    };
    const Row rows[] = {
        {"   ", Level::debug, "Server extension data is empty and cannot be used to extract reconnect Info"},
        {"[1, 2]", Level::warning, "serverExtension data could not be deserialized"},
        {"42", Level::warning, "serverExtension data could not be deserialized"},
        {"{not json", Level::warning, "serverExtension data could not be deserialized"},
        {"{}", Level::debug, "serverExtension data does not have reconnectInfo"},
        {R"({"a": 1})", Level::debug, "serverExtension data does not have reconnectInfo"},
        {R"({"reconnectInfo": [1]})", Level::warning, "reconnectInfo could not be converted to dictionary"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        lines = rig.extract(row.text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, row.level);
        EXPECT_EQ(lines[0].message, row.message);
    }
    for (const auto &entry : rig.records->entries()) {
        EXPECT_EQ(entry.message.find("rt-secret"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("token-secret"), std::string::npos) << entry.message;
    }
}

TEST(MivoLogging, GivesTheLibraryTheMivoLoggersLevelAndWritesItsLinesThere) {
    struct LevelRow {
        Level application;
        std::int32_t library;
    };
    const LevelRow levels[] = {
        {Level::trace, 0},
        {Level::debug, 0},
        {Level::info, 1},
        {Level::notice, 2},
        {Level::warning, 2},
        {Level::error, 3},
        {Level::critical, 3}};
    for (const auto &row : levels) {
        EXPECT_EQ(ProtocolAdapterFactory::mivoLogLevel(row.application), row.library);
    }

    struct LineRow {
        std::int32_t library;
        Level written;
    };
    const LineRow lines[] = {
        {0, Level::debug}, {1, Level::info}, {2, Level::warning}, {3, Level::error}, {7, Level::trace}};
    auto mivo = std::make_shared<::testsupport::RecordingHandler>(Level::trace);
    platform::logging::Logger mivoLogger("mivo", mivo);
    for (const auto &row : lines) {
        ProtocolAdapterFactory::writeMivoLogLine(mivoLogger, row.library, "line");
        ASSERT_FALSE(mivo->entries().empty());
        EXPECT_EQ(mivo->entries().back().level, row.written);
        EXPECT_EQ(mivo->entries().back().function, "initMivoLogger");
    }
    mivo->setLogLevel(Level::debug);
    const auto count = mivo->entries().size();
    ProtocolAdapterFactory::writeMivoLogLine(mivoLogger, 7, "dropped");
    EXPECT_EQ(mivo->entries().size(), count);

    // Registered at info: the library gets level 1 and its own lines arrive (a target it cannot parse is an error).
    auto startup = std::make_shared<::testsupport::RecordingHandler>();
    mivo->setLogLevel(Level::info);
    ProtocolAdapterFactory::initMivoLogger(mivoLogger, platform::logging::Logger("app", startup));
    ASSERT_EQ(startup->entries().size(), 1u);
    EXPECT_EQ(startup->entries()[0].message, "MivoLogger Initialised (MIVO log level: 1)");
    EXPECT_FALSE(platform::mivo::Mivo::probe({{"host:notaport", 0, 1}}, 100, [](auto) {}));
    const auto written = mivo->entries();
    EXPECT_EQ(written.back().level, Level::error);
    EXPECT_EQ(written.back().label, "mivo");
    platform::mivo::Mivo::loggingWithCallback({}, 0);
}

} // namespace protocolstest::mivovalues
