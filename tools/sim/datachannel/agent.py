"""A fake agent of the streaming instance: answers the client's data-channel requests as a test scripts them.

`FakeAgent` is the agent itself and knows no transport: it takes the bytes of one custom-channel message and gives
the messages it sends back. Run as a program it serves one loopback TCP connection at a time for the C++ tests'
sender (services/tests/support/FakeAgentSender.h):

    QUORVEL_DATACHANNEL_PY=<build>/platform/datachannel/generated/py /usr/bin/python3 tools/sim/datachannel/agent.py

It listens on 127.0.0.1 on an ephemeral port, prints one JSON line {"ready": true, "port": N} when ready and stops
when its standard input closes.

The connection carries frames: a 4-byte big-endian length, then the body, whose first byte says what it is:

    M   a custom-channel message, either way: a 2-byte big-endian length of the channel's text form
        ("kalvor.KalvorMessageChannel"), that text, then the message's bytes
    C   a control command, JSON, to the agent; it answers each with
    R   the command's result, JSON, sent after every message the command made

The agent handles frames in order, so a command's result also follows every answer to the requests before it.

Commands ({"op": ...}):

    reset                       forgets scripts, held answers and recorded requests
    script  kind, actions       the next requests of that client kind (its name, "LaunchApp") take these actions in
                                order, one each; later ones are answered plainly
    release order               sends the held answers: "sent" (default) or "reverse" order
    push    message | hex       sends a server message ({"kind": "LogonResult", "payload": {...}}; "kind": null
                                leaves it out, "payload": null sends none) or raw bytes as hex; "channel" defaults
                                to the data channel
    requests                    {"requests": [...], "regional": {...}}: every client message so far as JSON, fields
                                by name (bytes that were no client message as {"undecodable": "<why>"}), and the
                                instance's regional settings: {"current": {...}, "applied": [...]}

An action is an object; "do" is one of:

    answer      the answer payload of the request's kind with its request id and success true; "payload" fields
                (JSON, fields by name) are set on it
    never       nothing
    twice       the same answer twice
    wrongId     the answer with another request id
    otherKind   the payload of client kind "kind" (with the request id) in place of the request's own
    hold        the answer is kept until release

The agent of the simulator's instance (FakeAgent(instance=True)) also answers as the instance itself does
(datachannel/regional.py): GetSupportedRegionalSettings with the instance's locales, time zones and input methods,
SetRegionalSettings by applying the identifiers it offers (an absent or empty one keeps what is in effect, one it
does not offer refuses the request with success false) and answering the settings in effect; a script's "payload"
fields still come last. The loopback program's agent answers plainly.
"""

import json
import os
import socket
import struct
import sys
import threading

if __package__ in (None, ""):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from thrift.Thrift import TType  # noqa: E402

from datachannel import codec  # noqa: E402
from datachannel import regional  # noqa: E402

CHANNEL = "kalvor.KalvorMessageChannel"

# The server kind that answers each client kind.
ANSWER_KINDS = {
    "LaunchApp": "LaunchApp",
    "SwitchWindow": "SwitchWindow",
    "GetWindows": "GetWindows",
    "SwitchUserMode": "SwitchUserMode",
    "GetUserMode": "GetUserMode",
    "GetImageBuilderCredentials": "GetImageBuilderCredentials",
    "SetStorageOAuthCredentials": "SetStorageOAuthCredentials",
    "SetStowaDriveInformation": "SetStowaDriveInformation",
    "Logon": "Logon",
    "SwitchUser": "SwitchUser",
    "SetRegionalSettings": "SetRegionalSettings",
    "GetSupportedRegionalSettings": "GetSupportedRegionalSettings",
    "SmartCardLogon": "Logon",
    "GetUserLogonCertificateResponse": "GetUserLogonCertificate",
}


def _payload_fields(envelope):
    """Payload class name -> the envelope's field holding it."""
    return {
        spec[3][0].__name__: spec[2]
        for spec in envelope.thrift_spec
        if spec is not None and spec[1] == TType.STRUCT
    }


def to_json(value):
    """A message as JSON, fields by name; unset fields left out."""
    if hasattr(value, "thrift_spec"):
        return {
            spec[2]: to_json(getattr(value, spec[2]))
            for spec in value.thrift_spec
            if spec is not None and getattr(value, spec[2]) is not None
        }
    if isinstance(value, list):
        return [to_json(v) for v in value]
    if isinstance(value, dict):
        return {k: to_json(v) for k, v in value.items()}
    return value


def _from_json_value(ttype, args, value):
    if value is None:
        return None
    if ttype == TType.STRUCT:
        return from_json(args[0], value)
    if ttype == TType.LIST:
        return [_from_json_value(args[0], args[1], v) for v in value]
    if ttype == TType.MAP:
        return {k: _from_json_value(args[2], args[3], v) for k, v in value.items()}
    return value


def from_json(cls, obj):
    """An instance of |cls| from JSON, fields by name; an unknown name is an error."""
    message = cls()
    specs = {spec[2]: spec for spec in cls.thrift_spec if spec is not None}
    for name, value in obj.items():
        if name not in specs:
            raise ValueError(f"{cls.__name__} has no field {name}")
        _, ttype, _, args, _ = specs[name]
        setattr(message, name, _from_json_value(ttype, args, value))
    return message


class FakeAgent:
    def __init__(self, instance=False):
        """|instance|: the agent of the simulator's instance, which answers regional settings as the instance does."""
        self.instance = instance
        self.types = codec.load()
        self.server_fields = _payload_fields(self.types.ServerMessage)
        self.client_fields = _payload_fields(self.types.ClientMessage)
        self.region = regional.InstanceRegion()
        self.reset()

    def reset(self):
        self.scripts = {}
        self.held = []
        self.requests = []
        self.region.reset()

    def server_message(self, kind, payload):
        """A ServerMessage of |kind| (a name, or None for none) with |payload| (a payload instance or None)."""
        T = self.types
        message = T.ServerMessage()
        if kind is not None:
            message.messageType = T.ServerMessageType._NAMES_TO_VALUES[kind]
        if payload is not None:
            setattr(message, self.server_fields[type(payload).__name__], payload)
        return message

    def answer(self, client_kind, request_id, fields=None):
        kind = ANSWER_KINDS[client_kind]
        payload_class = getattr(self.types, kind + "Message")
        payload = payload_class()
        payload.requestId = request_id
        payload.success = True
        for name, value in (fields or {}).items():
            spec = next(s for s in payload_class.thrift_spec if s is not None and s[2] == name)
            setattr(payload, name, _from_json_value(spec[1], spec[3], value))
        return self.server_message(kind, payload)

    def handle_message(self, channel, data):
        """The messages the agent sends back for one message it received, as (channel, bytes) pairs."""
        T = self.types
        try:
            request = codec.decode_client_message(data)
        except codec.CodingError as error:
            self.requests.append({"channel": channel, "undecodable": str(error)})
            return []
        record = to_json(request)
        record["channel"] = channel
        record["kind"] = codec.kind_name(T.ClientMessageType, request.messageType)
        self.requests.append(record)
        kind = record["kind"]
        queue = self.scripts.get(kind) or []
        action = queue.pop(0) if queue else {"do": "answer"}
        do = action.get("do", "answer")
        rid = request.requestId
        fields = action.get("payload")
        if do == "never":
            return []
        if do != "otherKind":
            fields = dict(self.own_answer(kind, record), **(fields or {}))
        if do == "wrongId":
            return [(CHANNEL, codec.encode(self.answer(kind, rid + "-wrong", fields)))]
        if do == "otherKind":
            return [(CHANNEL, codec.encode(self.answer(action["kind"], rid, fields)))]
        reply = (CHANNEL, codec.encode(self.answer(kind, rid, fields)))
        if do == "twice":
            return [reply, reply]
        if do == "hold":
            self.held.append(reply)
            return []
        if do == "answer":
            return [reply]
        raise ValueError(f"unknown action {do}")

    def own_answer(self, kind, record):
        """The payload fields the instance itself answers a request of |kind| with (a script's fields go over
        them)."""
        if not self.instance:
            return {}
        if kind == "GetSupportedRegionalSettings":
            return regional.supported_payload()
        if kind == "SetRegionalSettings":
            requested = (record.get("setRegionalSettingsRequest") or {}).get("regionalSettings")
            problem, current = self.region.apply(requested)
            if problem:
                return {"success": False, "errorMessage": problem, "regionalSettings": current}
            return {"regionalSettings": current}
        return {}

    def control(self, command):
        """(result, messages to send) for one command."""
        op = command.get("op")
        if op == "reset":
            self.reset()
            return {"ok": True}, []
        if op == "script":
            self.scripts.setdefault(command["kind"], []).extend(command["actions"])
            return {"ok": True}, []
        if op == "release":
            held, self.held = self.held, []
            if command.get("order") == "reverse":
                held.reverse()
            return {"ok": True, "released": len(held)}, held
        if op == "push":
            channel = command.get("channel", CHANNEL)
            if "hex" in command:
                return {"ok": True}, [(channel, bytes.fromhex(command["hex"]))]
            spec = command["message"]
            payload = None
            if spec.get("payload") is not None:
                payload = from_json(getattr(self.types, spec["payloadType"]), spec["payload"])
            message = self.server_message(spec.get("kind"), payload)
            # Written without the required-field checks: tests send messages the client must refuse.
            from thrift.protocol import TJSONProtocol
            from thrift.transport import TTransport

            buffer = TTransport.TMemoryBuffer()
            message.write(TJSONProtocol.TJSONProtocol(buffer))
            return {"ok": True}, [(channel, buffer.getvalue())]
        if op == "requests":
            return {"ok": True, "requests": self.requests, "regional": self.region.state()}, []
        return {"ok": False, "error": f"unknown op {op}"}, []


# ---- the loopback program ----------------------------------------------------------------------------------------


def _read_exactly(connection, n):
    data = b""
    while len(data) < n:
        chunk = connection.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def _send_frame(connection, body):
    connection.sendall(struct.pack(">I", len(body)) + body)


def _send_message(connection, channel, data):
    text = channel.encode()
    _send_frame(connection, b"M" + struct.pack(">H", len(text)) + text + data)


def serve(connection, agent):
    with connection:
        while True:
            header = _read_exactly(connection, 4)
            if header is None:
                return
            body = _read_exactly(connection, struct.unpack(">I", header)[0])
            if body is None:
                return
            kind, rest = body[:1], body[1:]
            if kind == b"M":
                (length,) = struct.unpack(">H", rest[:2])
                channel = rest[2 : 2 + length].decode()
                for out_channel, data in agent.handle_message(channel, rest[2 + length :]):
                    _send_message(connection, out_channel, data)
            elif kind == b"C":
                try:
                    result, out = agent.control(json.loads(rest))
                except Exception as error:  # a broken command is the test's fault: say so, keep serving
                    result, out = {"ok": False, "error": f"{type(error).__name__}: {error}"}, []
                for out_channel, data in out:
                    _send_message(connection, out_channel, data)
                _send_frame(connection, b"R" + json.dumps(result).encode())


def main():
    agent = FakeAgent()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)

    def accept():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            agent.reset()
            serve(connection, agent)

    threading.Thread(target=accept, daemon=True).start()
    print(json.dumps({"ready": True, "pid": os.getpid(), "port": listener.getsockname()[1]}), flush=True)
    sys.stdin.read()
    listener.close()


if __name__ == "__main__":
    main()
