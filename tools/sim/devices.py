"""The instance's devices (docs/remoting-protocol.md, "Devices"): smart card, printer, file storage, audio and webcam.

InstanceDevices is what all connections share (the scripted smart card, the printed documents, the storage's tree in
a temporary folder, the device log); ConnectionDevices is one connection's side of them.
"""

import hashlib
import mimetypes
import os
import shutil
import tempfile
import threading

import zstandard

import audio
from remoting import codec

CHUNK = 256 * 1024
DONE, NOT_FOUND, EXISTS, REFUSED, STOPPED, FAILED = range(6)
DEVICE_CAPS = (codec.CAP_AUDIO_PLAYBACK | codec.CAP_AUDIO_RECORDING | codec.CAP_WEBCAM | codec.CAP_SMARTCARD
               | codec.CAP_PRINTER | codec.CAP_FILES | codec.CAP_FILE_ITEMS)
CLIENT_MESSAGES = {"MicrophoneRequest", "MicrophoneFrame", "WebcamAttach", "WebcamFrame", "SmartcardAttach",
                   "PrintRequest", "FileRequest", "FileData"}


def pattern(length, seed):
    """length bytes of the seed's pattern: SHAKE-256 of the seed, as incompressible as random bytes and made at
    hundreds of megabytes a second (a 20 MiB document is asked for within a control request's time limit)."""
    return hashlib.shake_256(b"seed-%d" % seed).digest(length) if length > 0 else b""


def pdf_parts(stream_length):
    """A one-page PDF whose content stream is stream_length bytes (a reader skips them), as the bytes before the
    stream and the bytes after it."""
    head = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"]
    before = bytearray(head)
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(before))
        before += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    offsets.append(len(before))
    before += b"%d 0 obj\n<< /Length %d >>\nstream\n" % (len(objects) + 1, stream_length)
    after = bytearray(b"\nendstream\nendobj\n")
    xref = len(before) + stream_length + len(after)
    after += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    for offset in offsets:
        after += b"%010d 00000 n \n" % offset
    after += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref)
    return bytes(before), bytes(after)


def pdf_bytes(size, seed):
    """A document of exactly size bytes: a valid one-page PDF when size leaves room for one, else the start of one
    followed by the seed's pattern. The stream's length is settled on the small parts around it; the stream itself
    is made and copied once."""
    def overhead(length):
        before, after = pdf_parts(length)
        return len(before) + len(after)

    if size > overhead(0) + 16:
        length = size - overhead(0)
        for _ in range(4):  # the stream's length and the offsets after it take digits of their own
            length = size - overhead(length)
        before, after = pdf_parts(length)
        if len(before) + length + len(after) == size:
            return b"".join((before, pattern(length, seed), after))
    head = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    return (head + pattern(max(0, size - len(head)), seed))[:size]


class InstanceDevices:
    def __init__(self, parent=None):
        """parent: the folder the storage's tree is made in (the simulator's own, removed when it stops)."""
        self.lock = threading.Lock()
        self.parent = parent
        self.root = None
        self.reset()

    def reset(self):
        with self.lock:
            if self.root:
                shutil.rmtree(self.root, ignore_errors=True)
            self.root = tempfile.mkdtemp(prefix="sim-files-", dir=self.parent)
            self.smartcard = 0
            self.documents = {}
            self.next_document = 1
            self.print_stall_after = None
            self.file_stall_after = None
            self.listed = {}  # folder path: entries its listings show besides its own (the files route's "entries")
            self.log = []
            self.microphone_samples = []
            self.microphone_packets = 0

    def record(self, entry):
        with self.lock:
            self.log.append(entry)

    def configure(self, request):
        with self.lock:
            if "printStallAfter" in request:
                self.print_stall_after = request["printStallAfter"]
            if "fileStallAfter" in request:
                self.file_stall_after = request["fileStallAfter"]

    def resolve(self, path, allow_root=True):
        """The local path of a storage path, or None for one the wire does not allow."""
        if path == "":
            return self.root if allow_root else None
        parts = path.split("/")
        if len(path.encode()) > 4096 or any(p in ("", ".", "..") or "\0" in p or len(p.encode()) > 255
                                            for p in parts):
            return None
        return os.path.join(self.root, *parts)

    def tree(self):
        """Every file of the storage: its path and SHA-256."""
        out = {}
        for folder, _, files in os.walk(self.root):
            for name in files:
                full = os.path.join(folder, name)
                with open(full, "rb") as f:
                    out[os.path.relpath(full, self.root)] = hashlib.sha256(f.read()).hexdigest()
        return out

    def folders(self):
        """Every folder of the storage below its root, sorted."""
        return sorted(os.path.relpath(os.path.join(folder, name), self.root)
                      for folder, names, _ in os.walk(self.root) for name in names)


class ConnectionDevices:
    def __init__(self, connection, shared):
        self.c = connection
        self.shared = shared
        self.caps = connection.capabilities
        self.lock = threading.Lock()
        self.fetches = {}  # print request id: threading.Event that stops it
        self.uploads = {}  # request id: {"file", "temp", "final", "size", "written"}
        self.microphone = False
        self.webcam = None
        self.webcam_status = 0
        self.audio = audio.Session(self) if self.caps & (codec.CAP_AUDIO_PLAYBACK | codec.CAP_AUDIO_RECORDING) \
            else None

    def send(self, message_type, **fields):
        return self.c.send(codec.message(message_type, **fields))

    def started(self):
        """The statuses once the hello is accepted."""
        if self.caps & codec.CAP_SMARTCARD:
            with self.shared.lock:
                status = self.shared.smartcard
            self.send("SmartcardStatus", status=status)
        if self.audio:
            self.audio.send_status()
        if self.caps & codec.CAP_WEBCAM:
            self.set_webcam_status(2)

    def closed(self):
        for stop in list(self.fetches.values()):
            stop.set()
        for upload in list(self.uploads.values()):
            upload["file"].close()
            os.unlink(upload["temp"])
        self.uploads.clear()
        if self.audio:
            self.audio.stop()

    def handle(self, kind, f):
        getattr(self, "on_" + kind)(f)

    # -- smart card -------------------------------------------------------------------------------------------------

    def on_SmartcardAttach(self, f):
        self.shared.record({"event": "smartcardAttach", "attach": f["attach"]})
        with self.shared.lock:
            status = self.shared.smartcard
        if f["attach"] and status == 2:
            self.send("SmartcardStatus", status=3)
            self.send("SmartcardStatus", status=4)
            with self.shared.lock:
                self.shared.smartcard = 4
        elif not f["attach"] and status in (4, 6):
            self.send("SmartcardStatus", status=5)
            self.send("SmartcardStatus", status=2)
            with self.shared.lock:
                self.shared.smartcard = 2

    # -- printer ----------------------------------------------------------------------------------------------------

    def on_PrintRequest(self, f):
        rid, action, resource = f["requestId"], f["action"], f["resourceId"]
        self.shared.record({"event": "printRequest", "action": action, "resourceId": resource})
        with self.shared.lock:
            document = self.shared.documents.get(resource)
            stall = self.shared.print_stall_after
        if action == 0:
            if document is None:
                self.send("PrintResult", requestId=rid, result=NOT_FOUND, message="no such document")
                return
            stop = threading.Event()
            stop.resource = resource
            with self.lock:
                self.fetches[rid] = stop
            threading.Thread(target=self.fetch, args=(rid, resource, document, stop, stall), daemon=True).start()
            return
        stopped = self.stop_fetches(resource)
        if action == 2:
            with self.shared.lock:
                found = self.shared.documents.pop(resource, None) is not None
            self.send("PrintResult", requestId=rid, result=DONE if found or stopped else NOT_FOUND, message="")
        else:
            self.send("PrintResult", requestId=rid, result=DONE, message="")

    def stop_fetches(self, resource):
        with self.lock:
            targets = [(rid, e) for rid, e in self.fetches.items() if e.resource == resource]
        for _, e in targets:
            e.set()
        return bool(targets)

    def fetch(self, rid, resource, document, stop, stall):
        total, sent, chunks = len(document), 0, 0
        while sent < total or total == 0:
            if stall is not None and chunks >= stall:
                while not stop.is_set() and not self.c.closed:
                    stop.wait(0.05)
            if stop.is_set() or self.c.closed:
                break
            if total == 0:
                break
            piece = document[sent:sent + CHUNK]
            if not self.send("PrintData", requestId=rid, offset=sent, total=total, data=piece):
                break
            sent += len(piece)
            chunks += 1
        with self.lock:
            self.fetches.pop(rid, None)
        if stop.is_set():
            self.send("PrintResult", requestId=rid, result=STOPPED, message="stopped")
        elif not self.c.closed:
            self.shared.record({"event": "printFetched", "resourceId": resource, "bytes": sent})
            self.send("PrintResult", requestId=rid, result=DONE, message="")

    # -- file storage -----------------------------------------------------------------------------------------------

    def send_listed(self, rid, folder, item):
        """One item of a listing: a FileItem once typed items were agreed, else a FileEntry (of a file or folder
        only, with 0 for a time stamp it does not have)."""
        name = item["name"]
        path = (folder + "/" + name) if folder else name
        kind, size = int(item.get("itemType", 1)), int(item.get("size", 0))
        mime, modified = item.get("mimeType"), item.get("modified")
        if self.caps & codec.CAP_FILE_ITEMS:
            present = (codec.FILE_ITEM_MIME_TYPE if mime is not None else 0) | \
                      (codec.FILE_ITEM_TIMESTAMP if modified is not None else 0)
            self.send("FileItem", requestId=rid, itemType=kind, present=present, size=size, modified=modified or 0,
                      mimeType=mime or "", name=name, path=path)
        elif kind in (0, 1):
            self.send("FileEntry", requestId=rid, folder=1 if kind == 0 else 0, size=size, modified=modified or 0,
                      name=name, path=path)

    def on_FileRequest(self, f):
        rid, op, path, target = f["requestId"], f["operation"], f["path"], f["target"]
        self.shared.record({"event": "fileRequest", "operation": op, "path": path, "target": target})
        local = self.shared.resolve(path, allow_root=op in (0, 5))
        if local is None:
            self.result(rid, REFUSED, "not a path of this storage")
            return
        if op == 0:
            if not os.path.isdir(local):
                self.result(rid, NOT_FOUND, "no such folder")
                return
            items = []
            for name in sorted(os.listdir(local)):
                full = os.path.join(local, name)
                st = os.stat(full)
                folder = os.path.isdir(full)
                items.append({"name": name, "itemType": 0 if folder else 1, "size": 0 if folder else st.st_size,
                              "modified": int(st.st_mtime * 1000),
                              "mimeType": None if folder else mimetypes.guess_type(name)[0]})
            with self.shared.lock:
                items += [dict(e) for e in self.shared.listed.get(path, [])]
            for item in items:
                self.send_listed(rid, path, item)
            self.result(rid, DONE)
        elif op == 1:
            if os.path.exists(local):
                self.result(rid, EXISTS, "exists")
            elif not os.path.isdir(os.path.dirname(local)):
                self.result(rid, NOT_FOUND, "no such parent folder")
            else:
                os.mkdir(local)
                self.result(rid, DONE)
        elif op == 2:
            if not os.path.isfile(local):
                self.result(rid, NOT_FOUND, "no such file")
                return
            with self.shared.lock:
                stall = self.shared.file_stall_after
            threading.Thread(target=self.download, args=(rid, local, stall), daemon=True).start()
        elif op == 3:
            if not os.path.lexists(local):
                self.result(rid, NOT_FOUND, "no such item")
            elif os.path.isdir(local):
                shutil.rmtree(local)
                self.result(rid, DONE)
            else:
                os.unlink(local)
                self.result(rid, DONE)
        elif op == 4:
            destination = self.shared.resolve(target, allow_root=False)
            if destination is None:
                self.result(rid, REFUSED, "not a path of this storage")
            elif not os.path.lexists(local):
                self.result(rid, NOT_FOUND, "no such item")
            elif os.path.lexists(destination):
                self.result(rid, EXISTS, "the target exists")
            else:
                os.rename(local, destination)
                self.result(rid, DONE)
        elif op == 5:
            self.start_upload(rid, local, target, f["size"])

    def result(self, rid, result, message=""):
        self.send("FileResult", requestId=rid, result=result, message=message)

    def download(self, rid, local, stall):
        with open(local, "rb") as f:
            data = f.read()
        sent, chunks = 0, 0
        while sent < len(data):
            if stall is not None and chunks >= stall:
                return  # stalls until the connection goes
            piece = data[sent:sent + CHUNK]
            if not self.send("FileData", requestId=rid, offset=sent, total=len(data), data=piece):
                return
            sent += len(piece)
            chunks += 1
        self.result(rid, DONE)

    def start_upload(self, rid, folder, name, size):
        if "/" in name or "\0" in name or name in (".", ".."):
            self.result(rid, REFUSED, "not a file name")
            self.uploads[rid] = None  # its chunks are dropped
            return
        if not os.path.isdir(folder):
            self.result(rid, NOT_FOUND, "no such folder")
            self.uploads[rid] = None
            return
        fd, temp = tempfile.mkstemp(dir=self.shared.root, prefix=".upload-")
        self.uploads[rid] = {"file": os.fdopen(fd, "wb"), "temp": temp, "final": os.path.join(folder, name),
                             "size": size, "written": 0}
        if size == 0:
            self.finish_upload(rid)

    def on_FileData(self, f):
        rid = f["requestId"]
        if rid not in self.uploads:
            raise ValueError("file data of no upload")
        upload = self.uploads[rid]
        if upload is None:
            return
        if f["offset"] != upload["written"] or f["total"] != upload["size"]:
            raise ValueError("upload chunk out of order")
        upload["file"].write(f["data"])
        upload["written"] += len(f["data"])
        self.send("FileAck", requestId=rid, received=upload["written"])
        if upload["written"] == upload["size"]:
            self.finish_upload(rid)

    def finish_upload(self, rid):
        upload = self.uploads.pop(rid)
        upload["file"].close()
        if os.path.lexists(upload["final"]):
            os.unlink(upload["temp"])
            self.result(rid, EXISTS, "exists")
            return
        os.rename(upload["temp"], upload["final"])
        self.shared.record({"event": "uploaded", "path": os.path.relpath(upload["final"], self.shared.root),
                            "bytes": upload["size"]})
        self.result(rid, DONE)

    # -- audio ------------------------------------------------------------------------------------------------------

    def on_MicrophoneRequest(self, f):
        self.audio.microphone(bool(f["on"]))

    def on_MicrophoneFrame(self, f):
        self.audio.recorded(f["sequence"], f["data"])

    # -- webcam -----------------------------------------------------------------------------------------------------

    def set_webcam_status(self, status):
        self.webcam_status = status
        self.send("WebcamStatus", status=status)

    def on_WebcamAttach(self, f):
        self.shared.record({"event": "webcamAttach", "attach": f["attach"], "deviceId": f["deviceId"],
                            "name": f["name"]})
        if f["attach"]:
            self.webcam = {"id": f["deviceId"], "name": f["name"], "frames": 0}
            self.set_webcam_status(3)
            self.set_webcam_status(4)
        else:
            self.webcam = None
            self.set_webcam_status(5)
            self.set_webcam_status(2)

    def on_WebcamFrame(self, f):
        if self.webcam is None:
            raise ValueError("a webcam frame without an attached webcam")
        self.webcam["frames"] += 1
        if self.webcam["frames"] == 1:
            self.set_webcam_status(6)
        picture = f["data"]
        if f["format"] == 1:
            picture = zstandard.ZstdDecompressor().decompress(picture)
            if len(picture) != f["width"] * f["height"] * 3 // 2:
                raise ValueError("an I420 frame that does not inflate to its planes")
        self.shared.record({"event": "webcamFrame", "sequence": f["sequence"], "format": f["format"],
                            "width": f["width"], "height": f["height"], "bytes": len(f["data"]),
                            "sha256": hashlib.sha256(picture).hexdigest()})


def control(instance, method, path, request):
    """The device routes under /_sim/instance/; None for a path they do not know."""
    shared = instance.devices
    if path == "/_sim/instance/smartcard" and method == "POST":
        status = int(request.get("status", 0))
        with shared.lock:
            shared.smartcard = status
        return {"connections": instance.each(
            lambda c: c.devices.send("SmartcardStatus", status=status) if c.capabilities & codec.CAP_SMARTCARD
            else None)}
    if path == "/_sim/instance/print" and method == "POST":
        data = pdf_bytes(int(request.get("size", 1024)), int(request.get("seed", 0)))
        with shared.lock:
            resource = "print-%d" % shared.next_document
            shared.next_document += 1
            shared.documents[resource] = data
        count = instance.each(lambda c: c.devices.send("PrintJob", resourceId=resource)
                              if c.capabilities & codec.CAP_PRINTER else None)
        return {"resourceId": resource, "sha256": hashlib.sha256(data).hexdigest(), "connections": count}
    if path == "/_sim/instance/files" and method == "POST":
        for name, spec in request.get("put", {}).items():
            local = shared.resolve(name, allow_root=False)
            os.makedirs(os.path.dirname(local), exist_ok=True)
            with open(local, "wb") as f:
                f.write(pdf_bytes(int(spec.get("size", 0)), int(spec.get("seed", 0))) if isinstance(spec, dict)
                        else spec.encode())
        for name in request.get("folders", []):
            os.makedirs(shared.resolve(name, allow_root=False), exist_ok=True)
        with shared.lock:
            for folder, entries in request.get("entries", {}).items():
                shared.listed.setdefault(folder, []).extend(dict(e) for e in entries)
        return {"files": shared.tree(), "folders": shared.folders()}
    if path == "/_sim/instance/files" and method == "GET":
        return {"files": shared.tree(), "folders": shared.folders()}
    if path == "/_sim/instance/tone" and method == "POST":
        frequency, seconds = float(request.get("frequency", 440)), float(request.get("seconds", 1))
        return {"connections": instance.each(
            lambda c: c.devices.audio.tone(frequency, seconds) if c.devices.audio else None)}
    return None



def log(shared):
    """The device part of the instance's log."""
    with shared.lock:
        samples = list(getattr(shared, "microphone_samples", []))
        out = {"events": list(shared.log), "microphonePackets": getattr(shared, "microphone_packets", 0)}
    out["microphoneFrequency"] = audio.dominant_frequency(samples) if samples else 0.0
    return out
