"""The SDK runtime tests' loopback peer: an http.server on 127.0.0.1 (the port is argv[1]).

Every request is answered with JSON: the checksum headers it carried, each checked against the body it sent
("ok" or "mismatch"; zlib for CRC-32, python3-crcmod for CRC-32C and CRC-64/NVME, hashlib for SHA-1 and SHA-256,
MD5), the body's length and the User-Agent as the handler read it.

GET /respond?algos=a,b&corrupt=a&parts=b answers the fixed body RESPONSE_BODY with the checksum headers of the
listed algorithms: right values, a corrupted one for those in "corrupt", and the suffix "-3" for those in "parts".
"""
import base64
import hashlib
import json
import struct
import sys
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import crcmod
import crcmod.predefined

crc32c = crcmod.predefined.mkCrcFun("crc-32c")
crc64nvme = crcmod.mkCrcFun(0x1AD93D23594C93659, 0, True, 0xFFFFFFFFFFFFFFFF)

RESPONSE_BODY = b"The response body, checked as it is read." * 3


def checksum(name, data):
    if name == "crc32":
        return base64.b64encode(struct.pack(">I", zlib.crc32(data))).decode()
    if name == "crc32c":
        return base64.b64encode(struct.pack(">I", crc32c(data))).decode()
    if name == "crc64nvme":
        return base64.b64encode(struct.pack(">Q", crc64nvme(data))).decode()
    if name in ("sha1", "sha256", "md5"):
        return base64.b64encode(hashlib.new(name, data).digest()).decode()
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def report(self):
        data = self.body()
        checked = {}
        for name, value in self.headers.items():
            lower = name.lower()
            if lower.startswith("x-kexo-checksum-"):
                algorithm = lower[len("x-kexo-checksum-"):]
                checked[algorithm] = "ok" if checksum(algorithm, data) == value else "mismatch"
        report = {
            "checked": checked,
            "length": len(data),
            "userAgent": self.headers.get_all("User-Agent") or [],
            "algorithmHeader": self.headers.get("x-kexo-sdk-checksum-algorithm"),
        }
        self.answer(200, json.dumps(report).encode(), [("Content-Type", "application/json")])

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/respond":
            self.report()
            return
        query = urllib.parse.parse_qs(url.query)
        split = lambda key: [x for x in query.get(key, [""])[0].split(",") if x]
        headers = []
        for algorithm in split("algos"):
            value = checksum(algorithm, RESPONSE_BODY)
            if algorithm in split("corrupt"):
                value = checksum(algorithm, RESPONSE_BODY + b"!")
            if algorithm in split("parts"):
                value += "-3"
            headers.append(("x-kexo-checksum-" + algorithm, value))
        self.answer(200, RESPONSE_BODY, headers)

    do_PUT = report
    do_POST = report


ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
