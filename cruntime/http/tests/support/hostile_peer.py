"""A hostile HTTP/1.1 and websocket peer on loopback: it accepts, reads the request head and then misbehaves as the
request's path says. Every case is bounded in bytes and in time (a connection is given up after 30 s), so a client
without bounds of its own hangs only until then.

Run: hostile_peer.py [--tls CERT KEY | --self-signed FOLDER]
Prints "PORT <n>" when ready; with --self-signed it first makes a certificate for 127.0.0.1 and localhost in FOLDER
and prints "CAFILE <path>" before that line. Ends when its standard input closes.

Paths:
  /ping-flood/<n>    a good 101, then pings of 125 bytes until <n> bytes went out, never reading; then the text
                     message "flood done", and the connection is held (unread) until the client goes
  /silent            no answer at all
  /dribble-101       "HTTP/1.1 101 Switching Protocols", then one header line every 200 ms, never the empty line
  /dribble-body      a 400 with "Content-Length: 1000" at once, then its body one byte every 100 ms
  /endless-header    a 101 whose one header line never ends: 1 MiB of "a", as fast as the client reads
"""
import base64
import hashlib
import os
import select
import socket
import ssl
import subprocess
import sys
import threading
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
GIVE_UP = 30.0


def frame(first, payload):
    return bytes([first, len(payload)]) + payload


def good_101(key):
    accept = base64.b64encode(hashlib.sha1(key.encode() + GUID).digest()).decode()
    return ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: %s\r\n\r\n" % accept).encode()


def read_head(conn):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = conn.recv(4096)
        if not chunk or len(head) > 65536:
            return None
        head += chunk
    lines = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        fields[name.strip().lower()] = value.strip()
    return lines[0].split(" ")[1], fields


def hold(conn, until):
    """Keeps the connection, unread, until the client closes it or the time is up."""
    poller = select.poll()
    poller.register(conn.fileno(), select.POLLRDHUP | select.POLLHUP | select.POLLERR)
    while time.monotonic() < until:
        if poller.poll(100):
            return


def dribble(conn, pieces, every, until):
    for piece in pieces:
        if time.monotonic() >= until:
            return
        conn.sendall(piece)
        time.sleep(every)


def serve(conn, context):
    until = time.monotonic() + GIVE_UP
    conn.settimeout(GIVE_UP)
    try:
        if context is not None:
            conn = context.wrap_socket(conn, server_side=True)
        request = read_head(conn)
        if request is None:
            return
        path, fields = request
        key = fields.get("sec-websocket-key", "")
        if path.startswith("/ping-flood/"):
            total = int(path[len("/ping-flood/"):])
            ping = frame(0x89, b"p" * 125)
            burst = ping * 512
            conn.sendall(good_101(key))
            sent = 0
            while sent < total and time.monotonic() < until:
                conn.sendall(burst)
                sent += len(burst)
            conn.sendall(frame(0x81, b"flood done"))
            hold(conn, until)
        elif path == "/silent":
            hold(conn, until)
        elif path == "/dribble-101":
            lines = [b"HTTP/1.1 101 Switching Protocols\r\n"]
            lines += [b"X-Line-%d: slowly\r\n" % n for n in range(150)]
            dribble(conn, lines, 0.2, until)
            hold(conn, until)
        elif path == "/dribble-body":
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 1000\r\n\r\n")
            dribble(conn, [b"x"] * 1000, 0.1, until)
            hold(conn, until)
        elif path == "/endless-header":
            conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nX-Endless: ")
            chunk = b"a" * 65536
            for _ in range(16):
                conn.sendall(chunk)
            hold(conn, until)
    except (OSError, ValueError, ssl.SSLError):
        pass
    finally:
        conn.close()


def self_signed(folder):
    cert = os.path.join(folder, "hostile.pem")
    key = os.path.join(folder, "hostile.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("CAFILE %s" % cert, flush=True)
    return cert, key


def main():
    context = None
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        cert, key = sys.argv[2], sys.argv[3]
    elif len(sys.argv) == 3 and sys.argv[1] == "--self-signed":
        cert, key = self_signed(sys.argv[2])
    else:
        cert = key = None
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn, context), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    sys.stdin.read()


main()
