#pragma once

#include "platform/async/Observable.h"
#include "platform/mivo/ClientStatus.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::remoting {
struct AudioFrame;
struct AudioStatus;
} // namespace platform::remoting

namespace platform::mivo {

class SessionLink;
class SoundServer;

// The session's sound: the server's audio (Opus) played through the local sound server, and the microphone, recorded
// from the sound server's default source and sent (Opus) only while the session's microphone is on. Each status is
// what the server allows, and not available while no sound server can be reached. Thread-safe; observers are called
// on the library's threads.
class Audio {
public:
    explicit Audio(std::shared_ptr<SessionLink> link);
    ~Audio();
    Audio(const Audio &) = delete;
    Audio &operator=(const Audio &) = delete;

    [[nodiscard]] platform::async::Observable<ClientStatus> &recordingStatus() { return recording_; }
    [[nodiscard]] platform::async::Observable<ClientStatus> &playbackStatus() { return playback_; }

    // Asks the server to switch the microphone on or off; false when it cannot be asked (no session, no recording
    // in it, or no sound server).
    bool setMicrophone(bool on);
    // 0..1, the playback stream's volume (clamped).
    void setPlaybackVolume(double volume);
    [[nodiscard]] double playbackVolume() const;

    // The library's side.
    void connected(std::uint32_t agreedCapabilities);
    void serverStatus(const platform::remoting::AudioStatus &status);
    void serverFrame(const platform::remoting::AudioFrame &frame);
    void ended();

    struct Codec;

private:
    void applyRecording(bool record);

    std::shared_ptr<SessionLink> link_;
    platform::async::Observable<ClientStatus> recording_{ClientStatus::notAvailable};
    platform::async::Observable<ClientStatus> playback_{ClientStatus::notAvailable};

    mutable std::mutex mutex_;
    std::shared_ptr<SoundServer> sound_;
    std::unique_ptr<Codec> codec_;
    double volume_ = 1.0;
    bool recordingNow_ = false;
};

} // namespace platform::mivo
