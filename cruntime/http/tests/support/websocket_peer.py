"""Websocket peers on loopback for the client's tests; prints "PORT <plain> TLSPORT <tls> RAWPORT <raw>" when ready.

The plain and TLS ports run a python3-websockets server (the TLS one with the certificate and key given as
arguments). Its routes, by path:
  /echo            every message back as it came (text or binary), up to 32 MiB
  /fragments       sends "frag" "ment" "ed" as one fragmented text message, then echoes each (joined) message
  /ping/<hex>      pings with those bytes, then sends "pong <hex>" once the matching pong came back
  /close/<code>    closes at once with that code and the reason "server says bye"
  /protocol        sends the chosen subprotocol as text ("quorvel.v2" and "chat" are offered by the server)
  /send/<n>        sends one binary message of n bytes (byte i is i mod 251) and echoes afterwards
  /stream/<n>/<t>  sends <t> bytes of SHAKE-128(path) as binary messages of <n> bytes (the last may be shorter), then
                   the SHA-256 of those bytes in hex as one text message
Whatever code the client closes with is answered by the library with the same code.

The raw port speaks the opening handshake itself (or answers wrongly on purpose), then writes the crafted bytes the
path names, then waits (bounded) for the client to go away.
"""
import asyncio
import base64
import hashlib
import socket
import ssl
import sys
import threading

import websockets

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def payload_of(n):
    pattern = bytes(i % 251 for i in range(251))
    return (pattern * (n // 251 + 1))[:n]


async def handler(ws, path):
    if path == "/echo":
        async for message in ws:
            await ws.send(message)
    elif path == "/fragments":
        await ws.send(iter(["frag", "ment", "ed"]))
        async for message in ws:
            await ws.send(message)
    elif path.startswith("/ping/"):
        data = bytes.fromhex(path[len("/ping/"):])
        waiter = await ws.ping(data)
        await asyncio.wait_for(waiter, 10)
        await ws.send("pong " + data.hex())
        async for _ in ws:
            pass
    elif path.startswith("/close/"):
        await ws.close(code=int(path[len("/close/"):]), reason="server says bye")
    elif path == "/protocol":
        await ws.send(ws.subprotocol or "")
        async for _ in ws:
            pass
    elif path.startswith("/send/"):
        await ws.send(payload_of(int(path[len("/send/"):])))
        async for message in ws:
            await ws.send(message)
    elif path.startswith("/stream/"):
        size, total = (int(n) for n in path[len("/stream/"):].split("/"))
        payload = hashlib.shake_128(path.encode()).digest(total)
        for at in range(0, total, size):
            await ws.send(payload[at:at + size])
        await ws.send(hashlib.sha256(payload).hexdigest())
        async for _ in ws:
            pass


def accept_of(key):
    return base64.b64encode(hashlib.sha1(key.encode() + GUID).digest()).decode()


def frame(first, payload, length_form=None):
    n = len(payload)
    if length_form == "2-byte" or (length_form is None and 126 <= n < 65536):
        header = bytes([first, 126]) + n.to_bytes(2, "big")
    elif length_form == "8-byte" or (length_form is None and n >= 65536):
        header = bytes([first, 127]) + n.to_bytes(8, "big")
    else:
        header = bytes([first, n])
    return header + payload


# What the raw peer sends after a good handshake; each starts with one good text frame the client must report.
GOOD = frame(0x81, b"first")
CRAFTED = {
    "/rsv": GOOD + frame(0xC1, b"compressed?"),
    "/masked": GOOD + bytes([0x81, 0x85, 1, 2, 3, 4]) + bytes(b ^ k for b, k in zip(b"Hello", b"\x01\x02\x03\x04\x01")),
    "/ping126": GOOD + frame(0x89, b"p" * 126),
    "/fragmented-ping": GOOD + frame(0x09, b"pi") + frame(0x80, b"ng"),
    "/bad-close-code": GOOD + frame(0x88, (1005).to_bytes(2, "big") + b"reserved"),
    "/one-byte-close": GOOD + frame(0x88, b"\x03"),
    "/close-reason-not-utf8": GOOD + frame(0x88, (1000).to_bytes(2, "big") + b"\xc3\x28"),
    "/invalid-utf8": GOOD + frame(0x81, b"ok \xc3\x28"),
    "/non-minimal-length": GOOD + frame(0x82, b"x" * 10, "2-byte"),
    # Well-formed: everything after the close frame must be ignored.
    "/close-then-text": GOOD + frame(0x88, (1000).to_bytes(2, "big")) + frame(0x81, b"after close"),
    "/continue-first": GOOD,
    "/capital-upgrade": GOOD,
}


def handshake_answer(path, key):
    accept = accept_of(key)
    if path == "/wrong-accept":
        accept = accept_of(key + "x")
    if path == "/accept-case":
        accept = accept.swapcase()
    if path == "/status-200":
        body = b"no websocket here"
        return b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body)
    upgrade = "WebSocket" if path == "/capital-upgrade" else "websocket"
    lines = ["HTTP/1.1 101 Switching Protocols", "Upgrade: " + upgrade, "Connection: Upgrade",
             "Sec-WebSocket-Accept: " + accept]
    if path == "/continue-first":
        lines = ["HTTP/1.1 100 Continue", "X-Interim: yes", ""] + lines
    if path == "/extensions":
        lines.append("Sec-WebSocket-Extensions: permessage-deflate")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def serve_raw(conn):
    conn.settimeout(10)
    try:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = conn.recv(4096)
            if not chunk:
                return
            head += chunk
        lines = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1]
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        conn.sendall(handshake_answer(path, fields.get("sec-websocket-key", "")) + CRAFTED.get(path, b""))
        # The client's close frame (or its end of stream) ends the connection from our side, as a server should.
        conn.recv(4096)
    except (OSError, socket.timeout):
        pass
    finally:
        conn.close()


def raw_server(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_raw, args=(conn,), daemon=True).start()


async def main():
    options = dict(max_size=32 * 1024 * 1024, subprotocols=["quorvel.v2", "chat"], compression=None)
    plain = await websockets.serve(handler, "127.0.0.1", 0, **options)
    tls_port = 0
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        secure = await websockets.serve(handler, "127.0.0.1", 0, ssl=context, **options)
        tls_port = secure.sockets[0].getsockname()[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=raw_server, args=(listener,), daemon=True).start()
    print("PORT %d TLSPORT %d RAWPORT %d" % (plain.sockets[0].getsockname()[1], tls_port,
                                             listener.getsockname()[1]), flush=True)
    # Ends with the test: its standard input closes.
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


asyncio.run(main())
