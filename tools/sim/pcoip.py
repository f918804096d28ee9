"""What a PCoIP session of the instance adds: its defaults and causes, its connection states and cursors, and its
control routes under /_sim/instance/pcoip/ (never sent to a Mivo session)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from remoting import codec  # noqa: E402

PCOIP_ROUTES = "/_sim/instance/pcoip/"
PCOIP_DEFAULTS = {"sessionId": "sim-session", "connectionTag": "sim-connection-tag"}
PCOIP_ACCESS_DENIED = 0x405
# The instance's own reasons as PCoIP causes: internal error, protocol, keep-alive.
PCOIP_CAUSES = {3: 0x100, 5: 0x400, 4: 0x402}
CONNECTION_STATES = {"connected": 1, "congested": 2, "reconnecting": 3}


def plane_stride(width, depth):
    return (width * depth + 31) // 32 * 4


def masked_shape(width, height, pixel):
    """A 1-bit AND plane, then a 1-bit XOR plane; pixel(x, y) gives each pixel's (and, xor) bits."""
    stride = plane_stride(width, 1)
    planes = [bytearray(stride * height), bytearray(stride * height)]
    for y in range(height):
        for x in range(width):
            for plane, bit in zip(planes, pixel(x, y)):
                if bit:
                    plane[y * stride + x // 8] |= 1 << (x % 8)
    return bytes(planes[0] + planes[1])


def pcoip_cursors():
    """The built-in shapes: colour, masked (the four AND/XOR pairs, one per quadrant), narrow (rows padded to 4 bytes)
    and unfit (planes too short: a client shows its arrow)."""
    colour = b"".join(bytes((x * 16, y * 16, 255, 255 if x < 12 else 128)) for y in range(16) for x in range(16))
    quadrants = masked_shape(32, 32, lambda x, y: (1 if y >= 16 else 0, 1 if x >= 16 else 0))
    return {
        "colour": dict(type=0, hotX=3, hotY=2, width=16, height=16, andDepth=0, xorDepth=32, data=colour),
        "masked": dict(type=1, hotX=0, hotY=0, width=32, height=32, andDepth=1, xorDepth=1, data=quadrants),
        "narrow": dict(type=1, hotX=2, hotY=1, width=5, height=3, andDepth=1, xorDepth=1,
                       data=masked_shape(5, 3, lambda x, y: (0, (x + y) & 1))),
        "unfit": dict(type=1, hotX=0, hotY=0, width=32, height=32, andDepth=1, xorDepth=1, data=quadrants[:100]),
    }


def pcoip_control(instance, op, request):
    """state, cursor, visibility, locks: PCoIP's messages to every PCoIP session (Mivo sessions never get them)."""
    if op == "state":
        messages = [codec.message("ConnectionState", state=CONNECTION_STATES[s]) for s in request.get("states", [])]
    elif op == "cursor":
        if "shape" in request:
            fields = pcoip_cursors()[request["shape"]]
        else:
            fields = {k: int(request.get(k, 0)) for k in ("type", "hotX", "hotY", "width", "height", "andDepth",
                                                         "xorDepth")}
            fields["data"] = bytes.fromhex(request.get("data", ""))
        messages = [codec.message("PcoipCursor", **fields)]
    elif op == "visibility":
        messages = [codec.message("CursorVisibility", visible=1 if request.get("visible", True) else 0)]
    elif op == "locks":
        messages = [codec.message("LockKeys", locks=int(request.get("locks", 0)))]
    else:
        return None
    with instance.lock:
        targets = [c for c in instance.live() if c.pcoip]
    for c in targets:
        for m in messages:
            c.send(m)
    return {"connections": len(targets)}
