#!/usr/bin/python3
"""A loopback simulator of the service the client talks to.

Run with no arguments. It makes a throw-away certificate authority and server certificate in a temporary
folder, serves the portal's web API over HTTPS on 127.0.0.1 (an ephemeral port), and prints one JSON line
when it is ready. Tests script its answers through the control routes under "/_sim/" (README.md). It stops
when its standard input closes, on POST "/_sim/shutdown" or on SIGTERM, SIGINT or SIGHUP, and then removes its
temporary folder (the storage's tree and the certificate authority's key among it).
"""

import argparse
import base64
import email.parser
import hashlib
import email.policy
import http.server
import io
import json
import os
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import uuid
from urllib.parse import parse_qsl, unquote, urlsplit

import catalog as catalogs
import pages
import updates
import identitypool
import sync
import userpool

import instance as streaming
import control as instance_control
from datachannel import regional

HOST = "localhost"
BIND = "127.0.0.1"


def run_openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """A CA and a server certificate for localhost, the page hosts (pages.py), 127.0.0.1 and ::1, all P-256."""
    run_openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quorvel Simulator CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                cwd=folder)
    run_openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + HOST, cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        names = "".join(",DNS:" + name for name in pages.HOSTNAMES)
        ext.write("subjectAltName=DNS:localhost%s,IP:127.0.0.1,IP:::1\nextendedKeyUsage=serverAuth\n" % names)
    run_openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=folder)


class Portal:
    """The portal's state: scripted answers, recorded requests and the credentials it expects."""

    def __init__(self, base_url):
        self.lock = threading.Lock()
        self.base_url = base_url
        self.stopping = threading.Event()
        self.quic_port = None  # the relay's UDP port, when it runs
        self.reset()

    def reset(self):
        with self.lock:
            self.scripts = {}
            self.requests = []
            self.csrf = None
            self.cookies = {}
            self.sessions = {}
            self.issued_tokens = set()
            self.uploads = []
            self.refreshes = []
            self.offer_quic = False
            # The user's regional settings as the portal stores them, handed out in every session record.
            self.regional_settings = regional.portal_form(regional.DEFAULTS)
        if hasattr(self, "update_host"):
            self.update_host.reset()
        if hasattr(self, "catalog_host"):
            self.catalog_host.reset()
        if hasattr(self, "user_pool"):
            self.user_pool.reset()
        if hasattr(self, "identity_pool"):
            self.identity_pool.reset()
        if hasattr(self, "sync"):
            self.sync.reset()

    def script(self, method, path, answers, repeat):
        with self.lock:
            self.scripts[(method, path)] = {"answers": list(answers), "repeat": repeat}

    def next_answer(self, method, path):
        with self.lock:
            entry = self.scripts.get((method, path))
            if not entry or not entry["answers"]:
                return None
            if len(entry["answers"]) == 1 and entry["repeat"]:
                return entry["answers"][0]
            return entry["answers"].pop(0)

    def quic_endpoint(self):
        """The relay's endpoint while QUIC is offered, else None."""
        with self.lock:
            offered = self.offer_quic and self.quic_port is not None
        return "quic://%s:%d" % (HOST, self.quic_port) if offered else None

    def session_record(self, session_id, status):
        token = "sessionId=%s&KalvorAuthToken=%s" % (session_id, uuid.uuid4().hex)
        with self.lock:
            self.issued_tokens.add(token)
        record = self.session_record_of(session_id, status, token)
        quic = self.quic_endpoint()
        if quic:
            record.update(quicEndpoint=quic, preferredProtocol="UDP")
        return record

    def session_record_of(self, session_id, status, token):
        return {
            "instanceStatus": status,
            "capacityType": "ALWAYS_ON",
            "platformType": "WINDOWS",
            "sessionRemainingTime": 3600,
            "connectionInformation": {
                "webSocketUrl": "wss://%s/mivo" % self.base_url.split("//", 1)[1].rstrip("/"),
                "mivoConnectionAuthToken": token,
                "sessionId": session_id,
            },
            "userSettings": [{"action": "CLIPBOARD_COPY_FROM_LOCAL_DEVICE", "permission": "ENABLED"}],
            "regionalSettings": [dict(setting) for setting in self.stored_regional_settings()],
        }

    def stored_regional_settings(self):
        with self.lock:
            return [dict(setting) for setting in self.regional_settings]

    def store_regional_settings(self, body):
        """POST /api/enduser/regionalSettings: {"regionalSettings": [{"regionalSettingName", "regionalSettingValue"}]}
        replaces the stored value of each name it holds (none without the list); a body that is no JSON object, or
        entries of another shape, are a 400."""
        try:
            settings = json.loads(body.decode("utf-8")).get("regionalSettings", [])
            pairs = [(s["regionalSettingName"], s["regionalSettingValue"]) for s in settings]
            if not all(isinstance(n, str) and isinstance(v, str) for n, v in pairs):
                raise ValueError("names and values are texts")
        except (ValueError, KeyError, TypeError, AttributeError) as error:
            return {"status": 400, "json": {"message": "not a regional settings request: %s" % error}}
        with self.lock:
            for name, value in pairs:
                for setting in self.regional_settings:
                    if setting["regionalSettingName"] == name:
                        setting["regionalSettingValue"] = value
                        break
                else:
                    self.regional_settings.append({"regionalSettingName": name, "regionalSettingValue": value})
        return {"json": {}}

    def presigned_post(self, query):
        """The log-upload endpoint's form: a key naming the file, and a policy and signature that the storage
        never checks."""
        items = dict(query)
        key = "uploads/%s/%s/%s.%s" % (items.get("clientIdentifier", ""), items.get("fileType", ""),
                                       items.get("processIdentifier", ""), items.get("fileExtensionName", ""))
        return {"presignedUploadParams": {"url": self.base_url + "stowa/upload",
                                          "fields": {"key": key, "policy": "c2ltdWxhdGVk",
                                                     "x-quorvel-signature": uuid.uuid4().hex}}}

    def record_upload(self, headers, body):
        """The storage's form post, read with Python's email package as any multipart reader would."""
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + headers.get("Content-Type", "").encode("latin-1") + b"\r\n\r\n" + body)
        parts = []
        if message.is_multipart():
            for part in message.iter_parts():
                disposition = part.get("Content-Disposition", "")
                parts.append({
                    "name": part.get_param("name", header="content-disposition"),
                    "filename": part.get_param("filename", header="content-disposition"),
                    "disposition": str(disposition),
                    "contentType": part.get("Content-Type"),
                    "data": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
                })
        with self.lock:
            self.uploads.append({"contentType": headers.get("Content-Type", ""),
                                 "defects": [type(d).__name__ for d in message.defects],
                                 "parts": parts, "raw": base64.b64encode(body).decode()})

    def record_refresh(self, headers, body):
        """One gateway-token refresh as the gateway reads it: its header fields, its lengths and its two members,
        percent-decoded (the client sends them percent-encoded inside the JSON strings)."""
        entry = {"headers": [[k, v] for k, v in headers.items()], "bodyLength": len(body),
                 "contentLength": headers.get("Content-Length"), "members": None}
        try:
            record = json.loads(body.decode("utf-8"))
        except ValueError:
            record = None
        if isinstance(record, dict):
            entry["members"] = list(record.keys())
            for member, key in (("SessionId", "sessionId"), ("GatewayAuthToken", "gatewayAuthToken")):
                value = record.get(member)
                entry[key] = unquote(value) if isinstance(value, str) else value
                entry[key + "Sent"] = value
        with self.lock:
            self.refreshes.append(entry)
            return len(self.refreshes)

    def default_answer(self, method, path, query=()):
        """What the portal answers when no test scripted the route."""
        if method == "GET" and path == "/api/session":
            return {"json": {"sessions": []}}
        if method == "DELETE" and path == "/api/session":
            return {"json": {"redirectURL": self.base_url + "signed-out"}}
        if method == "GET" and path.startswith("/api/session/") and path != "/api/session/feedbackUrl":
            return {"json": self.session_record(unquote(path[len("/api/session/"):]), "ACTIVE")}
        if method == "GET" and (path.startswith("/api/fleet/") or path == "/api/ib/session"):
            return {"json": self.session_record(str(uuid.uuid4()), "ACTIVE")}
        if method == "GET" and path == "/api/stack":
            return {"json": {"zerna": "zerna:tazu:quorvel:us-west-2:123456789012:stack/sim-stack",
                             "redirectUrl": self.base_url}}
        if method == "GET" and path == "/api/stack/theme":
            return {"json": {"themeName": "Simulator", "organizationLogoURL": self.base_url + "logo.png"}}
        if method == "GET" and path == "/api/catalog":
            return {"json": catalogs.default_catalog(self.base_url)}
        if method == "GET" and path == "/api/sping":
            return {"empty": True}
        if method == "POST" and path == "/api/certificate":
            return {"json": {"status": "PENDING", "retryTimeSeconds": 5}}
        if method == "GET" and path == "/api/session/feedbackUrl":
            return {"json": {"feedbackUrl": self.base_url + "feedback"}}
        if method == "POST" and path == "/ctrl/feedback":
            return {"json": {}}
        if method == "GET" and path == "/":
            return {"json": self.presigned_post(query)}
        if method == "POST" and path == "/stowa/upload":
            return {"status": 204, "empty": True}
        if method == "GET":
            served = self.update_host.serve(path)
            if served is not None:
                return served
        return {"status": 404, "json": {"message": "no such route"}}


# Recorded request bodies longer than this keep only their length and SHA-256.
RECORDED_BODY_LIMIT = 1 << 20


def read_chunked(rfile):
    """A chunked request body, decoded (RFC 9112, section 7.1); its trailers are read and dropped."""
    body = bytearray()
    while True:
        line = rfile.readline(1024)
        size = int(line.split(b";", 1)[0].strip() or b"0", 16)
        if size == 0:
            break
        body += rfile.read(size)
        rfile.readline(16)
    while rfile.readline(65536) not in (b"\r\n", b"\n", b""):
        pass
    return bytes(body)


def body_facts(body):
    """What a recorded request keeps of its body: the text when short, its length and SHA-256 always."""
    short = len(body) <= RECORDED_BODY_LIMIT
    return {"body": body.decode("utf-8", "replace") if short else "", "bodyTruncated": not short,
            "bodyLength": len(body), "bodySha256": hashlib.sha256(body).hexdigest()}


class Gates:
    """Named gates a held answer waits at until a test opens them (POST /_sim/gate); a reset opens them all."""

    def __init__(self):
        self.lock = threading.Lock()
        self.events = {}

    def event(self, name):
        with self.lock:
            return self.events.setdefault(name, threading.Event())

    def open(self, name):
        self.event(name).set()

    def reset(self):
        with self.lock:
            events, self.events = self.events, {}
        for event in events.values():
            event.set()


GATES = Gates()


def answer_specially(handler, answer):
    """The answers the plain path does not give: closed before its head, or a body in pieces apart (the first piece,
    then the gate, then the rest), chunked or with a length, perhaps cut after the pieces. True when it answered."""
    if answer.get("closeBeforeHead"):
        handler.close_connection = True
        handler.connection.shutdown(socket.SHUT_RDWR)
        return True
    if "pieces" not in answer:
        return False
    pieces = [piece.encode() for piece in answer["pieces"]]
    chunked = answer.get("chunked", False)
    cut = answer.get("cutAfterPieces", False)
    handler.send_response(answer.get("status", 200))
    handler.send_header("Content-Type", answer.get("contentType", "application/octet-stream"))
    headers = answer.get("headers", {})
    for name, value in (headers.items() if isinstance(headers, dict) else headers):
        handler.send_header(name, value)
    if chunked:
        handler.send_header("Transfer-Encoding", "chunked")
    else:
        handler.send_header("Content-Length", str(sum(len(p) for p in pieces) + (1000 if cut else 0)))
    if cut:
        handler.send_header("Connection", "close")
    handler.end_headers()
    handler.wfile.flush()
    for index, piece in enumerate(pieces):
        if index == 1 and answer.get("gate"):
            GATES.event(answer["gate"]).wait(30)
        if piece:
            handler.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            handler.wfile.flush()
    if cut:
        handler.close_connection = True
        handler.connection.shutdown(socket.SHUT_RDWR)
        return True
    if chunked:
        handler.wfile.write(b"0\r\n\r\n")
    return True


def cookie_pairs(header):
    pairs = {}
    for part in (header or "").split(";"):
        name, sep, value = part.strip().partition("=")
        if sep:
            pairs.setdefault(name, value)
    return pairs


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuorvelSim/1"
    # An answer's head and body go out as two writes: without this, a client that delays its acknowledgement (libcurl
    # does) waits some 40 ms for the body, on every answer of a kept connection.
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.handle_request("GET")

    def do_POST(self):
        self.handle_request("POST")

    def do_PUT(self):
        self.handle_request("PUT")

    def do_DELETE(self):
        self.handle_request("DELETE")

    def do_PATCH(self):
        self.handle_request("PATCH")

    def do_HEAD(self):
        self.handle_request("HEAD")

    def do_OPTIONS(self):
        self.handle_request("OPTIONS")

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return read_chunked(self.rfile)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_request(self, method):
        portal = self.server.portal
        path = urlsplit(self.path).path
        if method == "GET" and streaming.is_upgrade(self, path):
            streaming.serve(self.server.instance, self)
            return
        body = self.read_body()
        if path.startswith("/_sim/"):
            self.control(method, path, body)
            return
        page = self.server.pages.serve(self, method, path, urlsplit(self.path).query, body)
        if page is not None:
            self.answer(page)
            return
        with portal.lock:
            portal.requests.append({
                "method": method,
                "target": self.path,
                "path": path,
                "headers": [[k, v] for k, v in self.headers.items()],
                **body_facts(body),
            })
            csrf = portal.csrf
            cookies = dict(portal.cookies)
        if path.startswith("/api/") or path.startswith("/ctrl/"):
            if csrf and self.headers.get(csrf["name"]) != csrf["value"]:
                self.answer({"status": 403, "json": {"message": "missing or wrong CSRF token"}})
                return
            sent = cookie_pairs(self.headers.get("Cookie"))
            if any(sent.get(name) != value for name, value in cookies.items()):
                self.answer({"status": 403, "json": {"message": "missing session cookie"}})
                return
        if method == "POST" and path == "/stowa/upload":
            portal.record_upload(self.headers, body)
        refreshes = 0
        if method == "POST" and path == "/api/refreshToken":
            refreshes = portal.record_refresh(self.headers, body)
        query = parse_qsl(urlsplit(self.path).query, keep_blank_values=True)
        answer = portal.next_answer(method, path)
        if answer is None:
            answer = portal.catalog_host.answer(method, path)
        if answer is None and method == "GET" and path == "/api/sping" and userpool.ID_TOKEN_HEADER in self.headers:
            # The user pool's ping: the portal takes the id token and sets its cookie.
            answer = portal.user_pool.ping_answer(self.headers.get(userpool.ID_TOKEN_HEADER))
        if answer is None and method == "POST" and path == "/api/enduser/regionalSettings":
            answer = portal.store_regional_settings(body)
        if answer is None and refreshes:
            # A new token for every refresh nobody scripted.
            answer = {"json": {"GatewayAuthToken": "sim-gw-token-%d" % refreshes}}
        self.answer(answer or portal.default_answer(method, path, query))

    def answer(self, answer):
        portal = self.server.portal
        delay = answer.get("delayMs", 0)
        if delay:
            portal.stopping.wait(delay / 1000.0)
        if answer.get("never"):
            # Holds the request until the simulator stops; the client gives up first.
            portal.stopping.wait(120)
            self.close_connection = True
            return
        if answer_specially(self, answer):
            return
        status = answer.get("status", 200)
        if "json" in answer:
            payload = json.dumps(answer["json"]).encode()
            content_type = "application/json"
        elif "base64" in answer:
            payload = base64.b64decode(answer["base64"])
            content_type = answer.get("contentType", "application/octet-stream")
        elif "body" in answer:
            payload = answer["body"].encode()
            content_type = answer.get("contentType", "application/json")
        else:
            payload = b""
            content_type = None
        self.send_response(status)
        if content_type and payload:
            self.send_header("Content-Type", content_type)
        headers = answer.get("headers", {})
        for name, value in (headers.items() if isinstance(headers, dict) else headers):
            self.send_header(name, value)
        for cookie in answer.get("setCookies", []):
            self.send_header("Set-Cookie", cookie)
        if answer.get("cut"):
            # Promises more than it sends, then closes the connection mid-answer.
            self.send_header("Content-Length", str(len(payload) + 1000))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def control(self, method, path, body):
        portal = self.server.portal
        try:
            request = json.loads(body) if body else {}
        except ValueError:
            self.answer({"status": 400, "json": {"message": "control routes take JSON"}})
            return
        handled = portal.catalog_host.control(method, path, request)
        if handled is not None:
            self.answer({"json": handled})
            return
        if path in ("/_sim/userpool", "/_sim/identitypool") or path.startswith(("/_sim/userpool/", "/_sim/identitypool/")):
            service = portal.identity_pool if path.startswith("/_sim/identitypool") else portal.user_pool
            try:
                result = service.control(method, path, request)
            except (ValueError, TypeError, AttributeError) as problem:
                self.answer({"status": 400, "json": {"message": str(problem)}})
                return
            if result is None:
                self.answer({"status": 404, "json": {"message": "no such control route"}})
                return
        elif path.startswith("/_sim/sync/"):
            try:
                result = portal.sync.control(method, path, request)
            except (ValueError, TypeError, AttributeError) as problem:
                self.answer({"status": 400, "json": {"message": str(problem)}})
                return
            if result is None:
                self.answer({"status": 404, "json": {"message": "no such control route"}})
                return
        elif path.startswith("/_sim/instance/") or path.startswith("/_sim/pages"):
            if path.startswith("/_sim/pages"):
                result = pages.control(self.server.pages, method, path, request)
            else:
                result = instance_control.control(self.server.instance, method, path, request)
            if result is None:
                self.answer({"status": 404, "json": {"message": "no such control route"}})
                return
        elif path == "/_sim/gate" and method == "POST":
            GATES.open(request["name"])
            result = {"ok": True}
        elif path == "/_sim/reset" and method == "POST":
            GATES.reset()
            portal.reset()
            self.server.instance.reset()
            self.server.pages.reset()
            result = {"ok": True}
        elif path == "/_sim/script" and method == "POST":
            portal.script(request.get("method", "GET"), request["path"], request.get("answers", []),
                          request.get("repeat", False))
            result = {"ok": True}
        elif path == "/_sim/portal" and method == "POST":
            with portal.lock:
                portal.csrf = request.get("csrf")
                portal.cookies = request.get("cookies", {})
            result = {"ok": True}
        elif path == "/_sim/portal/regional" and method == "GET":
            result = {"regionalSettings": portal.stored_regional_settings()}
        elif path == "/_sim/requests" and method == "GET":
            with portal.lock:
                result = {"requests": list(portal.requests)}
        elif path == "/_sim/refreshToken" and method == "GET":
            with portal.lock:
                result = {"requests": list(portal.refreshes)}
        elif path == "/_sim/uploads" and method == "GET":
            with portal.lock:
                result = {"uploads": list(portal.uploads)}
        elif path == "/_sim/quic" and method == "POST":
            if portal.quic_port is None and request.get("offer"):
                self.answer({"status": 409, "json": {"message": "no QUIC relay runs (--quic-relay)"}})
                return
            with portal.lock:
                portal.offer_quic = bool(request.get("offer"))
            result = {"ok": True, "endpoint": portal.quic_endpoint()}
        elif path == "/_sim/update" and method == "POST":
            result = portal.update_host.publish(request)
        elif path == "/_sim/health" and method == "GET":
            result = {"ok": True}
        elif path == "/_sim/shutdown" and method == "POST":
            result = {"ok": True}
            threading.Thread(target=self.server.stop, daemon=True).start()
        else:
            self.answer({"status": 404, "json": {"message": "no such control route"}})
            return
        self.answer({"json": result})


class PoolHandler(Handler):
    """The user pool's listener: every request is the identity provider's (userpool.py); none is the portal's."""

    server_version = "QuorvelSimIdentityProvider/1"
    # An answer's head and body go out as two writes: without this, a client that delays its acknowledgement (libcurl
    # does) waits some 40 ms for the body.
    disable_nagle_algorithm = True

    def handle_request(self, method):
        # The identity pool answers its own target prefix on this listener; the rest is the user pool's.
        identity = identitypool.handles(self.headers)
        pool = self.server.portal.identity_pool if identity else self.server.portal.user_pool
        path = urlsplit(self.path).path
        body = self.read_body()
        entry = pool.record(method, self.path, path, self.headers, body_facts(body), body)
        refusal = pool.refusal(entry)
        scripted = None if refusal else pool.next_script()
        if refusal:
            answer = refusal
        elif scripted is not None and not (identitypool if identity else userpool).is_plain(scripted):
            answer = scripted
        else:
            answer = pool.answer(method, path, self.headers, body)
            if scripted:
                answer = dict(answer, delayMs=scripted.get("delayMs", 0))
        pool.answered(entry, answer)
        self.answer(answer)


class SyncHandler(Handler):
    """The sync service's listener: every request is the sync service's (sync.py)."""

    server_version = "QuorvelSimSync/1"
    disable_nagle_algorithm = True

    def handle_request(self, method):
        service = self.server.portal.sync
        body = self.read_body()
        entry = service.record(method, self.path, self.headers, body)
        refusal = service.refusal(entry)
        scripted = None if refusal else service.next_script()
        if refusal:
            answer = refusal
        elif scripted is not None and not sync.is_plain(scripted):
            answer = scripted
        else:
            answer = service.answer(method, self.path, self.headers, body)
            if scripted:
                answer = dict(answer, delayMs=scripted.get("delayMs", 0))
        service.answered(entry, answer)
        self.answer(answer)


class TlsListener(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """A threaded HTTPS listener whose handshakes run on the request's thread, not the accepting one."""

    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


class PoolServer(TlsListener):
    """The user pool's host of its own: a second port on 127.0.0.1 with the simulator's certificate."""

    def __init__(self, context, portal):
        super().__init__((BIND, 0), PoolHandler)
        self.context = context
        self.portal = portal
        self.port = self.server_address[1]
        portal.user_pool.endpoint = "https://%s:%d" % (HOST, self.port)
        portal.identity_pool.endpoint = portal.user_pool.endpoint


class SyncServer(TlsListener):
    """The sync service's host of its own: another port on 127.0.0.1 with the simulator's certificate."""

    def __init__(self, context, portal):
        super().__init__((BIND, 0), SyncHandler)
        self.context = context
        self.portal = portal
        self.port = self.server_address[1]
        portal.sync.endpoint = "https://%s:%d" % (HOST, self.port)


class Server(TlsListener):
    def __init__(self, context, address=(BIND, 0), shared=None, folder=None):
        super().__init__(address, Handler)
        self.context = context
        self.port = self.server_address[1]
        if shared is None:
            self.portal = Portal("https://%s:%d/" % (HOST, self.port))
            self.portal.catalog_host = catalogs.CatalogHost(self.portal.base_url, self.portal.session_record)
            self.instance = streaming.Instance(self.issued_tokens, folder)
            self.pages = pages.Pages(self.portal, self.port)
            self.portal.user_pool = userpool.UserPool(self.pages.credentials)
            self.portal.identity_pool = identitypool.IdentityPool()
            self.pages.user_pool = self.portal.user_pool
            self.portal.sync = sync.SyncService()
        else:
            # The IPv6 listener serves the same portal, instance and pages.
            self.portal, self.instance, self.pages = shared.portal, shared.instance, shared.pages

    def issued_tokens(self):
        with self.portal.lock:
            return set(self.portal.issued_tokens)

    def add_update_host(self, folder):
        self.portal.update_host = updates.UpdateHost(folder, self.portal.base_url)

    def stop(self):
        self.portal.stopping.set()
        self.instance.stop()
        self.shutdown()


class Server6(Server):
    address_family = socket.AF_INET6


def start_relay(relay, folder, port):
    """The QUIC relay (tools/quic-relay) in front of the instance's "/mivo"; (process, its UDP port)."""
    process = subprocess.Popen(
        [relay, "--certificate", os.path.join(folder, "server.pem"), "--key", os.path.join(folder, "server.key"),
         "--ca", os.path.join(folder, "ca.pem"), "--target", "wss://%s:%d/mivo" % (HOST, port)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = process.stdout.readline().decode()
    if not line.startswith("PORT "):
        process.kill()
        process.wait()
        raise RuntimeError("the QUIC relay did not start")
    return process, int(line.split()[1])


def stop_relay(process):
    if process is None:
        return
    try:
        process.stdin.close()
        process.wait(timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description="A loopback simulator of the service the client talks to.")
    parser.add_argument("--quic-relay", metavar="PATH",
                        help="tools/quic-relay's program: start it in front of the instance and offer QUIC on request")
    arguments = parser.parse_args()
    # A signal stops it as its standard input's end does, and the folder goes in the end. While it starts, the
    # signal ends the start; once it serves, the handler (on this thread, which serve_forever holds) stops the
    # servers from a thread of its own.
    stop_serving = []

    def on_signal(*_):
        if not stop_serving:
            raise SystemExit(0)
        threading.Thread(target=stop_serving[0], daemon=True).start()

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)
    folder = None
    relay = None
    try:
        folder = tempfile.mkdtemp(prefix="quorvel-sim-")
        make_certificates(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.set_alpn_protocols(["http/1.1"])
        context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        server = Server(context, folder=folder)
        server6 = None
        try:
            server6 = Server6(context, ("::1", 0), server)
        except OSError:
            pass  # no IPv6 loopback here
        server.add_update_host(folder)
        if arguments.quic_relay:
            relay, server.portal.quic_port = start_relay(arguments.quic_relay, folder, server.port)
        plain = catalogs.PlainIconServer(server.portal.catalog_host, BIND)
        pool = PoolServer(context, server.portal)
        sync_server = SyncServer(context, server.portal)
        base = "https://%s:%d/" % (HOST, server.port)
        print(json.dumps({
            "ready": True,
            "pid": os.getpid(),
            "host": HOST,
            "port": server.port,
            "caFile": os.path.join(folder, "ca.pem"),
            "portal": {"url": base, "api": base},
            "control": base + "_sim/",
            "instance": {"mivo": "wss://%s:%d/mivo" % (HOST, server.port),
                         "pcoip": "wss://%s:%d/pcoip" % (HOST, server.port)},
            "ipv6Port": server6.port if server6 else None,
            "updates": {"host": "%s:%d" % (HOST, server.port), "publicKey": server.portal.update_host.public_key,
                        "otherPublicKey": server.portal.update_host.other_public_key},
            "pages": server.pages.ready(),
            "plainHttp": server.portal.catalog_host.http_base,
            "uploads": {"endpoint": "https://%s:%d" % (HOST, server.port), "storage": base + "stowa/upload"},
            "quic": {"port": server.portal.quic_port} if relay else None,
            "identityProvider": server.portal.user_pool.ready(),
            "identityPool": server.portal.identity_pool.ready(),
            "sync": server.portal.sync.ready(),
        }), flush=True)

        threading.Thread(target=pool.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
        threading.Thread(target=sync_server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()

        if server6:
            threading.Thread(target=server6.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()

        def stop():
            if server6:
                server6.shutdown()
            pool.shutdown()
            sync_server.shutdown()
            server.stop()

        def watch_stdin():
            # On the descriptor, not through sys.stdin: a daemon thread still inside the buffered reader when the
            # interpreter exits (after a stop by route or signal) holds its lock, and Python aborts at shutdown.
            while os.read(sys.stdin.fileno(), 65536):
                pass
            stop()

        stop_serving.append(stop)
        threading.Thread(target=watch_stdin, daemon=True).start()
        server.serve_forever(poll_interval=0.1)
    finally:
        stop_relay(relay)
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
