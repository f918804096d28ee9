#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutRequest.h"
#include "protocols/FileJobItem.h"
#include "protocols/FullScreenMode.h"
#include "protocols/GatewayRefreshResult.h"
#include "protocols/MouseButtonChanged.h"
#include "protocols/MouseButtonPressedState.h"
#include "protocols/PrintJobItem.h"
#include "protocols/ProtocolAdapterError.h"
#include "protocols/ProtocolAdapterFactory.h"
#include "protocols/ProtocolConfigurationError.h"
#include "protocols/ProtocolCustomChannel.h"
#include "protocols/ProtocolDisconnectReason.h"
#include "protocols/ProtocolEvent.h"
#include "protocols/ProtocolFileType.h"
#include "protocols/ProtocolGatewayTokenError.h"
#include "protocols/ProtocolIpVersion.h"
#include "protocols/ProtocolProxyConfiguration.h"
#include "protocols/ProtocolSessionConfiguration.h"
#include "protocols/ProtocolShortcutType.h"
#include "protocols/ProtocolStateChange.h"
#include "protocols/ProtocolStorageItemType.h"
#include "protocols/ProtocolTransportSelection.h"
#include "protocols/ProtocolTransportType.h"
#include "protocols/ProtocolType.h"
#include "protocols/ScreenRotation.h"

#include "platform/foundation/CodingError.h"
#include "platform/foundation/JsonCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace protocols;

TEST(ProtocolModelTypes, DescribeThemselvesWithTheirFixedTexts) {
    struct Case {
        std::string_view got;
        std::string_view want;
    };
    const Case cases[] = {
        {description(ProtocolState::connecting), "Connecting"},
        {description(ProtocolState::connected), "Connected"},
        {description(ProtocolState::streaming), "Streaming"},
        {description(ProtocolState::disconnecting), "Disconnecting"},
        {description(ProtocolState::disconnected), "Disconnected"},
        {description(ProtocolEvent::attemptTransportFallback), "attemptTransportFallback"},
        {description(ProtocolEvent::connectAttemptFailed), "ConnectAttemptFailed"},
        {description(ProtocolDisconnectReasonCode::NotDisconnected), "NotDisconnected"},
        {description(ProtocolDisconnectReasonCode::AuthorizationRevoked), "AuthorizationRevoked"},
        {description(ProtocolDisconnectReasonCode::DisconnectByUser), "DisconnectByUser"},
        {description(ProtocolDisconnectReasonCode::None), "None"},
        {description(ProtocolTransportSelection::UDP), "UDP"},
        {description(ProtocolTransportSelection::AUTO), "AUTO"},
        {description(ProtocolProxyType::NoProxy), "NoProxy"},
        {caseName(ProtocolType::PcoIP), "PcoIP"},
        {caseName(ProtocolTransportType::WebSocket), "WebSocket"},
        {caseName(ProtocolIpVersion::Ipv6), "Ipv6"},
        {rawValue(ProtocolIpVersion::Ipv6), "IPv6"},
        {description(FullScreenMode::fullscreenMultiMonitor), "Fullscreen Multi-Monitor"},
        {description(FullScreenMode::windowed), "Windowed"},
        {description(ScreenRotation::Degree180), "Degree180"},
        {rawValue(ProtocolShortcutType::ControlAltShift), "Control+Alt+Shift"},
        {rawValue(ProtocolShortcutType::ShiftAlt), "Shift+Alt"},
        {rawValue(ProtocolFileType::upload), "upload"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.want));
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(ProtocolModelTypes, ErrorsDescribeTheirCaseAndPayloads) {
    using E = ProtocolConfigurationError;
    struct Case {
        const char *name;
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        {"null reference", ProtocolAdapterError::nullReference("MivoClient").description(), "MivoClient object is nil"},
        {"not implemented",
         ProtocolAdapterError::notImplemented("PCoIP").description(),
         "Protocol PCoIP not supported"},
        {"connect failed",
         ProtocolAdapterError::connectFailed("42", "refused").description(),
         "ConnectFailed: 42 refused"},
        {"topology",
         ProtocolAdapterError::requestToplogyFailed("no heads").description(),
         "RequestToplogyFailed: no heads"},
        {"validation", ProtocolGatewayTokenError::validationFailed("x").description(), "Validation failed: x"},
        {"parse", ProtocolGatewayTokenError::parseResponseFailed("x").description(), "Parse Response failed: x"},
        {"json", ProtocolGatewayTokenError::jsonError("x").description(), "JSON Error: x"},
        {"http",
         ProtocolGatewayTokenError::httpError(429, "slow down").description(),
         "Http Error: statusCode: 429, message: slow down"},
        {"protocol",
         E::invalidProtocol(ProtocolType::PcoIP).description(),
         "Protocol type PcoIP configuration is invalid"},
        {"blank client name",
         E::invalidClientName(" ").description(),
         "Protocol clientName   configuration is invalid"},
        {"absent host", E::invalidHost(std::nullopt).description(), "Protocol host <nil> configuration is invalid"},
        {"ip", E::invalidIp("1.2.3").description(), "Protocol ip 1.2.3 configuration is invalid"},
        {"transport",
         E::invalidTransport(ProtocolTransportSelection::TCP).description(),
         "Protocol transportSelection TCP configuration is invalid"},
        {"absent transport is blank",
         E::invalidTransport(std::nullopt).description(),
         "Protocol transportSelection  configuration is invalid"},
        {"absent port", E::invalidPort(std::nullopt).description(), "Protocol Quic port: <nil> is invalid"},
        {"port", E::invalidPort(8443).description(), "Protocol Quic port: 8443 is invalid"},
        {"web port", E::invalidWebPort(0).description(), "Protocol Web port: 0 is invalid"},
        {"session id", E::invalidSessionId(std::nullopt).description(), "Protocol SessionId: <nil> is invalid"},
        {"auth token", E::invalidAuthToken("").description(), "Protocol AuthToken:  is invalid"},
        {"tag", E::invalidConnectionTag("t").description(), "Protocol ConnectionTag: t is invalid"},
        {"proxy without host and port: <nil> and 0, two blanks before is",
         E::invalidProxy(ProtocolProxyType::Custom, std::nullopt, std::nullopt).description(),
         "Protocol Proxy with type: Custom, host: <nil>, port: 0  is invalid"},
        {"proxy without type",
         E::invalidProxy(std::nullopt, "proxy.example", 3128).description(),
         "Protocol Proxy with type: <nil>, host: proxy.example, port: 3128  is invalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_STREQ(E::invalidPort(1).what(), "Protocol Quic port: 1 is invalid");
}

TEST(ProtocolModelTypes, GatewayTokenErrorsAreEqualByCaseAndPayloads) {
    using G = ProtocolGatewayTokenError;
    EXPECT_EQ(G::httpError(404, "gone"), G::httpError(404, "gone"));
    EXPECT_FALSE(G::httpError(404, "gone") == G::httpError(500, "gone"));
    EXPECT_FALSE(G::httpError(404, "gone") == G::httpError(404, "lost"));
    EXPECT_FALSE(G::jsonError("gone") == G::parseResponseFailed("gone"));
    EXPECT_EQ(GatewayRefreshResult::Failed(404, "gone").statusCode(), 404);
    EXPECT_FALSE(GatewayRefreshResult::Success("ok") == GatewayRefreshResult::Failed(0, "ok"));
}

TEST(ProtocolModelTypes, RefuseRawValuesOutsideTheirCases) {
    EXPECT_EQ(screenRotationFromRawValue(4), std::nullopt);
    EXPECT_EQ(screenRotationFromRawValue(-1), std::nullopt);
    EXPECT_EQ(screenRotationFromRawValue(2), ScreenRotation::Degree180);
    EXPECT_EQ(protocolStorageItemTypeFromRawValue(2), std::nullopt);
    EXPECT_EQ(protocolStorageItemTypeFromRawValue(0), ProtocolStorageItemType::Directory);
    EXPECT_EQ(rawValue(ProtocolStorageItemType::Directory), 0);
    EXPECT_EQ(protocolFileTypeFromRawValue("Download"), std::nullopt);
    EXPECT_EQ(protocolFileTypeFromRawValue("download"), ProtocolFileType::download);
    EXPECT_EQ(protocolIpVersionFromRawValue("ipv4"), std::nullopt);
    EXPECT_EQ(protocolIpVersionFromRawValue("IPv4"), ProtocolIpVersion::Ipv4);
    EXPECT_EQ(mouseButtonChangedFromRawValue(7), std::nullopt);
    EXPECT_EQ(mouseButtonChangedFromRawValue(-1), std::nullopt);
    EXPECT_EQ(mouseButtonChangedFromRawValue(6), MouseButtonChanged::Wheel);
    EXPECT_EQ(protocolShortcutTypeFromRawValue("control+alt"), std::nullopt);
    EXPECT_EQ(protocolShortcutTypeFromRawValue("Control+Alt "), std::nullopt);
    EXPECT_EQ(protocolShortcutTypeFromRawValue("Control+Shift"), ProtocolShortcutType::ControlShift);
}

TEST(ProtocolShortcutType, NamesTheModifiersBeforeTheKey) {
    EXPECT_EQ(
        keyItemNames(ProtocolShortcutType::ShiftAlt, "Delete"), (std::vector<std::string>{"Shift", "Alt", "Delete"}));
    EXPECT_EQ(
        keyItemNames(ProtocolShortcutType::ControlAltShift, "F1"),
        (std::vector<std::string>{"Control", "Alt", "Shift", "F1"}));
    EXPECT_EQ(logPrefix(ProtocolShortcutType::ControlAlt) + "Enter", "Control+Alt+Enter");
}

TEST(ProtocolStateChange, KeepsADisconnectReasonOnlyForDisconnected) {
    auto reason = std::make_shared<ProtocolDisconnectReason>(ProtocolDisconnectReasonCode::Evicted, 1029);
    EXPECT_EQ(reason->getReasonCodeDesc(), "Evicted");
    EXPECT_EQ(reason->getReasonCodeRawValue(), 1029u);

    ProtocolStateChange streaming(ProtocolState::connected, ProtocolState::streaming, "QUIC");
    testing::internal::CaptureStdout();
    streaming.setDisconnectReason(reason);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(), "Disconnect reason can only be set when newState is disconnect\n");
    EXPECT_EQ(streaming.getDisconnectReason(), nullptr);
    EXPECT_FALSE(streaming.isFallback());
    EXPECT_EQ(streaming.getRetriesBeforeFallback(), 0);

    ProtocolStateChange disconnected(ProtocolState::streaming, ProtocolState::disconnected, "QUIC", true, 3);
    disconnected.setDisconnectReason(reason);
    auto later = std::make_shared<ProtocolDisconnectReason>(ProtocolDisconnectReasonCode::Normal, 0);
    disconnected.setDisconnectReason(later);
    EXPECT_EQ(disconnected.getDisconnectReason(), later) << "a later reason replaces the first";
}

TEST(ProtocolConfigurationTypes, DescribeProxiesWithoutCredentials) {
    struct Case {
        const char *name;
        ProtocolProxyConfiguration proxy;
        std::string want;
    };
    const Case cases[] = {
        {"system", ProtocolProxyConfiguration(ProtocolProxyType::System), "{proxyType: System}"},
        {"no proxy with host and port",
         ProtocolProxyConfiguration(ProtocolProxyType::NoProxy, "p.example", 8080),
         "{proxyType: NoProxy}"},
        {"custom without host and port",
         ProtocolProxyConfiguration(ProtocolProxyType::Custom),
         "{proxyType: Custom, host: (null), port: null}"},
        {"custom with credentials",
         ProtocolProxyConfiguration(ProtocolProxyType::Custom, "p.example", 3128, "user", "secret"),
         "{proxyType: Custom, host: p.example, port: 3128}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.proxy.description(), c.want);
    }

    ProtocolSessionConfiguration withToken("s-1", "token");
    EXPECT_EQ(withToken.connectionTag(), "");
    auto withTag = ProtocolSessionConfiguration::withConnectionTag("s-1", "tag");
    EXPECT_EQ(withTag.authToken(), "");
    EXPECT_EQ(withTag.connectionTag(), "tag");
    EXPECT_EQ(MouseButtonPressedState{}, (MouseButtonPressedState{false, false, false, false, false, 0, 0, 0, 0}));
}

TEST(DisplayLayoutModel, WritesHeadsAndLayoutsForLogLines) {
    auto left = std::make_shared<DisplayHead>("Left", 0, true, 0, 0, 1920, 1080, 96);
    auto right = std::make_shared<DisplayHead>("Right", 1, false, 1920, 0, 0, 0, 0);
    right->rotation = ScreenRotation::Degree90;
    EXPECT_EQ(left->rotation, ScreenRotation::Degree0);
    EXPECT_EQ(left->toString(), "{x: 0, y: 0, size: 1920x1080, isPrimary: true, dpi: 96}");
    EXPECT_EQ(
        DisplayLayout({left, right}).toString(),
        "\thead[Left]: {x: 0, y: 0, size: 1920x1080, isPrimary: true, dpi: 96},\n"
        "\thead[Right]: {x: 1920, y: 0, size: 0x0, isPrimary: false, dpi: 0}");
    EXPECT_EQ(DisplayLayout({}).toString(), "");
    EXPECT_EQ(
        DisplayHead("", 0, false, 4294967295u, 0, 0, 0, 0).toString(),
        "{x: 4294967295, y: 0, size: 0x0, isPrimary: false, dpi: 0}")
        << "unsigned values are written as such";

    EXPECT_TRUE(DisplayLayoutRequest(FullScreenMode::fullscreen, std::nullopt).isAdaptiveResolution());
    DisplayLayoutRequest fixed(FullScreenMode::windowed, platform::ui::Size{1920, 1080});
    EXPECT_FALSE(fixed.isAdaptiveResolution());
    EXPECT_EQ(fixed.requestedResolution(), (platform::ui::Size{1920, 1080}));
}

TEST(DisplayLayoutModel, CodesARotationAsItsBareRawValue) {
    using platform::foundation::decodeJson;
    using platform::foundation::encodeJson;
    EXPECT_EQ(encodeJson(ScreenRotation::Degree270), "3");
    EXPECT_EQ(decodeJson<ScreenRotation>("3"), ScreenRotation::Degree270);
    EXPECT_EQ(encodeJson(std::vector<ScreenRotation>{ScreenRotation::Degree0, ScreenRotation::Degree90}), "[0,1]");
    for (const char *bad : {"4", "-1", "9999999999", "\"Degree0\"", "1.5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)decodeJson<ScreenRotation>(bad), platform::foundation::DecodingError);
    }
}

TEST(ProtocolCustomChannel, CodesAsARecordWithBothKeysRequired) {
    using platform::foundation::decodeJson;
    using platform::foundation::encodeJson;
    ProtocolCustomChannel channel("kalvor", "KalvorMessageChannel");
    EXPECT_EQ(channel.description(), "kalvor.KalvorMessageChannel");
    EXPECT_EQ(encodeJson(channel), R"({"namespace":"kalvor","name":"KalvorMessageChannel"})");
    EXPECT_EQ(decodeJson<ProtocolCustomChannel>(R"({"name":"n","namespace":"ns"})"), ProtocolCustomChannel("ns", "n"));
    EXPECT_EQ(ProtocolCustomChannel().description(), ".");
    for (const char *bad : {R"({"namespace":"kalvor"})", R"({"name":"n"})", R"({"namespace":1,"name":"n"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)decodeJson<ProtocolCustomChannel>(bad), platform::foundation::DecodingError);
    }
}

TEST(JobItems, CarryTheirKindAndAnOptionalTag) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    PrintJobItem print("resource-1", at);
    EXPECT_EQ(print.jobType(), NotificationJobType::PrintJob);
    EXPECT_EQ(print.id(), "resource-1");
    EXPECT_EQ(print.timestamp(), at);
    EXPECT_EQ(print.jobTag(), std::nullopt);
    print.setJobTag(std::string(JobItem::JobIconType_Warning));
    EXPECT_EQ(print.jobTag(), "JobIconType_Warning");

    FileJobItem file("job-1", "report.pdf", ProtocolFileType::download, ProtocolFileState::inProgress, at, 0.5f);
    EXPECT_EQ(file.jobType(), NotificationJobType::FileJob);
    EXPECT_EQ(file.jobTag(), std::nullopt);
    EXPECT_FALSE(file.isFileRemoved());
    file.setFileRemoved(true);
    EXPECT_TRUE(file.isFileRemoved());
}

} // namespace
