#!/usr/bin/env python3
"""Writes the seeds of host_messages.cpp into corpus/host_messages/: the library's tests' scenarios as its scripts.

Run it again after a change of the script's format: python3 platform/pcoip/fuzz/write_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "host_messages")


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def side(v):
    return u8(v - 1) if v <= 64 else u8(0xF0) + u16(v - 1)


# The host's messages.
def layout(heads, request=0):
    """heads: (id, x, y, width, height, primary, rotation)"""
    out = u8(0) + u8(len(heads))
    for head_id, x, y, w, h, primary, rotation in heads:
        out += u8(head_id) + u32(x) + u32(y) + side(w) + side(h) + u8(1 if primary else 0) + u8(rotation)
    return out + u8(request)


RAW, ZSTD, CRAFTED = range(3)


def tile(head, x, y, w, h, mode=ZSTD, held=0):
    out = u8(1) + u8(head) + u16(x) + u16(y) + u8(w - 1) + u8(h - 1) + u8(mode)
    return out + (u16(held) if mode == CRAFTED else b"")


def frame_tiles(head, width, height, rows, mode=ZSTD, first=0, last=None):
    last = height if last is None else last
    return b"".join(tile(head, 0, y, width, min(rows, height - y), mode) for y in range(first, last, rows))


def frame_end():
    return u8(4) + u8(1)


def frame_end_at(sequence):
    return u8(4) + u8(0) + u32(sequence)


def cursor(kind, hot_x, hot_y, w, h, and_depth, xor_depth, size=None):
    """size None: the size the planes need."""
    return u8(5) + bytes([kind, hot_x, hot_y, w, h, and_depth, xor_depth]) + u16(1 if size is None else size)


def visibility(visible):
    return u8(6) + u8(1 if visible else 0)


ARROW, IMAGE, HIDDEN = range(3)


def cursor_shape(kind):
    return u8(7) + u8(kind)


def position(head, x, y):
    return u8(8) + u8(head) + u16(x) + u16(y)


def locks(bits):
    return u8(9) + u8(bits)


def connection_state(state):
    return u8(10) + u8(state)


def ping(ping_id):
    return u8(11) + u32(ping_id)


def host_disconnect(reason):
    return u8(12) + u32(reason)


def raw(data, ends=True):
    return u8(13) + u8(1 if ends else 0) + u16(len(data)) + data


# The caller's calls.
def lend(index, w=None, h=None, rotation=0):
    """w None: the size of the display's last topology."""
    if w is None:
        return u8(14) + u8(index) + u8(1) + u8(rotation)
    return u8(14) + u8(index) + u8(0) + u8(w) + u8(h) + u8(rotation)


def clear(index):
    return u8(16) + u8(index)


def topology(displays, primary=0, multi=True):
    """displays: (x, y, width, height, rotation)"""
    out = u8(17) + u8(len(displays))
    for x, y, w, h, rotation in displays:
        out += u16(x + 32768) + u16(y + 32768) + side(w) + side(h) + u8(rotation)
    return out + u8(primary) + u8(1 if multi else 0)


def send_input(code, kind, x, y, wheel, buttons):
    return u8(18) + u32(code) + u8(kind) + u32(x) + u32(y) + u32(wheel) + u8(buttons)


def stats(which):
    return u8(19) + u8(which)


def disconnect_or_connect():
    return u8(20)


def time_passes(ms):
    return u8(21) + u16(ms // 10)


def message(kind, payload):
    """A whole message of the wire: its 12-byte header and payload."""
    return u16(kind) + u16(0) + u16(0) + u16(0) + u32(len(payload)) + payload


SEEDS = {
    # Two displays asked for and applied, buffers lent at their sizes, frames drawn in tiles; one buffer taken back.
    "topology-frames": u8(1)
    + topology([(64, 0, 64, 32, 0), (0, 0, 64, 48, 1)], primary=1)
    + layout([(0, 64, 0, 64, 32, False, 0), (1, 0, 0, 64, 48, True, 1)], request=1)
    + lend(0)
    + lend(1, rotation=1)
    + frame_tiles(0, 64, 32, 16)
    + frame_tiles(1, 64, 48, 16)
    + frame_end()
    + clear(0)
    + frame_tiles(0, 64, 32, 16)
    + frame_tiles(1, 64, 48, 16)
    + frame_end(),
    # Whole frames only: a layout changed under a half-drawn frame, buffers lent after a frame's end and within one.
    "whole-frames": u8(1)
    + layout([(0, 0, 0, 64, 32, True, 0)])
    + lend(0)
    + frame_tiles(0, 64, 32, 8, RAW)
    + frame_end()
    + frame_tiles(0, 64, 32, 8, RAW, 0, 16)
    + ping(1)
    + layout([(0, 0, 0, 48, 40, True, 0)])
    + frame_tiles(0, 48, 40, 8)
    + frame_end()
    + clear(0)
    + lend(0)
    + frame_tiles(0, 48, 40, 8, ZSTD, 0, 16)
    + clear(0)
    + lend(0)
    + frame_tiles(0, 48, 40, 8, ZSTD, 16)
    + frame_end(),
    # Lock states, cursor shapes of both kinds and of a kind of its own, visibility and positions.
    "cursor-keys": u8(1)
    + layout([(0, 0, 0, 100, 100, True, 0)])
    + locks(0x06)
    + cursor(1, 3, 4, 32, 32, 1, 1)
    + cursor(7, 0, 0, 0, 0, 0, 0, 0)
    + cursor(0, 1, 1, 16, 16, 32, 32)
    + cursor(1, 0, 0, 16, 16, 32, 32, 64)
    + visibility(False)
    + cursor_shape(HIDDEN)
    + visibility(True)
    + position(0, 10, 20)
    + position(0, 100, 20),
    # The host's causes, its connection trouble, the caller's close and connects again, a keep-alive time-out.
    "ends": u8(0)
    + connection_state(2)
    + connection_state(3)
    + connection_state(1)
    + host_disconnect(0x105)
    + disconnect_or_connect()
    + disconnect_or_connect()
    + disconnect_or_connect()
    + time_passes(20000),
    # Keys, characters and the pointer, and the statistics on the session's clock.
    "input-stats": u8(1)
    + send_input(0x11D, 1, 65535, 70000, -3, 5)
    + send_input(0x1F600, 3, -5, 0, 0, 0xFF)
    + send_input(0x80, 1, 0, 0, 0, 0)
    + send_input(0xD800, 3, 0, 0, 0, 0)
    + topology([(0, 0, 16, 16, 0)], multi=False)
    + layout([(0, 0, 0, 16, 16, True, 0)], request=1)
    + time_passes(40)
    + frame_tiles(0, 16, 16, 16)
    + frame_end()
    + stats(0)
    + stats(1)
    + stats(2)
    + stats(3),
    # Tiles whose zstd frame holds fewer or more bytes than it states, a frame out of order.
    "bad-tiles": u8(1)
    + layout([(0, 0, 0, 32, 32, True, 0)])
    + lend(0)
    + tile(0, 0, 0, 32, 8, CRAFTED, 100)
    + tile(0, 0, 8, 32, 8, CRAFTED, 2000)
    + frame_end()
    + frame_end_at(7),
    # Messages as bytes cut inside them: a cursor in two parts, then a layout naming a head twice.
    "split-bytes": u8(1)
    + raw(message(0x0201, u32(1) + bytes([0, 0, 2, 2, 1, 1]) + bytes(16))[:9], ends=False)
    + raw(message(0x0201, u32(1) + bytes([0, 0, 2, 2, 1, 1]) + bytes(16))[9:])
    + raw(message(0x0202, u8(1)))
    + layout([(0, 0, 0, 8, 8, True, 0), (0, 8, 0, 8, 8, False, 0)]),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
