"""The simulator's sync service ("Ostrel Sync"): REST with JSON bodies under "/identitypools/" on a listener of its
own.

It serves the two record operations of a dataset, "/identitypools/{pool}/identities/{identity}/datasets/{dataset}":
- GET ".../records" (ListRecords): the records whose sync count is above the query's "lastSyncCount" (0 when absent),
  in key order, at most "maxResults" of them, with the dataset's counters and a new sync session token;
- POST ".../datasets/{dataset}" (UpdateRecords): a body with "SyncSessionToken" (one this service gave and that was
  not used yet), "DeviceId" and "RecordPatches", each patch an "Op" of "replace" or "remove", a "Key", a "SyncCount"
  and, for "replace", a "Value". A patch whose "SyncCount" is not the record's current one (0 for a new key) refuses
  the whole request with "ResourceConflict"; otherwise each patch raises the dataset's sync count by one and gives
  the record that count. The answer holds the records as they now stand.
Labels are taken from the path as sent, percent-decoded segment by segment (so "%2F" stays inside its label).
Every request must carry a SigV4 "Authorization" header that holds for "ostrel-sync" over the path and query as sent
(signing.py, under the signer POST /_sim/sync/signing sets): without one it gets 403 "MissingAuthenticationToken",
with another access key or session token 403 "UnrecognizedClient", with another signature 403 "InvalidSignature",
before any script or the store. Failures are REST-JSON errors: the code in the header "X-Kexon-Errortype" and in the
body's "code", a "message" beside it, a request id in "x-kexo-request-id". Scripted answers (POST /_sim/sync/script)
go out before the store is asked; an answer of "delayMs" alone only waits. The recording never holds the signature
or the session token.
"""

import json
import secrets

import signing
import threading
import time
import urllib.parse
import uuid

REGION = "us-west-2"
ERROR_TYPE_HEADER = "X-Kexon-Errortype"
REQUEST_ID_HEADER = "x-kexo-request-id"
PREFIX = "/identitypools/"
SIGNING_NAME = "ostrel-sync"


def error(code, message, status=400):
    """A REST-JSON error answer (an answer of sim.py's form)."""
    return {"status": status, "body": json.dumps({"code": code, "message": message}),
            "contentType": "application/json",
            "headers": {ERROR_TYPE_HEADER: code, REQUEST_ID_HEADER: str(uuid.uuid4())}}


def success(record):
    return {"status": 200, "body": json.dumps(record), "contentType": "application/json",
            "headers": {REQUEST_ID_HEADER: str(uuid.uuid4())}}


def is_plain(answer):
    return set(answer) <= {"delayMs"}


def labels(path):
    """(pool, identity, dataset, tail) of a dataset path as sent, each label percent-decoded; None for another path."""
    if not path.startswith(PREFIX):
        return None
    parts = path[1:].split("/")
    if len(parts) not in (6, 7) or parts[2] != "identities" or parts[4] != "datasets":
        return None
    values = [urllib.parse.unquote(p, errors="strict") for p in (parts[1], parts[3], parts[5])]
    if not all(values):
        return None
    tail = parts[6] if len(parts) == 7 else None
    return values[0], values[1], values[2], tail


class SyncService:
    def __init__(self, clock=time.time):
        self.clock = clock
        self.endpoint = None  # set once its listener is up
        self.signing = signing.SigningCheck(dict(signing.DEFAULTS, region=REGION, service=SIGNING_NAME))
        self.lock = threading.Lock()
        self.reset()

    def ready(self):
        return {"endpoint": self.endpoint, "region": REGION}

    def reset(self):
        self.signing.reset()
        with self.lock:
            self.datasets = {}
            self.sessions = set()
            self.requests = []
            self.scripts = []
            self.repeat = False

    def record(self, method, target, headers, body):
        try:
            parsed = json.loads(body.decode("utf-8")) if body else None
        except ValueError:
            parsed = None
        pairs = list(headers.items())
        signed, problem = self.signing.verify(method, target, pairs, body)
        entry = {"method": method, "target": target, "headers": signing.redacted(pairs), "json": parsed,
                 "bodyLength": len(body), "signed": signed, "signatureHeld": (problem is None) if signed else None,
                 "signatureProblem": problem, "status": None}
        with self.lock:
            self.requests.append(entry)
        return entry

    @staticmethod
    def refusal(entry):
        """The 403 answer to a recorded request whose signature is missing or does not hold, else None."""
        if not entry["signed"]:
            return error("MissingAuthenticationToken", "Missing Authentication Token", 403)
        problem = entry["signatureProblem"]
        if problem is None:
            return None
        if problem.startswith(("the access key", "the session token")):
            return error("UnrecognizedClient", "The security token included in the request is invalid.", 403)
        return error("InvalidSignature", "The request signature we calculated does not match the signature you "
                     "provided: %s." % problem, 403)

    def answered(self, entry, answer):
        with self.lock:
            entry["status"] = None if answer.get("never") or answer.get("closeBeforeHead") \
                else answer.get("status", 200)

    def next_script(self):
        with self.lock:
            if not self.scripts:
                return None
            if len(self.scripts) == 1 and self.repeat:
                return self.scripts[0]
            return self.scripts.pop(0)

    def answer(self, method, target, headers, body):
        """The answer to one request of the service's listener, |target| the path and query as sent."""
        split = urllib.parse.urlsplit(target)
        try:
            found = labels(split.path)
        except UnicodeDecodeError:
            found = None
        if found is None:
            return error("ResourceNotFound", "No dataset at %s" % split.path, 404)
        pool, identity, dataset, tail = found
        key = (pool, identity, dataset)
        if method == "GET" and tail == "records":
            query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
            return self.list_records(key, query)
        if method == "POST" and tail is None:
            try:
                request = json.loads(body.decode("utf-8")) if body else {}
            except ValueError:
                return error("InvalidParameter", "The body is not JSON")
            if not isinstance(request, dict):
                return error("InvalidParameter", "The body is not a JSON object")
            return self.update_records(key, request)
        return error("InvalidParameter", "No operation for %s %s" % (method, split.path), 404)

    @staticmethod
    def whole(query, name, default):
        values = query.get(name)
        if not values:
            return default
        try:
            return int(values[-1])
        except ValueError:
            return None

    def list_records(self, key, query):
        last = self.whole(query, "lastSyncCount", 0)
        limit = self.whole(query, "maxResults", 1000)
        if last is None or limit is None or limit < 1:
            return error("InvalidParameter", "lastSyncCount and maxResults take whole numbers")
        token = secrets.token_urlsafe(24)
        with self.lock:
            stored = self.datasets.get(key)
            self.sessions.add(token)
            records = [] if stored is None else [
                dict(r) for _, r in sorted(stored["records"].items()) if r["SyncCount"] > last]
            answer = {
                "Count": min(len(records), limit),
                "DatasetDeletedAfterRequestedSyncCount": False,
                "DatasetExists": stored is not None,
                "DatasetSyncCount": 0 if stored is None else stored["syncCount"],
                "Records": records[:limit],
                "SyncSessionToken": token,
            }
            if stored is not None and stored["lastModifiedBy"]:
                answer["LastModifiedBy"] = stored["lastModifiedBy"]
        return success(answer)

    def update_records(self, key, request):
        token = request.get("SyncSessionToken")
        patches = request.get("RecordPatches", [])
        device = request.get("DeviceId")
        if not isinstance(patches, list) or not all(isinstance(p, dict) for p in patches):
            return error("InvalidParameter", "RecordPatches takes a list of objects")
        for p in patches:
            if p.get("Op") not in ("replace", "remove") or not isinstance(p.get("Key"), str) \
                    or not isinstance(p.get("SyncCount"), int) or isinstance(p.get("SyncCount"), bool):
                return error("InvalidParameter", "A patch takes Op replace or remove, a Key and a SyncCount")
        now = self.clock()
        with self.lock:
            if token not in self.sessions:
                return error("InvalidParameter", "Unknown or used sync session token")
            stored = self.datasets.get(key) or {"syncCount": 0, "records": {}, "lastModifiedBy": None}
            for p in patches:
                current = stored["records"].get(p["Key"], {}).get("SyncCount", 0)
                if p["SyncCount"] != current:
                    return error("ResourceConflict", "Current SyncCount for %s is %d" % (p["Key"], current), 409)
            self.sessions.discard(token)
            changed = []
            for p in patches:
                stored["syncCount"] += 1
                entry = {"Key": p["Key"], "SyncCount": stored["syncCount"], "LastModifiedDate": now}
                if p["Op"] == "replace" and isinstance(p.get("Value"), str):
                    entry["Value"] = p["Value"]
                if isinstance(device, str):
                    entry["LastModifiedBy"] = device
                if isinstance(p.get("DeviceLastModifiedDate"), (int, float)):
                    entry["DeviceLastModifiedDate"] = p["DeviceLastModifiedDate"]
                stored["records"][p["Key"]] = entry
                changed.append(dict(entry))
            if isinstance(device, str):
                stored["lastModifiedBy"] = device
            self.datasets[key] = stored
        return success({"Records": changed})

    # Control routes under /_sim/sync.
    def control(self, method, path, request):
        """The result of a control route, or None for a route it does not have."""
        if path == "/_sim/sync/requests" and method == "GET":
            with self.lock:
                return {"requests": list(self.requests)}
        if path == "/_sim/sync/signing":
            # The signer that every request must match; a reset restores the defaults.
            return self.signing.configure(request) if method == "POST" else self.signing.settings()
        if path == "/_sim/sync/reset" and method == "POST":
            self.reset()
            return {"ok": True}
        if path == "/_sim/sync/script" and method == "POST":
            answers = request.get("answers", [])
            if not isinstance(answers, list) or not all(isinstance(a, dict) for a in answers):
                raise ValueError("answers takes a list of objects")
            with self.lock:
                self.scripts = list(answers)
                self.repeat = bool(request.get("repeat", False))
            return {"ok": True}
        return None
