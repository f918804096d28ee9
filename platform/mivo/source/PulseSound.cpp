/*
 * Plays and records 16-bit sound through a PulseAudio server, with libpulse bound at run time
 * through a table of function pointers. connectPulse() builds a PulseSound, whose open() starts
 * libpulse's own loop thread and waits until the context is ready; only then may the other methods
 * be called. Playback is made by the first play(), recording by startRecording(), whose samples
 * come in on the loop thread and leave read() in frames of fixed size. The loop's lock guards the
 * context, the streams and the volume, while recordMutex_ guards the recording callback and its
 * leftover samples.
 */
#include "Log.h"
#include "SoundServer.h"

#include "platform/core/CloseOnExec.h"

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

namespace platform::mivo {

namespace {

constexpr std::uint32_t kSampleRate = 48000;
// 48000 samples a second * 0.02 s = 960, counted for one channel.
constexpr std::size_t kFrameSamples = 960; // 20 ms

// libpulse and what it brings (its common part, libsndfile and the codecs under it, libdbus) are loaded when a
// session first asks for sound, not at the program's start: a dozen libraries fewer for the loader to map and relocate
// before main(), and a shorter global scope for every symbol it looks up later.
#define QUORVEL_PULSE_FUNCTIONS(X)                                                                                     \
    X(pa_context_connect)                                                                                              \
    X(pa_context_disconnect)                                                                                           \
    X(pa_context_get_state)                                                                                            \
    X(pa_context_new)                                                                                                  \
    X(pa_context_set_sink_input_volume)                                                                                \
    X(pa_context_set_state_callback)                                                                                   \
    X(pa_context_unref)                                                                                                \
    X(pa_cvolume_set)                                                                                                  \
    X(pa_operation_unref)                                                                                              \
    X(pa_stream_connect_playback)                                                                                      \
    X(pa_stream_connect_record)                                                                                        \
    X(pa_stream_disconnect)                                                                                            \
    X(pa_stream_drop)                                                                                                  \
    X(pa_stream_get_index)                                                                                             \
    X(pa_stream_get_state)                                                                                             \
    X(pa_stream_new)                                                                                                   \
    X(pa_stream_peek)                                                                                                  \
    X(pa_stream_readable_size)                                                                                         \
    X(pa_stream_set_read_callback)                                                                                     \
    X(pa_stream_set_state_callback)                                                                                    \
    X(pa_stream_unref)                                                                                                 \
    X(pa_stream_writable_size)                                                                                         \
    X(pa_stream_write)                                                                                                 \
    X(pa_sw_volume_from_linear)                                                                                        \
    X(pa_threaded_mainloop_free)                                                                                       \
    X(pa_threaded_mainloop_get_api)                                                                                    \
    X(pa_threaded_mainloop_lock)                                                                                       \
    X(pa_threaded_mainloop_new)                                                                                        \
    X(pa_threaded_mainloop_signal)                                                                                     \
    X(pa_threaded_mainloop_start)                                                                                      \
    X(pa_threaded_mainloop_stop)                                                                                       \
    X(pa_threaded_mainloop_unlock)                                                                                     \
    X(pa_threaded_mainloop_wait)

// One pointer for each name in the list, typed after libpulse's header so that calls are checked
// by the compiler. decltype does not evaluate its operand, so naming the functions here creates no
// link-time need for the library.
struct PulseApi {
#define QUORVEL_PULSE_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_PULSE_FUNCTIONS(QUORVEL_PULSE_POINTER)
#undef QUORVEL_PULSE_POINTER
    bool loaded = false;
};

PulseApi loadPulse() {
    PulseApi api;
    // RTLD_NOW resolves the library's undefined functions here, so that one lacking shows as a
    // null handle and not in the middle of a call; RTLD_LOCAL keeps its symbols out of the global
    // scope. The handle is not closed on success, as the pointers must stay valid until the
    // process ends.
    void *handle = ::dlopen(QUORVEL_PULSE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return api;
    }
    bool complete = true;
// Looks a function up by its own name, turned into a string by #name. A single missing one makes
// |complete| false for good, though the remaining names are still bound.
#define QUORVEL_PULSE_BIND(name)                                                                                       \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                            \
    complete = complete && api.name != nullptr;
    QUORVEL_PULSE_FUNCTIONS(QUORVEL_PULSE_BIND)
#undef QUORVEL_PULSE_BIND
    api.loaded = complete;
    return api;
}

// The functions, once loaded; |loaded| false when the library or one of them is missing.
const PulseApi &pulse() {
    // Loaded on the first call, by one thread while others wait. A failure is kept as well: later
    // calls do not try the library again.
    static const PulseApi api = loadPulse();
    return api;
}

class PulseSound final : public SoundServer {
public:
    // Also cleans up after a connect() that stopped halfway, hence the null tests. A null loop_
    // means that nothing was made, and perhaps that the library is not loaded, so no function
    // pointer may be touched before that test.
    ~PulseSound() override {
        if (loop_ == nullptr) {
            return;
        }
        pulse().pa_threaded_mainloop_lock(loop_);
        for (pa_stream *stream : {playback_, record_}) {
            if (stream != nullptr) {
                pulse().pa_stream_set_read_callback(stream, nullptr, nullptr);
                pulse().pa_stream_disconnect(stream);
                pulse().pa_stream_unref(stream);
            }
        }
        // The context goes after the streams that were made on it.
        if (context_ != nullptr) {
            pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
            pulse().pa_context_disconnect(context_);
            pulse().pa_context_unref(context_);
        }
        // The lock is released before the stop, which waits for the loop thread to end; that
        // thread needs the lock to get there.
        pulse().pa_threaded_mainloop_unlock(loop_);
        pulse().pa_threaded_mainloop_stop(loop_);
        pulse().pa_threaded_mainloop_free(loop_);
    }

    // libpulse 16 makes the memory pool a context shares with the server with memfd_create and no close-on-exec, for
    // the context's life, and may be handed the server's own as it connects: a process started meanwhile (a web
    // engine's) would share the session's sound. Each gets close-on-exec once the context is ready, on this thread.
    bool open() {
        // rfind() with position 0 can match at the start only, so the filter picks the descriptors
        // whose target begins with this prefix.
        return platform::core::closingOnExecWhatItOpens(
            [this] { return connect(); },
            [](const auto &descriptor) { return descriptor.target.rfind("/memfd:pulseaudio", 0) == 0; });
    }

    // Makes the stream at the first packet and again when the channel count changes, which blocks
    // the caller until the server has answered. If that fails playback_ stays null, and the next
    // packet tries again.
    bool play(std::span<const std::int16_t> samples, int channels) override {
        pulse().pa_threaded_mainloop_lock(loop_);
        if (playback_ == nullptr || channels != channels_) {
            makePlayback(channels);
        }
        bool played = false;
        if (playback_ != nullptr && pulse().pa_stream_get_state(playback_) == PA_STREAM_READY) {
            const std::size_t bytes = samples.size_bytes();
            // A packet is written whole or dropped, never cut. As the target buffer holds about
            // 100 ms, dropping keeps the sound from falling further and further behind.
            if (pulse().pa_stream_writable_size(playback_) >= bytes) {
                // Without a free callback libpulse copies the samples, so the span need not
                // outlive the call.
                played = pulse().pa_stream_write(playback_, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
            }
        }
        pulse().pa_threaded_mainloop_unlock(loop_);
        return played;
    }

    void setVolume(double volume) override {
        pulse().pa_threaded_mainloop_lock(loop_);
        // Kept even when no stream is ready: the state callback in makePlayback() applies it once
        // there is one.
        volume_ = volume;
        applyVolume();
        pulse().pa_threaded_mainloop_unlock(loop_);
    }

    // With a recording stream already there, only the callback is exchanged. |recorded| runs on
    // the loop thread with recordMutex_ held, so it must not call startRecording() or
    // stopRecording().
    bool startRecording(Recorded recorded) override {
        pulse().pa_threaded_mainloop_lock(loop_);
        {
            std::lock_guard lock(recordMutex_);
            recorded_ = std::move(recorded);
            // Samples left from an earlier recording would otherwise open the first frame of this
            // one.
            pending_.clear();
        }
        bool ok = record_ != nullptr;
        if (!ok) {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, 1};
            record_ = pulse().pa_stream_new(context_, "microphone", &spec, nullptr);
            if (record_ != nullptr) {
                pa_buffer_attr attr{};
                attr.maxlength = static_cast<std::uint32_t>(-1);
                // In bytes: 960 mono samples * 2 = 1920, so that the server delivers about one
                // frame at a time.
                attr.fragsize = static_cast<std::uint32_t>(kFrameSamples * 2);
                pulse().pa_stream_set_read_callback(
                    record_,
                    [](pa_stream *s, std::size_t, void *self) { static_cast<PulseSound *>(self)->read(s); },
                    this);
                ok = pulse().pa_stream_connect_record(record_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) == 0;
            }
        }
        pulse().pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // Taking the loop's lock waits for a read() in progress, and without its stream no other can
    // follow. Once this returns the callback is not called again and whatever it captured has been
    // released.
    void stopRecording() override {
        pulse().pa_threaded_mainloop_lock(loop_);
        if (record_ != nullptr) {
            pulse().pa_stream_set_read_callback(record_, nullptr, nullptr);
            pulse().pa_stream_disconnect(record_);
            pulse().pa_stream_unref(record_);
            record_ = nullptr;
        }
        pulse().pa_threaded_mainloop_unlock(loop_);
        std::lock_guard lock(recordMutex_);
        recorded_ = nullptr;
    }

private:
    // Each early return leaves loop_ and context_ as they are; the destructor releases what was
    // made.
    bool connect() {
        if (!pulse().loaded) {
            return false;
        }
        loop_ = pulse().pa_threaded_mainloop_new();
        if (loop_ == nullptr) {
            return false;
        }
        context_ = pulse().pa_context_new(pulse().pa_threaded_mainloop_get_api(loop_), "quorvel-client");
        if (context_ == nullptr) {
            return false;
        }
        pulse().pa_context_set_state_callback(
            context_,
            [](pa_context *, void *self) {
                pulse().pa_threaded_mainloop_signal(static_cast<PulseSound *>(self)->loop_, 0);
            },
            this);
        // No autospawn: a missing server is an answer, not a wait.
        if (pulse().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        // Taken before the loop starts, so that no state change can slip in between reading the
        // state and waiting. The wait gives the lock up while it sleeps and has it again when it
        // returns.
        pulse().pa_threaded_mainloop_lock(loop_);
        if (pulse().pa_threaded_mainloop_start(loop_) < 0) {
            pulse().pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        for (;;) {
            const auto state = pulse().pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                break;
            }
            // Failed or terminated, so no ready state can follow. PA_CONTEXT_IS_GOOD is an inline
            // function of the header and needs no entry in the table.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                pulse().pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pulse().pa_threaded_mainloop_wait(loop_);
        }
        pulse().pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    // Under the loop's lock.
    void makePlayback(int channels) {
        if (playback_ != nullptr) {
            pulse().pa_stream_disconnect(playback_);
            pulse().pa_stream_unref(playback_);
        }
        channels_ = channels;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, static_cast<std::uint8_t>(channels)};
        playback_ = pulse().pa_stream_new(context_, "remote session", &spec, nullptr);
        if (playback_ == nullptr) {
            return;
        }
        pa_buffer_attr attr{};
        // A value of -1 leaves the choice to the server, here and for prebuf and minreq below.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // For stereo 48000 / 10 * 2 * 2 = 19200 bytes.
        attr.tlength = static_cast<std::uint32_t>(kSampleRate / 10 * 2 * channels); // 100 ms
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        // Runs on the loop thread with the loop's lock held, so applyVolume() can be called
        // directly. The signal wakes the wait at the end of makePlayback().
        pulse().pa_stream_set_state_callback(
            playback_,
            [](pa_stream *s, void *self) {
                auto *me = static_cast<PulseSound *>(self);
                if (pulse().pa_stream_get_state(s) == PA_STREAM_READY) {
                    me->applyVolume();
                }
                pulse().pa_threaded_mainloop_signal(me->loop_, 0);
            },
            this);
        if (pulse().pa_stream_connect_playback(playback_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) <
            0) {
            pulse().pa_stream_unref(playback_);
            playback_ = nullptr;
            return;
        }
        // The first packet waits for the stream (a local server answers at once).
        while (pulse().pa_stream_get_state(playback_) == PA_STREAM_CREATING) {
            pulse().pa_threaded_mainloop_wait(loop_);
        }
    }

    // Called under the loop's lock. Until the stream is ready the server has no sink input for it
    // whose volume could be set, so nothing is done.
    void applyVolume() {
        if (playback_ == nullptr || pulse().pa_stream_get_state(playback_) != PA_STREAM_READY) {
            return;
        }
        pa_cvolume v;
        // Turns the linear factor into PulseAudio's own scale, the same for each channel: 1.0
        // becomes PA_VOLUME_NORM and 0 silence.
        pulse().pa_cvolume_set(&v, static_cast<unsigned>(channels_), pulse().pa_sw_volume_from_linear(volume_));
        if (pa_operation *op = pulse().pa_context_set_sink_input_volume(
                context_, pulse().pa_stream_get_index(playback_), &v, nullptr, nullptr)) {
            // Gives up this reference only; the request itself goes on.
            pulse().pa_operation_unref(op);
        }
    }

    // Cuts fragments of any size into frames of kFrameSamples. With 500 samples left over, a
    // fragment of 1920 bytes adds 960 to make 1460: one frame goes out and 500 wait for the next
    // call.
    void read(pa_stream *stream) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        while (pulse().pa_stream_readable_size(stream) > 0 && pulse().pa_stream_peek(stream, &data, &bytes) == 0) {
            // No data and no length means an empty buffer, which must not be dropped. No data with
            // a length is a hole, filled with silence below so that the timing holds.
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
            // The peeked memory is valid only until this call, so the samples have been copied to
            // pending_ before it.
            pulse().pa_stream_drop(stream);
            std::size_t at = 0;
            // Frames are used up even without a callback, so pending_ cannot pile up.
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
    // Where both locks are needed, the loop's comes first and this one second, as in
    // startRecording() and in read(), which runs with the loop's lock held.
    std::mutex recordMutex_;
    Recorded recorded_;
    // Holds less than one frame between two calls of read().
    std::vector<std::int16_t> pending_;
};

} // namespace

std::unique_ptr<SoundServer> SoundServer::connectPulse() {
    auto sound = std::make_unique<PulseSound>();
    // On failure |sound| is destroyed on return, and its destructor takes down a half-made
    // connection.
    if (!sound->open()) {
        detail::log(LogLevel::warning, "audio: no sound server can be reached");
        return nullptr;
    }
    return sound;
}

} // namespace platform::mivo
