/*
 * Carries a session's sound both ways: Opus frames from the server are decoded and played, and
 * microphone samples are encoded and sent over the link. connected() sets up a sound server and a
 * codec once an audio capability is agreed, the server's status then switches recording on and
 * off, and ended() takes both down. Calls into the sound server are made after mutex_ is released,
 * except for the volume a new one starts with. Recording has to stop before the codec goes,
 * because the recording callback holds a plain pointer to it.
 */
#include "platform/mivo/Audio.h"

#include "Log.h"
#include "SessionLink.h"
#include "SoundServer.h"

#include "platform/remoting/Capabilities.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <vector>

namespace platform::mivo {

namespace remoting = platform::remoting;

namespace {

constexpr int kRate = 48000;
constexpr int kMaxFrame = 5760; // 120 ms, Opus's longest

} // namespace

// The destructor tests each pointer because decoders are made on demand and creating the encoder
// can fail.
struct Audio::Codec {
    ~Codec() {
        for (auto *d : decoders) {
            if (d != nullptr) {
                opus_decoder_destroy(d);
            }
        }
        if (encoder != nullptr) {
            opus_encoder_destroy(encoder);
        }
    }
    // Slot 0 is for mono and slot 1 for stereo: an Opus decoder is made for a fixed channel count,
    // so serverFrame() creates each at the first frame that needs it.
    std::array<OpusDecoder *, 2> decoders{};
    OpusEncoder *encoder = nullptr;
    std::mutex encodeMutex;
    std::uint32_t sequence = 0;
    // Room for the longest frame in stereo: 5760 * 2 = 11520 interleaved samples.
    std::vector<std::int16_t> pcm = std::vector<std::int16_t>(kMaxFrame * 2);
};

Audio::Audio(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

// Stops the recording while codec_ still exists, since members are destroyed only after this body
// has run.
Audio::~Audio() {
    std::shared_ptr<SoundServer> sound;
    {
        std::lock_guard lock(mutex_);
        sound = std::move(sound_);
    }
    if (sound) {
        sound->stopRecording();
    }
}

// Only asks the server. Recording itself starts or stops when the server's AudioStatus reaches
// serverStatus().
bool Audio::setMicrophone(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (!sound_) {
            detail::log(LogLevel::warning, "audio: no sound server, the microphone stays off");
            return false;
        }
    }
    return link_->send(remoting::MicrophoneRequest{on});
}

// Clamped to 0..1, so 1.7 is stored as 1.0. The value is kept without a sound server too, and
// connected() applies it to the next one.
void Audio::setPlaybackVolume(double volume) {
    volume = std::clamp(volume, 0.0, 1.0);
    std::shared_ptr<SoundServer> sound;
    {
        std::lock_guard lock(mutex_);
        volume_ = volume;
        sound = sound_;
    }
    if (sound) {
        sound->setVolume(volume);
    }
}

double Audio::playbackVolume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void Audio::connected(std::uint32_t agreed) {
    if ((agreed & (remoting::capabilities::kAudioPlayback | remoting::capabilities::kAudioRecording)) == 0) {
        return;
    }
    std::shared_ptr<SoundServer> sound = SoundServer::connectPulse();
    auto codec = std::make_unique<Codec>();
    int error = 0;
    // Mono. The encoder is null when creation fails, which the recording callback tests for.
    codec->encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
    std::lock_guard lock(mutex_);
    if (sound) {
        sound->setVolume(volume_);
    }
    sound_ = std::move(sound);
    codec_ = std::move(codec);
}

// Without a local sound server both statuses read notAvailable, whatever the server says.
// Recording is switched before the observers are told, and they are told only of a change.
void Audio::serverStatus(const remoting::AudioStatus &status) {
    bool sound = false;
    {
        std::lock_guard lock(mutex_);
        sound = sound_ != nullptr;
    }
    const auto playback = sound ? static_cast<ClientStatus>(status.playback) : ClientStatus::notAvailable;
    const auto recording = sound ? static_cast<ClientStatus>(status.recording) : ClientStatus::notAvailable;
    applyRecording(recording == ClientStatus::active);
    if (playback_.value() != playback) {
        playback_.set(playback);
    }
    if (recording_.value() != recording) {
        recording_.set(recording);
    }
}

void Audio::applyRecording(bool record) {
    std::shared_ptr<SoundServer> sound;
    {
        std::lock_guard lock(mutex_);
        // A repeated status changes nothing: two active ones in a row start one recording.
        if (record == recordingNow_ || !sound_) {
            return;
        }
        recordingNow_ = record;
        sound = sound_;
    }
    if (!record) {
        sound->stopRecording();
        detail::log(LogLevel::info, "audio: the microphone is off");
        return;
    }
    Codec *codec = codec_.get();
    auto link = link_;
    const bool started = sound->startRecording([codec, link](std::span<const std::int16_t> samples) {
        std::array<unsigned char, remoting::kMaxOpusPacket> packet{};
        // Held through the send as well, so frames are handed over in the order of their sequence
        // numbers.
        std::lock_guard lock(codec->encodeMutex);
        if (codec->encoder == nullptr) {
            return;
        }
        // With one channel the sample count is the frame size: 960 samples are 20 ms at 48 kHz.
        // Opus takes only certain frame lengths and returns a negative code for others; such a
        // block is dropped and uses up no sequence number.
        const int n = opus_encode(
            codec->encoder,
            samples.data(),
            static_cast<int>(samples.size()),
            packet.data(),
            static_cast<opus_int32>(packet.size()));
        if (n > 0) {
            (void)link->send(remoting::MicrophoneFrame{
                ++codec->sequence, std::as_bytes(std::span(packet.data(), static_cast<std::size_t>(n)))});
        }
    });
    detail::log(
        started ? LogLevel::info : LogLevel::warning,
        started ? "audio: the microphone is on" : "audio: the microphone cannot be recorded");
}

void Audio::serverFrame(const remoting::AudioFrame &frame) {
    std::shared_ptr<SoundServer> sound;
    Codec *codec = nullptr;
    {
        std::lock_guard lock(mutex_);
        sound = sound_;
        codec = codec_.get();
    }
    if (!sound || codec == nullptr) {
        return; // nowhere to play it
    }
    // The session's thread only: the decoders are its own.
    auto *&decoder = codec->decoders[frame.channels - 1];
    if (decoder == nullptr) {
        int error = 0;
        decoder = opus_decoder_create(kRate, frame.channels, &error);
        if (decoder == nullptr) {
            return;
        }
    }
    const int samples = opus_decode(
        decoder,
        reinterpret_cast<const unsigned char *>(frame.data.data()),
        static_cast<opus_int32>(frame.data.size()),
        codec->pcm.data(),
        kMaxFrame,
        0);
    // The result counts samples per channel: a 20 ms stereo frame gives 960, so 1920 values are
    // played. An error is negative and plays nothing.
    if (samples > 0) {
        (void)sound->play(
            std::span<const std::int16_t>(codec->pcm.data(), static_cast<std::size_t>(samples) * frame.channels),
            frame.channels);
    }
}

void Audio::ended() {
    std::shared_ptr<SoundServer> sound;
    std::unique_ptr<Codec> codec;
    {
        std::lock_guard lock(mutex_);
        sound = std::move(sound_);
        codec = std::move(codec_);
        recordingNow_ = false;
    }
    if (sound) {
        sound->stopRecording(); // no encoding after this
    }
    sound.reset();
    codec.reset();
    if (playback_.value() != ClientStatus::notAvailable) {
        playback_.set(ClientStatus::notAvailable);
    }
    if (recording_.value() != ClientStatus::notAvailable) {
        recording_.set(ClientStatus::notAvailable);
    }
}

} // namespace platform::mivo
