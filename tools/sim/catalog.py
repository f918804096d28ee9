"""The catalog side of the simulated portal: an on-demand fleet whose instance takes a while to start, catalogs
with themes and icons, and scripted sequences of the logon-certificate route. Each part is set up through a
control route of its own (README.md, "Catalogs, on-demand fleets and certificates") and answers only once set up;
otherwise the portal's plain answers apply."""

import base64
import http.server
import json
import os
import socketserver
import struct
import threading
import zlib
from urllib.parse import unquote


def png(size, rgb):
    """A square PNG of one colour with a lighter diagonal, made with zlib alone (8-bit RGB)."""
    r, g, b = rgb
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            if abs(x - y) < size // 16:
                row += bytes((min(255, r + 90), min(255, g + 90), min(255, b + 90)))
            else:
                row += bytes((r, g, b))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
            + chunk(b"IEND", b""))


def icon_colour(name):
    seed = zlib.crc32(name.encode())
    return (40 + seed % 160, 40 + (seed >> 8) % 160, 40 + (seed >> 16) % 160)


# The portal's catalog before a test sets one: one always-on fleet of one application, whose icon is served too.
DEFAULT_APPLICATIONS = [{"name": "notepad", "displayName": "Notepad", "appId": "app-1"}]
DEFAULT_ICON_SIZE = 256


def default_catalog(base_url):
    """The answer of GET /api/catalog while no catalog is set."""
    return [{"fleetName": "sim-fleet", "fleetType": "ALWAYS_ON", "desktopViewEnabled": False,
             "lifecycleHooksEnabled": False,
             "applications": [dict(app, iconURL=base_url + "icons/" + app["name"] + ".png")
                              for app in DEFAULT_APPLICATIONS]}]


class CatalogHost:
    """State of the on-demand fleet, the catalogs and the certificate sequence; guarded by its own lock."""

    def __init__(self, base_url, session_record):
        self.lock = threading.Lock()
        self.base_url = base_url
        self.session_record = session_record
        self.http_base = None
        self.plain_requests = 0
        self.reset()

    def reset(self):
        with self.lock:
            self.fleet = None
            self.catalog = None
            self.certificate = None
            self.plain_requests = 0
            # The default catalog's icons; a catalog set later serves its own instead.
            self.icons = {app["name"]: png(DEFAULT_ICON_SIZE, icon_colour(app["name"])) for app in DEFAULT_APPLICATIONS}
            self.icon_delays = {}

    # Control routes

    def control(self, method, path, request):
        if method == "POST" and path == "/_sim/ondemand":
            # {"creating": N, "then": "ACTIVE" | "never" | "error" | <another state>, "polling": {...} | null,
            #  "describeDelayMs": n}
            with self.lock:
                self.fleet = {"creating": int(request.get("creating", 0)), "then": request.get("then", "ACTIVE"),
                              "polling": request.get("polling"), "delayMs": int(request.get("describeDelayMs", 0)),
                              "launches": 0, "describes": 0, "sessionId": "ondemand-session-1"}
            return {"ok": True}
        if method == "GET" and path == "/_sim/ondemand":
            with self.lock:
                fleet = dict(self.fleet or {})
            return {"launches": fleet.get("launches", 0), "describes": fleet.get("describes", 0)}
        if method == "POST" and path == "/_sim/catalog":
            return self.set_catalog(request)
        if method == "GET" and path == "/_sim/catalog":
            with self.lock:
                return {"plainRequests": self.plain_requests}
        if method == "POST" and path == "/_sim/certificate":
            # {"pending": N, "then": "ISSUED" | "error" | <another status>, "retryTimeSeconds": n}
            blobs = {name: base64.b64encode(os.urandom(48)).decode()
                     for name in ("certificate", "certificateKey", "privateKey", "privateKeyKey")}
            with self.lock:
                self.certificate = {"pending": int(request.get("pending", 0)), "then": request.get("then", "ISSUED"),
                                    "retry": request.get("retryTimeSeconds", 5), "blobs": blobs, "calls": 0}
            return {"ok": True, "blobs": blobs}
        if method == "GET" and path == "/_sim/certificate":
            with self.lock:
                entry = self.certificate or {}
                return {"calls": entry.get("calls", 0), "blobs": entry.get("blobs")}
        return None

    def set_catalog(self, request):
        """{"catalogs": [{"apps": ["Name", ...], "dynamic": false, "desktopView": false}], "theme": {...} | null,
        "httpIcon": "Name", "iconSize": 256, "missingIcons": ["Name"]}: each application's icon is served at
        /icons/<name>.png over HTTPS, the one named httpIcon over the plain-HTTP listener; the missing ones are 404s."""
        size = int(request.get("iconSize", 256))
        delays = request.get("iconDelayMs", {})
        http_icon = request.get("httpIcon")
        missing = set(request.get("missingIcons", []))
        catalogs = []
        icons = {}
        for number, entry in enumerate(request.get("catalogs", [])):
            apps = []
            for name in entry.get("apps", []):
                base = self.http_base if name == http_icon and self.http_base else self.base_url
                if name not in missing:
                    icons[name] = png(size, icon_colour(name))
                apps.append({"name": name, "displayName": name, "appId": "app-" + name,
                             "iconURL": base + "icons/" + name + ".png"})
            catalogs.append({"fleetName": entry.get("fleetName", "sim-fleet-%d" % number),
                             "fleetType": entry.get("fleetType", "ON_DEMAND"),
                             "desktopViewEnabled": bool(entry.get("desktopView", False)),
                             "dynamicApplicationCatalogEnabled": bool(entry.get("dynamic", False)),
                             "lifecycleHooksEnabled": False, "applications": apps})
        with self.lock:
            self.icons = icons
            self.icon_delays = delays
            self.catalog = {"catalogs": catalogs, "theme": request.get("theme")}
        return {"ok": True, "catalogs": catalogs}

    # Portal routes

    def answer(self, method, path):
        """The answer to a portal request, or None when this host does not serve it."""
        if method == "GET" and path.startswith("/icons/") and path.endswith(".png"):
            name = unquote(path[len("/icons/"):-len(".png")])
            with self.lock:
                data = self.icons.get(name)
                delay = self.icon_delays.get(name, 0)
            if data is None:
                return {"status": 404, "json": {"message": "no such icon"}}
            return {"base64": base64.b64encode(data).decode(), "contentType": "image/png", "delayMs": delay}
        with self.lock:
            fleet, catalog, certificate = self.fleet, self.catalog, self.certificate
        if catalog is not None and method == "GET" and path == "/api/catalog":
            return {"json": catalog["catalogs"]}
        if catalog is not None and catalog["theme"] is not None and method == "GET" and path == "/api/stack/theme":
            return {"json": catalog["theme"]}
        if fleet is not None and method == "GET" and path.startswith("/api/fleet/") and path.endswith("/session"):
            return self.launch(fleet)
        if fleet is not None and method == "GET" and path == "/api/session/" + fleet["sessionId"]:
            return self.describe(fleet)
        if certificate is not None and method == "POST" and path == "/api/certificate":
            return self.issue(certificate)
        return None

    def launch(self, fleet):
        with self.lock:
            fleet["launches"] += 1
            first = fleet["launches"] == 1
        record = self.session_record(fleet["sessionId"], "ACTIVE")
        record["capacityType"] = "ON_DEMAND"
        if first:
            # The instance is being made: no connection yet, and the portal's polling advice.
            record["instanceStatus"] = "CREATING"
            record["connectionInformation"] = {"sessionId": fleet["sessionId"]}
            if fleet["polling"] is not None:
                record["onDemandPollingInformation"] = fleet["polling"]
        return {"json": record}

    def describe(self, fleet):
        with self.lock:
            fleet["describes"] += 1
            count = fleet["describes"]
        answer = {"delayMs": fleet["delayMs"]} if fleet["delayMs"] else {}
        record = {"instanceStatus": "CREATING", "capacityType": "ON_DEMAND",
                  "connectionInformation": {"sessionId": fleet["sessionId"]}}
        if count > fleet["creating"]:
            then = fleet["then"]
            if then == "never":
                pass
            elif then == "error":
                answer.update({"status": 500, "json": {"message": "describe failed"}})
                return answer
            elif then == "none":
                del record["instanceStatus"]
            else:
                record["instanceStatus"] = then
        answer["json"] = record
        return answer

    def issue(self, certificate):
        with self.lock:
            certificate["calls"] += 1
            count = certificate["calls"]
        retry = {} if certificate["retry"] is None else {"retryTimeSeconds": certificate["retry"]}
        if count <= certificate["pending"]:
            return {"json": dict(status="PENDING", **retry)}
        then = certificate["then"]
        if then == "error":
            return {"status": 500, "json": {"message": "certificate failed"}}
        if then != "ISSUED":
            return {"json": dict(status=then, **retry)}
        blobs = certificate["blobs"]
        return {"json": {"status": "ISSUED", "certificateInfo": {
            "certificate": {"blob": blobs["certificate"], "key": blobs["certificateKey"]},
            "privateKey": {"blob": blobs["privateKey"], "key": blobs["privateKeyKey"]},
            "certificateZerna": "zerna:tazu:cert:sim/1", "certificateExpiryEpochMilli": 4102444800000}}}


class PlainIconHandler(http.server.BaseHTTPRequestHandler):
    """The plain-HTTP listener: it serves the same icons, so a client that refuses http never asks."""
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        host = self.server.host
        with host.lock:
            host.plain_requests += 1
        answer = host.answer("GET", self.path.split("?", 1)[0]) or {"status": 404, "json": {}}
        payload = base64.b64decode(answer["base64"]) if "base64" in answer else json.dumps(answer["json"]).encode()
        self.send_response(answer.get("status", 200))
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


class PlainIconServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, host, bind):
        super().__init__((bind, 0), PlainIconHandler)
        self.host = host
        host.http_base = "http://%s:%d/" % (bind, self.server_address[1])
        threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
