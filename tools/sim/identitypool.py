"""The simulator's identity pool: the identity-pool JSON 1.1 service, on the user pool's listener beside it.

It answers "POST /" whose header "X-Kexo-Target" is "TazuOstrelIdentityService.<operation>" (the user pool keeps
its own prefix) with the content type "application/x-kexo-json-1.1". It keeps in memory the pools (their whole
descriptions, roles, role mappings and tags), the identities (their logins and dates), the developer identities
(developer user identifiers per pool and identity) and the principal-tag maps per pool and provider, and serves the
service's 23 operations: GetId, GetCredentialsForIdentity, GetOpenIdToken and UnlinkIdentity unsigned, every other
one signed; any other operation is the protocol's unknown operation. Every signed request is checked by the signature check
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

import scriptedservice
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
ACCOUNT = "000000000000"
# A pool's resource name, whose tags are the pool's "IdentityPoolTags".
POOL_ZERNA_PREFIX = "zrn:tazu:ostrel-identity:%s:%s:identitypool/" % (REGION, ACCOUNT)
# The members of a pool's description, beside its id, name and AllowUnauthenticatedIdentities.
POOL_MEMBERS = (("AllowClassicFlow", bool), ("OstrelIdentityProviders", list), ("DeveloperProviderName", str),
                ("IdentityPoolTags", dict), ("OpenIdConnectProviderZERNAs", list), ("SamlProviderZERNAs", list),
                ("SupportedLoginProviders", dict))
UNSIGNED_OPERATIONS = frozenset(("GetCredentialsForIdentity", "GetId", "GetOpenIdToken", "UnlinkIdentity"))


def error(code, message, status=400):
    return {"status": status, "body": json.dumps({"__type": code, "message": message}), "contentType": CONTENT_TYPE,
            "headers": {ERROR_TYPE_HEADER: code, REQUEST_ID_HEADER: str(uuid.uuid4())}}


def invalid(member, constraint):
    return error("InvalidParameterException", "1 validation error detected: Value at '%s' failed to satisfy "
                 "constraint: %s" % (member, constraint))


def success(record):
    return {"status": 200, "body": json.dumps(record), "contentType": CONTENT_TYPE,
            "headers": {REQUEST_ID_HEADER: str(uuid.uuid4())}}


def is_plain(answer):
    """A scripted answer that only waits: after its delay the pool answers as it would unscripted."""
    return set(answer) <= {"delayMs"}


def handles(headers):
    """Whether a request of the shared listener is the identity pool's."""
    return (headers.get("X-Kexo-Target") or "").startswith(TARGET_PREFIX)


class IdentityPool(scriptedservice.Json11Service):
    TARGET_PREFIX = TARGET_PREFIX
    UNSIGNED_OPERATIONS = UNSIGNED_OPERATIONS
    error = staticmethod(error)

    def __init__(self, clock=time.time):
        self.clock = clock
        self.endpoint = None  # the user pool's listener, set once it is up
        self.lock = threading.Lock()
        self.signing = signing.SigningCheck(dict(signing.DEFAULTS, region=REGION, service=SIGNING_NAME))
        self.reset()

    @staticmethod
    def first_pool():
        return {"IdentityPoolId": POOL_ID, "IdentityPoolName": POOL_NAME, "AllowUnauthenticatedIdentities": False,
                "DeveloperProviderName": "login.qvsim.developer"}

    def ready(self):
        return {"endpoint": self.endpoint, "region": REGION, "identityPoolId": POOL_ID}

    def reset(self):
        with self.lock:
            self.scripts = []
            self.repeat = False
            self.requests = []
            self.identities = {}  # login key (sorted logins) -> identity id
            self.records = {}  # identity id -> {"pool", "logins", "created", "modified"}
            self.developers = {}  # (pool id, provider, developer user identifier) -> identity id
            self.principal_tags = {}  # (pool id, provider) -> {"PrincipalTags", "UseDefaults"}
            self.credentials = []  # every secret issued, so that tests can look for them in logs
            self.pools = [self.first_pool()]
        self.signing.reset()

    def answer(self, method, path, headers, body):
        if method != "POST" or path != "/":
            return error("UnknownOperationException", "The pool answers POST / only.", 404)
        target = headers.get("X-Kexo-Target") or ""
        operations = {"GetId": self.get_id, "GetCredentialsForIdentity": self.get_credentials,
                      "GetOpenIdToken": self.get_open_id_token, "ListIdentityPools": self.list_pools,
                      "DeleteIdentityPool": self.delete_pool, "CreateIdentityPool": self.create_pool,
                      "DescribeIdentityPool": self.describe_pool, "UpdateIdentityPool": self.update_pool,
                      "DescribeIdentity": self.describe_identity, "ListIdentities": self.list_identities,
                      "DeleteIdentities": self.delete_identities, "UnlinkIdentity": self.unlink_identity,
                      "GetOpenIdTokenForDeveloperIdentity": self.developer_token,
                      "LookupDeveloperIdentity": self.lookup_developer, "MergeDeveloperIdentities": self.merge_developers,
                      "UnlinkDeveloperIdentity": self.unlink_developer, "GetIdentityPoolRoles": self.get_roles,
                      "SetIdentityPoolRoles": self.set_roles, "GetPrincipalTagAttributeMap": self.get_principal_tags,
                      "SetPrincipalTagAttributeMap": self.set_principal_tags,
                      "ListTagsForResource": self.list_tags, "TagResource": self.tag_resource,
                      "UntagResource": self.untag_resource}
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
        with self.lock:
            identity = self.identity_for(pool_id, logins)
        return success({"IdentityId": identity})

    def identity_for(self, pool_id, logins):
        """The identity of |logins| in the pool, made when new (the lock held)."""
        key = json.dumps(sorted(logins.items()))
        identity = self.identities.get(key)
        if identity is None:
            identity = self.new_identity(pool_id, logins)
            self.identities[key] = identity
        return identity

    def new_identity(self, pool_id, logins):
        identity = "%s:%s" % (REGION, uuid.uuid4())
        now = self.clock()
        self.records[identity] = {"pool": pool_id, "logins": dict(logins), "created": now, "modified": now}
        return identity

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
            known = identity in self.records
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
            pools = [{"IdentityPoolId": p["IdentityPoolId"], "IdentityPoolName": p["IdentityPoolName"]}
                     for p in self.pools]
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

    # Pools.

    @staticmethod
    def pool_problem(request, with_id):
        """The error of a pool description that does not hold together, else None."""
        if with_id and not isinstance(request.get("IdentityPoolId"), str):
            return invalid("identityPoolId", "Member must not be null")
        name = request.get("IdentityPoolName")
        if not isinstance(name, str) or not name:
            return invalid("identityPoolName", "Member must not be null")
        if not isinstance(request.get("AllowUnauthenticatedIdentities"), bool):
            return invalid("allowUnauthenticatedIdentities", "Member must not be null")
        for key, kind in POOL_MEMBERS:
            if key in request and not isinstance(request[key], kind):
                return error("SerializationException", "%s has the wrong type." % key)
        for provider in request.get("OstrelIdentityProviders", []):
            if not isinstance(provider, dict):
                return error("SerializationException", "OstrelIdentityProviders holds a non-object.")
        return None

    @staticmethod
    def described(pool):
        return {k: v for k, v in pool.items() if k not in ("Roles", "RoleMappings")}

    def pool_or_error(self, pool_id):
        """(the pool, None) or (None, the error); the lock held."""
        for pool in self.pools:
            if pool["IdentityPoolId"] == pool_id:
                return pool, None
        return None, error("ResourceNotFoundException", "IdentityPool '%s' not found." % pool_id)

    def create_pool(self, request):
        problem = self.pool_problem(request, with_id=False)
        if problem:
            return problem
        pool = {"IdentityPoolId": "%s:%s" % (REGION, uuid.uuid4()), "IdentityPoolName": request["IdentityPoolName"],
                "AllowUnauthenticatedIdentities": request["AllowUnauthenticatedIdentities"]}
        pool.update((k, request[k]) for k, _ in POOL_MEMBERS if k in request)
        with self.lock:
            if any(p["IdentityPoolName"] == pool["IdentityPoolName"] for p in self.pools):
                return error("ResourceConflictException", "A pool named '%s' exists." % pool["IdentityPoolName"])
            self.pools.append(pool)
            return success(self.described(pool))

    def describe_pool(self, request):
        with self.lock:
            pool, problem = self.pool_or_error(request.get("IdentityPoolId"))
            return problem or success(self.described(pool))

    def update_pool(self, request):
        problem = self.pool_problem(request, with_id=True)
        if problem:
            return problem
        with self.lock:
            pool, problem = self.pool_or_error(request["IdentityPoolId"])
            if problem:
                return problem
            kept = {k: pool[k] for k in ("IdentityPoolId", "Roles", "RoleMappings") if k in pool}
            pool.clear()
            pool.update(kept, IdentityPoolName=request["IdentityPoolName"],
                        AllowUnauthenticatedIdentities=request["AllowUnauthenticatedIdentities"])
            pool.update((k, request[k]) for k, _ in POOL_MEMBERS if k in request)
            return success(self.described(pool))

    # Identity records.

    def identity_record(self, identity):
        record = self.records[identity]
        return {"IdentityId": identity, "Logins": sorted(record["logins"]), "CreationDate": record["created"],
                "LastModifiedDate": record["modified"]}

    def describe_identity(self, request):
        identity = request.get("IdentityId")
        with self.lock:
            if identity not in self.records:
                return error("ResourceNotFoundException", "Identity '%s' not found." % identity)
            return success(self.identity_record(identity))

    def list_identities(self, request):
        size = request.get("MaxResults")
        if not isinstance(size, int) or isinstance(size, bool) or not 1 <= size <= 60:
            return invalid("maxResults", "Member must have value between 1 and 60")
        start = request.get("NextToken", "0")
        if not isinstance(start, str) or not start.isdigit():
            return error("InvalidParameterException", "The pagination token is not valid.")
        pool_id = request.get("IdentityPoolId")
        with self.lock:
            _, problem = self.pool_or_error(pool_id)
            if problem:
                return problem
            ids = sorted(i for i, r in self.records.items() if r["pool"] == pool_id)
            first = int(start)
            page = {"IdentityPoolId": pool_id, "Identities": [self.identity_record(i) for i in ids[first:first + size]]}
        if first + size < len(ids):
            page["NextToken"] = str(first + size)
        return success(page)

    def forget(self, identity):
        """Drops an identity with its logins and developer user identifiers (the lock held)."""
        del self.records[identity]
        self.identities = {k: v for k, v in self.identities.items() if v != identity}
        self.developers = {k: v for k, v in self.developers.items() if v != identity}

    def delete_identities(self, request):
        ids = request.get("IdentityIdsToDelete")
        if not isinstance(ids, list) or not ids or not all(isinstance(i, str) for i in ids):
            return invalid("identityIdsToDelete", "Member must have length greater than or equal to 1")
        unprocessed = []
        with self.lock:
            for identity in ids:
                if identity in self.records:
                    self.forget(identity)
                else:
                    # An identity it does not hold is one it could not delete.
                    unprocessed.append({"IdentityId": identity, "ErrorCode": "InternalServerError"})
        return success({"UnprocessedIdentityIds": unprocessed})

    def unlink_identity(self, request):
        identity = request.get("IdentityId")
        try:
            logins = self.logins_of(request)
        except ValueError as problem:
            return error("SerializationException", str(problem))
        removed = request.get("LoginsToRemove")
        if not isinstance(removed, list) or not all(isinstance(r, str) for r in removed):
            return invalid("loginsToRemove", "Member must not be null")
        with self.lock:
            record = self.records.get(identity)
            if record is None:
                return error("ResourceNotFoundException", "Identity '%s' not found." % identity)
            # Each login removed must be proven by its current token.
            if any(record["logins"].get(r) is None or logins.get(r) != record["logins"][r] for r in removed):
                return error("NotAuthorizedException", "Invalid login token.")
            self.identities = {k: v for k, v in self.identities.items() if v != identity}
            for r in removed:
                del record["logins"][r]
            record["modified"] = self.clock()
            if record["logins"]:
                self.identities[json.dumps(sorted(record["logins"].items()))] = identity
        return success({})

    # Developer identities.

    def developer_token(self, request):
        pool_id = request.get("IdentityPoolId")
        try:
            logins = self.logins_of(request)
        except ValueError as problem:
            return error("SerializationException", str(problem))
        with self.lock:
            pool, problem = self.pool_or_error(pool_id)
            if problem:
                return problem
            provider = pool.get("DeveloperProviderName")
            if provider not in logins:
                return error("NotAuthorizedException", "The login of the pool's developer provider is missing.")
            user = logins[provider]
            identity = request.get("IdentityId") or self.developers.get((pool_id, provider, user))
            if identity is None:
                identity = self.new_identity(pool_id, {})
            elif identity not in self.records:
                return error("ResourceNotFoundException", "Identity '%s' not found." % identity)
            owner = self.developers.get((pool_id, provider, user))
            if owner is not None and owner != identity:
                return error("DeveloperUserAlreadyRegisteredException", "The user is linked to another identity.")
            self.developers[(pool_id, provider, user)] = identity
            token = secrets.token_urlsafe(40)
            self.credentials.append({"token": token})
        return success({"IdentityId": identity, "Token": token})

    def lookup_developer(self, request):
        pool_id = request.get("IdentityPoolId")
        identity = request.get("IdentityId")
        user = request.get("DeveloperUserIdentifier")
        if identity is None and user is None:
            return error("InvalidParameterException", "Give an identity id or a developer user identifier.")
        with self.lock:
            pool, problem = self.pool_or_error(pool_id)
            if problem:
                return problem
            provider = pool.get("DeveloperProviderName")
            if identity is None:
                identity = self.developers.get((pool_id, provider, user))
            users = sorted(u for (p, d, u), i in self.developers.items() if p == pool_id and d == provider and
                           i == identity)
            if not users or (user is not None and user not in users):
                return error("ResourceNotFoundException", "No developer identity found.")
        return success({"IdentityId": identity, "DeveloperUserIdentifierList": users})

    def merge_developers(self, request):
        pool_id = request.get("IdentityPoolId")
        provider = request.get("DeveloperProviderName")
        with self.lock:
            _, problem = self.pool_or_error(pool_id)
            if problem:
                return problem
            source = self.developers.get((pool_id, provider, request.get("SourceUserIdentifier")))
            destination = self.developers.get((pool_id, provider, request.get("DestinationUserIdentifier")))
            if source is None or destination is None:
                return error("ResourceNotFoundException", "No developer identity found.")
            for key, identity in list(self.developers.items()):
                if identity == source:
                    self.developers[key] = destination
            if source != destination:
                del self.records[source]
        return success({"IdentityId": destination})

    def unlink_developer(self, request):
        key = (request.get("IdentityPoolId"), request.get("DeveloperProviderName"),
               request.get("DeveloperUserIdentifier"))
        with self.lock:
            _, problem = self.pool_or_error(key[0])
            if problem:
                return problem
            if self.developers.get(key) != request.get("IdentityId"):
                return error("ResourceNotFoundException", "No developer identity found.")
            del self.developers[key]
        return success({})

    # Roles and principal tags.

    def get_roles(self, request):
        with self.lock:
            pool, problem = self.pool_or_error(request.get("IdentityPoolId"))
            if problem:
                return problem
            answer = {"IdentityPoolId": pool["IdentityPoolId"]}
            answer.update((k, pool[k]) for k in ("Roles", "RoleMappings") if k in pool)
        return success(answer)

    def set_roles(self, request):
        for key in ("Roles", "RoleMappings"):
            if key in request and not isinstance(request[key], dict):
                return error("SerializationException", "%s must be an object." % key)
        with self.lock:
            pool, problem = self.pool_or_error(request.get("IdentityPoolId"))
            if problem:
                return problem
            # The whole map is replaced: what is not sent is gone.
            for key in ("Roles", "RoleMappings"):
                if key in request:
                    pool[key] = request[key]
                else:
                    pool.pop(key, None)
        return success({})

    def principal_key(self, request):
        return request.get("IdentityPoolId"), request.get("IdentityProviderName")

    def get_principal_tags(self, request):
        key = self.principal_key(request)
        with self.lock:
            _, problem = self.pool_or_error(key[0])
            if problem:
                return problem
            stored = self.principal_tags.get(key, {"UseDefaults": True})
        return success(dict(stored, IdentityPoolId=key[0], IdentityProviderName=key[1]))

    def set_principal_tags(self, request):
        key = self.principal_key(request)
        tags = request.get("PrincipalTags", {})
        if not isinstance(tags, dict) or not all(isinstance(v, str) for v in tags.values()):
            return error("SerializationException", "PrincipalTags must map texts to texts.")
        with self.lock:
            _, problem = self.pool_or_error(key[0])
            if problem:
                return problem
            stored = {"PrincipalTags": tags, "UseDefaults": bool(request.get("UseDefaults", False))}
            self.principal_tags[key] = stored
        return success(dict(stored, IdentityPoolId=key[0], IdentityProviderName=key[1]))

    # Resource tags: a pool's resource name, its tags the pool's "IdentityPoolTags".

    def tagged_pool(self, request):
        """(the pool the resource name names, None) or (None, the error); the lock held."""
        zerna = request.get("ResourceZerna")
        if not isinstance(zerna, str) or not zerna.startswith(POOL_ZERNA_PREFIX):
            return None, error("ResourceNotFoundException", "No resource '%s'." % zerna)
        return self.pool_or_error(zerna[len(POOL_ZERNA_PREFIX):])

    def list_tags(self, request):
        with self.lock:
            pool, problem = self.tagged_pool(request)
            return problem or success({"Tags": dict(pool.get("IdentityPoolTags", {}))})

    def tag_resource(self, request):
        tags = request.get("Tags")
        if not isinstance(tags, dict) or not all(isinstance(v, str) for v in tags.values()):
            return invalid("tags", "Member must not be null")
        with self.lock:
            pool, problem = self.tagged_pool(request)
            if problem:
                return problem
            pool["IdentityPoolTags"] = dict(pool.get("IdentityPoolTags", {}), **tags)
        return success({})

    def untag_resource(self, request):
        keys = request.get("TagKeys")
        if not isinstance(keys, list) or not all(isinstance(k, str) for k in keys):
            return invalid("tagKeys", "Member must not be null")
        with self.lock:
            pool, problem = self.tagged_pool(request)
            if problem:
                return problem
            pool["IdentityPoolTags"] = {k: v for k, v in pool.get("IdentityPoolTags", {}).items() if k not in keys}
        return success({})

    # Control routes under /_sim/identitypool.

    def control(self, method, path, request):
        """The result of a control route, or None for a route it does not have."""
        if path == "/_sim/identitypool" and method == "GET":
            with self.lock:
                return {"pools": list(self.pools), "identities": sorted(self.records),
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
                self.pools = [self.first_pool()] + [
                    {"IdentityPoolId": "%s:%s" % (REGION, uuid.uuid4()), "IdentityPoolName": n,
                     "AllowUnauthenticatedIdentities": False} for n in names]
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
