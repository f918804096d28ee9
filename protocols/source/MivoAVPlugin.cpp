#include "protocols/MivoAVPlugin.h"

#include "protocols/ProtocolAVStateChange.h"

#include "platform/async/MainThread.h"
#include "platform/core/ThreadIdentity.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/mivo/Audio.h"
#include "platform/mivo/Webcam.h"

#include <charconv>
#include <limits>

namespace protocols {

namespace {

using platform::mivo::ClientStatus;

bool isOneOf(ClientStatus status, std::initializer_list<ClientStatus> values) {
    for (auto value : values) {
        if (status == value) {
            return true;
        }
    }
    return false;
}

std::string statusText(ClientStatus status) {
    return std::to_string(static_cast<unsigned>(status));
}

std::string deviceText(const platform::mivo::WebcamDevice &device) {
    return "(id: " + std::to_string(device.id) + ", name: " + device.name + ")";
}

// A decimal unsigned 32-bit number with an optional leading "+"; nothing else.
std::optional<std::uint32_t> parseId(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::shared_ptr<MivoAVPlugin> MivoAVPlugin::create(
    std::shared_ptr<platform::mivo::Client> client,
    std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate,
    platform::logging::Logger logger) {
    auto &audio = client->audio();
    auto &webcam = client->webcam();
    std::shared_ptr<MivoAVPlugin> plugin(
        new MivoAVPlugin(std::move(client), std::move(avStateChangeDelegate), std::move(logger)));
    std::weak_ptr<MivoAVPlugin> weak = plugin;
    // The reactions run on the main thread; a plug-in that went away or let go of its client meanwhile reacts no
    // more.
    plugin->audioStatusObserver_ = audio.recordingStatus().observe([weak](ClientStatus, ClientStatus) {
        platform::async::executeOnMainThread([weak] {
            auto self = weak.lock();
            auto client = self ? self->mivoClient_.get() : nullptr;
            if (client) {
                QLOG_INFO(self->logger_, "mivoClient.audio recordingStatus change called.");
                self->onAudioCurrentStatusChanged(client->audio());
            }
        });
    });
    plugin->playbackStatusObserver_ = audio.playbackStatus().observe([weak](ClientStatus, ClientStatus) {
        platform::async::executeOnMainThread([weak] {
            auto self = weak.lock();
            auto client = self ? self->mivoClient_.get() : nullptr;
            if (client) {
                QLOG_INFO(self->logger_, "mivoClient.audio playbackStatus change called.");
                self->onPlaybackStatusChanged(client->audio());
            }
        });
    });
    plugin->videoStatusObserver_ = webcam.currentStatus().observe([weak](ClientStatus, ClientStatus) {
        platform::async::executeOnMainThread([weak] {
            auto self = weak.lock();
            auto client = self ? self->mivoClient_.get() : nullptr;
            if (client) {
                QLOG_INFO(self->logger_, "mivoClient.webcam currentStatus change called.");
                self->onWebcamCurrentStatusChanged(client->webcam());
            }
        });
    });
    if (auto delegate = plugin->avStateChangeDelegate_.lock()) {
        plugin->enableMicrophoneByDefault_ = delegate->isMicrophoneEnabledByDefault();
        plugin->lastWebcamDeviceName_ = delegate->getLastActiveWebcamName();
    }
    return plugin;
}

MivoAVPlugin::MivoAVPlugin(
    std::shared_ptr<platform::mivo::Client> client,
    std::weak_ptr<ProtocolAVStateChangeDelegate> delegate,
    platform::logging::Logger logger)
    : mivoClient_(std::move(client)), avStateChangeDelegate_(std::move(delegate)), logger_(std::move(logger)) {}

void MivoAVPlugin::releaseClient() {
    (void)client("releaseClient");
    audioStatusObserver_.reset();
    playbackStatusObserver_.reset();
    videoStatusObserver_.reset();
    mivoClient_.release();
}

std::shared_ptr<platform::mivo::Client> MivoAVPlugin::client(const char *operation) const {
    if (!platform::core::isMainThread()) {
        QLOG_ERROR(logger_, std::string("MivoAVPlugin.") + operation + " called off the main thread");
    }
    return mivoClient_.get();
}

ProtocolAVState MivoAVPlugin::avState(ClientStatus status) {
    static constexpr ProtocolAVState kStates[] = {
        ProtocolAVState::unavailable,
        ProtocolAVState::busy,
        ProtocolAVState::available,
        ProtocolAVState::busy,
        ProtocolAVState::active,
        ProtocolAVState::busy,
        ProtocolAVState::active,
        ProtocolAVState::unavailable};
    const auto index = static_cast<std::size_t>(status);
    return index < std::size(kStates) ? kStates[index] : ProtocolAVState::unavailable;
}

ClientStatus MivoAVPlugin::recordingStatus(platform::mivo::Client &client) {
    return client.audio().recordingStatus().value();
}

ClientStatus MivoAVPlugin::webcamStatus(platform::mivo::Client &client) {
    return client.webcam().currentStatus().value();
}

// -- webcam --------------------------------------------------------------------------------------------------------

bool MivoAVPlugin::attachWebcam(const std::string &id) {
    auto live = client("attachWebcam");
    if (!live) {
        return false;
    }
    if (platform::foundation::isEmptyOrWhitesapce(id)) {
        (void)detachCurrentWebcam();
        return false;
    }
    const auto number = parseId(id);
    if (!number) {
        return false;
    }
    if (attachedWebcam_ && attachedWebcam_->id == *number) {
        return true;
    }
    for (const auto &device : live->webcam().devices()) {
        if (device.id == *number) {
            attachedCurrentWebcam(*live, device);
            return true;
        }
    }
    return false;
}

bool MivoAVPlugin::detachWebcam() {
    return detachCurrentWebcam();
}

std::vector<std::shared_ptr<DeviceEntity>> MivoAVPlugin::getWebcamDevices() {
    std::vector<std::shared_ptr<DeviceEntity>> out;
    auto live = client("getWebcamDevices");
    if (!live || webcamStatus(*live) == ClientStatus::notAvailable) {
        return out;
    }
    for (const auto &device : live->webcam().devices()) {
        out.push_back(std::make_shared<DeviceEntity>(std::to_string(device.id), device.name));
    }
    return out;
}

void MivoAVPlugin::setLastWebcamDeviceName(const std::optional<std::string> &name) {
    (void)client("setLastWebcamDeviceName");
    lastWebcamDeviceName_ = name;
}

std::optional<std::string> MivoAVPlugin::getAttachedWebcamName() {
    (void)client("getAttachedWebcamName");
    return attachedWebcam_ ? std::optional<std::string>(attachedWebcam_->name) : std::nullopt;
}

bool MivoAVPlugin::isWebcamAvailable() {
    auto live = client("isWebcamAvailable");
    return live &&
           isOneOf(webcamStatus(*live), {ClientStatus::available, ClientStatus::attached, ClientStatus::active});
}

void MivoAVPlugin::attachedCurrentWebcam(platform::mivo::Client &live, const platform::mivo::WebcamDevice &device) {
    (void)detachCurrentWebcam();
    QLOG_DEBUG(logger_, "Attaching webcam device " + deviceText(device));
    (void)live.webcam().attach(device);
    attachedWebcam_ = device;
    QLOG_DEBUG(logger_, "Webcam device " + deviceText(device) + " attached successfully");
}

bool MivoAVPlugin::detachCurrentWebcam() {
    auto live = client("detachWebcam");
    if (!live || !isOneOf(webcamStatus(*live), {ClientStatus::attached, ClientStatus::active})) {
        QLOG_DEBUG(logger_, "Webcam is not attached. ignoring detach request");
        return false;
    }
    if (attachedWebcam_) {
        QLOG_DEBUG(logger_, "Detaching webcam with " + deviceText(*attachedWebcam_));
    }
    attachedWebcam_.reset();
    (void)live->webcam().detach();
    QLOG_DEBUG(logger_, "Webcam detached");
    return true;
}

void MivoAVPlugin::onWebcamCurrentStatusChanged(platform::mivo::Webcam &webcam) {
    auto live = client("onWebcamCurrentStatusChanged");
    if (!live) {
        return;
    }
    const ClientStatus status = webcam.currentStatus().value();
    QLOG_DEBUG(logger_, "Webcam playback status changed to: " + statusText(status));
    auto change = std::make_shared<ProtocolAVStateChange>(avState(status));
    std::string reported;
    if (webcamStatus(*live) == ClientStatus::available) {
        const auto remembered = std::exchange(lastWebcamDeviceName_, std::nullopt);
        const auto wanted = attachedWebcam_ ? std::optional<std::string>(attachedWebcam_->name) : remembered;
        if (wanted) {
            const auto devices = live->webcam().devices();
            const platform::mivo::WebcamDevice *found = nullptr;
            for (const auto &device : devices) {
                if (device.name == *wanted) {
                    found = &device;
                    break;
                }
            }
            if (found != nullptr) {
                (void)attachWebcam(std::to_string(found->id));
                reported = *wanted;
            } else if (devices.empty()) {
                QLOG_ERROR(logger_, "Could not find available webcam device to attach");
            } else {
                // Another camera than the one the user chose is never switched on in its place.
                QLOG_WARNING(logger_, "Webcam device " + *wanted + " is not available; no webcam attached");
            }
        }
    }
    if (auto delegate = avStateChangeDelegate_.lock()) {
        delegate->onWebcamStateChange(reported, change);
    }
}

// -- audio ---------------------------------------------------------------------------------------------------------

void MivoAVPlugin::onAudioCurrentStatusChanged(platform::mivo::Audio &audio) {
    if (!client("onAudioCurrentStatusChanged")) {
        return;
    }
    const ClientStatus status = audio.recordingStatus().value();
    QLOG_DEBUG(logger_, "Audio recording status changed to: " + statusText(status));
    if (enableMicrophoneByDefault_ && status == ClientStatus::available && !recordingStatusSet_) {
        (void)enableAudioIn();
        recordingStatusSet_ = true;
    }
    if (auto delegate = avStateChangeDelegate_.lock()) {
        delegate->onAudioStateChange(std::make_shared<ProtocolAVStateChange>(avState(status)));
    }
}

void MivoAVPlugin::onPlaybackStatusChanged(platform::mivo::Audio &audio) {
    if (!client("onPlaybackStatusChanged")) {
        return;
    }
    const ClientStatus status = audio.playbackStatus().value();
    QLOG_DEBUG(logger_, "Audio playback status changed to: " + statusText(status));
    if (status == ClientStatus::available) {
        audio.setPlaybackVolume(1.0);
    }
}

platform::async::Task<bool> MivoAVPlugin::performReservedAction() {
    co_return false;
}

bool MivoAVPlugin::isAudioInAvailable() {
    auto live = client("isAudioInAvailable");
    return live && (recordingStatus(*live) == ClientStatus::available || isAudioInEnabled());
}

bool MivoAVPlugin::isAudioInEnabled() {
    auto live = client("isAudioInEnabled");
    return live && isOneOf(recordingStatus(*live), {ClientStatus::active, ClientStatus::attached});
}

bool MivoAVPlugin::enableAudioIn() {
    auto live = client("enableAudioIn");
    if (!live || recordingStatus(*live) != ClientStatus::available) {
        QLOG_INFO(logger_, "Audio-In is already enabled. Ignoring enable request");
        return false;
    }
    QLOG_INFO(logger_, "Enable MIVO protocol Audio-In");
    (void)live->audio().setMicrophone(true);
    return true;
}

bool MivoAVPlugin::disableAudioIn() {
    auto live = client("disableAudioIn");
    if (!live || !isAudioInEnabled()) {
        QLOG_INFO(logger_, "Audio-In is already disabled. Ignoring disable request");
        return false;
    }
    QLOG_INFO(logger_, "Disable MIVO protocol Audio-In");
    (void)live->audio().setMicrophone(false);
    return true;
}

bool MivoAVPlugin::isAudioInSupported() {
    auto live = client("isAudioInSupported");
    return live &&
           isOneOf(recordingStatus(*live), {ClientStatus::available, ClientStatus::attached, ClientStatus::active});
}

} // namespace protocols
