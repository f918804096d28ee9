#include "viewer/ScreenEntity.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerCommandResult.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerConnectEvent.h"
#include "viewer/ViewerConnectionEndpoint.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisconnectEvent.h"
#include "viewer/ViewerDisplayStreamingMode.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerProxy.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerStreamingWindowState.h"
#include "viewer/ViewerStreamingWindowStateAction.h"
#include "viewer/ViewerUserSettings.h"

#include "protocols/ProtocolConnectionEndpoint.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace viewer;
using platform::foundation::decodeJson;
using platform::foundation::DecodingError;
using platform::foundation::encodeJson;

TEST(ViewerRawTexts, MatchExactlyAndCaseSensitively) {
    struct Case {
        const char *text;
        bool shortcutType;
        bool shortcutKey;
        bool transport;
        bool ipVersion;
        bool streamingMode;
    };
    const Case cases[] = {
        {"Control+Alt", true, false, false, false, false},
        {"Control+Alt+Shift", true, false, false, false, false},
        {"Shift+Alt", true, false, false, false, false},
        {"control+alt", false, false, false, false, false},
        {"Control + Alt", false, false, false, false, false},
        {" Control+Alt", false, false, false, false, false},
        {"F1", false, true, false, false, false},
        {"F12", false, true, false, false, false},
        {"Escape", false, true, false, false, false},
        {"f1", false, false, false, false, false},
        {"F13", false, false, false, false, false},
        {"Quic", false, false, true, false, false},
        {"quic", false, false, false, false, false},
        {"WebSocket", false, false, true, false, false},
        {"IPv4", false, false, false, true, false},
        {"Ipv4", false, false, false, false, false},
        {"IPv6", false, false, false, true, false},
        {"BestQuality", false, false, false, false, true},
        {"bestquality", false, false, false, false, false},
        {"", false, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(viewerShortcutTypeFromRawValue(c.text).has_value(), c.shortcutType);
        EXPECT_EQ(viewerShortcutKeyFromRawValue(c.text).has_value(), c.shortcutKey);
        EXPECT_EQ(viewerTransportTypeFromRawValue(c.text).has_value(), c.transport);
        EXPECT_EQ(viewerIpVersionFromRawValue(c.text).has_value(), c.ipVersion);
        EXPECT_EQ(viewerDisplayStreamingModeFromRawValue(c.text).has_value(), c.streamingMode);
    }
    // Every raw text names its own case back.
    for (std::size_t i = 0; i < viewerShortcutKeyRawValues.size(); ++i) {
        auto key = static_cast<ViewerShortcutKey>(i);
        EXPECT_EQ(viewerShortcutKeyFromRawValue(rawValue(key)), key);
    }
    for (std::size_t i = 0; i < viewerShortcutTypeRawValues.size(); ++i) {
        auto type = static_cast<ViewerShortcutType>(i);
        EXPECT_EQ(viewerShortcutTypeFromRawValue(rawValue(type)), type);
    }
    EXPECT_EQ(viewerIpVersionFromRawValue("IPv6"), ViewerIpVersion::Ipv6);
    EXPECT_EQ(rawValue(ViewerShortcutKey::F10), "F10");
}

TEST(ViewerTextForms, ReadAsLoggedAndNeverShowSecrets) {
    EXPECT_EQ(
        ViewerShortcut(ViewerShortcutType::ControlAltShift, ViewerShortcutKey::Delete).description(),
        "Control+Alt+Shift+Delete");
    EXPECT_EQ(ViewerShortcut(ViewerShortcutType::ControlAlt, ViewerShortcutKey::F12).description(), "Control+Alt+F12");

    ViewerDisconnectEvent disconnect(
        ViewerDisconnectOrigin::system,
        "QUIC",
        ViewerDisconnectReason::IdleTimeoutExpired,
        std::numeric_limits<std::uint32_t>::max(),
        "");
    EXPECT_EQ(
        disconnect.description(),
        "{ origin:system, transport: QUIC, reason: IdleTimeoutExpired, protocolReasonCode: 4294967295, "
        "protocolReasonDesc:  }");

    ViewerConnectEvent failed(false, "WEBSOCKET", true, -2, "refused");
    EXPECT_EQ(
        failed.description(),
        "{ succeed:false, transport: WEBSOCKET, isFallback: true, retriesBeforeFallback: -2, errorMessage: refused }");

    ViewerConnectionEndpoint endpoint;
    endpoint.transport = ViewerTransportType::Quic;
    endpoint.isZentroGateway = true;
    endpoint.host = "gw.example";
    endpoint.port = 443;
    endpoint.webUrlPath = std::nullopt;
    endpoint.webPort = 8443;
    endpoint.sessionID = "SESSION-ID-1";
    endpoint.authToken = "TOKEN-SECRET";
    endpoint.ipVersion = ViewerIpVersion::Ipv6;
    endpoint.extensionData = "EXTENSION-SECRET";
    const std::string text = endpoint.description();
    EXPECT_EQ(
        text,
        "{transport: Quic, isZentroGateway: true, host: gw.example, port: 443, webUrlPath, , webPort: 8443, "
        "ipVersion: Ipv6}");
    auto converted = endpoint.toPrococolConnectionEndpoint();
    for (const std::string &shown : {text, converted.description()}) {
        for (const char *secret : {"SESSION-ID-1", "TOKEN-SECRET", "EXTENSION-SECRET"}) {
            EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
        }
    }

    ViewerStreamingWindowState state(true, false, true, false, {1280, 720}, 3);
    EXPECT_EQ(
        state.description(),
        "{isVisible: true,  isFullscreen: false, isMultiMonitorMode: true, isMinimized: false, size: (1280, 720)}");
    EXPECT_EQ(
        description(ViewerStreamingWindowStateAction::toggleFullscreenSelectedMonitors),
        "ToggleFullscreenSelectedMonitors");
    EXPECT_EQ(description(ViewerStreamingWindowStateAction::minimize), "Minimize");

    ViewerDisplayResolution fixed("1920 x 1080", 4, ViewerDisplayResolution::Size{1920, 1080});
    EXPECT_EQ(fixed.description(), "{name: 1920 x 1080, tag: 4, size:(1920, 1080)}");
}

TEST(ViewerConnectionEndpoint, ConvertsEveryFieldAndAnAbsentPathToEmpty) {
    ViewerConnectionEndpoint endpoint;
    EXPECT_EQ(endpoint.webUrlPath, std::optional<std::string>(""));
    endpoint.transport = ViewerTransportType::Quic;
    endpoint.isZentroGateway = true;
    endpoint.host = "h";
    endpoint.port = 1;
    endpoint.webUrlPath = "/mivo";
    endpoint.webPort = 2;
    endpoint.sessionID = "s";
    endpoint.authToken = "t";
    endpoint.ipVersion = ViewerIpVersion::Ipv6;
    endpoint.extensionData = "e";
    protocols::ProtocolConnectionEndpoint want{
        protocols::ProtocolTransportType::Quic,
        true,
        "h",
        1,
        "/mivo",
        2,
        "s",
        "t",
        protocols::ProtocolIpVersion::Ipv6,
        "e"};
    EXPECT_EQ(endpoint.toPrococolConnectionEndpoint(), want);

    endpoint.transport = ViewerTransportType::WebSocket;
    endpoint.ipVersion = ViewerIpVersion::Ipv4;
    endpoint.webUrlPath.reset();
    auto plain = endpoint.toPrococolConnectionEndpoint();
    EXPECT_EQ(plain.transport, protocols::ProtocolTransportType::WebSocket);
    EXPECT_EQ(plain.ipVersion, protocols::ProtocolIpVersion::Ipv4);
    EXPECT_EQ(plain.webUrlPath, "");
}

TEST(ViewerSmallRecords, StartWithTheirDefaults) {
    ViewerCommandResult ok;
    EXPECT_TRUE(ok.success);
    EXPECT_FALSE(ok.errorMessage);
    ViewerCommandResult failed(false, std::nullopt);
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.errorMessage);

    ViewerClientInfo info(protocols::ProtocolType::Mivo);
    EXPECT_EQ(info.protocolType, protocols::ProtocolType::Mivo);
    for (const std::string *text :
         {&info.clientName,
          &info.host,
          &info.transport,
          &info.sessionID,
          &info.authToken,
          &info.protocolLogFileFolder,
          &info.username,
          &info.gatewayIp,
          &info.sni,
          &info.connectionTag}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_EQ(info.port, 0);
    EXPECT_EQ(info.webPort, 0);
    EXPECT_FALSE(info.isImageScalingEnabled || info.startSeamless);
    EXPECT_FALSE(info.webUrlPath || info.extensionData || info.certificateManager);
    EXPECT_TRUE(info.customChannels.empty() && info.shortcutKeys.empty() && info.extendedEndpoints.empty());
    EXPECT_EQ(info.protocolLogFileLevel, platform::logging::Level::info);
    EXPECT_EQ(info.proxy.type, ViewerProxyType::none);
    EXPECT_EQ(info.proxy.host, std::optional<std::string>(""));
    EXPECT_EQ(info.proxy.port, std::optional<std::uint16_t>(0));

    ViewerProxy proxy(ViewerProxyType::none);
    EXPECT_EQ(proxy.host, std::optional<std::string>(""));
    EXPECT_EQ(proxy.port, std::optional<std::uint16_t>(0));
    EXPECT_FALSE(proxy.username);
    EXPECT_FALSE(proxy.password);
    ViewerProxy http(ViewerProxyType::http, "proxy.example", 3128);
    EXPECT_EQ(http.host, std::optional<std::string>("proxy.example"));
    EXPECT_EQ(http.port, std::optional<std::uint16_t>(3128));

    ViewerInfoJobItem item("id-1", "Title", "Message", std::nullopt, std::nullopt, {}, std::string("JobIconType_Info"));
    EXPECT_EQ(item.jobType(), protocols::NotificationJobType::InfoJob);
    EXPECT_EQ(item.jobTag(), std::optional<std::string>("JobIconType_Info"));
    EXPECT_FALSE(item.showTimer());
    EXPECT_FALSE(item.timerSeconds());
    ViewerInfoJobItem untagged("id-2", "T", "M", true, 30, {}, std::nullopt);
    EXPECT_FALSE(untagged.jobTag());
    EXPECT_EQ(untagged.timerSeconds(), 30);

    auto config = ViewerConfiguration::createDefault();
    ASSERT_TRUE(config->viewerUserSettings);
    EXPECT_NE(config->viewerUserSettings, ViewerConfiguration::createDefault()->viewerUserSettings);
    EXPECT_EQ(config->viewerUserSettings->DisplayResolution, ViewerDisplayResolution::AdaptiveDisplayResolution());
    EXPECT_FALSE(config->viewerUserSettings->MicrophoneEnabled);
    EXPECT_EQ(config->viewerUserSettings->DisplayStreamingMode, "");

    const auto &profiles = ViewerDisplayResolution::staticProfiles();
    ASSERT_EQ(profiles.size(), 7u);
    EXPECT_EQ(profiles.front(), (ViewerDisplayResolution::Size{800, 600}));
    EXPECT_EQ(profiles.back(), (ViewerDisplayResolution::Size{4096, 2160}));
    EXPECT_EQ(ViewerDisplayResolution::defaultStaticProfile(), (ViewerDisplayResolution::Size{1024, 768}));
}

// What our coder writes, as Python's json module reads it, and back through our decoder.
std::string pythonRoundTrip(const std::string &json) {
    auto result = testsupport::runPython(
        "import json, sys\n"
        "v = json.load(open(sys.argv[1]))\n"
        "print(json.dumps({'keys': list(v.keys()), 'value': v}, separators=(',', ':')))\n",
        json);
    EXPECT_EQ(result.status, 0) << json;
    return result.out;
}

TEST(ScreenEntityCoding, WritesFiveKeysAndReadsOnlyCompleteObjects) {
    ScreenEntity left{"DELL U2720Q", {{-1920, 0}, {1920, 1080}}, false, protocols::ScreenRotation::Degree0, 2.0};
    const std::string json = encodeJson(left);
    EXPECT_EQ(
        pythonRoundTrip(json),
        R"({"keys":["screenName","screenFrame","screenIsPrimary","screenRotation","screenScalingFactor"],)"
        R"("value":{"screenName":"DELL U2720Q","screenFrame":[[-1920.0,0.0],[1920.0,1080.0]],)"
        R"("screenIsPrimary":false,"screenRotation":0,"screenScalingFactor":2.0}})"
        "\n");
    ScreenEntity back = decodeJson<ScreenEntity>(json);
    EXPECT_EQ(back.screenName, left.screenName);
    EXPECT_TRUE(back.hasSameFrame(left));
    EXPECT_EQ(back.screenScalingFactor, 2.0);
    EXPECT_EQ(left.description(), json);

    const ScreenEntity &empty = ScreenEntity::empty();
    EXPECT_EQ(&empty, &ScreenEntity::empty());
    ScreenEntity emptyBack = decodeJson<ScreenEntity>(encodeJson(empty));
    EXPECT_EQ(emptyBack.screenName, "Empty");
    EXPECT_TRUE(emptyBack.hasSameFrame(empty));
    EXPECT_EQ(emptyBack.screenScalingFactor, 1.0);

    auto rotated = decodeJson<ScreenEntity>(
        R"({"screenName":"a","screenFrame":[[0,0],[1,2]],"screenIsPrimary":true,"screenRotation":2,)"
        R"("screenScalingFactor":1,"extra":[1]})");
    EXPECT_EQ(rotated.screenRotation, protocols::ScreenRotation::Degree180);

    const char *bad[] = {
        R"({"screenName":"a","screenFrame":[[0,0],[1,2]],"screenIsPrimary":true,"screenRotation":0})",
        R"({"screenName":"a","screenFrame":[[0,0],[1,2]],"screenIsPrimary":true,"screenRotation":4,"screenScalingFactor":1})",
        R"({"screenName":"a","screenFrame":[[0,0]],"screenIsPrimary":true,"screenRotation":0,"screenScalingFactor":1})",
        R"({"screenName":1,"screenFrame":[[0,0],[1,2]],"screenIsPrimary":true,"screenRotation":0,"screenScalingFactor":1})",
        R"({"screenName":"a","screenFrame":[[0,0],[1,2]],"screenIsPrimary":"yes","screenRotation":0,"screenScalingFactor":1})",
    };
    for (const char *json : bad) {
        SCOPED_TRACE(json);
        EXPECT_THROW((void)decodeJson<ScreenEntity>(json), DecodingError);
    }

    ScreenEntity moved = left;
    moved.setOrigin(0, 1080);
    EXPECT_FALSE(moved.hasSameFrame(left));
    ScreenEntity nudged = left;
    nudged.screenFrame.size.height += 1e-9;
    EXPECT_FALSE(nudged.hasSameFrame(left));
    EXPECT_FALSE(isPortraitFrame({{0, 0}, {100, 100}}));
    EXPECT_TRUE(isPortraitFrame({{0, 0}, {100, 101}}));
}

TEST(ViewerUserSettingsCoding, WritesEightKeysAndRequiresEveryOne) {
    ViewerUserSettings settings;
    settings.RememberAVSettingsForEachSession = true;
    settings.LastActiveWebcamName = "FaceTime HD";
    settings.DisplayStreamingMode = "BestQuality";
    settings.KeyboardCommandKeyAsControlKeySetting = true;
    settings.DisplayResolution =
        std::make_shared<const ViewerDisplayResolution>("1280 x 720", 3, ViewerDisplayResolution::Size{1280, 720});
    const std::string json = encodeJson(settings);
    EXPECT_EQ(
        pythonRoundTrip(json),
        R"({"keys":["RememberAVSettingsForEachSession","MicrophoneEnabled","WebcamEnabled","LastActiveWebcamName",)"
        R"("DisplayResolution","DisplayStreamingMode","KeyboardOptionKeyAsAltKeySetting",)"
        R"("KeyboardCommandKeyAsControlKeySetting"],"value":{"RememberAVSettingsForEachSession":true,)"
        R"("MicrophoneEnabled":false,"WebcamEnabled":false,"LastActiveWebcamName":"FaceTime HD",)"
        R"("DisplayResolution":{"Name":"1280 x 720","Tag":3,"Size":[1280.0,720.0]},)"
        R"("DisplayStreamingMode":"BestQuality","KeyboardOptionKeyAsAltKeySetting":false,)"
        R"("KeyboardCommandKeyAsControlKeySetting":true}})"
        "\n");
    auto back = decodeJson<ViewerUserSettings>(json);
    EXPECT_TRUE(back.RememberAVSettingsForEachSession);
    EXPECT_EQ(back.LastActiveWebcamName, "FaceTime HD");
    EXPECT_EQ(back.DisplayResolution->name(), "1280 x 720");
    EXPECT_EQ(back.DisplayResolution->size(), (ViewerDisplayResolution::Size{1280, 720}));
    EXPECT_TRUE(back.KeyboardCommandKeyAsControlKeySetting);

    auto defaults = decodeJson<ViewerUserSettings>(encodeJson(ViewerUserSettings{}));
    EXPECT_TRUE(defaults.DisplayResolution->isAdaptive());
    EXPECT_EQ(defaults.DisplayResolution->name(), "Adapt automatically");

    // Each key in turn missing, then mistyped, then the resolution null: none of them reads.
    auto full = platform::foundation::decodeJson<platform::foundation::Value>(json);
    const char *keys[] = {
        "RememberAVSettingsForEachSession",
        "MicrophoneEnabled",
        "WebcamEnabled",
        "LastActiveWebcamName",
        "DisplayResolution",
        "DisplayStreamingMode",
        "KeyboardOptionKeyAsAltKeySetting",
        "KeyboardCommandKeyAsControlKeySetting"};
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        auto missing = full;
        missing.erase(key);
        EXPECT_THROW((void)platform::foundation::decodeValue<ViewerUserSettings>(missing), DecodingError);
        auto mistyped = full;
        mistyped.set(key, platform::foundation::Value(std::int64_t{7}));
        EXPECT_THROW((void)platform::foundation::decodeValue<ViewerUserSettings>(mistyped), DecodingError);
    }
    auto nullResolution = full;
    nullResolution.set("DisplayResolution", platform::foundation::Value());
    EXPECT_THROW((void)platform::foundation::decodeValue<ViewerUserSettings>(nullResolution), DecodingError);
    auto extra = full;
    extra.set("Other", platform::foundation::Value("x"));
    EXPECT_NO_THROW((void)platform::foundation::decodeValue<ViewerUserSettings>(extra));
}

} // namespace

namespace {

TEST(ViewerCustomChannelCoding, WritesNamespaceThenNameAndRequiresBoth) {
    viewer::ViewerCustomChannel channel("kalvor", "KalvorMessageChannel");
    EXPECT_EQ(channel.description(), "kalvor.KalvorMessageChannel");
    const std::string json = platform::foundation::encodeJson(channel);
    EXPECT_EQ(
        pythonRoundTrip(json),
        R"({"keys":["namespace","name"],"value":{"namespace":"kalvor","name":"KalvorMessageChannel"}})"
        "\n");
    auto back = platform::foundation::decodeJson<viewer::ViewerCustomChannel>(
        R"({"other":1,"name":"KalvorMessageChannel","namespace":"kalvor"})");
    EXPECT_EQ(back, channel);
    EXPECT_EQ(viewer::ViewerCustomChannel(), viewer::ViewerCustomChannel("", ""));
    for (const char *bad :
         {R"({"name":"n"})",
          R"({"namespace":"k"})",
          R"({"namespace":1,"name":"n"})",
          R"({"namespace":"k","name":null})",
          R"(["k","n"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            (void)platform::foundation::decodeJson<viewer::ViewerCustomChannel>(bad),
            platform::foundation::DecodingError);
    }
}

} // namespace
