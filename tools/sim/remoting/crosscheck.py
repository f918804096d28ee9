#!/usr/bin/python3
"""The codec's side of the client's cross tests; one JSON document per line on standard output.

  crosscheck.py decode FILE      the messages in FILE (concatenated), each as codec.to_json, or {"error": fault}
  crosscheck.py samples FILE     writes this codec's own sample messages to FILE and prints them
  crosscheck.py check FILE       FILE holds [{"sender": ..., "hex": ...}, ...]; prints the fault of each (or null)
"""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from remoting import codec  # noqa: E402
from remoting.codec import message as m  # noqa: E402


def pattern(width, height, seed):
    out = bytearray()
    for y in range(height):
        for x in range(width):
            out += bytes([(x * 5 + seed) & 0xFF, (y * 7 + seed) & 0xFF, (x ^ y) & 0xFF, 0])
    return bytes(out)


def samples():
    import zstandard
    tile = pattern(10, 6, 3)
    compressed = zstandard.ZstdCompressor(level=3, write_content_size=True).compress(tile)
    heads = [
        {"id": 2, "x": -2560, "y": -1440, "width": 2560, "height": 1440, "dpi": 144, "scale": 200, "primary": 0,
         "rotation": 1, "name": "links"},
        {"id": 0, "x": 0, "y": 0, "width": 1, "height": 1, "dpi": 0, "scale": 0, "primary": 1, "rotation": 2,
         "name": "\u4e3b\u5c4f\u5e55"},
    ]
    return [
        m("ClientHello", protocol=2, version=3, transport=2, capabilities=0x80000001, frameWindow=7,
          pingIntervalMs=1234, clientName="sim", sessionId="s" * 256, authToken="", connectionTag="pcoip-tag",
          extensionData="x" * 1000),
        m("ServerHello", result=0, version=1, transport=1, capabilities=0x1F, reason=0, maxHeadWidth=0xFFFFFFFF,
          maxHeadHeight=1, maxHeads=0, message="", extensionData='{"reconnectInfo": {"reconnectToken": "t"}}'),
        m("ServerHello", result=1, version=0, transport=2, capabilities=0, reason=8, maxHeadWidth=0, maxHeadHeight=0,
          maxHeads=0, message="QUIC refused \u2014 use WEBSOCKET", extensionData=""),
        m("Probe", protocol=1, nonce=42),
        m("ProbeReply", nonce=0),
        m("Ping", id=0, timestamp=0),
        m("Pong", id=0xFFFFFFFF, echoTimestamp=0xFFFFFFFFFFFFFFFF, timestamp=5),
        m("Disconnect", reason=0xFFFFFFFF, message="\u00e9" * 512),
        m("SessionStatus", status=0),
        m("IdleWarning", state=1, secondsLeft=1),
        m("ExtensionData", data=""),
        m("DisplayCaps", maxHeadWidth=0, maxHeadHeight=0, maxHeads=0xFFFFFFFF),
        m("LayoutRequest", requestId=0xFFFFFFFF, heads=heads),
        m("Layout", requestId=3, heads=heads[:1]),
        m("DisplayMode", streamingMode=0, imageScaling=0),
        m("DisplayStatus", status=6),
        m("FrameTile", headId=2, encoding=1, x=100, y=200, width=10, height=6, data=compressed),
        m("FrameTile", headId=0, encoding=0, x=0, y=0, width=1, height=1, data=b"\x01\x02\x03\x00"),
        m("FrameEnd", sequence=1),
        m("FrameAck", sequence=0xFFFFFFFF),
        m("CursorShape", kind=1, width=1, height=1, hotX=0, hotY=0, pixels=b"\xff\x00\x80\xff"),
        m("CursorShape", kind=0, width=0, height=0, hotX=0, hotY=0, pixels=b""),
        m("CursorPosition", headId=0xFFFF, x=0, y=65535),
        m("PointerModeRequest", relative=0),
        m("PointerMode", relativeSupported=1, relativeActive=1),
        m("Key", scanCode=0x7F, flags=0),
        m("KeyUnicode", codePoint=0xE9, flags=0),
        m("LockKeys", locks=0x0F),
        m("PointerAbsolute", headId=2, x=0, y=0, buttons=0),
        m("PointerRelative", dx=0, dy=-1, buttons=0x18),
        m("Wheel", dx=32767, dy=-32768, flags=0),
        m("ChannelOpen", channelId=65534, namespace="k" * 64, name="\u00fc"),
        m("ChannelStatus", channelId=1, status=1),
        m("ChannelData", channel=1, data=bytes(range(256))),
        m("ChannelClose", channelId=65534),
        m("AudioStatus", playback=0, recording=6),
        m("AudioFrame", sequence=0, channels=1, data=b"\xf8\xff\xfe"),
        m("MicrophoneRequest", on=0),
        m("MicrophoneFrame", sequence=0xFFFFFFFF, data=bytes(4000)),
        m("WebcamStatus", status=6),
        m("WebcamAttach", attach=1, deviceId=0, name="\u00e9" * 128),
        m("WebcamFrame", sequence=1, format=1, width=2, height=2,
          data=zstandard.ZstdCompressor(write_content_size=True).compress(bytes(6))),
        m("SmartcardStatus", status=0),
        m("SmartcardAttach", attach=1),
        m("PrintJob", resourceId="j" * 256),
        m("PrintRequest", requestId=1, action=0, resourceId="doc-1"),
        m("PrintData", requestId=0xFFFFFFFF, offset=3, total=4, data=b"\x00"),
        m("PrintResult", requestId=1, result=5, message="\u00fc" * 512),
        m("FileRequest", requestId=1, operation=4, size=0, path="a" * 4096, target="b/c"),
        m("FileEntry", requestId=0xFFFFFFFF, folder=0, size=0xFFFFFFFFFFFFFFFF, modified=0, name="n" * 255, path="p"),
        m("FileData", requestId=2, offset=1 << 40, total=1 << 40, data=b""),
        m("FileResult", requestId=1, result=0, message=""),
        m("FileAck", requestId=1, received=0),
        m("FileItem", requestId=7, itemType=7, present=0, size=0, modified=0, mimeType="", name="odd", path="a/odd"),
        m("FileItem", requestId=0xFFFFFFFF, itemType=1, present=3, size=1 << 40, modified=0xFFFFFFFFFFFFFFFF,
          mimeType="t" * 255, name="r\u00e9sum\u00e9.pdf", path="docs/r\u00e9sum\u00e9.pdf"),
        m("ConnectionState", state=3),
        m("PcoipCursor", type=1, hotX=255, hotY=0, width=16, height=16, andDepth=1, xorDepth=1, data=bytes(128)),
        m("CursorVisibility", visible=0),
    ]


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "decode":
        with open(path, "rb") as f:
            data = f.read()
        try:
            for msg in codec.Decoder(codec.EITHER).feed(data, True):
                print(json.dumps(codec.to_json(msg)))
        except codec.ProtocolError as error:
            print(json.dumps({"error": error.fault, "text": error.text}))
    elif command == "samples":
        with open(path, "wb") as f:
            for msg in samples():
                f.write(codec.encode(msg))
                print(json.dumps(codec.to_json(msg)))
    elif command == "check":
        with open(path) as f:
            cases = json.load(f)
        results = []
        for case in cases:
            try:
                codec.Decoder(case["sender"]).feed(bytes.fromhex(case["hex"]), True)
                results.append(None)
            except codec.ProtocolError as error:
                results.append(error.fault)
        print(json.dumps(results))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
