"""The remoting wire protocol, written from docs/remoting-protocol.md: messages to bytes and back.

A message is a dict {"type": name, "channel": n, "fields": {...}}: numbers (flag bytes as 0 or 1) as ints, texts as
str, byte fields as bytes, head lists as lists of dicts; the reserved bytes are not fields. encode() refuses what the
wire does not allow (ValueError); Decoder takes bytes in any split and raises ProtocolError for a message that breaks
a rule, naming the fault as the client's codec does.
"""

import struct

import zstandard

HEADER_SIZE = 12
MAX_PAYLOAD = 16 * 1024 * 1024
MAX_TILE_PIXELS = MAX_PAYLOAD // 4
FIRST_CHANNEL = 1
LAST_CHANNEL = 65534
WHOLE_DESKTOP = 0xFFFF

CLIENT, SERVER, EITHER = "client", "server", "either"


class ProtocolError(Exception):
    """fault: truncated, payloadTooLarge, unknownType, badHeader, badField, badText, badTile."""

    def __init__(self, fault, text):
        super().__init__(text)
        self.fault = fault
        self.text = text


# Field kinds: (name, kind, arguments). u8/u16/u32 take (min, max); text16 takes (min, max) bytes, text32 (max);
# bits8 takes the allowed bits; heads takes (min, max) records.
HEAD_FIELDS = [
    ("id", "u16", 0, 0xFFFF),
    ("x", "i32"),
    ("y", "i32"),
    ("width", "u32", 1, 16384),
    ("height", "u32", 1, 16384),
    ("dpi", "u32", 0, 0xFFFFFFFF),
    ("scale", "u16", 0, 0xFFFF),
    ("primary", "flag"),
    ("rotation", "u8", 0, 3),
    ("name", "text16", 0, 64),
]

U32 = (0, 0xFFFFFFFF)


def _unique_ids(name):
    def check(f):
        ids = [h["id"] for h in f["heads"]]
        if len(set(ids)) != len(ids):
            raise ProtocolError("badField", name + ".heads: ids not unique")
    return check


def _check_server_hello(f):
    if f["result"] == 0 and (f["version"] == 0 or f["reason"] != 0):
        raise ProtocolError("badField", "ServerHello: an accepted hello has a version and reason 0")
    if f["result"] == 1 and (f["version"] != 0 or f["reason"] == 0):
        raise ProtocolError("badField", "ServerHello: a refused hello has version 0 and a reason")


def _check_idle_warning(f):
    if (f["state"] == 1) != (f["secondsLeft"] >= 1):
        raise ProtocolError("badField", "IdleWarning: a warning has seconds left, a withdrawal none")


def _zstd_frame_size(data):
    """The length of the zstd frame at the start of data, walking its blocks; None when it is no whole frame."""
    try:
        at = zstandard.frame_header_size(data)
    except zstandard.ZstdError:
        return None
    if len(data) < 5 or struct.unpack_from("<I", data)[0] != 0xFD2FB528:
        return None
    checksum = data[4] & 0x04
    while True:
        if at + 3 > len(data):
            return None
        header = data[at] | data[at + 1] << 8 | data[at + 2] << 16
        at += 3
        last, kind, size = header & 1, (header >> 1) & 3, header >> 3
        if kind == 3:
            return None
        at += 1 if kind == 1 else size
        if at > len(data):
            return None
        if last:
            break
    at += 4 if checksum else 0
    return at if at <= len(data) else None


def _check_tile(f):
    pixels = f["width"] * f["height"]
    if pixels > MAX_TILE_PIXELS:
        raise ProtocolError("badField", "FrameTile: more than 16 MiB of pixels")
    want = pixels * 4
    data = f["data"]
    if f["encoding"] == 0:
        if len(data) != want:
            raise ProtocolError("badField", "FrameTile.data: not width * height * 4 bytes")
        return
    if _zstd_frame_size(data) != len(data):
        raise ProtocolError("badField", "FrameTile.data: not exactly one zstd frame")
    if zstandard.frame_content_size(data) != want:
        raise ProtocolError("badField", "FrameTile.data: the zstd frame does not state width * height * 4 bytes")
    try:
        inflated = zstandard.ZstdDecompressor().decompress(data)
    except zstandard.ZstdError:
        raise ProtocolError("badTile", "FrameTile.data: does not inflate to its pixels") from None
    if len(inflated) != want:
        raise ProtocolError("badTile", "FrameTile.data: does not inflate to its pixels")


def _check_cursor(f):
    if f["kind"] == 1:
        if not (1 <= f["width"] and 1 <= f["height"] and f["hotX"] < f["width"] and f["hotY"] < f["height"]):
            raise ProtocolError("badField", "CursorShape: an image needs a size and its hot spot inside")
        if len(f["pixels"]) != f["width"] * f["height"] * 4:
            raise ProtocolError("badField", "CursorShape.pixels: not width * height * 4 bytes")
    elif f["width"] or f["height"] or f["hotX"] or f["hotY"] or f["pixels"]:
        raise ProtocolError("badField", "CursorShape: only an image has a size, a hot spot and pixels")


def _check_pointer_mode(f):
    if f["relativeActive"] and not f["relativeSupported"]:
        raise ProtocolError("badField", "PointerMode: relative motion active but not supported")


def _check_pcoip_cursor(f):
    if len(f["data"]) > 255 * 255 * 4:
        raise ProtocolError("badField", "PcoipCursor.data: more than 255 x 255 pixels of 4 bytes")


def _check_key(f):
    if f["flags"] & 0x02 and f["flags"] & 0x04:
        raise ProtocolError("badField", "Key.flags: both prefixes")


def _check_key_unicode(f):
    if 0xD800 <= f["codePoint"] <= 0xDFFF:
        raise ProtocolError("badField", "KeyUnicode.codePoint: a surrogate")


MAX_TRANSFER = 1 << 40
MAX_CHUNK = 1024 * 1024
MAX_OPUS = 4000


def _check_opus(name):
    def check(f):
        if not 1 <= len(f["data"]) <= MAX_OPUS:
            raise ProtocolError("badField", name + ".data: not 1..4000 bytes")
    return check


def _check_webcam_attach(f):
    if not f["attach"] and (f["deviceId"] or f["name"]):
        raise ProtocolError("badField", "WebcamAttach: detaching names no device")


def _check_webcam_frame(f):
    data = f["data"]
    if not data:
        raise ProtocolError("badField", "WebcamFrame.data: empty")
    if f["format"] != 1:
        return
    if f["width"] % 2 or f["height"] % 2:
        raise ProtocolError("badField", "WebcamFrame: I420 of odd sides")
    if _zstd_frame_size(data) != len(data) or \
            zstandard.frame_content_size(data) != f["width"] * f["height"] * 3 // 2:
        raise ProtocolError("badField", "WebcamFrame.data: not one zstd frame of width * height * 3 / 2 bytes")


def _check_chunk(name):
    def check(f):
        size, offset, total = len(f["data"]), f["offset"], f["total"]
        if size > MAX_CHUNK or total > MAX_TRANSFER or offset > total or size > total - offset:
            raise ProtocolError("badField", name + ": a chunk over 1 MiB or outside its total")
    return check


def _check_file_request(f):
    upload = f["operation"] == 5
    if (f["size"] > MAX_TRANSFER) if upload else f["size"] != 0:
        raise ProtocolError("badField", "FileRequest.size: a size only for an upload, at most 2^40")
    named = upload or f["operation"] == 4
    target = len(f["target"].encode("utf-8"))
    if (target == 0 or (upload and target > 255)) if named else target != 0:
        raise ProtocolError("badField", "FileRequest.target: a target only for a move or an upload")


# FileItem's optional fields.
FILE_ITEM_MIME_TYPE, FILE_ITEM_TIMESTAMP = 0x01, 0x02


def _check_file_item(f):
    if not f["present"] & FILE_ITEM_MIME_TYPE and f["mimeType"]:
        raise ProtocolError("badField", "FileItem.mimeType: a MIME type the item does not hold")
    if not f["present"] & FILE_ITEM_TIMESTAMP and f["modified"]:
        raise ProtocolError("badField", "FileItem.modified: a time stamp the item does not hold")


# type: (name, sender, fields, check)
MESSAGES = {
    0x0001: ("ClientHello", CLIENT, [
        ("protocol", "u8", 1, 2),
        ("version", "u16", 1, 0xFFFF),
        ("transport", "u8", 1, 2),
        ("capabilities", "u32", *U32),
        ("frameWindow", "u16", 1, 64),
        ("pingIntervalMs", "u32", 100, 60000),
        ("clientName", "text16", 0, 256),
        ("sessionId", "text16", 0, 256),
        ("authToken", "text16", 0, 16384),
        ("connectionTag", "text16", 0, 256),
        ("extensionData", "text32", 65536),
    ], None),
    0x0002: ("ServerHello", SERVER, [
        ("result", "flag"),
        ("version", "u16", 0, 0xFFFF),
        ("transport", "u8", 1, 2),
        ("capabilities", "u32", *U32),
        ("reason", "u32", *U32),
        ("maxHeadWidth", "u32", *U32),
        ("maxHeadHeight", "u32", *U32),
        ("maxHeads", "u32", *U32),
        ("message", "text16", 0, 1024),
        ("extensionData", "text32", 65536),
    ], _check_server_hello),
    0x0003: ("Probe", CLIENT, [("protocol", "u8", 1, 2), ("nonce", "u64")], None),
    0x0004: ("ProbeReply", SERVER, [("nonce", "u64")], None),
    0x0010: ("Ping", EITHER, [("id", "u32", *U32), ("timestamp", "u64")], None),
    0x0011: ("Pong", EITHER, [("id", "u32", *U32), ("echoTimestamp", "u64"), ("timestamp", "u64")], None),
    0x0012: ("Disconnect", EITHER, [("reason", "u32", *U32), ("message", "text16", 0, 1024)], None),
    0x0013: ("SessionStatus", SERVER, [("status", "u8", 0, 6)], None),
    0x0014: ("IdleWarning", SERVER, [("state", "flag"), ("secondsLeft", "u32", *U32)], _check_idle_warning),
    0x0015: ("ExtensionData", EITHER, [("data", "text32", 65536)], None),
    0x0020: ("DisplayCaps", SERVER, [
        ("maxHeadWidth", "u32", *U32), ("maxHeadHeight", "u32", *U32), ("maxHeads", "u32", *U32)], None),
    0x0021: ("LayoutRequest", CLIENT, [("requestId", "u32", *U32), ("heads", "heads", 1, 16)],
             _unique_ids("LayoutRequest")),
    0x0022: ("Layout", SERVER, [("requestId", "u32", *U32), ("heads", "heads", 0, 16)], _unique_ids("Layout")),
    0x0023: ("DisplayMode", CLIENT, [("streamingMode", "u8", 0, 1), ("imageScaling", "flag")], None),
    0x0024: ("DisplayStatus", SERVER, [("status", "u8", 0, 6)], None),
    0x0025: ("FrameTile", SERVER, [
        ("headId", "u16", 0, 0xFFFF),
        ("encoding", "u8", 0, 1),
        ("reserved", "zero8"),
        ("x", "u16", 0, 0xFFFF),
        ("y", "u16", 0, 0xFFFF),
        ("width", "u16", 1, 0xFFFF),
        ("height", "u16", 1, 0xFFFF),
        ("data", "rest"),
    ], _check_tile),
    0x0026: ("FrameEnd", SERVER, [("sequence", "u32", 1, 0xFFFFFFFF)], None),
    0x0027: ("FrameAck", CLIENT, [("sequence", "u32", 1, 0xFFFFFFFF)], None),
    0x0028: ("CursorShape", SERVER, [
        ("kind", "u8", 0, 2),
        ("reserved", "zero8"),
        ("width", "u16", 0, 256),
        ("height", "u16", 0, 256),
        ("hotX", "u16", 0, 255),
        ("hotY", "u16", 0, 255),
        ("pixels", "rest"),
    ], _check_cursor),
    0x0029: ("CursorPosition", SERVER, [("headId", "u16", 0, 0xFFFF), ("x", "u16", 0, 0xFFFF), ("y", "u16", 0, 0xFFFF)],
             None),
    0x002A: ("PointerModeRequest", CLIENT, [("relative", "flag")], None),
    0x002B: ("PointerMode", SERVER, [("relativeSupported", "flag"), ("relativeActive", "flag")], _check_pointer_mode),
    0x0040: ("Key", CLIENT, [("scanCode", "u16", 0x01, 0x7F), ("flags", "bits8", 0x07)], _check_key),
    0x0041: ("KeyUnicode", CLIENT, [("codePoint", "u32", 0, 0x10FFFF), ("flags", "bits8", 0x01)], _check_key_unicode),
    0x0042: ("LockKeys", EITHER, [("locks", "bits8", 0x0F)], None),
    0x0043: ("PointerAbsolute", CLIENT, [
        ("headId", "u16", 0, 0xFFFF), ("x", "u16", 0, 0xFFFF), ("y", "u16", 0, 0xFFFF), ("buttons", "bits8", 0x1F)],
        None),
    0x0044: ("PointerRelative", CLIENT, [("dx", "i16"), ("dy", "i16"), ("buttons", "bits8", 0x1F)], None),
    0x0045: ("Wheel", CLIENT, [("dx", "i16"), ("dy", "i16"), ("flags", "bits8", 0x01)], None),
    0x0060: ("ChannelOpen", CLIENT, [
        ("channelId", "u16", 1, 65534), ("namespace", "text16", 1, 64), ("name", "text16", 1, 64)], None),
    0x0061: ("ChannelStatus", SERVER, [("channelId", "u16", 1, 65534), ("status", "u8", 0, 2)], None),
    0x0062: ("ChannelData", EITHER, [("data", "rest")], None),
    0x0063: ("ChannelClose", CLIENT, [("channelId", "u16", 1, 65534)], None),
    0x0100: ("AudioStatus", SERVER, [("playback", "u8", 0, 6), ("recording", "u8", 0, 6)], None),
    0x0101: ("AudioFrame", SERVER, [("sequence", "u32", *U32), ("channels", "u8", 1, 2), ("data", "rest")],
             _check_opus("AudioFrame")),
    0x0102: ("MicrophoneRequest", CLIENT, [("on", "flag")], None),
    0x0103: ("MicrophoneFrame", CLIENT, [("sequence", "u32", *U32), ("data", "rest")], _check_opus("MicrophoneFrame")),
    0x0120: ("WebcamStatus", SERVER, [("status", "u8", 0, 6)], None),
    0x0121: ("WebcamAttach", CLIENT, [("attach", "flag"), ("deviceId", "u32", *U32), ("name", "text16", 0, 256)],
             _check_webcam_attach),
    0x0122: ("WebcamFrame", CLIENT, [
        ("sequence", "u32", *U32), ("format", "u8", 0, 1), ("width", "u16", 1, 4096), ("height", "u16", 1, 4096),
        ("data", "rest")], _check_webcam_frame),
    0x0140: ("SmartcardStatus", SERVER, [("status", "u8", 0, 6)], None),
    0x0141: ("SmartcardAttach", CLIENT, [("attach", "flag")], None),
    0x0160: ("PrintJob", SERVER, [("resourceId", "text16", 1, 256)], None),
    0x0161: ("PrintRequest", CLIENT, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("action", "u8", 0, 2), ("resourceId", "text16", 1, 256)], None),
    0x0162: ("PrintData", SERVER, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("offset", "u64"), ("total", "u64"), ("data", "rest")],
        _check_chunk("PrintData")),
    0x0163: ("PrintResult", SERVER, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("result", "u8", 0, 5), ("message", "text16", 0, 1024)], None),
    0x0180: ("FileRequest", CLIENT, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("operation", "u8", 0, 5), ("size", "u64"), ("path", "text16", 0, 4096),
        ("target", "text16", 0, 4096)], _check_file_request),
    0x0181: ("FileEntry", SERVER, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("folder", "flag"), ("size", "u64"), ("modified", "u64"),
        ("name", "text16", 1, 255), ("path", "text16", 1, 4096)], None),
    0x0182: ("FileData", EITHER, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("offset", "u64"), ("total", "u64"), ("data", "rest")],
        _check_chunk("FileData")),
    0x0183: ("FileResult", SERVER, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("result", "u8", 0, 5), ("message", "text16", 0, 1024)], None),
    0x0184: ("FileAck", SERVER, [("requestId", "u32", 1, 0xFFFFFFFF), ("received", "u64")], None),
    0x0185: ("FileItem", SERVER, [
        ("requestId", "u32", 1, 0xFFFFFFFF), ("itemType", "u8", 0, 255),
        ("present", "bits8", FILE_ITEM_MIME_TYPE | FILE_ITEM_TIMESTAMP), ("size", "u64"), ("modified", "u64"),
        ("mimeType", "text16", 0, 255), ("name", "text16", 1, 255), ("path", "text16", 1, 4096)], _check_file_item),
    0x0200: ("ConnectionState", SERVER, [("state", "u8", 1, 3)], None),
    0x0201: ("PcoipCursor", SERVER, [
        ("type", "u32", *U32),
        ("hotX", "u8", 0, 255),
        ("hotY", "u8", 0, 255),
        ("width", "u8", 0, 255),
        ("height", "u8", 0, 255),
        ("andDepth", "u8", 0, 255),
        ("xorDepth", "u8", 0, 255),
        ("data", "rest"),
    ], _check_pcoip_cursor),
    0x0202: ("CursorVisibility", SERVER, [("visible", "flag")], None),
}

TYPES = {spec[0]: number for number, spec in MESSAGES.items()}
CHANNEL_DATA = 0x0062

# Capability bits of the devices, and the bits each device message needs (any one of them).
CAP_AUDIO_PLAYBACK, CAP_AUDIO_RECORDING, CAP_WEBCAM, CAP_SMARTCARD, CAP_PRINTER, CAP_FILES = (1 << b for b in range(8, 14))
CAP_FILE_ITEMS = 1 << 14  # listings as FileItem in place of FileEntry
DEVICE_CAPABILITY = {
    "AudioStatus": CAP_AUDIO_PLAYBACK | CAP_AUDIO_RECORDING, "AudioFrame": CAP_AUDIO_PLAYBACK,
    "MicrophoneRequest": CAP_AUDIO_RECORDING, "MicrophoneFrame": CAP_AUDIO_RECORDING,
    "WebcamStatus": CAP_WEBCAM, "WebcamAttach": CAP_WEBCAM, "WebcamFrame": CAP_WEBCAM,
    "SmartcardStatus": CAP_SMARTCARD, "SmartcardAttach": CAP_SMARTCARD,
    "PrintJob": CAP_PRINTER, "PrintRequest": CAP_PRINTER, "PrintData": CAP_PRINTER, "PrintResult": CAP_PRINTER,
    "FileRequest": CAP_FILES, "FileEntry": CAP_FILES, "FileData": CAP_FILES, "FileResult": CAP_FILES,
    "FileAck": CAP_FILES, "FileItem": CAP_FILE_ITEMS,
}

_INTS = {"u8": "<B", "u16": "<H", "u32": "<I", "u64": "<Q", "i16": "<h", "i32": "<i", "flag": "<B", "bits8": "<B",
         "zero8": "<B"}


class _Reader:
    def __init__(self, payload, name):
        self.payload = payload
        self.name = name
        self.at = 0
        self.where = ""

    def fail(self, fault, field, what):
        raise ProtocolError(fault, "%s.%s%s: %s" % (self.name, self.where, field, what))

    def take(self, field, n):
        if len(self.payload) - self.at < n:
            self.fail("badField", field, "payload too short")
        b = self.payload[self.at:self.at + n]
        self.at += n
        return b

    def fields(self, specs):
        out = {}
        for spec in specs:
            name, kind, args = spec[0], spec[1], spec[2:]
            if kind in _INTS:
                fmt = _INTS[kind]
                v = struct.unpack(fmt, self.take(name, struct.calcsize(fmt)))[0]
                if kind == "flag" and v > 1:
                    self.fail("badField", name, "out of range")
                elif kind == "bits8" and v & ~args[0]:
                    self.fail("badField", name, "undefined bits set")
                elif kind == "zero8":
                    if v != 0:
                        self.fail("badField", name, "not 0")
                    continue
                elif kind in ("u8", "u16", "u32") and not args[0] <= v <= args[1]:
                    self.fail("badField", name, "out of range")
                out[name] = v
            elif kind in ("text16", "text32"):
                size = 2 if kind == "text16" else 4
                n = int.from_bytes(self.take(name, size), "little")
                low, high = (args[0], args[1]) if kind == "text16" else (0, args[0])
                if n > len(self.payload) - self.at:
                    self.fail("badField", name, "payload too short")
                if not low <= n <= high:
                    self.fail("badText", name, "length out of range")
                raw = self.take(name, n)
                try:
                    out[name] = raw.decode("utf-8", errors="strict")
                except UnicodeDecodeError:
                    self.fail("badText", name, "not UTF-8")
            elif kind == "rest":
                out[name] = bytes(self.payload[self.at:])
                self.at = len(self.payload)
            elif kind == "heads":
                count = struct.unpack("<H", self.take(name, 2))[0]
                if not args[0] <= count <= args[1]:
                    self.fail("badField", name, "out of range")
                heads = []
                for i in range(count):
                    self.where = "%s[%d]." % (name, i)
                    heads.append(self.fields(HEAD_FIELDS))
                self.where = ""
                out[name] = heads
        return out


def _write_fields(specs, fields, name, out):
    for spec in specs:
        field, kind, args = spec[0], spec[1], spec[2:]
        if kind == "zero8":
            out += b"\0"
            continue
        v = fields[field]
        if kind in _INTS:
            if kind == "flag" and v not in (0, 1):
                raise ValueError("%s.%s: out of range" % (name, field))
            if kind == "bits8" and v & ~args[0]:
                raise ValueError("%s.%s: undefined bits set" % (name, field))
            if kind in ("u8", "u16", "u32") and not args[0] <= v <= args[1]:
                raise ValueError("%s.%s: out of range" % (name, field))
            out += struct.pack(_INTS[kind], v)
        elif kind in ("text16", "text32"):
            raw = v.encode("utf-8")
            low, high = (args[0], args[1]) if kind == "text16" else (0, args[0])
            if not low <= len(raw) <= high:
                raise ValueError("%s.%s: length out of range" % (name, field))
            out += len(raw).to_bytes(2 if kind == "text16" else 4, "little") + raw
        elif kind == "rest":
            out += bytes(v)
        elif kind == "heads":
            if not args[0] <= len(v) <= args[1]:
                raise ValueError("%s.%s: out of range" % (name, field))
            out += struct.pack("<H", len(v))
            for head in v:
                _write_fields(HEAD_FIELDS, head, name, out)


def encode(message):
    """The wire bytes of a message dict; ValueError for anything the wire does not allow."""
    name = message["type"]
    number = TYPES[name]
    _, _, specs, check = MESSAGES[number]
    channel = message.get("channel", 0)
    if number == CHANNEL_DATA:
        if not FIRST_CHANNEL <= channel <= LAST_CHANNEL:
            raise ValueError("ChannelData: channel id out of range")
    elif channel != 0:
        raise ValueError(name + ": channel not allowed")
    payload = bytearray()
    _write_fields(specs, message["fields"], name, payload)
    if len(payload) > MAX_PAYLOAD:
        raise ValueError(name + ": payload over 16 MiB")
    if check:
        try:
            check(message["fields"])
        except ProtocolError as error:
            raise ValueError(error.text) from None
    return struct.pack("<HHHHI", number, channel, 0, 0, len(payload)) + bytes(payload)


def message(type_name, channel=0, **fields):
    """A message dict: message("Key", scanCode=0x1E, flags=1)."""
    return {"type": type_name, "channel": channel, "fields": fields}


class Decoder:
    """Messages from bytes in any split. sender: whose messages it takes (CLIENT, SERVER or EITHER)."""

    def __init__(self, sender=EITHER):
        self.sender = sender
        self.buffer = bytearray()
        self.header = None

    def feed(self, data, ends_message=True):
        """The messages completed by data; ends_message: the transport's message ends here."""
        self.buffer += data
        out = []
        while True:
            if self.header is None:
                if len(self.buffer) < HEADER_SIZE:
                    break
                self.header = self._check_header(bytes(self.buffer[:HEADER_SIZE]))
            total = HEADER_SIZE + self.header[4]
            if len(self.buffer) < total:
                break
            whole = bytes(self.buffer[:total])
            del self.buffer[:total]
            header, self.header = self.header, None
            out.append(self._decode(header, whole[HEADER_SIZE:]))
        if ends_message and self.buffer:
            raise ProtocolError("truncated", "the transport's message ended inside a "
                                + ("header" if self.header is None else "payload"))
        return out

    def pending(self):
        return bool(self.buffer)

    def _check_header(self, raw):
        number, channel, flags, reserved, length = struct.unpack("<HHHHI", raw)
        if length > MAX_PAYLOAD:
            raise ProtocolError("payloadTooLarge", "a payload over 16 MiB")
        spec = MESSAGES.get(number)
        if spec is None:
            raise ProtocolError("unknownType", "message type %d is not defined" % number)
        name, sender = spec[0], spec[1]
        if self.sender != EITHER and sender != EITHER and sender != self.sender:
            raise ProtocolError("unknownType", name + " is not sent by this side")
        if flags or reserved:
            raise ProtocolError("badHeader", name + ": flags or reserved bits set")
        if (not FIRST_CHANNEL <= channel <= LAST_CHANNEL) if number == CHANNEL_DATA else channel != 0:
            raise ProtocolError("badHeader", name + ": channel not allowed")
        return (number, channel, flags, reserved, length)

    def _decode(self, header, payload):
        name, _, specs, check = MESSAGES[header[0]]
        reader = _Reader(payload, name)
        fields = reader.fields(specs)
        if reader.at != len(payload):
            raise ProtocolError("badField", name + ": payload too long")
        if check:
            check(fields)
        return {"type": name, "channel": header[1], "fields": fields}


def to_json(msg):
    """The JSON form the client's tests compare: byte fields as lower-case hex."""
    def plain(v):
        if isinstance(v, (bytes, bytearray)):
            return bytes(v).hex()
        if isinstance(v, list):
            return [plain(x) for x in v]
        if isinstance(v, dict):
            return {k: plain(x) for k, x in v.items()}
        return v
    return {"type": msg["type"], "channel": msg["channel"], "fields": plain(msg["fields"])}
