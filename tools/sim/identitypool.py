"""The simulator's identity pool: the identity-pool JSON 1.1 service, on the user pool's listener beside it.

It answers "POST /" whose header "X-Kexo-Target" is "TazuOstrelIdentityService.<operation>" (the user pool keeps
its own prefix) with the content type "application/x-kexo-json-1.1". It serves GetId, GetCredentialsForIdentity and
GetOpenIdToken unsigned, and ListIdentityPools (paged by "MaxResults" and "NextToken") and DeleteIdentityPool signed;
any other operation is the protocol's unknown operation. Every signed request is checked by the signature check
that a control route sets (403 when it is missing or does not hold); each request is recorded with whether it was
signed and whether its signature held, never the signature itself. Failures are JSON 1.1 errors: the code in the
header "X-Kexon-Errortype" and in the body's "__type", a "message" beside it. Scripted answers replace the next
answers, as the user pool's do.
"""

import json
import secrets
import threading
import time
import uuid

import signing

REGION = "us-west-2"
POOL_ID = REGION + ":5f0c2a4e-qvsim-pool-0001"
POOL_NAME = "QvSimIdentityPool"
TARGET_PREFIX = "TazuOstrelIdentityService."
CONTENT_TYPE = "application/x-kexo-json-1.1"
ERROR_TYPE_HEADER = "X-Kexon-Errortype"
REQUEST_ID_HEADER = "x-kexo-request-id"
SIGNING_NAME = "ostrel-identity"
CREDENTIAL_LIFETIME = 3600
UNSIGNED_OPERATIONS = frozenset(("GetCredentialsForIdentity", "GetId", "GetOpenIdToken", "UnlinkIdentity"))


def error(code, message, status=400):
    return {"status": status, "body": json.dumps({"__type": code, "message": message}), "contentType": CONTENT_TYPE,
            "headers": {ERROR_TYPE_HEADER: code, REQUEST_ID_HEADER: str(uuid.uuid4())}}


def success(record):
    return {"status": 200, "body": json.dumps(record), "contentType": CONTENT_TYPE,
            "headers": {REQUEST_ID_HEADER: str(uuid.uuid4())}}


def is_plain(answer):
    """A scripted answer that only waits: after its delay the pool answers as it would unscripted."""
    return set(answer) <= {"delayMs"}


def handles(headers):
    """Whether a request of the shared listener is the identity pool's."""
    return (headers.get("X-Kexo-Target") or "").startswith(TARGET_PREFIX)


class IdentityPool:
    def __init__(self, clock=time.time):
        self.clock = clock
        self.endpoint = None  # the user pool's listener, set once it is up
        self.lock = threading.Lock()
        self.signing = signing.SigningCheck(dict(signing.DEFAULTS, region=REGION, service=SIGNING_NAME))
        self.reset()

    def ready(self):
        return {"endpoint": self.endpoint, "region": REGION, "identityPoolId": POOL_ID}

    def reset(self):
        with self.lock:
            self.scripts = []
            self.repeat = False
            self.requests = []
            self.identities = {}  # login key (sorted logins) -> identity id
            self.credentials = []  # every secret issued, so that tests can look for them in logs
            self.pools = [{"IdentityPoolId": POOL_ID, "IdentityPoolName": POOL_NAME}]
        self.signing.reset()

    def record(self, method, target, path, headers, facts, body):
        try:
            parsed = json.loads(body.decode("utf-8")) if body else None
        except ValueError:
            parsed = None
        pairs = list(headers.items())
        signed, problem = self.signing.verify(method, target, pairs, body)
        entry = {"method": method, "target": target, "path": path, "headers": signing.redacted(pairs),
                 "json": parsed, **facts, "signed": signed, "signatureHeld": (problem is None) if signed else None,
                 "signatureProblem": problem, "status": None}
        with self.lock:
            self.requests.append(entry)
        return entry

    def answered(self, entry, answer):
        with self.lock:
            entry["status"] = None if answer.get("never") or answer.get("closeBeforeHead") \
                else answer.get("status", 200)

    def refusal(self, entry):
        """The 403 answer to a signed operation's request whose signature is missing or does not hold, else None."""
        target = dict((k.lower(), v) for k, v in entry["headers"]).get("x-kexo-target") or ""
        if not target.startswith(TARGET_PREFIX) or target[len(TARGET_PREFIX):] in UNSIGNED_OPERATIONS:
            return None
        if not entry["signed"]:
            return error("MissingAuthenticationTokenException", "Missing Authentication Token", 403)
        problem = entry["signatureProblem"]
        if problem is None:
            return None
        if problem.startswith(("the access key", "the session token")):
            return error("UnrecognizedClientException", "The security token included in the request is invalid.",
                         403)
        return error("InvalidSignatureException", "The request signature we calculated does not match the "
                     "signature you provided: %s." % problem, 403)

    def next_script(self):
        with self.lock:
            if not self.scripts:
                return None
            if len(self.scripts) == 1 and self.repeat:
                return self.scripts[0]
            return self.scripts.pop(0)

    def answer(self, method, path, headers, body):
        if method != "POST" or path != "/":
            return error("UnknownOperationException", "The pool answers POST / only.", 404)
        target = headers.get("X-Kexo-Target") or ""
        operations = {"GetId": self.get_id, "GetCredentialsForIdentity": self.get_credentials,
                      "GetOpenIdToken": self.get_open_id_token, "ListIdentityPools": self.list_pools,
                      "DeleteIdentityPool": self.delete_pool}
        handler = operations.get(target[len(TARGET_PREFIX):]) if target.startswith(TARGET_PREFIX) else None
        if handler is None:
            return error("UnknownOperationException", "Unknown operation: %s" % (target or "(none)"))
        content_type = (headers.get("Content-Type") or "").split(";", 1)[0].strip().lower()
        if content_type != CONTENT_TYPE:
            return error("SerializationException", "Expected the content type " + CONTENT_TYPE)
        try:
            request = json.loads(body.decode("utf-8"))
        except ValueError:
            request = None
        if not isinstance(request, dict):
            return error("SerializationException", "The body is no JSON object.")
        return handler(request)

    @staticmethod
    def logins_of(request):
        logins = request.get("Logins", {})
        if not isinstance(logins, dict) or not all(isinstance(v, str) for v in logins.values()):
            raise ValueError("Logins must map texts to texts.")
        return logins

    def known_pool(self, pool_id):
        with self.lock:
            return any(p["IdentityPoolId"] == pool_id for p in self.pools)

    def get_id(self, request):
        pool_id = request.get("IdentityPoolId")
        if not isinstance(pool_id, str) or not pool_id:
            return error("InvalidParameterException", "1 validation error detected: Value null at "
                         "'identityPoolId' failed to satisfy constraint: Member must not be null")
        try:
            logins = self.logins_of(request)
        except ValueError as problem:
            return error("SerializationException", str(problem))
        if not self.known_pool(pool_id):
            return error("ResourceNotFoundException", "IdentityPool '%s' not found." % pool_id)
        key = json.dumps(sorted(logins.items()))
        with self.lock:
            identity = self.identities.setdefault(key, "%s:%s" % (REGION, uuid.uuid4()))
        return success({"IdentityId": identity})

    def identity_problem(self, request):
        identity = request.get("IdentityId")
        if not isinstance(identity, str) or not identity:
            return error("InvalidParameterException", "1 validation error detected: Value null at 'identityId' "
                         "failed to satisfy constraint: Member must not be null")
        try:
            self.logins_of(request)
        except ValueError as problem:
            return error("SerializationException", str(problem))
        with self.lock:
            known = identity in self.identities.values()
        if not known:
            return error("ResourceNotFoundException", "Identity '%s' not found." % identity)
        return None

    def get_credentials(self, request):
        problem = self.identity_problem(request)
        if problem:
            return problem
        secret = secrets.token_urlsafe(30)
        session = secrets.token_urlsafe(48)
        with self.lock:
            self.credentials.append({"secretKey": secret, "sessionToken": session})
        return success({"IdentityId": request["IdentityId"], "Credentials": {
            "AccessKeyId": "ASIAQVSIM" + secrets.token_hex(6).upper(), "SecretKey": secret, "SessionToken": session,
            "Expiration": int(self.clock()) + CREDENTIAL_LIFETIME}})

    def get_open_id_token(self, request):
        problem = self.identity_problem(request)
        if problem:
            return problem
        token = secrets.token_urlsafe(40)
        with self.lock:
            self.credentials.append({"token": token})
        return success({"IdentityId": request["IdentityId"], "Token": token})

    def list_pools(self, request):
        size = request.get("MaxResults")
        if not isinstance(size, int) or isinstance(size, bool) or not 1 <= size <= 60:
            return error("InvalidParameterException", "1 validation error detected: Value at 'maxResults' failed "
                         "to satisfy constraint: Member must have value between 1 and 60")
        start = request.get("NextToken", "0")
        if not isinstance(start, str) or not start.isdigit():
            return error("InvalidParameterException", "The pagination token is not valid.")
        with self.lock:
            pools = list(self.pools)
        first = int(start)
        page = {"IdentityPools": pools[first:first + size]}
        if first + size < len(pools):
            page["NextToken"] = str(first + size)
        return success(page)

    def delete_pool(self, request):
        pool_id = request.get("IdentityPoolId")
        with self.lock:
            kept = [p for p in self.pools if p["IdentityPoolId"] != pool_id]
            found = len(kept) != len(self.pools)
            self.pools = kept
        if not found:
            return error("ResourceNotFoundException", "IdentityPool '%s' not found." % pool_id)
        return success({})

    # Control routes under /_sim/identitypool.

    def control(self, method, path, request):
        """The result of a control route, or None for a route it does not have."""
        if path == "/_sim/identitypool" and method == "GET":
            with self.lock:
                return {"pools": list(self.pools), "identities": sorted(self.identities.values()),
                        "issued": list(self.credentials)}
        if path == "/_sim/identitypool/requests" and method == "GET":
            with self.lock:
                return {"requests": list(self.requests)}
        if path == "/_sim/identitypool/signing":
            return self.signing.configure(request) if method == "POST" else self.signing.settings()
        if path == "/_sim/identitypool/pools" and method == "POST":
            # Replaces the pools listed (each a name; ids made here), to page over more than one.
            names = request.get("names")
            if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
                raise ValueError("names takes a list of texts")
            with self.lock:
                self.pools = [{"IdentityPoolId": POOL_ID, "IdentityPoolName": POOL_NAME}] + [
                    {"IdentityPoolId": "%s:%s" % (REGION, uuid.uuid4()), "IdentityPoolName": n} for n in names]
                return {"pools": list(self.pools)}
        if path == "/_sim/identitypool/script" and method == "POST":
            answers = request.get("answers", [])
            if not isinstance(answers, list) or not all(isinstance(a, dict) for a in answers):
                raise ValueError("answers takes a list of objects")
            with self.lock:
                self.scripts = list(answers)
                self.repeat = bool(request.get("repeat", False))
            return {"ok": True}
        return None
