#pragma once

#include "protocols/ProtocolAVStateChange.h"

#include <memory>
#include <optional>
#include <string>

namespace protocols {

class ProtocolAVStateChangeDelegate {
public:
    virtual ~ProtocolAVStateChangeDelegate() = default;

    virtual void onAudioStateChange(const std::shared_ptr<ProtocolAVStateChange> &change) = 0;
    // The webcam's name is empty when there is none.
    virtual void onWebcamStateChange(const std::string &name, const std::shared_ptr<ProtocolAVStateChange> &change) = 0;
    // Read once by the audio and video plug-in when it is made.
    [[nodiscard]] virtual bool isMicrophoneEnabledByDefault() = 0;
    [[nodiscard]] virtual std::optional<std::string> getLastActiveWebcamName() = 0;
};

} // namespace protocols
