"""The simulator's streaming instance: the remote-display protocol of docs/remoting-protocol.md over websockets.

The simulator's HTTP port reads each request itself and hands a websocket upgrade on "/mivo" or "/pcoip" to
serve(): from there python3-websockets' sans-I/O ServerConnection does the websocket framing and this module the
protocol. The instance draws a moving test pattern whose frame counter is a row of black or white blocks, with the
input it received drawn over it (overlay.py), paces its frames by the client's acknowledgements, pings at the
client's interval, echoes every input message into a log,
serves custom channels (the data channel's fake agent on its own channel) and obeys the scripts of the control routes.
On "/pcoip" it checks the session id and connection tag and sends PCoIP's own messages when a route asks. The test
pattern is in pattern.py, the control routes in control.py, PCoIP's own in pcoip.py.
"""

import os
import sys
import threading
import time

from websockets.frames import OP_BINARY, OP_CLOSE, OP_CONT, OP_TEXT
from websockets.http11 import Request
from websockets.server import ServerConnection

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from remoting import codec  # noqa: E402

import devices  # noqa: E402
from control import KALVOR, AgentHost  # noqa: E402
from overlay import InputOverlay  # noqa: E402
from pattern import TILE_ROWS, draw_counter, draw_head_marker, row_template  # noqa: E402
from pcoip import PCOIP_ACCESS_DENIED, PCOIP_CAUSES, PCOIP_DEFAULTS  # noqa: E402

import zstandard  # noqa: E402

PATHS = ("/mivo", "/pcoip")
DEFAULT_TOKEN = "sim-auth-token"

CAP_ZSTD, CAP_CURSOR, CAP_RELATIVE, CAP_IDLE, CAP_CHANNELS = 1, 2, 4, 8, 16
SERVER_CAPS = CAP_ZSTD | CAP_CURSOR | CAP_RELATIVE | CAP_IDLE | CAP_CHANNELS | devices.DEVICE_CAPS


def echo_channel(connection, channel_id, data):
    """The handler of every channel without one of its own: every message comes back as it was."""
    connection.send_channel(channel_id, data)


class Instance:
    """What every connection of the instance shares: its scripts, its logs and the connections themselves."""

    def __init__(self, issued_tokens, folder=None):
        self.lock = threading.Lock()
        self.issued_tokens = issued_tokens  # a callable: the tokens the portal handed out
        self.agent = AgentHost()
        self.channel_handlers = {KALVOR: self.agent.handle}
        self.connections = []
        self.stopping = threading.Event()
        self.devices = devices.InstanceDevices(folder)
        self.reset()

    def reset(self):
        self.devices.reset()
        with self.lock:
            self.token = DEFAULT_TOKEN
            self.refuse_quic = False
            self.refuse_next = 0
            self.refuse_reason = 8
            self.layout_override = None
            self.caps = (4096, 2160, 4)
            self.frame_interval = 1 / 30
            self.silent = False
            self.withheld = 0  # capability bits the instance does not agree, as a server of an older kind
            self.server_extension = '{"reconnectInfo": {"enabled": true, "timeout": 300, "token": "sim-reconnect"}}'
            self.input = []
            self.hellos = []
            self.events = []
            self.extension_data = []
            self.pcoip = dict(PCOIP_DEFAULTS)
        self.agent.reset()

    def set_channel_handler(self, namespace, name, handler):
        """Serves the channel namespace.name with handler(connection, channel_id, data); None restores the default
        (the fake agent on the data channel, the echo elsewhere)."""
        with self.lock:
            default = self.agent.handle if (namespace, name) == KALVOR else echo_channel
            self.channel_handlers[(namespace, name)] = handler or default

    def configure(self, request):
        self.devices.configure(request)
        with self.lock:
            if "token" in request:
                self.token = request["token"]
            if "refuseQuic" in request:
                self.refuse_quic = bool(request["refuseQuic"])
            if "refuseNext" in request:
                self.refuse_next = int(request["refuseNext"])
                self.refuse_reason = int(request.get("refuseReason", 8))
            if "layout" in request:
                self.layout_override = request["layout"]
            if "frameRate" in request:
                self.frame_interval = 1 / max(1, float(request["frameRate"]))
            if "silent" in request:
                self.silent = bool(request["silent"])
            if "withholdCapabilities" in request:
                self.withheld = int(request["withholdCapabilities"])
            if "caps" in request:
                c = request["caps"]
                self.caps = (int(c.get("maxHeadWidth", 0)), int(c.get("maxHeadHeight", 0)), int(c.get("maxHeads", 0)))
            if "serverExtension" in request:
                self.server_extension = request["serverExtension"]
            if "pcoip" in request:
                self.pcoip.update({k: str(v) for k, v in request["pcoip"].items() if k in PCOIP_DEFAULTS})

    def record(self, kind, entry):
        with self.lock:
            getattr(self, kind).append(entry)

    def log(self):
        with self.lock:
            out = {"input": list(self.input), "hellos": list(self.hellos), "events": list(self.events),
                   "extensionData": list(self.extension_data), "connections": len(self.live())}
        out["devices"] = devices.log(self.devices)
        return out

    def live(self):
        return [c for c in self.connections if c.accepted and not c.closed]

    def each(self, action):
        """Runs action(connection) on every accepted, open connection; how many there were."""
        with self.lock:
            targets = self.live()
        for c in targets:
            action(c)
        return len(targets)

    def stop(self):
        self.stopping.set()
        with self.lock:
            targets = list(self.connections)
        for c in targets:
            c.end(c.cause(3), "the instance stopped")


class Connection:
    """One websocket of the instance: the protocol's server side."""

    def __init__(self, instance, sock, rfile, path="/mivo"):
        self.instance = instance
        self.pcoip = path == "/pcoip"
        self.sock = sock
        self.rfile = rfile
        self.ws = ServerConnection(max_size=codec.MAX_PAYLOAD + codec.HEADER_SIZE + 16)
        self.send_lock = threading.RLock()
        self.state_lock = threading.Condition()
        self.decoder = codec.Decoder(codec.CLIENT)
        self.zstd = zstandard.ZstdCompressor(level=1, write_content_size=True)
        self.pending = b""
        self.accepted = False
        self.closed = False
        self.hello = None
        self.capabilities = 0
        self.heads = []
        self.sequence = 0
        self.acknowledged = 0
        self.window = 1
        self.interval = 5.0
        self.last_received = time.monotonic()
        self.channels = {}
        self.ping_id = 0
        self.layout_lock = threading.Lock()  # a tile is sent only while the layout it was drawn for is current
        self.layout_generation = 0
        self.devices = None
        self.overlay = InputOverlay()  # the input received, drawn over the pattern

    # -- websocket plumbing ---------------------------------------------------------------------------------------

    def flush(self):
        """Writes what the websocket has to send; the caller holds send_lock."""
        for chunk in self.ws.data_to_send():
            if chunk:
                self.sock.sendall(chunk)

    def send(self, message):
        data = codec.encode(message)
        with self.send_lock:
            if self.closed:
                return False
            try:
                self.ws.send_binary(data)
                self.flush()
            except OSError:
                self.closed = True
                return False
        return True

    def end(self, reason, text):
        """The server's last message, then the close."""
        if self.send(codec.message("Disconnect", reason=reason, message=text)):
            self.instance.record("events", {"event": "disconnect", "reason": reason})
        self.close()

    def close(self):
        with self.send_lock:
            if self.closed:
                return
            self.closed = True
            try:
                self.ws.send_close(1000)
                self.flush()
            except Exception:
                pass
        with self.state_lock:
            self.state_lock.notify_all()
        try:
            self.sock.shutdown(2)
        except OSError:
            pass

    def run(self, raw_request):
        self.ws.receive_data(raw_request)
        events = self.ws.events_received()
        request = events[0] if events and isinstance(events[0], Request) else None
        if request is None:
            return
        with self.send_lock:
            self.ws.send_response(self.ws.accept(request))
            self.flush()
        with self.instance.lock:
            self.instance.connections.append(self)
        threading.Thread(target=self.keep_alive, daemon=True).start()
        try:
            # Read to the connection's end, also once a send failed: a client that goes at once after its last
            # messages (a disconnect) sent them before it went, and what it sent still counts.
            while True:
                try:
                    data = self.rfile.read1(65536)
                except (OSError, ValueError):
                    break
                if not data:
                    with self.send_lock:
                        self.ws.receive_eof()
                    break
                with self.send_lock:
                    self.ws.receive_data(data)
                    events = self.ws.events_received()
                    try:
                        self.flush()
                    except OSError:
                        self.closed = True
                for frame in events:
                    if frame.opcode == OP_CLOSE:
                        self.close()
                        break
                    if frame.opcode in (OP_BINARY, OP_CONT, OP_TEXT):
                        self.received(frame.data, frame.fin)
        finally:
            self.closed = True
            if self.devices:
                self.devices.closed()
            with self.state_lock:
                self.state_lock.notify_all()
            with self.instance.lock:
                if self in self.instance.connections:
                    self.instance.connections.remove(self)

    def received(self, data, fin):
        self.last_received = time.monotonic()
        try:
            messages = self.decoder.feed(data, fin)
        except codec.ProtocolError as e:
            self.end(self.cause(5), "malformed: %s" % e.fault)
            return
        for m in messages:
            try:
                self.handle(m)
            except (ValueError, KeyError) as e:
                self.end(self.cause(5), "malformed: %s" % e)
                return

    # -- the protocol ---------------------------------------------------------------------------------------------

    def handle(self, m):
        kind, f = m["type"], m["fields"]
        if self.hello is None and kind not in ("ClientHello", "Probe"):
            raise ValueError("the first message must be a hello or a probe")
        if kind == "Probe":
            self.send(codec.message("ProbeReply", nonce=f["nonce"]))
            self.close()
        elif kind == "ClientHello":
            self.handle_hello(f)
        elif kind == "Ping":
            with self.instance.lock:
                silent = self.instance.silent
            if not silent:
                self.send(codec.message("Pong", id=f["id"], echoTimestamp=f["timestamp"], timestamp=micros()))
        elif kind == "Pong":
            pass
        elif kind == "Disconnect":
            self.instance.record("events", {"event": "clientDisconnect", "reason": f["reason"]})
            self.close()
        elif kind == "FrameAck":
            with self.state_lock:
                if f["sequence"] > self.sequence or f["sequence"] < self.acknowledged:
                    raise ValueError("acknowledges a frame not sent")
                self.acknowledged = f["sequence"]
                self.state_lock.notify_all()
        elif kind == "LayoutRequest":
            self.apply_layout(f["requestId"], f["heads"])
        elif kind == "ExtensionData":
            self.instance.record("extension_data", f["data"])
        elif kind == "ChannelOpen":
            self.open_channel(f["channelId"], f["namespace"], f["name"])
        elif kind == "ChannelClose":
            self.channels.pop(f["channelId"], None)
            self.instance.record("events", {"event": "channelClose", "channelId": f["channelId"]})
            self.send(codec.message("ChannelStatus", channelId=f["channelId"], status=1))
        elif kind in devices.CLIENT_MESSAGES:
            if not self.capabilities & codec.DEVICE_CAPABILITY[kind]:
                raise ValueError("a device message without its capability")
            self.devices.handle(kind, f)
        elif kind == "ChannelData":
            channel = self.channels.get(m["channel"])
            if channel is None:
                raise ValueError("data on a channel that is not open")
            channel["handler"](self, m["channel"], f["data"])
        else:
            entry = {"type": kind}
            entry.update(f)
            self.instance.record("input", entry)
            self.overlay.received(kind, f)
            if kind == "PointerModeRequest":
                relative = bool(f["relative"]) and bool(self.capabilities & CAP_RELATIVE)
                self.send(codec.message("PointerMode", relativeSupported=1 if self.capabilities & CAP_RELATIVE
                                        else 0, relativeActive=1 if relative else 0))

    def handle_hello(self, f):
        inst = self.instance
        with inst.lock:
            expected = {inst.token} | set(inst.issued_tokens())
            refuse_quic = inst.refuse_quic
            refuse_next = inst.refuse_next > 0
            if refuse_next:
                inst.refuse_next -= 1
            refuse_reason = inst.refuse_reason
            extension = inst.server_extension
            caps = inst.caps
            withheld = inst.withheld
            pcoip = dict(inst.pcoip)
            accepted = self.pcoip_accepts(f, pcoip) if self.pcoip else f["authToken"] in expected
            inst.hellos.append({"protocol": f["protocol"], "transport": f["transport"], "sessionId": f["sessionId"],
                                "capabilities": f["capabilities"], "clientName": f["clientName"],
                                "tokenAccepted": accepted, "extensionData": f["extensionData"]})
        self.hello = f
        reason, text = 0, ""
        if f["protocol"] != (2 if self.pcoip else 1):
            reason, text = self.cause(5), "the protocol of another path"
        elif not accepted and self.pcoip:
            reason, text = PCOIP_ACCESS_DENIED, "unknown session or connection tag"
        elif not accepted:
            reason, text = 6, "wrong token"
        elif refuse_quic and f["transport"] == 2:
            reason, text = 8, "QUIC is refused"
        elif refuse_next:
            reason, text = refuse_reason, "refused by the script"
        if reason:
            self.send(codec.message("ServerHello", result=1, version=0, transport=f["transport"], capabilities=0,
                                    reason=reason, maxHeadWidth=0, maxHeadHeight=0, maxHeads=0, message=text,
                                    extensionData=""))
            self.close()
            return
        self.capabilities = f["capabilities"] & SERVER_CAPS & ~withheld
        self.window = f["frameWindow"]
        self.interval = f["pingIntervalMs"] / 1000.0
        self.devices = devices.ConnectionDevices(self, inst.devices)
        # Accepted before the hello leaves, so a control route the client's test calls once it is connected finds
        # this connection; holding the send lock keeps any other message behind the hello.
        with self.send_lock:
            self.accepted = True
            self.send(codec.message("ServerHello", result=0, version=1, transport=f["transport"],
                                    capabilities=self.capabilities, reason=0, maxHeadWidth=caps[0],
                                    maxHeadHeight=caps[1], maxHeads=caps[2], message="", extensionData=extension))
        with self.state_lock:
            self.state_lock.notify_all()  # the keep-alive takes the client's interval from now on
        self.send(codec.message("SessionStatus", status=6))
        self.devices.started()
        threading.Thread(target=self.stream, daemon=True).start()

    def apply_layout(self, request_id, heads):
        with self.instance.lock:
            override = self.instance.layout_override
        applied = [dict(h) for h in heads]
        if override:
            for h in applied:
                h["width"] = min(h["width"], override.get("maxWidth", h["width"]))
                h["height"] = min(h["height"], override.get("maxHeight", h["height"]))
                if "dpi" in override:
                    h["dpi"] = override["dpi"]
                h["width"] = max(1, h["width"] + int(override.get("widthDelta", 0)))
            if override.get("reverse"):
                applied.reverse()  # the heads keep their ids; only their order in the answer changes
        with self.layout_lock:
            with self.state_lock:
                self.heads = applied
                self.layout_generation += 1
                self.state_lock.notify_all()
            self.instance.record("events", {"event": "layout", "requestId": request_id, "heads": len(applied),
                                            "requested": [dict(h) for h in heads]})
            self.send(codec.message("Layout", requestId=request_id, heads=applied))
        self.send(codec.message("DisplayStatus", status=6))

    def open_channel(self, channel_id, namespace, name):
        with self.instance.lock:
            handler = self.instance.channel_handlers.get((namespace, name), echo_channel)
        if not self.capabilities & CAP_CHANNELS or channel_id in self.channels:
            raise ValueError("a channel opened twice or without the capability")
        self.channels[channel_id] = {"namespace": namespace, "name": name, "handler": handler}
        self.instance.record("events", {"event": "channelOpen", "namespace": namespace, "name": name})
        self.send(codec.message("ChannelStatus", channelId=channel_id, status=0))

    def send_channel(self, channel_id, data):
        if channel_id in self.channels:
            self.send(codec.message("ChannelData", channel=channel_id, data=bytes(data)))

    def send_named(self, text, data):
        """Sends on every open channel whose "namespace.name" is text."""
        for channel_id, c in list(self.channels.items()):
            if "%s.%s" % (c["namespace"], c["name"]) == text:
                self.send_channel(channel_id, data)

    def close_channel(self, namespace, name):
        for channel_id, c in list(self.channels.items()):
            if (c["namespace"], c["name"]) == (namespace, name):
                self.channels.pop(channel_id, None)
                self.send(codec.message("ChannelStatus", channelId=channel_id, status=1))

    # -- PCoIP ----------------------------------------------------------------------------------------------------

    def cause(self, reason):
        """The reason to end with: a PCoIP session gets its library's cause for the instance's own reasons."""
        return PCOIP_CAUSES.get(reason, reason) if self.pcoip else reason

    @staticmethod
    def pcoip_accepts(hello, expected):
        return hello["sessionId"] == expected["sessionId"] and hello["connectionTag"] == expected["connectionTag"]

    # -- keep-alive and frames ------------------------------------------------------------------------------------

    def keep_alive(self):
        """Pings every interval once accepted; ends the session when the client fell silent for three."""
        next_ping = None
        while not self.closed and not self.instance.stopping.is_set():
            now = time.monotonic()
            with self.state_lock:
                self.state_lock.wait(self.interval if next_ping is None else max(0.0, next_ping - now))
            if self.closed or not self.accepted:
                continue
            now = time.monotonic()
            if next_ping is None:
                next_ping = now + self.interval
                continue
            if now - self.last_received > 3 * self.interval:
                self.end(self.cause(4), "keep-alive time-out")
                return
            if now >= next_ping:
                next_ping = now + self.interval
                with self.instance.lock:
                    silent = self.instance.silent
                if not silent:
                    self.ping_id += 1
                    self.send(codec.message("Ping", id=self.ping_id, timestamp=micros()))

    def stream(self):
        """Sends frames of the test pattern while the window allows, at the scripted rate."""
        patterns = {}
        while not self.closed:
            with self.state_lock:
                while not self.closed and (not self.heads or self.sequence - self.acknowledged >= self.window):
                    self.state_lock.wait(0.5)
                if self.closed:
                    return
                heads = list(self.heads)
                generation = self.layout_generation
                sequence = self.sequence + 1
            with self.instance.lock:
                interval = self.instance.frame_interval
                silent = self.instance.silent
            if silent:
                time.sleep(interval)
                continue
            current = True
            for h in heads:
                key = (h["id"], h["width"], h["height"])
                if key not in patterns:
                    patterns[key] = row_template(h["width"])
                for tile in self.pattern_tiles(h, patterns[key], sequence):
                    with self.layout_lock:
                        current = generation == self.layout_generation
                        if current and not self.send(tile):
                            return
                    if not current:
                        break
                if not current:
                    break
            if not current:
                continue  # the layout changed under this frame: it starts again on the new one
            with self.state_lock:
                self.sequence = sequence
            self.send(codec.message("FrameEnd", sequence=sequence))
            time.sleep(interval)

    def pattern_tiles(self, head, template, sequence):
        width, height = head["width"], head["height"]
        with self.instance.lock:
            override = self.instance.layout_override
        mark_heads = bool(override and override.get("markHeads"))
        shift = (sequence * 4) % 256
        row = template[shift * 4:(shift + width) * 4]
        for top in range(0, height, TILE_ROWS):
            rows = min(TILE_ROWS, height - top)
            pixels = bytearray(row * rows)
            if top == 0:
                draw_counter(pixels, width, rows, sequence)
                if mark_heads:
                    draw_head_marker(pixels, width, rows, head["id"])
            self.overlay.draw(pixels, head, self.heads, top, rows)
            if self.capabilities & CAP_ZSTD:
                yield codec.message("FrameTile", headId=head["id"], encoding=1, x=0, y=top, width=width,
                                    height=rows, data=self.zstd.compress(bytes(pixels)))
            else:
                yield codec.message("FrameTile", headId=head["id"], encoding=0, x=0, y=top, width=width,
                                    height=rows, data=bytes(pixels))


def micros():
    return int(time.monotonic() * 1_000_000)


def raw_request(handler):
    """The upgrade request as the client sent it, rebuilt from what the HTTP port read."""
    lines = [handler.requestline]
    lines += ["%s: %s" % (k, v) for k, v in handler.headers.items()]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def is_upgrade(handler, path):
    return path in PATHS and handler.headers.get("Upgrade", "").lower() == "websocket"


def serve(instance, handler):
    """Takes over the handler's connection for the websocket's life."""
    handler.close_connection = True
    path = handler.path.split("?", 1)[0]
    Connection(instance, handler.connection, handler.rfile, path).run(raw_request(handler))
