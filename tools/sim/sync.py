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
Over the same store it serves the pool's other operations:
- GET ".../identities/{identity}/datasets" (ListDatasets, by name, "nextToken" an offset and "maxResults"), GET and
  DELETE ".../datasets/{dataset}" (DescribeDataset; DeleteDataset, which answers the dataset as it was and drops its
  records and subscriptions); a dataset's "NumRecords" counts its records holding a value, "DataStorage" the UTF-8
  bytes of their keys and values;
- GET "/identitypools" (ListIdentityPoolUsage, the pools that hold datasets, by id), GET "/identitypools/{pool}"
  and ".../identities/{identity}" (DescribeIdentityPoolUsage, DescribeIdentityUsage): storage, dataset and
  sync-session counts (one session a successful UpdateRecords) from what was written;
- POST "/identitypools/{pool}/bulkpublish" starts a bulk publish ("DuplicateRequest" while one runs,
  "AlreadyStreamed" once one has succeeded), and POST ".../getBulkPublishDetails" tells "NOT_STARTED", then
  "IN_PROGRESS" with its start time on the first call after the start and "SUCCEEDED" with its completion time from
  the second on;
- GET and POST "/identitypools/{pool}/events" and ".../configuration": the events map (a POST replaces it, {} when
  "Events" is absent) and the "OstrelStreams" and "PushSync" settings (a POST replaces those it holds), per pool;
- POST "/identitypools/{pool}/identity/{identity}/device" registers a device ("Platform" one of QOV, APNS,
  APNS_SANDBOX, GCM, and a "Token") under a "DeviceId" of its own; POST and DELETE
  ".../datasets/{dataset}/subscriptions/{device}" subscribe a device of that identity and remove the subscription.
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

import scriptedservice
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


def segments(path):
    """The path's segments after "/identitypools", each percent-decoded; None for another path or an empty label."""
    if path == PREFIX[:-1]:
        return []
    if not path.startswith(PREFIX):
        return None
    parts = [urllib.parse.unquote(p, errors="strict") for p in path[len(PREFIX):].split("/")]
    return parts if all(parts) else None


def page(items, query, default):
    """(the page of |items| that the query's "nextToken" offset and "maxResults" select, the next token, the size),
    or None when either is not a whole number or the size is below 1."""
    start = SyncService.whole(query, "nextToken", 0)
    limit = SyncService.whole(query, "maxResults", default)
    if start is None or limit is None or limit < 1 or start < 0:
        return None
    chunk = items[start:start + limit]
    following = str(start + limit) if start + limit < len(items) else None
    return chunk, following, limit


PLATFORMS = ("QOV", "APNS", "APNS_SANDBOX", "GCM")


class SyncService(scriptedservice.ScriptedService):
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
            self.session_counts = {}  # pool: successful UpdateRecords
            self.events = {}
            self.configurations = {}
            self.devices = {}  # (pool, identity, device id): {"Platform", "Token"}
            self.subscriptions = {}  # (pool, identity, dataset): device ids
            self.publishes = {}  # pool: {"status", "start", "complete"}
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

    def answer(self, method, target, headers, body):
        """The answer to one request of the service's listener, |target| the path and query as sent."""
        split = urllib.parse.urlsplit(target)
        try:
            parts = segments(split.path)
        except UnicodeDecodeError:
            parts = None
        if parts is None:
            return error("ResourceNotFound", "No resource at %s" % split.path, 404)
        query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
        try:
            request = json.loads(body.decode("utf-8")) if body else {}
        except ValueError:
            return error("InvalidParameter", "The body is not JSON")
        if not isinstance(request, dict):
            return error("InvalidParameter", "The body is not a JSON object")
        shape = tuple(p if i % 2 else "*" for i, p in enumerate(parts))
        route = (method,) + shape
        if len(parts) >= 5 and parts[1] == "identities" and parts[3] == "datasets":
            key = tuple(parts[i] for i in (0, 2, 4))
            if route == ("GET", "*", "identities", "*", "datasets", "*", "records"):
                return self.list_records(key, query)
            if route == ("POST", "*", "identities", "*", "datasets", "*"):
                return self.update_records(key, request)
            if route == ("GET", "*", "identities", "*", "datasets", "*"):
                return self.describe_dataset(key, drop=False)
            if route == ("DELETE", "*", "identities", "*", "datasets", "*"):
                return self.describe_dataset(key, drop=True)
            if shape == ("*", "identities", "*", "datasets", "*", "subscriptions", "*") \
                    and method in ("POST", "DELETE"):
                return self.subscription(key, parts[6], method == "POST")
        if route == ("GET", "*", "identities", "*", "datasets"):
            return self.list_datasets(parts[0], parts[2], query)
        if route == ("GET",):
            return self.list_pool_usage(query)
        if route == ("GET", "*"):
            return success({"IdentityPoolUsage": self.pool_usage(parts[0])})
        if route == ("GET", "*", "identities", "*"):
            return success({"IdentityUsage": self.identity_usage(parts[0], parts[2])})
        if route == ("POST", "*", "bulkpublish"):
            return self.bulk_publish(parts[0])
        if route == ("POST", "*", "getBulkPublishDetails"):
            return self.bulk_publish_details(parts[0])
        if shape == ("*", "events") and method in ("GET", "POST"):
            return self.pool_events(parts[0], request if method == "POST" else None)
        if shape == ("*", "configuration") and method in ("GET", "POST"):
            return self.pool_configuration(parts[0], request if method == "POST" else None)
        if route == ("POST", "*", "identity", "*", "device"):
            return self.register_device(parts[0], parts[2], request)
        return error("ResourceNotFound", "No operation for %s %s" % (method, split.path), 404)

    # Datasets and usage, from the stored records; the callers hold no lock.
    @staticmethod
    def storage(stored):
        return sum(len(k.encode()) + len(r.get("Value", "").encode()) for k, r in stored["records"].items())

    def dataset_form(self, key, stored):
        form = {"DatasetName": key[2], "IdentityId": key[1], "CreationDate": stored["created"],
                "LastModifiedDate": stored["modified"], "DataStorage": self.storage(stored),
                "NumRecords": sum(1 for r in stored["records"].values() if "Value" in r)}
        if stored["lastModifiedBy"]:
            form["LastModifiedBy"] = stored["lastModifiedBy"]
        return form

    def describe_dataset(self, key, drop):
        with self.lock:
            stored = self.datasets.get(key)
            if stored is None:
                return error("ResourceNotFound", "No dataset %s" % key[2], 404)
            form = self.dataset_form(key, stored)
            if drop:
                del self.datasets[key]
                self.subscriptions.pop(key, None)
        return success({"Dataset": form})

    def list_datasets(self, pool, identity, query):
        with self.lock:
            forms = [self.dataset_form(k, v) for k, v in sorted(self.datasets.items()) if k[:2] == (pool, identity)]
        selected = page(forms, query, 1000)
        if selected is None:
            return error("InvalidParameter", "nextToken and maxResults take whole numbers")
        chunk, following, _ = selected
        answer = {"Count": len(chunk), "Datasets": chunk}
        if following:
            answer["NextToken"] = following
        return success(answer)

    def pool_usage(self, pool):
        with self.lock:
            stored = [v for k, v in self.datasets.items() if k[0] == pool]
            usage = {"IdentityPoolId": pool, "DataStorage": sum(self.storage(v) for v in stored),
                     "SyncSessionsCount": self.session_counts.get(pool, 0)}
        if stored:
            usage["LastModifiedDate"] = max(v["modified"] for v in stored)
        return usage

    def identity_usage(self, pool, identity):
        with self.lock:
            stored = [v for k, v in self.datasets.items() if k[:2] == (pool, identity)]
        usage = {"IdentityPoolId": pool, "IdentityId": identity, "DatasetCount": len(stored),
                 "DataStorage": sum(self.storage(v) for v in stored)}
        if stored:
            usage["LastModifiedDate"] = max(v["modified"] for v in stored)
        return usage

    def list_pool_usage(self, query):
        with self.lock:
            pools = sorted({k[0] for k in self.datasets})
        selected = page(pools, query, 60)
        if selected is None:
            return error("InvalidParameter", "nextToken and maxResults take whole numbers")
        chunk, following, limit = selected
        answer = {"Count": len(chunk), "IdentityPoolUsages": [self.pool_usage(p) for p in chunk],
                  "MaxResults": limit}
        if following:
            answer["NextToken"] = following
        return success(answer)

    # Bulk publish: started, then followed over later detail calls.
    def bulk_publish(self, pool):
        with self.lock:
            state = self.publishes.get(pool)
            if state is not None and state["status"] == "IN_PROGRESS":
                return error("DuplicateRequest", "A bulk publish of %s is in progress" % pool)
            if state is not None:
                return error("AlreadyStreamed", "%s was published already" % pool)
            self.publishes[pool] = {"status": "IN_PROGRESS", "start": self.clock(), "complete": None, "calls": 0}
        return success({"IdentityPoolId": pool})

    def bulk_publish_details(self, pool):
        with self.lock:
            state = self.publishes.get(pool)
            if state is None:
                return success({"IdentityPoolId": pool, "BulkPublishStatus": "NOT_STARTED"})
            state["calls"] += 1
            if state["calls"] >= 2 and state["status"] == "IN_PROGRESS":
                state["status"], state["complete"] = "SUCCEEDED", self.clock()
            answer = {"IdentityPoolId": pool, "BulkPublishStatus": state["status"],
                      "BulkPublishStartTime": state["start"]}
            if state["complete"] is not None:
                answer["BulkPublishCompleteTime"] = state["complete"]
        return success(answer)

    # Events and configuration per pool.
    def pool_events(self, pool, request):
        if request is not None:
            events = request.get("Events", {})
            if not isinstance(events, dict) or not all(isinstance(v, str) for v in events.values()):
                return error("InvalidParameter", "Events takes an object of texts")
            with self.lock:
                self.events[pool] = dict(events)
            return success({})
        with self.lock:
            return success({"Events": dict(self.events.get(pool, {}))})

    def pool_configuration(self, pool, request):
        if request is not None:
            push = request.get("PushSync")
            streams = request.get("OstrelStreams")
            if push is not None and (not isinstance(push, dict) or not isinstance(
                    push.get("ApplicationZernas", []), list) or not all(
                    isinstance(z, str) for z in push.get("ApplicationZernas", []))):
                return error("InvalidParameter", "PushSync takes ApplicationZernas as a list of texts")
            if streams is not None and (not isinstance(streams, dict) or streams.get(
                    "StreamingStatus", "ENABLED") not in ("ENABLED", "DISABLED")):
                return error("InvalidParameter", "OstrelStreams takes StreamingStatus ENABLED or DISABLED")
        with self.lock:
            stored = self.configurations.setdefault(pool, {})
            for name, value in (request or {}).items():
                if name in ("PushSync", "OstrelStreams") and value is not None:
                    stored[name] = value
            return success(dict(stored, IdentityPoolId=pool))

    # Devices and subscriptions.
    def register_device(self, pool, identity, request):
        if request.get("Platform") not in PLATFORMS or not isinstance(request.get("Token"), str):
            return error("InvalidParameter", "A device takes a Platform of %s and a Token" % ", ".join(PLATFORMS))
        device = str(uuid.uuid4())
        with self.lock:
            self.devices[(pool, identity, device)] = {"Platform": request["Platform"], "Token": request["Token"]}
        return success({"DeviceId": device})

    def subscription(self, key, device, subscribe):
        with self.lock:
            if (key[0], key[1], device) not in self.devices:
                return error("ResourceNotFound", "No device %s of this identity" % device, 404)
            held = self.subscriptions.setdefault(key, set())
            if subscribe:
                held.add(device)
            elif device in held:
                held.discard(device)
            else:
                return error("ResourceNotFound", "%s is not subscribed to %s" % (device, key[2]), 404)
        return success({})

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
            stored = self.datasets.get(key) or {"syncCount": 0, "records": {}, "lastModifiedBy": None,
                                                "created": now, "modified": now}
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
            stored["modified"] = now
            self.datasets[key] = stored
            self.session_counts[key[0]] = self.session_counts.get(key[0], 0) + 1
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
