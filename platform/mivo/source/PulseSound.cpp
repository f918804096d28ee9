#include "Log.h"
#include "SoundServer.h"

#include <pulse/pulseaudio.h>

#include <mutex>
#include <string>
#include <vector>

namespace platform::mivo {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrameSamples = 960; // 20 ms

class PulseSound final : public SoundServer {
public:
    ~PulseSound() override {
        if (loop_ == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        for (pa_stream *stream : {playback_, record_}) {
            if (stream != nullptr) {
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    bool open() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) {
            return false;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "quorvel-client");
        if (context_ == nullptr) {
            return false;
        }
        pa_context_set_state_callback(
            context_,
            [](pa_context *, void *self) { pa_threaded_mainloop_signal(static_cast<PulseSound *>(self)->loop_, 0); },
            this);
        // No autospawn: a missing server is an answer, not a wait.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    bool play(std::span<const std::int16_t> samples, int channels) override {
        pa_threaded_mainloop_lock(loop_);
        if (playback_ == nullptr || channels != channels_) {
            makePlayback(channels);
        }
        bool played = false;
        if (playback_ != nullptr && pa_stream_get_state(playback_) == PA_STREAM_READY) {
            const std::size_t bytes = samples.size_bytes();
            if (pa_stream_writable_size(playback_) >= bytes) {
                played = pa_stream_write(playback_, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
            }
        }
        pa_threaded_mainloop_unlock(loop_);
        return played;
    }

    void setVolume(double volume) override {
        pa_threaded_mainloop_lock(loop_);
        volume_ = volume;
        applyVolume();
        pa_threaded_mainloop_unlock(loop_);
    }

    bool startRecording(Recorded recorded) override {
        pa_threaded_mainloop_lock(loop_);
        {
            std::lock_guard lock(recordMutex_);
            recorded_ = std::move(recorded);
            pending_.clear();
        }
        bool ok = record_ != nullptr;
        if (!ok) {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
            record_ = pa_stream_new(context_, "microphone", &spec, nullptr);
            if (record_ != nullptr) {
                pa_buffer_attr attr{};
                attr.maxlength = static_cast<std::uint32_t>(-1);
                attr.fragsize = static_cast<std::uint32_t>(kFrameSamples * 2);
                pa_stream_set_read_callback(
                    record_,
                    [](pa_stream *s, std::size_t, void *self) { static_cast<PulseSound *>(self)->read(s); },
                    this);
                ok = pa_stream_connect_record(record_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) == 0;
            }
        }
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    void stopRecording() override {
        pa_threaded_mainloop_lock(loop_);
        if (record_ != nullptr) {
            pa_stream_set_read_callback(record_, nullptr, nullptr);
            pa_stream_disconnect(record_);
            pa_stream_unref(record_);
            record_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        std::lock_guard lock(recordMutex_);
        recorded_ = nullptr;
    }

private:
    // Under the loop's lock.
    void makePlayback(int channels) {
        if (playback_ != nullptr) {
            pa_stream_disconnect(playback_);
            pa_stream_unref(playback_);
        }
        channels_ = channels;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, static_cast<std::uint8_t>(channels)};
        playback_ = pa_stream_new(context_, "remote session", &spec, nullptr);
        if (playback_ == nullptr) {
            return;
        }
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(kRate / 10 * 2 * channels); // 100 ms
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        pa_stream_set_state_callback(
            playback_,
            [](pa_stream *s, void *self) {
                auto *me = static_cast<PulseSound *>(self);
                if (pa_stream_get_state(s) == PA_STREAM_READY) {
                    me->applyVolume();
                }
                pa_threaded_mainloop_signal(me->loop_, 0);
            },
            this);
        if (pa_stream_connect_playback(playback_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            pa_stream_unref(playback_);
            playback_ = nullptr;
            return;
        }
        // The first packet waits for the stream (a local server answers at once).
        while (pa_stream_get_state(playback_) == PA_STREAM_CREATING) {
            pa_threaded_mainloop_wait(loop_);
        }
    }

    void applyVolume() {
        if (playback_ == nullptr || pa_stream_get_state(playback_) != PA_STREAM_READY) {
            return;
        }
        pa_cvolume v;
        pa_cvolume_set(&v, static_cast<unsigned>(channels_), pa_sw_volume_from_linear(volume_));
        if (pa_operation *op =
                pa_context_set_sink_input_volume(context_, pa_stream_get_index(playback_), &v, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
    }

    void read(pa_stream *stream) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
            if (bytes == 0) {
                break;
            }
            std::lock_guard lock(recordMutex_);
            const auto *samples = static_cast<const std::int16_t *>(data);
            if (data == nullptr) {
                pending_.insert(pending_.end(), bytes / 2, 0); // a hole
            } else {
                pending_.insert(pending_.end(), samples, samples + bytes / 2);
            }
            pa_stream_drop(stream);
            std::size_t at = 0;
            for (; pending_.size() - at >= kFrameSamples; at += kFrameSamples) {
                if (recorded_) {
                    recorded_(std::span<const std::int16_t>(pending_.data() + at, kFrameSamples));
                }
            }
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *playback_ = nullptr;
    pa_stream *record_ = nullptr;
    int channels_ = 0;
    double volume_ = 1.0;
    std::mutex recordMutex_;
    Recorded recorded_;
    std::vector<std::int16_t> pending_;
};

} // namespace

std::unique_ptr<SoundServer> SoundServer::connectPulse() {
    auto sound = std::make_unique<PulseSound>();
    if (!sound->open()) {
        detail::log(LogLevel::warning, "audio: no sound server can be reached");
        return nullptr;
    }
    return sound;
}

} // namespace platform::mivo
