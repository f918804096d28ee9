#pragma once

#include "protocols/DeviceEntity.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace protocols {

// The microphone and webcam redirection of a session. Main thread.
class AVPlugin {
public:
    virtual ~AVPlugin() = default;

    // Attaches the webcam whose id has this decimal text; blank text detaches the current one and answers false.
    virtual bool attachWebcam(const std::string &id) = 0;
    virtual bool detachWebcam() = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<DeviceEntity>> getWebcamDevices() = 0;
    // The webcam to attach the next time the webcam becomes available.
    virtual void setLastWebcamDeviceName(const std::optional<std::string> &name) = 0;
    [[nodiscard]] virtual std::optional<std::string> getAttachedWebcamName() = 0;
    [[nodiscard]] virtual bool isWebcamAvailable() = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<DeviceEntity>> getReservedDevices() = 0;
    [[nodiscard]] virtual bool isReservedFeatureA() = 0;
    [[nodiscard]] virtual bool isReservedFeatureB() = 0;
    [[nodiscard]] virtual bool isReservedFeatureC() = 0;
    virtual platform::async::Task<bool> performReservedAction() = 0;
    [[nodiscard]] virtual bool isAudioInAvailable() = 0;
    [[nodiscard]] virtual bool isAudioInEnabled() = 0;
    virtual bool enableAudioIn() = 0;
    virtual bool disableAudioIn() = 0;
    [[nodiscard]] virtual bool isAudioInSupported() = 0;
};

} // namespace protocols
