"""The simulator's update host: appcast feeds under "/installers/mac/<region>/appcast.xml" and the update
archives they point to, signed with Ed25519 by `openssl pkeyutl -sign -rawin`, well or in one of the ways a
client must refuse (docs/update-feed.md)."""

import base64
import io
import os
import subprocess
import tarfile
import threading
from xml.sax.saxutils import quoteattr

NAMESPACE = "https://quorvel.example/xml-namespaces/updates/1"


def openssl(*args, cwd, data=None):
    return subprocess.run(["openssl", *args], cwd=cwd, check=True, input=data, capture_output=True).stdout


def make_key(folder, name):
    openssl("genpkey", "-algorithm", "ed25519", "-out", name + ".pem", cwd=folder)
    der = openssl("pkey", "-in", name + ".pem", "-pubout", "-outform", "DER", cwd=folder)
    return base64.b64encode(der[-32:]).decode()


def make_archive(files, hostile):
    """A gzip'd tar of |files| (name to text); a hostile one also holds an entry that climbs out."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for name, text in sorted(files.items()):
            data = text.encode()
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o755 if name.startswith("bin/") else 0o644
            tar.addfile(info, io.BytesIO(data))
        if hostile == "traversal":
            info = tarfile.TarInfo("../escaped.txt")
            info.size = 4
            tar.addfile(info, io.BytesIO(b"evil"))
        elif hostile == "absolute":
            info = tarfile.TarInfo("/tmp/quorvel-escaped.txt")
            info.size = 4
            tar.addfile(info, io.BytesIO(b"evil"))
        elif hostile == "symlink":
            info = tarfile.TarInfo("bin/link")
            info.type = tarfile.SYMTYPE
            info.linkname = "../../outside"
            tar.addfile(info)
    return out.getvalue()


class UpdateHost:
    def __init__(self, folder, base_url):
        self.folder = os.path.join(folder, "updates")
        os.makedirs(self.folder, exist_ok=True)
        self.base_url = base_url
        self.lock = threading.Lock()
        self.public_key = make_key(self.folder, "signing")
        self.other_public_key = make_key(self.folder, "other")
        self.reset()

    def reset(self):
        with getattr(self, "lock"):
            self.feeds = {}
            self.files = {}

    def sign(self, data, key):
        path = os.path.join(self.folder, "unsigned.bin")
        with open(path, "wb") as f:
            f.write(data)
        signature = openssl("pkeyutl", "-sign", "-rawin", "-inkey", key + ".pem", "-in", "unsigned.bin",
                            cwd=self.folder)
        return base64.b64encode(signature).decode()

    def publish(self, request):
        """Puts one update into the feed of |request["region"]| ("global" by default):
        version, files (name to text), signing ("good", "tampered", "wrongKey", "unsigned", "wrongLength"),
        hostile ("traversal", "absolute", "symlink"), releaseNotes (a text served beside it). An update without
        a version leaves the feed empty."""
        region = request.get("region", "global")
        version = request.get("version")
        items = []
        if version:
            data = make_archive(request.get("files", {"bin/quorvel-client": "version " + version}),
                                request.get("hostile"))
            signing = request.get("signing", "good")
            signature = self.sign(data, "other" if signing == "wrongKey" else "signing")
            length = len(data)
            served = data
            if signing == "tampered":
                served = bytearray(data)
                served[len(served) // 2] ^= 0x01
                served = bytes(served)
            if signing == "wrongLength":
                length += 1
            name = "quorvel-client-%s-%s.tar.gz" % (region, version)
            attributes = 'url=%s length="%d" type="application/gzip" qv:version=%s' % (
                quoteattr(self.base_url + "updates/" + name), length, quoteattr(version))
            if signing != "unsigned":
                attributes += " qv:edSignature=%s" % quoteattr(signature)
            notes = request.get("releaseNotes")
            with self.lock:
                self.files["/updates/" + name] = served
                if notes is not None:
                    self.files["/notes/%s.html" % version] = notes.encode()
                    attributes += " qv:releaseNotesLink=%s" % quoteattr(self.base_url + "notes/%s.html" % version)
            items.append("<item><title>Version %s</title><enclosure %s/></item>" % (version, attributes))
        feed = ('<?xml version="1.0" encoding="utf-8"?>\n<rss version="2.0" xmlns:qv="%s"><channel>'
                "<title>Quorvel client</title>%s</channel></rss>" % (NAMESPACE, "".join(items)))
        with self.lock:
            self.feeds[region] = feed.encode()
        return {"ok": True, "feed": "/installers/mac/%s/appcast.xml" % region}

    def serve(self, path):
        """The answer for |path|, or None when it is not the update host's."""
        with self.lock:
            if path.startswith("/installers/mac/") and path.endswith("/appcast.xml"):
                region = path[len("/installers/mac/"):-len("/appcast.xml")]
                feed = self.feeds.get(region)
                if feed is None:
                    feed = ('<?xml version="1.0"?><rss version="2.0" xmlns:qv="%s"><channel><title>Quorvel client'
                            "</title></channel></rss>" % NAMESPACE).encode()
                return {"base64": base64.b64encode(feed).decode(), "contentType": "application/rss+xml"}
            data = self.files.get(path)
        if data is None:
            return None
        return {"base64": base64.b64encode(data).decode(), "contentType": "application/octet-stream"}
