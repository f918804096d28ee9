#include "protocols/MivoAVPlugin.h"

#include "protocols/ProtocolAVStateChange.h"

#include "common/StringExtensions.h"
#include "platform/async/MainThread.h"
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
    std::shared_ptr<MivoAVPlugin> plugin(
        new MivoAVPlugin(std::move(client), std::move(avStateChangeDelegate), std::move(logger)));
    std::weak_ptr<MivoAVPlugin> weak = plugin;
    auto &audio = plugin->mivoClient_->audio();
    auto &webcam = plugin->mivoClient_->webcam();
    // The reactions run on the main thread; a plug-in that went away meanwhile reacts no more.
    plugin->audioStatusObserver_ = audio.recordingStatus().observe([weak](ClientStatus, ClientStatus) {
        platform::async::executeOnMainThread([weak] {
            if (auto self = weak.lock()) {
                QLOG_INFO(self->logger_, "mivoClient.audio recordingStatus change called.");
                self->onAudioCurrentStatusChanged(self->mivoClient_->audio());
            }
        });
    });
    plugin->playbackStatusObserver_ = audio.playbackStatus().observe([weak](ClientStatus, ClientStatus) {
        platform::async::executeOnMainThread([weak] {
            if (auto self = weak.lock()) {
                QLOG_INFO(self->logger_, "mivoClient.audio playbackStatus change called.");
                self->onPlaybackStatusChanged(self->mivoClient_->audio());
            }
        });
    });
    plugin->videoStatusObserver_ = webcam.currentStatus().observe([weak](ClientStatus, ClientStatus) {
        platform::async::executeOnMainThread([weak] {
            if (auto self = weak.lock()) {
                QLOG_INFO(self->logger_, "mivoClient.webcam currentStatus change called.");
                self->onWebcamCurrentStatusChanged(self->mivoClient_->webcam());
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

ClientStatus MivoAVPlugin::recordingStatus() const {
    return mivoClient_->audio().recordingStatus().value();
}

ClientStatus MivoAVPlugin::webcamStatus() const {
    return mivoClient_->webcam().currentStatus().value();
}

// -- webcam --------------------------------------------------------------------------------------------------------

bool MivoAVPlugin::attachWebcam(const std::string &id) {
    if (common::isEmptyOrWhitesapce(id)) {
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
    for (const auto &device : mivoClient_->webcam().devices()) {
        if (device.id == *number) {
            attachedCurrentWebcam(device);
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
    if (webcamStatus() == ClientStatus::notAvailable) {
        return out;
    }
    for (const auto &device : mivoClient_->webcam().devices()) {
        out.push_back(std::make_shared<DeviceEntity>(std::to_string(device.id), device.name));
    }
    return out;
}

void MivoAVPlugin::setLastWebcamDeviceName(const std::optional<std::string> &name) {
    lastWebcamDeviceName_ = name;
}

std::optional<std::string> MivoAVPlugin::getAttachedWebcamName() {
    return attachedWebcam_ ? std::optional<std::string>(attachedWebcam_->name) : std::nullopt;
}

bool MivoAVPlugin::isWebcamAvailable() {
    return isOneOf(webcamStatus(), {ClientStatus::available, ClientStatus::attached, ClientStatus::active});
}

void MivoAVPlugin::attachedCurrentWebcam(const platform::mivo::WebcamDevice &device) {
    (void)detachCurrentWebcam();
    QLOG_DEBUG(logger_, "Attaching webcam device " + deviceText(device));
    (void)mivoClient_->webcam().attach(device);
    attachedWebcam_ = device;
    QLOG_DEBUG(logger_, "Webcam device " + deviceText(device) + " attached successfully");
}

bool MivoAVPlugin::detachCurrentWebcam() {
    if (!isOneOf(webcamStatus(), {ClientStatus::attached, ClientStatus::active})) {
        QLOG_DEBUG(logger_, "Webcam is not attached. ignoring detach request");
        return false;
    }
    if (attachedWebcam_) {
        QLOG_DEBUG(logger_, "Detaching webcam with " + deviceText(*attachedWebcam_));
    }
    attachedWebcam_.reset();
    (void)mivoClient_->webcam().detach();
    QLOG_DEBUG(logger_, "Webcam detached");
    return true;
}

void MivoAVPlugin::onWebcamCurrentStatusChanged(platform::mivo::Webcam &webcam) {
    const ClientStatus status = webcam.currentStatus().value();
    QLOG_DEBUG(logger_, "Webcam playback status changed to: " + statusText(status));
    auto change = std::make_shared<ProtocolAVStateChange>(avState(status));
    std::string reported;
    if (webcamStatus() == ClientStatus::available) {
        const auto remembered = std::exchange(lastWebcamDeviceName_, std::nullopt);
        const auto wanted = attachedWebcam_ ? std::optional<std::string>(attachedWebcam_->name) : remembered;
        if (wanted) {
            const auto devices = mivoClient_->webcam().devices();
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
    const ClientStatus status = audio.playbackStatus().value();
    QLOG_DEBUG(logger_, "Audio playback status changed to: " + statusText(status));
    if (status == ClientStatus::available) {
        mivoClient_->audio().setPlaybackVolume(1.0);
    }
}

platform::async::Task<bool> MivoAVPlugin::performReservedAction() {
    co_return false;
}

bool MivoAVPlugin::isAudioInAvailable() {
    return recordingStatus() == ClientStatus::available || isAudioInEnabled();
}

bool MivoAVPlugin::isAudioInEnabled() {
    return isOneOf(recordingStatus(), {ClientStatus::active, ClientStatus::attached});
}

bool MivoAVPlugin::enableAudioIn() {
    if (recordingStatus() != ClientStatus::available) {
        QLOG_INFO(logger_, "Audio-In is already enabled. Ignoring enable request");
        return false;
    }
    QLOG_INFO(logger_, "Enable MIVO protocol Audio-In");
    (void)mivoClient_->audio().setMicrophone(true);
    return true;
}

bool MivoAVPlugin::disableAudioIn() {
    if (!isAudioInEnabled()) {
        QLOG_INFO(logger_, "Audio-In is already disabled. Ignoring disable request");
        return false;
    }
    QLOG_INFO(logger_, "Disable MIVO protocol Audio-In");
    (void)mivoClient_->audio().setMicrophone(false);
    return true;
}

bool MivoAVPlugin::isAudioInSupported() {
    return isOneOf(recordingStatus(), {ClientStatus::available, ClientStatus::attached, ClientStatus::active});
}

} // namespace protocols
