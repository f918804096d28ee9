"""The simulator's instance, driven from Python: python3-websockets as the client, the simulator's codec as the wire.

Run with /usr/bin/python3 -m unittest discover -s tools/sim/tests. One simulator serves every test; each test
resets it first.
"""

import json
import os
import queue
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

from websockets.client import ClientConnection
from websockets.frames import OP_BINARY, OP_CLOSE
from websockets.uri import parse_uri

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(os.path.dirname(HERE), "sim.py")
sys.path.insert(0, os.path.dirname(HERE))

import instance  # noqa: E402
import overlay  # noqa: E402
import pattern  # noqa: E402
from pcoip import pcoip_cursors  # noqa: E402
from remoting import codec  # noqa: E402

import zstandard  # noqa: E402

TOKEN = instance.DEFAULT_TOKEN
LIMIT = 5.0


class Simulator:
    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", SIM], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.ready = json.loads(self.process.stdout.readline())
        self.context = ssl.create_default_context(cafile=self.ready["caFile"])

    def control(self, method, route, body=None):
        data = json.dumps(body).encode() if body is not None else (b"{}" if method == "POST" else None)
        request = urllib.request.Request(self.ready["control"] + route, data=data, method=method)
        with urllib.request.urlopen(request, context=self.context, timeout=LIMIT) as answer:
            return json.loads(answer.read())

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=LIMIT)


class Client:
    """A websocket to the instance that speaks the protocol's client side."""

    def __init__(self, sim, path="/mivo", address=None):
        address = address or ("127.0.0.1", sim.ready["port"])
        url = "wss://localhost:%d%s" % (address[1], path)
        raw = socket.create_connection(address, timeout=LIMIT)
        self.sock = sim.context.wrap_socket(raw, server_hostname="localhost")
        self.ws = ClientConnection(parse_uri(url), max_size=None)
        self.ws.send_request(self.ws.connect())
        self.flush()
        self.decoder = codec.Decoder(codec.SERVER)
        self.inbox = []
        self.closed = False
        while self.ws.handshake_exc is None and not self.open() and not self.closed:
            self.pump()

    def open(self):
        return self.ws.state.name == "OPEN"

    def flush(self):
        for chunk in self.ws.data_to_send():
            if chunk:
                self.sock.sendall(chunk)

    def pump(self, timeout=LIMIT):
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(1 << 20)
        except socket.timeout:
            return False
        if not data:
            self.closed = True
            return False
        self.ws.receive_data(data)
        for event in self.ws.events_received():
            if getattr(event, "opcode", None) == OP_BINARY:
                self.inbox += self.decoder.feed(event.data, event.fin)
            elif getattr(event, "opcode", None) == OP_CLOSE:
                self.closed = True
        self.flush()
        return True

    def send(self, message):
        self.ws.send_binary(codec.encode(message))
        self.flush()

    def expect(self, kind, timeout=LIMIT):
        """The next message of that type (others before it are kept in the inbox)."""
        deadline = time.monotonic() + timeout
        while True:
            for i, m in enumerate(self.inbox):
                if m["type"] == kind:
                    return self.inbox.pop(i)
            left = deadline - time.monotonic()
            if left <= 0 or self.closed:
                raise AssertionError("no %s came" % kind)
            self.pump(left)

    def hello(self, token=TOKEN, transport=1, window=2, interval=100, capabilities=0x1F, protocol=1,
              session="s-1", tag=""):
        self.send(codec.message("ClientHello", protocol=protocol, version=1, transport=transport,
                                capabilities=capabilities, frameWindow=window, pingIntervalMs=interval,
                                clientName="test", sessionId=session, authToken=token, connectionTag=tag,
                                extensionData=""))
        return self.expect("ServerHello")["fields"]

    def pcoip_hello(self, session="sim-session", tag="sim-connection-tag", interval=2000):
        return self.hello(token="", protocol=2, session=session, tag=tag, capabilities=1, interval=interval)

    def layout(self, width=320, height=130):
        head = {"id": 0, "x": 0, "y": 0, "width": width, "height": height, "dpi": 96, "scale": 100, "primary": 1,
                "rotation": 0, "name": "main"}
        self.send(codec.message("LayoutRequest", requestId=1, heads=[head]))
        return self.expect("Layout")["fields"]

    def frame(self, width, height):
        """The next frame's pixels and its sequence."""
        pixels = bytearray(width * height * 4)
        while True:
            m = self.expect_any(("FrameTile", "FrameEnd"))
            f = m["fields"]
            if m["type"] == "FrameEnd":
                return bytes(pixels), f["sequence"]
            data = f["data"] if f["encoding"] == 0 else zstandard.ZstdDecompressor().decompress(f["data"])
            for row in range(f["height"]):
                at = ((f["y"] + row) * width + f["x"]) * 4
                pixels[at:at + f["width"] * 4] = data[row * f["width"] * 4:(row + 1) * f["width"] * 4]

    def expect_any(self, kinds):
        deadline = time.monotonic() + LIMIT
        while True:
            for i, m in enumerate(self.inbox):
                if m["type"] in kinds:
                    return self.inbox.pop(i)
            if time.monotonic() > deadline or self.closed:
                raise AssertionError("none of %s came" % (kinds,))
            self.pump(max(0.01, deadline - time.monotonic()))

    def close(self):
        self.sock.close()


_shared = []


def shared_simulator():
    """The one simulator of every test here."""
    if not _shared:
        _shared.append(Simulator())
    return _shared[0]


def tearDownModule():
    if _shared:
        _shared.pop().stop()


class SimulatorTest(unittest.TestCase):
    """A test on the shared simulator, reset first, with the clients it connects closed at its end."""

    @classmethod
    def setUpClass(cls):
        cls.sim = shared_simulator()

    def setUp(self):
        self.sim.control("POST", "reset")
        self.clients = []

    def tearDown(self):
        for c in self.clients:
            c.close()

    def connect(self, path="/mivo"):
        client = Client(self.sim, path)
        self.clients.append(client)
        return client


class InstanceTest(SimulatorTest):
    def setUp(self):
        super().setUp()
        self.client = self.connect()

    def test_refuses_a_wrong_token_with_reason_6_and_streams_nothing(self):
        hello = self.client.hello(token="wrong")
        self.assertEqual((hello["result"], hello["reason"]), (1, 6))
        deadline = time.monotonic() + LIMIT
        while not self.client.closed and time.monotonic() < deadline:
            self.client.pump(max(0.01, deadline - time.monotonic()))
        self.assertTrue(self.client.closed)
        self.assertEqual([m["type"] for m in self.client.inbox], [])

    def test_accepts_a_token_the_portal_issued(self):
        record = json.loads(urllib.request.urlopen(
            self.sim.ready["portal"]["api"] + "api/session/s-9", context=self.sim.context, timeout=LIMIT).read())
        token = record["connectionInformation"]["mivoConnectionAuthToken"]
        self.assertEqual(self.client.hello(token=token)["result"], 0)

    def test_answers_a_probe_with_its_nonce(self):
        self.client.send(codec.message("Probe", protocol=1, nonce=0x1122334455667788))
        self.assertEqual(self.client.expect("ProbeReply")["fields"]["nonce"], 0x1122334455667788)

    def test_answers_probes_on_the_ipv6_loopback_too(self):
        if not self.sim.ready["ipv6Port"]:
            self.skipTest("no IPv6 loopback")
        client = Client(self.sim, address=("::1", self.sim.ready["ipv6Port"]))
        client.send(codec.message("Probe", protocol=1, nonce=5))
        self.assertEqual(client.expect("ProbeReply")["fields"]["nonce"], 5)
        client.close()

    def test_refusals_by_script(self):
        self.sim.control("POST", "instance/config", {"refuseQuic": True, "refuseNext": 1, "refuseReason": 10})
        self.assertEqual(self.client.hello()["reason"], 10)
        for transport, want in ((2, 8), (1, 0)):
            client = Client(self.sim)
            self.assertEqual(client.hello(transport=transport)["reason"], want)
            client.close()

    def test_streams_the_pattern_with_an_advancing_counter_paced_by_acknowledgements(self):
        hello = self.client.hello(window=2, interval=2000)
        self.assertIn("reconnectInfo", json.loads(hello["extensionData"]))
        self.assertEqual(self.client.expect("SessionStatus")["fields"]["status"], 6)
        layout = self.client.layout(320, 130)
        self.assertEqual((layout["requestId"], layout["heads"][0]["width"]), (1, 320))
        first, seq1 = self.client.frame(320, 130)
        self.client.send(codec.message("FrameAck", sequence=seq1))
        second, seq2 = self.client.frame(320, 130)
        self.assertEqual((seq1, seq2), (1, 2))
        self.assertEqual(pattern.read_counter(first, 320), 1)
        self.assertEqual(pattern.read_counter(second, 320), 2)
        self.assertNotEqual(first[320 * 4 * 20:], second[320 * 4 * 20:])  # the pattern moves
        # Frame 2 stays unacknowledged: the window (2) allows one more, then nothing.
        _, seq3 = self.client.frame(320, 130)
        self.assertEqual(seq3, 3)
        self.sim.control("POST", "instance/config", {"frameRate": 200})
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            self.client.pump(0.05)
        self.assertFalse([m for m in self.client.inbox if m["type"] == "FrameEnd"])
        self.client.send(codec.message("FrameAck", sequence=3))
        self.assertEqual(self.client.frame(320, 130)[1], 4)

    def test_pings_at_the_clients_interval_and_answers_pings(self):
        self.client.hello(interval=200)
        self.client.send(codec.message("Ping", id=7, timestamp=123))
        pong = self.client.expect("Pong")["fields"]
        self.assertEqual((pong["id"], pong["echoTimestamp"]), (7, 123))
        # Each ping is waited for and answered as a client does (which keeps the session alive). The spacing, on the
        # instance's own timestamps: the interval (less a little: its clock is read after its check), and far below
        # its own 5 s default.
        pings = []
        for _ in range(3):
            ping = self.client.expect("Ping")["fields"]
            self.client.send(codec.message("Pong", id=ping["id"], echoTimestamp=ping["timestamp"], timestamp=1))
            pings.append(ping)
        self.assertEqual([p["id"] for p in pings], [1, 2, 3])
        for before, after in zip(pings, pings[1:]):
            self.assertGreaterEqual(after["timestamp"] - before["timestamp"], 180_000)
            self.assertLess(after["timestamp"] - before["timestamp"], 2_500_000)

    def test_ends_a_silent_client_with_the_transport_reason(self):
        self.client.hello(interval=100)
        self.assertEqual(self.client.expect("Disconnect")["fields"]["reason"], 4)

    def test_echoes_input_into_its_log(self):
        self.client.hello()
        self.client.layout()
        sent = [
            codec.message("Key", scanCode=0x53, flags=3),
            codec.message("KeyUnicode", codePoint=0xE9, flags=1),
            codec.message("PointerAbsolute", headId=0, x=100, y=200, buttons=1),
            codec.message("PointerRelative", dx=-3, dy=4, buttons=0),
            codec.message("Wheel", dx=0, dy=-120, flags=1),
        ]
        for m in sent:
            self.client.send(m)
        self.client.send(codec.message("PointerModeRequest", relative=1))
        mode = self.client.expect("PointerMode")["fields"]
        self.assertEqual((mode["relativeSupported"], mode["relativeActive"]), (1, 1))
        log = self.sim.control("GET", "instance/log")["input"]
        self.assertEqual([e["type"] for e in log], [m["type"] for m in sent] + ["PointerModeRequest"])
        self.assertEqual(log[0], {"type": "Key", "scanCode": 0x53, "flags": 3})

    def test_draws_the_input_it_received_over_the_pattern(self):
        self.client.hello(window=8)
        self.client.layout(320, 130)
        pixels, sequence = self.client.frame(320, 130)
        # Before any input the pattern is untouched.
        shift = (sequence * 4) % 256
        row = pattern.row_template(320)[shift * 4:(shift + 320) * 4]
        self.assertEqual(pixels[16 * 320 * 4:100 * 320 * 4], row * 84)
        self.client.send(codec.message("FrameAck", sequence=sequence))
        for m in (codec.message("Key", scanCode=0x1E, flags=0),  # a key-up: input, though no key-down
                  codec.message("PointerAbsolute", headId=0, x=32768, y=32768, buttons=1),
                  codec.message("PointerAbsolute", headId=0, x=32768, y=32768, buttons=0),
                  codec.message("PointerAbsolute", headId=0, x=32768, y=32768, buttons=8),
                  codec.message("Key", scanCode=0x10, flags=1), codec.message("Key", scanCode=0x10, flags=0),
                  codec.message("Key", scanCode=0x5B, flags=3), codec.message("KeyUnicode", codePoint=0xE9, flags=1),
                  codec.message("PointerRelative", dx=-10, dy=5, buttons=8)):
            self.client.send(m)
        # Input and frames cross: the readout shows the last of it a frame or two later.
        deadline = time.monotonic() + LIMIT
        while True:
            pixels, sequence = self.client.frame(320, 130)
            self.client.send(codec.message("FrameAck", sequence=sequence))
            rows = [overlay.read_readout(pixels, 320, r) for r in range(4)]
            if rows[0] == (150 << 16) | 70 or time.monotonic() > deadline:
                break
        # At the middle of the head (160, 65), then 10 left and 5 down; the back button held, pressed last, after
        # the left one; a key-down of Q then of Super (E0 5B); é.
        self.assertEqual(rows, [(150 << 16) | 70, (8 << 24) | (8 << 16) | 2, (2 << 16) | 0x15B, 0xE9])
        red = lambda x, y: tuple(pixels[(y * 320 + x) * 4:(y * 320 + x) * 4 + 3]) == (0, 0, 255)  # noqa: E731
        self.assertTrue(red(150 + 6, 70) and red(150, 70 - 6) and not red(150 + 20, 70 + 10))
        # The text lines: white glyph dots on black below the readout.
        text = pixels[overlay.TEXT_TOP * 320 * 4:(overlay.TEXT_TOP + 40) * 320 * 4]
        self.assertGreater(text.count(overlay.WHITE), 200)
        # A PCoIP session's pointer spans the whole desktop.
        pcoip = self.connect("/pcoip")
        pcoip.pcoip_hello()
        pcoip.layout(320, 130)
        pcoip.send(codec.message("PointerAbsolute", headId=0xFFFF, x=65535, y=0, buttons=4))
        deadline = time.monotonic() + LIMIT
        while True:
            pixels, sequence = pcoip.frame(320, 130)
            pcoip.send(codec.message("FrameAck", sequence=sequence))
            if overlay.read_readout(pixels, 320, 0) == 319 << 16 or time.monotonic() > deadline:
                break
        self.assertEqual(overlay.read_readout(pixels, 320, 0), 319 << 16)
        self.assertEqual(overlay.read_readout(pixels, 320, 1), (4 << 24) | (4 << 16) | 1)

    def test_lists_typed_items_to_a_client_that_takes_them_and_plain_entries_to_one_that_does_not(self):
        self.sim.control("POST", "instance/files", {
            "put": {"docs/a.txt": "hello"}, "folders": ["docs/sub"],
            "entries": {"docs": [{"name": "odd", "itemType": 7, "mimeType": "x/odd", "modified": 5},
                                 {"name": "bare", "itemType": 1, "size": 3}]}})
        files = codec.CAP_FILES

        def listing(client, kinds):
            client.send(codec.message("FileRequest", requestId=1, operation=0, size=0, path="docs", target=""))
            out = []
            while True:
                m = client.expect_any(kinds + ("FileResult",))
                if m["type"] == "FileResult":
                    self.assertEqual(m["fields"]["result"], 0)
                    return out
                out.append(m["fields"])

        self.client.hello(capabilities=0x1F | files | codec.CAP_FILE_ITEMS)
        items = {f["name"]: f for f in listing(self.client, ("FileItem",))}
        self.assertEqual(sorted(items), ["a.txt", "bare", "odd", "sub"])
        self.assertEqual((items["a.txt"]["itemType"], items["a.txt"]["mimeType"], items["a.txt"]["size"]),
                         (1, "text/plain", 5))
        self.assertEqual(items["a.txt"]["present"], codec.FILE_ITEM_MIME_TYPE | codec.FILE_ITEM_TIMESTAMP)
        self.assertEqual((items["sub"]["itemType"], items["sub"]["present"]), (0, codec.FILE_ITEM_TIMESTAMP))
        self.assertEqual((items["odd"]["itemType"], items["odd"]["present"], items["odd"]["modified"]), (7, 3, 5))
        self.assertEqual((items["bare"]["present"], items["bare"]["modified"], items["bare"]["path"]),
                         (0, 0, "docs/bare"))
        # A client of the first file storage gets entries of files and folders only.
        old = self.connect()
        old.hello(capabilities=0x1F | files)
        entries = {f["name"]: f for f in listing(old, ("FileEntry", "FileItem"))}
        self.assertEqual(sorted(entries), ["a.txt", "bare", "sub"])
        self.assertEqual((entries["sub"]["folder"], entries["bare"]["modified"]), (1, 0))
        self.assertNotIn("itemType", entries["a.txt"])

    def test_serves_custom_channels_both_ways(self):
        self.client.hello()
        self.client.send(codec.message("ChannelOpen", channelId=3, namespace="test", name="EchoChannel"))
        self.assertEqual(self.client.expect("ChannelStatus")["fields"], {"channelId": 3, "status": 0})
        self.client.send(codec.message("ChannelData", channel=3, data=b"ping"))
        echoed = self.client.expect("ChannelData")
        self.assertEqual((echoed["channel"], echoed["fields"]["data"]), (3, b"ping"))
        channel = {"namespace": "test", "name": "EchoChannel"}
        self.sim.control("POST", "instance/channel", dict(channel, data="from the server"))
        self.assertEqual(self.client.expect("ChannelData")["fields"]["data"], b"from the server")
        self.sim.control("POST", "instance/channel", dict(channel, close=True))
        self.assertEqual(self.client.expect("ChannelStatus")["fields"], {"channelId": 3, "status": 1})

    def test_idle_warnings_and_disconnects_by_script(self):
        self.client.hello()
        self.sim.control("POST", "instance/idle", {"secondsLeft": 60})
        self.assertEqual(self.client.expect("IdleWarning")["fields"], {"state": 1, "secondsLeft": 60})
        self.sim.control("POST", "instance/idle", {"secondsLeft": 0})
        self.assertEqual(self.client.expect("IdleWarning")["fields"], {"state": 0, "secondsLeft": 0})
        self.sim.control("POST", "instance/disconnect", {"reason": 40, "message": "bye"})
        self.assertEqual(self.client.expect("Disconnect")["fields"], {"reason": 40, "message": "bye"})

    def test_alters_layouts_and_sends_cursors_by_script(self):
        self.sim.control("POST", "instance/config", {"layout": {"maxWidth": 200, "dpi": 144}})
        self.client.hello(interval=2000)
        head = self.client.layout(320, 130)["heads"][0]
        self.assertEqual((head["width"], head["height"], head["dpi"]), (200, 130, 144))
        self.sim.control("POST", "instance/cursor", {"kind": "image", "size": 4})
        cursor = self.client.expect("CursorShape")["fields"]
        self.assertEqual((cursor["kind"], cursor["width"], cursor["hotX"], len(cursor["pixels"])), (1, 4, 2, 64))
        self.client.send(codec.message("ExtensionData", data="renewed"))
        self.client.send(codec.message("Ping", id=1, timestamp=1))
        self.client.expect("Pong")
        self.assertEqual(self.sim.control("GET", "instance/log")["extensionData"], ["renewed"])

    def test_answers_heads_in_reverse_order_and_marks_each_heads_frames(self):
        self.sim.control("POST", "instance/config", {"layout": {"reverse": True, "markHeads": True}})
        self.client.hello(interval=2000)
        heads = [{"id": i, "x": 320 * i, "y": 0, "width": 320, "height": 130, "dpi": 96, "scale": 100,
                  "primary": int(i == 0), "rotation": 0, "name": "head%d" % i} for i in (0, 1)]
        self.client.send(codec.message("LayoutRequest", requestId=1, heads=heads))
        answer = self.client.expect("Layout")["fields"]["heads"]
        self.assertEqual([(h["id"], h["x"]) for h in answer], [(1, 320), (0, 0)])
        pixels = {0: bytearray(320 * 130 * 4), 1: bytearray(320 * 130 * 4)}
        while True:
            m = self.client.expect_any(("FrameTile", "FrameEnd"))
            if m["type"] == "FrameEnd":
                break
            f = m["fields"]
            data = zstandard.ZstdDecompressor().decompress(f["data"]) if f["encoding"] else f["data"]
            at = f["y"] * 320 * 4
            pixels[f["headId"]][at:at + len(data)] = data

        def marker(p):  # white blocks in the middle row of the second row of blocks
            row = pattern.BLOCK + pattern.BLOCK // 2
            return sum(1 for b in range(pattern.COUNTER_BITS) if p[(row * 320 + b * pattern.BLOCK + 4) * 4] > 127)

        self.assertEqual((marker(pixels[0]), marker(pixels[1])), (1, 2))
        self.assertEqual(pattern.read_counter(bytes(pixels[0]), 320), pattern.read_counter(bytes(pixels[1]), 320))

    def test_ends_a_session_that_breaks_the_wire_with_the_protocol_reason(self):
        self.client.hello()
        self.client.ws.send_binary(b"\x40\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00")  # a Key without its payload
        self.client.flush()
        self.assertEqual(self.client.expect("Disconnect")["fields"]["reason"], 5)


class AgentTest(SimulatorTest):
    """The data channel's fake agent behind "kalvor"."KalvorMessageChannel", scripted through the instance."""

    def setUp(self):
        super().setUp()
        self.client = self.connect()
        from datachannel import codec as messages
        self.messages = messages
        self.types = messages.load()
        self.client.hello(interval=2000)
        self.client.send(codec.message("ChannelOpen", channelId=4, namespace="kalvor", name="KalvorMessageChannel"))
        self.client.expect("ChannelStatus")

    def request(self, request_id, app="notepad"):
        T = self.types
        message = T.ClientMessage(messageType=T.ClientMessageType.LaunchApp, requestId=request_id,
                                  launchAppReq=T.LaunchAppRequest(appId=app))
        self.client.send(codec.message("ChannelData", channel=4, data=self.messages.encode(message)))

    def answer(self):
        m = self.client.expect("ChannelData")
        self.assertEqual(m["channel"], 4)
        return self.messages.decode_server_message(m["fields"]["data"])

    def test_answers_requests_logs_them_and_follows_its_script(self):
        self.sim.control("POST", "instance/agent/script",
                         {"kind": "LaunchApp", "actions": [{"do": "never"}, {"do": "twice"}, {"do": "hold"}]})
        for request_id in ("r-1", "r-2", "r-3", "r-4"):
            self.request(request_id)
        # r-1 never, r-2 twice, r-3 held, r-4 answered plainly: the answers come in that order.
        self.assertEqual([self.answer().launchAppMessage.requestId for _ in range(3)], ["r-2", "r-2", "r-4"])
        released = self.sim.control("POST", "instance/agent/release", {})
        self.assertEqual((released["released"], released["connections"]), (1, 1))
        held = self.answer()
        self.assertEqual((held.launchAppMessage.requestId, held.launchAppMessage.success), ("r-3", True))
        log = self.sim.control("GET", "instance/agent/log")["requests"]
        self.assertEqual([(r["kind"], r["requestId"], r["launchAppReq"]["appId"]) for r in log],
                         [("LaunchApp", "r-%d" % i, "notepad") for i in range(1, 5)])
        self.client.send(codec.message("ChannelData", channel=4, data=b"not thrift"))
        self.client.send(codec.message("Ping", id=1, timestamp=1))
        self.client.expect("Pong")
        self.assertIn("undecodable", self.sim.control("GET", "instance/agent/log")["requests"][-1])
        self.sim.control("POST", "reset")
        self.assertEqual(self.sim.control("GET", "instance/agent/log")["requests"], [])

    def test_shows_the_applications_it_launched_on_its_picture(self):
        self.client.layout(320, 130)
        for request_id, app in (("r-1", "Notepad"), ("r-2", "Paint")):
            self.request(request_id, app)
            self.assertEqual(self.answer().launchAppMessage.requestId, request_id)
        deadline = time.monotonic() + LIMIT
        while True:
            pixels, sequence = self.client.frame(320, 130)
            self.client.send(codec.message("FrameAck", sequence=sequence))
            launches = overlay.read_readout(pixels, 320, 4)
            if launches >> 16 == 2 or time.monotonic() > deadline:
                break
        # Two launches, the last one Paint's; its name among the lines of text.
        self.assertEqual(launches, (2 << 16) | sum(b"Paint"))
        text = pixels[(overlay.TEXT_TOP + 40) * 320 * 4:(overlay.TEXT_TOP + 60) * 320 * 4]
        self.assertGreater(text.count(overlay.WHITE), 100)

    def regional(self, request_id, kind, **fields):
        T = self.types
        if kind == "GetSupportedRegionalSettings":
            message = T.ClientMessage(messageType=T.ClientMessageType.GetSupportedRegionalSettings,
                                      requestId=request_id,
                                      getSupportedRegionalSettingsRequest=T.GetSupportedRegionalSettingsRequest())
        else:
            message = T.ClientMessage(
                messageType=T.ClientMessageType.SetRegionalSettings, requestId=request_id,
                setRegionalSettingsRequest=T.SetRegionalSettingsRequest(regionalSettings=T.RegionalSettings(**fields)))
        self.client.send(codec.message("ChannelData", channel=4, data=self.messages.encode(message)))
        return self.answer()

    def test_offers_the_instances_regional_settings_and_applies_only_what_it_offers(self):
        supported = self.regional("s-1", "GetSupportedRegionalSettings").getSupportedRegionalSettingsMessage
        self.assertTrue(supported.success and supported.enabled)
        self.assertEqual(supported.timezones["UTC"], "(UTC) Coordinated Universal Time")
        self.assertEqual(supported.locales["en-US"], "English (United States)")
        self.assertGreater(min(len(supported.locales), len(supported.timezones), len(supported.inputMethods)), 5)
        cases = [
            # (what is set, the answer's success, the settings in effect after it)
            ("two known", dict(locale="de-DE", timezone="W. Europe Standard Time"), True,
             ("de-DE", "W. Europe Standard Time", "0409:00000409")),
            ("empty and absent keep", dict(locale="", inputMethod="0407:00000407"), True,
             ("de-DE", "W. Europe Standard Time", "0407:00000407")),
            ("one unknown refuses all", dict(locale="fr-FR", timezone="Europe/Berlin"), False,
             ("de-DE", "W. Europe Standard Time", "0407:00000407")),
        ]
        for i, (name, fields, success, effect) in enumerate(cases):
            with self.subTest(name):
                answer = self.regional("r-%d" % i, "SetRegionalSettings", **fields).setRegionalSettingsMessage
                self.assertEqual(answer.success, success)
                self.assertEqual(answer.errorMessage is None, success)
                got = answer.regionalSettings
                self.assertEqual((got.locale, got.timezone, got.inputMethod), effect)
        log = self.sim.control("GET", "instance/agent/log")
        self.assertEqual(log["regional"]["applied"], [
            {"locale": "de-DE", "timezone": "W. Europe Standard Time"}, {"inputMethod": "0407:00000407"}])
        self.assertEqual(log["regional"]["current"]["inputMethod"], "0407:00000407")
        # A script still decides; a reset brings the instance's own settings back.
        self.sim.control("POST", "instance/agent/script", {"kind": "GetSupportedRegionalSettings", "actions": [
            {"do": "answer", "payload": {"success": False, "locales": None}}]})
        scripted = self.regional("s-2", "GetSupportedRegionalSettings").getSupportedRegionalSettingsMessage
        self.assertEqual((scripted.success, scripted.locales), (False, None))
        self.sim.control("POST", "reset")
        self.assertEqual(self.sim.control("GET", "instance/agent/log")["regional"],
                         {"current": {"locale": "en-US", "timezone": "UTC", "inputMethod": "0409:00000409"},
                          "applied": []})

    def test_pushes_server_messages_to_every_open_data_channel(self):
        pushed = self.sim.control("POST", "instance/agent/push", {"message": {
            "kind": "GetUserMode", "payloadType": "GetUserModeMessage",
            "payload": {"requestId": "p-1", "success": True, "userMode": 1}}})
        self.assertEqual(pushed["connections"], 1)
        self.assertEqual(self.answer().getUserModeMessage.userMode, 1)


class PortalRegionalSettingsTest(SimulatorTest):
    """The user's regional settings as the portal keeps them: in every session record, replaced by name."""

    def portal(self, method, path, body=None):
        data = body if isinstance(body, bytes) else (json.dumps(body).encode() if body is not None else None)
        request = urllib.request.Request(self.sim.ready["portal"]["api"] + path.lstrip("/"), data=data,
                                         method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, context=self.sim.context, timeout=LIMIT) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, None

    def stored(self):
        return {s["regionalSettingName"]: s["regionalSettingValue"]
                for s in self.portal("GET", "/api/session/s-1")[1]["regionalSettings"]}

    def test_session_records_carry_what_was_stored_last(self):
        self.assertEqual(self.stored(), {"TIME_ZONE": "UTC", "LOCALE": "en-US", "LANGUAGE": "0409:00000409"})
        status, _ = self.portal("POST", "/api/enduser/regionalSettings", {"regionalSettings": [
            {"regionalSettingName": "TIME_ZONE", "regionalSettingValue": "Tokyo Standard Time"},
            {"regionalSettingName": "LOCALE", "regionalSettingValue": "ja-JP"}]})
        self.assertEqual(status, 200)
        self.assertEqual(self.stored(), {"TIME_ZONE": "Tokyo Standard Time", "LOCALE": "ja-JP",
                                         "LANGUAGE": "0409:00000409"})
        self.assertEqual(self.sim.control("GET", "portal/regional")["regionalSettings"][0],
                         {"regionalSettingName": "TIME_ZONE", "regionalSettingValue": "Tokyo Standard Time"})
        self.assertEqual(self.portal("POST", "/api/enduser/regionalSettings", {})[0], 200, "no list: nothing stored")
        for body in (b"no json", [], {"regionalSettings": [{"regionalSettingName": "LOCALE"}]},
                     {"regionalSettings": [{"regionalSettingName": "LOCALE", "regionalSettingValue": 7}]}):
            with self.subTest(body=body):
                self.assertEqual(self.portal("POST", "/api/enduser/regionalSettings", body)[0], 400)
        self.assertEqual(self.stored()["LOCALE"], "ja-JP")
        self.sim.control("POST", "reset")
        self.assertEqual(self.stored()["TIME_ZONE"], "UTC")


class PCoIPTest(SimulatorTest):
    """The instance's "/pcoip": its hello checks and PCoIP's own messages, which Mivo sessions never get."""

    def connect(self, path="/pcoip"):
        return super().connect(path)

    def test_checks_the_session_id_the_connection_tag_and_the_protocol(self):
        self.sim.control("POST", "instance/config", {"pcoip": {"connectionTag": "tag-7"}})
        cases = [
            (dict(session="sim-session", tag="tag-7"), "/pcoip", 0),
            (dict(session="sim-session", tag="sim-connection-tag"), "/pcoip", 0x405),
            (dict(session="other", tag="tag-7"), "/pcoip", 0x405),
        ]
        for hello, path, reason in cases:
            with self.subTest(hello=hello):
                self.assertEqual(self.connect(path).pcoip_hello(**hello)["reason"], reason)
        self.assertEqual(self.connect("/mivo").pcoip_hello(tag="tag-7")["reason"], 5)
        self.assertEqual(self.connect().hello()["reason"], 0x400)  # a Mivo hello on "/pcoip"
        hellos = self.sim.control("GET", "instance/log")["hellos"]
        self.assertEqual([h["tokenAccepted"] for h in hellos[:3]], [True, False, False])
        self.assertNotIn("tag-7", json.dumps(hellos))

    def test_sends_states_cursors_visibility_and_locks_to_pcoip_sessions_only(self):
        pcoip, mivo = self.connect(), self.connect("/mivo")
        pcoip.pcoip_hello()
        mivo.hello(interval=2000)
        answer = self.sim.control("POST", "instance/pcoip/state", {"states": ["congested", "reconnecting",
                                                                             "connected"]})
        self.assertEqual(answer["connections"], 1)
        self.assertEqual([pcoip.expect("ConnectionState")["fields"]["state"] for _ in range(3)], [2, 3, 1])

        cursors = pcoip_cursors()
        for name in ("colour", "masked", "narrow", "unfit"):
            self.sim.control("POST", "instance/pcoip/cursor", {"shape": name})
            self.assertEqual(pcoip.expect("PcoipCursor")["fields"], cursors[name])
        masked = cursors["masked"]["data"]
        # Rows of 4 bytes: AND set in the lower half, XOR set in the right half.
        self.assertEqual((masked[0:4], masked[16 * 4:17 * 4]), (b"\0\0\0\0", b"\xff" * 4))
        self.assertEqual((masked[128:132], len(masked)), (b"\0\0\xff\xff", 256))
        self.assertEqual(len(cursors["narrow"]["data"]), 2 * 3 * 4)
        self.sim.control("POST", "instance/pcoip/cursor",
                         {"type": 1, "width": 8, "height": 1, "andDepth": 1, "xorDepth": 1, "data": "00ff"})
        self.assertEqual(pcoip.expect("PcoipCursor")["fields"]["data"], b"\x00\xff")
        self.sim.control("POST", "instance/pcoip/visibility", {"visible": False})
        self.assertEqual(pcoip.expect("CursorVisibility")["fields"]["visible"], 0)
        self.sim.control("POST", "instance/pcoip/locks", {"locks": 6})
        self.assertEqual(pcoip.expect("LockKeys")["fields"]["locks"], 6)

        mivo.send(codec.message("Ping", id=1, timestamp=1))
        mivo.expect("Pong")
        self.assertFalse([m for m in mivo.inbox if m["type"] in ("ConnectionState", "PcoipCursor",
                                                                 "CursorVisibility", "LockKeys")])

    def test_lays_out_heads_a_few_pixels_off_and_ends_with_causes(self):
        self.sim.control("POST", "instance/config", {"layout": {"widthDelta": -4}})
        client = self.connect()
        client.pcoip_hello()
        heads = [{"id": i, "x": x, "y": 0, "width": 1920, "height": 1080, "dpi": 0, "scale": 0,
                  "primary": 1 if x == 0 else 0, "rotation": r, "name": ""} for i, (x, r) in enumerate(((1920, 1),
                                                                                                      (0, 0)))]
        client.send(codec.message("LayoutRequest", requestId=1, heads=heads))
        applied = client.expect("Layout")["fields"]["heads"]
        self.assertEqual([(h["id"], h["x"], h["width"], h["rotation"]) for h in applied],
                         [(0, 1920, 1916, 1), (1, 0, 1916, 0)])
        layout = [e for e in self.sim.control("GET", "instance/log")["events"] if e["event"] == "layout"][0]
        self.assertEqual([h["primary"] for h in layout["requested"]], [0, 1])
        self.sim.control("POST", "instance/disconnect", {"reason": 0x105})
        self.assertEqual(client.expect("Disconnect")["fields"]["reason"], 0x105)
        silent = self.connect()
        silent.pcoip_hello(interval=100)
        self.assertEqual(silent.expect("Disconnect")["fields"]["reason"], 0x402)


class GoneClientTest(unittest.TestCase):
    """A connection of the instance in this process, over a socket whose client goes right after its last messages:
    every send fails from then on, while what the client sent before it went is still there to read."""

    class Socket:
        def __init__(self):
            self.written = queue.Queue()
            self.gone = False

        def sendall(self, data):
            if self.gone:
                raise BrokenPipeError(32, "Broken pipe")
            self.written.put(bytes(data))

        def shutdown(self, how):
            pass

    class Received:
        """The connection's reader: what the client sent, a chunk a read; b"" is the connection's end."""

        def __init__(self):
            self.chunks = queue.Queue()

        def read1(self, size):
            return self.chunks.get(timeout=LIMIT)

    def test_hears_the_disconnect_a_client_sent_before_it_went(self):
        cases = [
            # The answer to the ping fails before the disconnect behind it is read.
            ("a ping, then the disconnect", lambda ping, disconnect, close: [ping, disconnect, close]),
            # The answer to the websocket's close fails in the read that brought the disconnect.
            ("the disconnect and the close in one read", lambda ping, disconnect, close: [disconnect + close]),
        ]
        for name, chunks in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                inst = instance.Instance(lambda: [], folder)
                sock, received = self.Socket(), self.Received()
                client = ClientConnection(parse_uri("wss://localhost/mivo"), max_size=None)
                client.send_request(client.connect())
                reader = threading.Thread(target=instance.Connection(inst, sock, received).run,
                                          args=(b"".join(client.data_to_send()),))
                reader.start()
                try:
                    def sent(message):
                        client.send_binary(codec.encode(message))
                        return b"".join(client.data_to_send())

                    while client.state.name != "OPEN":
                        client.receive_data(sock.written.get(timeout=LIMIT))
                    received.chunks.put(sent(codec.message(
                        "ClientHello", protocol=1, version=1, transport=1, capabilities=0, frameWindow=1,
                        pingIntervalMs=60000, clientName="test", sessionId="s-1", authToken=TOKEN, connectionTag="",
                        extensionData="")))
                    decoder, heard = codec.Decoder(codec.SERVER), []
                    while "ServerHello" not in heard:
                        client.receive_data(sock.written.get(timeout=LIMIT))
                        frames = [e for e in client.events_received() if getattr(e, "opcode", None) == OP_BINARY]
                        heard += [m["type"] for e in frames for m in decoder.feed(e.data, e.fin)]
                    ping = sent(codec.message("Ping", id=1, timestamp=1))
                    disconnect = sent(codec.message("Disconnect", reason=12, message="by the user"))
                    client.send_close(1000)
                    close = b"".join(client.data_to_send())
                    sock.gone = True
                    for chunk in chunks(ping, disconnect, close) + [b""]:
                        received.chunks.put(chunk)
                    reader.join(LIMIT)
                    self.assertFalse(reader.is_alive(), "the connection read on after its end")
                    self.assertIn({"event": "clientDisconnect", "reason": 12}, inst.log()["events"])
                finally:
                    received.chunks.put(b"")
                    reader.join(LIMIT)


if __name__ == "__main__":
    unittest.main()
