#pragma once

#include "protocols/AVPlugin.h"
#include "protocols/MivoPluginClient.h"
#include "protocols/ProtocolAVState.h"
#include "protocols/ProtocolAVStateChangeDelegate.h"

#include "platform/async/ObservationToken.h"
#include "platform/logging/Logger.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/ClientStatus.h"
#include "platform/mivo/WebcamDevice.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::mivo {
class Audio;
class Webcam;
} // namespace platform::mivo

namespace protocols {

// The Mivo library's microphone, playback and webcam as an AVPlugin: the three library statuses become state
// changes for the delegate, the microphone goes on once by default when the user wants it, playback goes to full
// volume when it becomes available, and the remembered webcam is attached when the webcam becomes available. The
// status reactions run on the main thread; every other call is expected there too, and one made elsewhere is logged
// at error level as the fault it is. Once the client's session has ended (releaseClient()) the plug-in drives no
// client: it answers as without devices and reports nothing more; the name of the webcam it attached stays.
class MivoAVPlugin final : public AVPlugin, public std::enable_shared_from_this<MivoAVPlugin> {
public:
    // Observes the client's statuses from now on and reads the delegate's two settings once.
    [[nodiscard]] static std::shared_ptr<MivoAVPlugin> create(
        std::shared_ptr<platform::mivo::Client> client,
        std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate,
        platform::logging::Logger logger);

    // The state of a library status: 0 and 7 on unavailable, 2 available, 4 and 6 active, 1, 3 and 5 busy.
    [[nodiscard]] static ProtocolAVState avState(platform::mivo::ClientStatus status);

    bool attachWebcam(const std::string &id) override;
    bool detachWebcam() override;
    [[nodiscard]] std::vector<std::shared_ptr<DeviceEntity>> getWebcamDevices() override;
    void setLastWebcamDeviceName(const std::optional<std::string> &name) override;
    [[nodiscard]] std::optional<std::string> getAttachedWebcamName() override;
    [[nodiscard]] bool isWebcamAvailable() override;
    [[nodiscard]] std::vector<std::shared_ptr<DeviceEntity>> getReservedDevices() override { return {}; }
    [[nodiscard]] bool isReservedFeatureA() override { return false; }
    [[nodiscard]] bool isReservedFeatureB() override { return false; }
    [[nodiscard]] bool isReservedFeatureC() override { return false; }
    platform::async::Task<bool> performReservedAction() override;
    [[nodiscard]] bool isAudioInAvailable() override;
    [[nodiscard]] bool isAudioInEnabled() override;
    bool enableAudioIn() override;
    bool disableAudioIn() override;
    [[nodiscard]] bool isAudioInSupported() override;

    // The reactions to the library's statuses (main thread).
    void onAudioCurrentStatusChanged(platform::mivo::Audio &audio);
    void onPlaybackStatusChanged(platform::mivo::Audio &audio);
    void onWebcamCurrentStatusChanged(platform::mivo::Webcam &webcam);

    // The client's session has ended: ends the observations and lets go of the client (main thread).
    void releaseClient();

private:
    MivoAVPlugin(
        std::shared_ptr<platform::mivo::Client> client,
        std::weak_ptr<ProtocolAVStateChangeDelegate> delegate,
        platform::logging::Logger logger);

    void attachedCurrentWebcam(platform::mivo::Client &client, const platform::mivo::WebcamDevice &device);
    bool detachCurrentWebcam();
    // The client while its session lasts; a call off the main thread is logged under |operation|.
    [[nodiscard]] std::shared_ptr<platform::mivo::Client> client(const char *operation) const;
    [[nodiscard]] static platform::mivo::ClientStatus recordingStatus(platform::mivo::Client &client);
    [[nodiscard]] static platform::mivo::ClientStatus webcamStatus(platform::mivo::Client &client);

    bool enableMicrophoneByDefault_ = false;
    bool recordingStatusSet_ = false;
    std::optional<platform::mivo::WebcamDevice> attachedWebcam_;
    std::optional<std::string> lastWebcamDeviceName_;
    MivoPluginClient mivoClient_;
    const std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate_;
    const platform::logging::Logger logger_;
    platform::async::ObservationToken audioStatusObserver_;
    platform::async::ObservationToken playbackStatusObserver_;
    platform::async::ObservationToken videoStatusObserver_;
};

} // namespace protocols
