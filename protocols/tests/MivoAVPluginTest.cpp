// The audio and video plug-in on a library client whose statuses the test scripts (the library's observable
// statuses set directly, as its session would) and whose cameras exist only in a listed source.
#include "protocols/MivoAVPlugin.h"
#include "protocols/MivoProtocolAdapter.h"
#include "protocols/MivoProtocolAdapterCustomChannel.h"

#include "support/MivoPluginSupport.h"
#include "support/MivoTestSupport.h"

#include "platform/mivo/Audio.h"
#include "platform/mivo/Webcam.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <thread>

namespace protocolstest::mivoavplugin {

using namespace protocols;
using namespace protocols::testsupport;
using platform::mivo::ClientStatus;

struct Rig {
    explicit Rig(std::optional<std::string> remembered = std::nullopt, bool microphone = false, bool cameras = true) {
        delegate->lastWebcam = std::move(remembered);
        delegate->microphoneByDefault = microphone;
        client =
            platform::mivo::Client::create("test", "localhost", 1, 1, 1, std::nullopt, "/mivo", {}, std::nullopt, 0);
        std::vector<platform::mivo::WebcamDevice> devices;
        if (cameras) {
            devices = {{3, "Front", "/dev/video3"}, {7, "Back", "/dev/video7"}};
        }
        client->webcam().setSource(std::make_shared<ListedWebcamSource>(devices));
        plugin = MivoAVPlugin::create(client, delegate, platform::logging::Logger("av", records));
    }
    void webcam(ClientStatus status) { client->webcam().currentStatus().set(status); }
    void recording(ClientStatus status) { client->audio().recordingStatus().set(status); }
    [[nodiscard]] std::size_t count(const std::string &message) const {
        std::size_t n = 0;
        for (const auto &e : records->entries()) {
            n += e.message == message ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<RecordingAVDelegate> delegate = std::make_shared<RecordingAVDelegate>();
    std::shared_ptr<platform::mivo::Client> client;
    std::shared_ptr<MivoAVPlugin> plugin;
};

TEST(MivoAVPlugin, AttachesTheRememberedWebcamWhenTheWebcamBecomesAvailable) {
    struct Case {
        const char *name;
        std::optional<std::string> remembered;
        bool cameras;
        ClientStatus status;
        std::string reported;
        std::optional<std::string> attached;
        const char *logged;
    } cases[] = {
        {"remembered and listed",
         "Back",
         true,
         ClientStatus::available,
         "Back",
         "Back",
         "Webcam device (id: 7, name: Back) attached successfully"},
        {"remembered but gone: none attached",
         "Gone",
         true,
         ClientStatus::available,
         "",
         std::nullopt,
         "Webcam device Gone is not available; no webcam attached"},
        {"nothing remembered", std::nullopt, true, ClientStatus::available, "", std::nullopt, nullptr},
        {"no cameras",
         "Back",
         false,
         ClientStatus::available,
         "",
         std::nullopt,
         "Could not find available webcam device to attach"},
        {"not available yet", "Back", true, ClientStatus::busy, "", std::nullopt, nullptr},
        {"attached", "Back", true, ClientStatus::attached, "", std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.remembered, false, c.cameras);
        rig.webcam(c.status);
        const auto expectedState = MivoAVPlugin::avState(c.status);
        EXPECT_EQ(
            rig.delegate->lines(),
            std::vector<std::string>{"webcam '" + c.reported + "' " + std::to_string(static_cast<int>(expectedState))});
        EXPECT_EQ(rig.plugin->getAttachedWebcamName(), c.attached);
        if (c.logged != nullptr) {
            EXPECT_EQ(rig.count(c.logged), 1u);
        }
    }
}

TEST(MivoAVPlugin, KeepsTheAttachedWebcamAcrossAvailabilityAndParsesIds) {
    Rig rig("Front");
    rig.webcam(ClientStatus::available);
    ASSERT_EQ(rig.plugin->getAttachedWebcamName(), "Front");
    // The remembered name is used once; the attached device is found again without a new attach.
    rig.webcam(ClientStatus::attached);
    rig.webcam(ClientStatus::available);
    EXPECT_EQ(rig.delegate->lines().back(), "webcam 'Front' 1");
    EXPECT_EQ(rig.count("Attaching webcam device (id: 3, name: Front)"), 1u);

    struct Case {
        const char *id;
        bool result;
        std::optional<std::string> attached;
    } cases[] = {
        {"3", true, "Front"},
        {"+7", true, "Back"},
        {"7a", false, "Back"},
        {"4294967296", false, "Back"},
        {"-7", false, "Back"},
        {"9", false, "Back"},
        {"  ", false, "Back"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(rig.plugin->attachWebcam(c.id), c.result);
        EXPECT_EQ(rig.plugin->getAttachedWebcamName(), c.attached);
    }
    // Blank text detaches, which needs an attached webcam status.
    rig.webcam(ClientStatus::active);
    EXPECT_FALSE(rig.plugin->attachWebcam(""));
    EXPECT_EQ(rig.plugin->getAttachedWebcamName(), std::nullopt);
    EXPECT_EQ(rig.count("Webcam detached"), 1u);

    EXPECT_TRUE(rig.plugin->isWebcamAvailable());
    EXPECT_EQ(rig.plugin->getWebcamDevices().size(), 2u);
    rig.webcam(ClientStatus::notAvailable);
    EXPECT_TRUE(rig.plugin->getWebcamDevices().empty());
    EXPECT_FALSE(rig.plugin->isWebcamAvailable());
    rig.webcam(ClientStatus::busy);
    ASSERT_EQ(rig.plugin->getWebcamDevices().size(), 2u);
    EXPECT_EQ(rig.plugin->getWebcamDevices()[1]->description(), "{\n    id: 7,\n    name: Back\n}");
}

TEST(MivoAVPlugin, ReportsAudioStatesAndSwitchesTheMicrophoneOnOnceByDefault) {
    Rig rig(std::nullopt, true);
    struct Step {
        ClientStatus status;
        ProtocolAVState state;
    } steps[] = {
        {ClientStatus::busy, ProtocolAVState::busy},
        {ClientStatus::available, ProtocolAVState::available},
        {ClientStatus::attaching, ProtocolAVState::busy},
        {ClientStatus::active, ProtocolAVState::active},
        {ClientStatus::detaching, ProtocolAVState::busy},
        {ClientStatus::attached, ProtocolAVState::active},
        {ClientStatus::available, ProtocolAVState::available},
        {static_cast<ClientStatus>(9), ProtocolAVState::unavailable},
    };
    std::vector<std::string> expected;
    for (const auto &step : steps) {
        rig.recording(step.status);
        expected.push_back("audio " + std::to_string(static_cast<int>(step.state)));
    }
    EXPECT_EQ(rig.delegate->lines(), expected);
    EXPECT_EQ(rig.count("Enable MIVO protocol Audio-In"), 1u);

    rig.recording(ClientStatus::available);
    EXPECT_TRUE(rig.plugin->isAudioInAvailable());
    EXPECT_FALSE(rig.plugin->isAudioInEnabled());
    EXPECT_FALSE(rig.plugin->disableAudioIn());
    EXPECT_TRUE(rig.plugin->enableAudioIn());
    rig.recording(ClientStatus::active);
    EXPECT_TRUE(rig.plugin->isAudioInEnabled());
    EXPECT_TRUE(rig.plugin->isAudioInSupported());
    EXPECT_FALSE(rig.plugin->enableAudioIn());
    EXPECT_TRUE(rig.plugin->disableAudioIn());
    rig.recording(ClientStatus::notAvailable);
    EXPECT_FALSE(rig.plugin->isAudioInSupported());

    rig.client->audio().setPlaybackVolume(0.25);
    rig.client->audio().playbackStatus().set(ClientStatus::busy);
    EXPECT_DOUBLE_EQ(rig.client->audio().playbackVolume(), 0.25);
    rig.client->audio().playbackStatus().set(ClientStatus::available);
    EXPECT_DOUBLE_EQ(rig.client->audio().playbackVolume(), 1.0);
}

TEST(MivoAVPlugin, WithoutTheSettingTheMicrophoneStaysOff) {
    Rig rig;
    rig.recording(ClientStatus::available);
    EXPECT_EQ(rig.count("Enable MIVO protocol Audio-In"), 0u);
    EXPECT_FALSE(
        rig.plugin->isReservedFeatureA() || rig.plugin->isReservedFeatureB() || rig.plugin->isReservedFeatureC());
    EXPECT_TRUE(rig.plugin->getReservedDevices().empty());
}

// The plug-in is the main thread's: a call from elsewhere is reported as the fault it is, one there is not.
TEST(MivoAVPlugin, ReportsACallOffTheMainThread) {
    Rig rig;
    rig.recording(ClientStatus::available);
    (void)rig.plugin->isAudioInEnabled();
    (void)rig.plugin->enableAudioIn();
    EXPECT_EQ(rig.count("MivoAVPlugin.enableAudioIn called off the main thread"), 0u);
    std::thread([&] {
        (void)rig.plugin->enableAudioIn();
        (void)rig.plugin->getWebcamDevices();
    }).join();
    EXPECT_EQ(rig.count("MivoAVPlugin.enableAudioIn called off the main thread"), 1u);
    EXPECT_EQ(rig.count("MivoAVPlugin.getWebcamDevices called off the main thread"), 1u);
}

// Released at its session's end, the plug-in lets go of the client and its observations: the client goes, and the
// plug-in answers as without devices; the name of the webcam it had attached stays for the next connection.
TEST(MivoAVPlugin, AReleasedPluginLetsGoOfTheClientAndReportsNoMore) {
    Rig rig("Front", true);
    rig.webcam(ClientStatus::available);
    ASSERT_EQ(rig.plugin->getAttachedWebcamName(), "Front");
    const auto reported = rig.delegate->size();
    std::weak_ptr<platform::mivo::Client> client = rig.client;
    auto held = std::exchange(rig.client, nullptr);
    rig.plugin->releaseClient();
    held->audio().recordingStatus().set(ClientStatus::available);
    held->webcam().currentStatus().set(ClientStatus::available);
    EXPECT_EQ(rig.delegate->size(), reported) << "a released plug-in reports no status";
    EXPECT_EQ(rig.count("Enable MIVO protocol Audio-In"), 0u) << "nor switches the microphone on";
    held.reset();
    EXPECT_TRUE(client.expired());
    EXPECT_FALSE(rig.plugin->isAudioInSupported());
    EXPECT_FALSE(rig.plugin->isAudioInAvailable());
    EXPECT_FALSE(rig.plugin->enableAudioIn());
    EXPECT_FALSE(rig.plugin->isWebcamAvailable());
    EXPECT_TRUE(rig.plugin->getWebcamDevices().empty());
    EXPECT_FALSE(rig.plugin->attachWebcam("7"));
    EXPECT_FALSE(rig.plugin->detachWebcam());
    EXPECT_EQ(rig.plugin->getAttachedWebcamName(), "Front");
}

TEST(DeviceEntities, DescribeThemselves) {
    USBDeviceEntity usb("Key", "hid", "u-1", "ready", true, false, false);
    EXPECT_EQ(
        usb.description(),
        "{\n  name: Key,\n  deviceClass: hid,\n  id: u-1,\n  state: ready,\n  redirected: true,\n  disabled: false,\n  "
        "isHID: false\n}");
}

} // namespace protocolstest::mivoavplugin

namespace protocolstest::mivoavplugin {

TEST(MivoCustomChannel, TellsOpeningClosingAndMessagesOnly) {
    auto delegate = std::make_shared<RecordingChannelDelegate>();
    MivoProtocolAdapterCustomChannel channel("kalvor", "KalvorMessageChannel", delegate);
    const std::byte bytes[] = {std::byte{'h'}, std::byte{'i'}};
    channel.deliverStatus(0);
    channel.deliverMessage(bytes);
    channel.deliverStatus(2);
    channel.deliverStatus(1);
    EXPECT_EQ(
        delegate->lines(),
        (std::vector<std::string>{
            "opened kalvor.KalvorMessageChannel",
            "message kalvor.KalvorMessageChannel hi",
            "closed kalvor.KalvorMessageChannel"}));
}

TEST(MivoAdapterMetrics, AddsTheHeadsOfTheCurrentLayoutAndNeedsAClientForTheRest) {
    auto layout = std::make_shared<FakeMivoLayoutDelegate>();
    auto adapter = std::make_shared<MivoProtocolAdapter>(
        std::make_shared<MivoProtocolConfiguration>(
            "c",
            "localhost",
            1,
            "/mivo",
            1,
            ProtocolTransportSelection::TCP,
            std::nullopt,
            false,
            false,
            "s",
            "t",
            std::nullopt,
            false,
            std::vector<ProtocolConnectionEndpoint>{},
            std::vector<ProtocolCustomChannel>{},
            ProtocolProxyType::NoProxy,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt),
        std::weak_ptr<ProtocolCustomChannelDelegate>(),
        layout,
        std::weak_ptr<ProtocolAVStateChangeDelegate>(),
        std::weak_ptr<ProtocolKeyboardShortcutDelegate>(),
        std::weak_ptr<ProtocolNotificationHandlerDelegate>(),
        std::make_shared<ProtocolStateMachine>(std::make_shared<FakeMivoStateDelegate>()),
        std::make_shared<FakeMivoMetricTracker>(),
        nullptr,
        ProtocolShortcutsMap{},
        platform::logging::Logger("metrics"));
    EXPECT_EQ(adapter->getDisplayTopologySize(), std::nullopt);
    layout->received = std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{});
    EXPECT_EQ(adapter->getDisplayTopologySize(), 0u);
    layout->received = std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{
        std::make_shared<DisplayHead>("a", 0, true, 0, 0, 1920, 1080, 96),
        std::make_shared<DisplayHead>("b", 1, false, 1920, 0, 1280, 1024, 96)});
    EXPECT_EQ(adapter->getDisplayTopologySize(), 3384320u);
    EXPECT_EQ(adapter->getLatency(), std::nullopt);
    EXPECT_EQ(adapter->getFrameRate(), std::nullopt);
    EXPECT_EQ(adapter->getStreamingLatency(), std::nullopt);
    EXPECT_FALSE(adapter->isRelativeMouseModeActive());
}

} // namespace protocolstest::mivoavplugin
