"""A hostile loopback HTTP/1.1 peer for the user-pool client: each request's ClientId names how it answers, every
answer bounded in bytes and in time, so a client without bounds of its own is seen to grow or hang, never for ever.
Appends the ClientId of each request it read to RECORD, one a line.

    hostile_peer.py PORT RECORD

Behaviours (ClientId):
    ok                 a token set
    huge-length        Content-Length of 10 GiB, then up to 64 MiB of a string member as fast as it goes
    endless-chunked    a chunked body that never ends: up to 64 MiB of a string member
    huge-string        a whole answer (read to the close) whose IdToken is 64 MiB
    large-steady       a 1.5 MiB token set at about 400 KiB per second, for several seconds
    slow-head          the head at one byte a second (at most 60 s)
    slow-body          a head for 200 bytes, then one byte a second (at most 60 s)
    silence            nothing at all (at most 60 s), then the connection closes
    cut-mid-body       a head for 1000 bytes, 100 of them, then the connection closes
    reset-mid-body     the same, ended by a reset
    endless-headers    header fields without end: up to 16 MiB of them
    long-header-line   one header field of up to 16 MiB
    redirect-301       a 301 to another path
    redirect-307       a 307 to another path
"""
import json
import socket
import socketserver
import struct
import sys
import time

port, record = int(sys.argv[1]), sys.argv[2]

LIMIT = 64 << 20
HEADER_LIMIT = 16 << 20
SLOW_SECONDS = 60
PREFIX = b'{"AuthenticationResult":{"AccessToken":"a","IdToken":"'
SUFFIX = b'","ExpiresIn":3600,"TokenType":"Bearer"}}'
PIECE = b"x" * 65536
JSON = "Content-Type: application/x-kexo-json-1.1\r\n"


def token_set(id_token):
    return PREFIX + id_token + SUFFIX


def head(status, fields):
    return ("HTTP/1.1 %s\r\n%s\r\n" % (status, "".join(f + "\r\n" for f in fields))).encode()


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            more = self.request.recv(65536)
            if not more:
                return None
            data += more
        top, body = data.split(b"\r\n\r\n", 1)
        length = 0
        for line in top.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            more = self.request.recv(65536)
            if not more:
                return None
            body += more
        try:
            return json.loads(body.decode()).get("ClientId", "")
        except ValueError:
            return ""

    def send(self, data):
        self.request.sendall(data)

    def stream(self, total, write):
        sent = 0
        while sent < total:
            write(PIECE)
            sent += len(PIECE)

    def handle(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while True:
            case = self.read_request()
            if case is None:
                return
            with open(record, "a", encoding="utf-8") as f:
                f.write(case + "\n")
            try:
                if not self.answer(case):
                    return
            except OSError:
                return

    # Whether the connection stays open for another request.
    def answer(self, case):
        if case == "ok":
            body = token_set(b"peer-id")
            self.send(head("200 OK", [JSON.strip(), "Content-Length: %d" % len(body)]) + body)
            return True
        if case == "huge-length":
            self.send(head("200 OK", [JSON.strip(), "Content-Length: %d" % (10 << 30)]) + PREFIX)
            self.stream(LIMIT, self.send)
            return False
        if case == "endless-chunked":
            self.send(head("200 OK", [JSON.strip(), "Transfer-Encoding: chunked"]))
            self.send(b"%x\r\n%s\r\n" % (len(PREFIX), PREFIX))
            self.stream(LIMIT, lambda piece: self.send(b"%x\r\n%s\r\n" % (len(piece), piece)))
            return False
        if case == "huge-string":
            self.send(head("200 OK", [JSON.strip(), "Connection: close"]) + PREFIX)
            self.stream(LIMIT, self.send)
            self.send(SUFFIX)
            return False
        if case == "large-steady":
            body = token_set(b"y" * (1536 << 10))
            self.send(head("200 OK", [JSON.strip(), "Content-Length: %d" % len(body)]))
            for at in range(0, len(body), 8192):
                self.send(body[at:at + 8192])
                time.sleep(0.02)
            return True
        if case == "slow-head":
            for byte in head("200 OK", [JSON.strip(), "Content-Length: 2"])[:SLOW_SECONDS]:
                self.send(bytes([byte]))
                time.sleep(1)
            return False
        if case == "slow-body":
            self.send(head("200 OK", [JSON.strip(), "Content-Length: 200"]))
            for byte in token_set(b"z" * 200)[:SLOW_SECONDS]:
                self.send(bytes([byte]))
                time.sleep(1)
            return False
        if case == "silence":
            time.sleep(SLOW_SECONDS)
            return False
        if case in ("cut-mid-body", "reset-mid-body"):
            self.send(head("200 OK", [JSON.strip(), "Content-Length: 1000"]) + token_set(b"c" * 900)[:100])
            if case == "reset-mid-body":
                self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return False
        if case == "endless-headers":
            self.send(b"HTTP/1.1 200 OK\r\n")
            field = b"X-Filler: " + b"f" * 54 + b"\r\n"
            sent = 0
            while sent < HEADER_LIMIT:
                self.send(field * 1024)
                sent += len(field) * 1024
            return False
        if case == "long-header-line":
            self.send(b"HTTP/1.1 200 OK\r\nX-Long: ")
            self.stream(HEADER_LIMIT, self.send)
            return False
        if case in ("redirect-301", "redirect-307"):
            status = "301 Moved Permanently" if case == "redirect-301" else "307 Temporary Redirect"
            self.send(head(status, ["Location: http://127.0.0.1:%d/elsewhere" % port, "Content-Length: 0"]))
            return True
        self.send(head("400 Bad Request", ["Content-Length: 0"]))
        return True


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


Server(("127.0.0.1", port), Handler).serve_forever()
