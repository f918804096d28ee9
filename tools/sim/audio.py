"""The instance's sound: Opus (libopus through ctypes) at 48 kHz in packets of 20 ms, a test tone to the client and
the client's microphone decoded into the device log."""

import ctypes
import ctypes.util
import math
import struct
import threading
import time

RATE = 48000
FRAME = 960  # 20 ms
APPLICATION_AUDIO = 2049

try:
    _opus = ctypes.CDLL(ctypes.util.find_library("opus") or "libopus.so.0")
    _opus.opus_encoder_create.restype = ctypes.c_void_p
    _opus.opus_encoder_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    _opus.opus_encode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int32]
    _opus.opus_decoder_create.restype = ctypes.c_void_p
    _opus.opus_decoder_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    _opus.opus_decode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int,
                                  ctypes.c_int]
    _opus.opus_encoder_destroy.argtypes = [ctypes.c_void_p]
    _opus.opus_decoder_destroy.argtypes = [ctypes.c_void_p]
except (OSError, AttributeError):
    _opus = None


def available():
    return _opus is not None


class Encoder:
    def __init__(self, channels=1):
        error = ctypes.c_int(0)
        self.handle = _opus.opus_encoder_create(RATE, channels, APPLICATION_AUDIO, ctypes.byref(error))
        if error.value != 0 or not self.handle:
            raise RuntimeError("opus_encoder_create failed")
        self.out = ctypes.create_string_buffer(4000)

    def encode(self, samples):
        pcm = struct.pack("<%dh" % len(samples), *samples)
        n = _opus.opus_encode(self.handle, pcm, FRAME, self.out, 4000)
        if n < 0:
            raise RuntimeError("opus_encode failed")
        return self.out.raw[:n]

    def __del__(self):
        if getattr(self, "handle", None):
            _opus.opus_encoder_destroy(self.handle)


class Decoder:
    def __init__(self, channels=1):
        error = ctypes.c_int(0)
        self.handle = _opus.opus_decoder_create(RATE, channels, ctypes.byref(error))
        if error.value != 0 or not self.handle:
            raise RuntimeError("opus_decoder_create failed")
        self.pcm = ctypes.create_string_buffer(5760 * 2)

    def decode(self, packet):
        n = _opus.opus_decode(self.handle, packet, len(packet), self.pcm, 5760, 0)
        if n < 0:
            return []
        return list(struct.unpack("<%dh" % n, self.pcm.raw[:n * 2]))

    def __del__(self):
        if getattr(self, "handle", None):
            _opus.opus_decoder_destroy(self.handle)


def dominant_frequency(samples):
    """The frequency of a steady tone, from the rising zero crossings after the first 0.1 s; 0 for silence."""
    samples = samples[RATE // 10:]
    if len(samples) < RATE // 10 or max(abs(s) for s in samples) < 300:
        return 0.0
    crossings = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


class Session:
    """One connection's audio."""

    def __init__(self, devices):
        self.devices = devices
        self.caps = devices.caps
        self.on = False
        self.lock = threading.Lock()
        self.stopped = threading.Event()
        self.decoder = Decoder() if available() else None
        self.sequence = 0

    def send_status(self):
        from remoting import codec
        playback = 2 if self.caps & codec.CAP_AUDIO_PLAYBACK and available() else 0
        recording = (6 if self.on else 2) if self.caps & codec.CAP_AUDIO_RECORDING and available() else 0
        self.devices.send("AudioStatus", playback=playback, recording=recording)

    def microphone(self, on):
        with self.lock:
            self.on = on
        self.devices.shared.record({"event": "microphone", "on": 1 if on else 0})
        self.send_status()

    def recorded(self, sequence, packet):
        with self.lock:
            if not self.on or self.decoder is None:
                return
            samples = self.decoder.decode(packet)
        shared = self.devices.shared
        with shared.lock:
            mic = getattr(shared, "microphone_samples", None)
            if mic is None:
                mic = shared.microphone_samples = []
            mic.extend(samples)
            del mic[:max(0, len(mic) - 2 * RATE)]
            shared.microphone_packets = getattr(shared, "microphone_packets", 0) + 1

    def tone(self, frequency, seconds):
        if not available():
            return
        threading.Thread(target=self._play, args=(frequency, seconds), daemon=True).start()

    def _play(self, frequency, seconds):
        encoder = Encoder()
        frames = int(seconds * 1000 / 20)
        start = time.monotonic()
        phase = 0
        for n in range(frames):
            if self.stopped.is_set() or self.devices.c.closed:
                return
            samples = [int(12000 * math.sin(2 * math.pi * frequency * (phase + i) / RATE)) for i in range(FRAME)]
            phase += FRAME
            self.sequence += 1
            if not self.devices.send("AudioFrame", sequence=self.sequence, channels=1, data=encoder.encode(samples)):
                return
            # Real time, so that the client's playback neither starves nor floods.
            delay = start + (n + 1) * 0.02 - time.monotonic()
            if delay > 0:
                self.stopped.wait(delay)

    def stop(self):
        self.stopped.set()
