#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform::mivo {

// The local sound server as the audio needs it: one playback stream and one microphone stream of 16-bit samples at
// 48 kHz. The PulseAudio implementation also serves desktops with PipeWire (through its PulseAudio server).
class SoundServer {
public:
    // 20 ms of mono samples from the microphone, on the sound server's thread.
    using Recorded = std::function<void(std::span<const std::int16_t> samples)>;

    virtual ~SoundServer() = default;

    // Interleaved samples of |channels| channels; false when they were dropped (no room, no stream).
    virtual bool play(std::span<const std::int16_t> samples, int channels) = 0;
    // 0..1: the playback stream's volume.
    virtual void setVolume(double volume) = 0;
    virtual bool startRecording(Recorded recorded) = 0;
    virtual void stopRecording() = 0;

    // The default server (PULSE_SERVER, else the user's); none when it cannot be reached.
    [[nodiscard]] static std::unique_ptr<SoundServer> connectPulse();
};

} // namespace platform::mivo
