"""The simulator's user pool: the identity provider's JSON 1.1 service on a listener of its own.

It answers "POST /" with the header "X-Kexo-Target" "TazuOstrelIdentityProviderService.<operation>" and the content
type "application/x-kexo-json-1.1". Of the operations it serves InitiateAuth, with USER_PASSWORD_AUTH for the pages'
user (id, access and refresh tokens) and REFRESH_TOKEN_AUTH (id and access tokens); any other operation of the
service is the protocol's unknown operation. Failures are JSON 1.1 errors: status 400, the code in the header
"X-Kexon-Errortype" and in the body's "__type", a "message" beside it.

Tokens are JSON Web Tokens signed with HS256 under a key made at start-up; "exp" is "iat" plus the lifetime that a
test sets (3600 seconds until then). The portal's ping ("/api/sping" with an "idToken" header, sim.py) accepts only a
live id token signed here. Refresh tokens are random texts the pool remembers until it is reset or the token revoked.
"""

import base64
import hashlib
import hmac
import json
import secrets
import threading
import time
import uuid

import scriptedservice
import signing

REGION = "us-west-2"
POOL_ID = REGION + "_QvSimPool1"
CLIENT_ID = "5qvsim0client0id0for0pages"
TARGET_PREFIX = "TazuOstrelIdentityProviderService."
CONTENT_TYPE = "application/x-kexo-json-1.1"
ERROR_TYPE_HEADER = "X-Kexon-Errortype"
REQUEST_ID_HEADER = "x-kexo-request-id"
ID_TOKEN_HEADER = "idToken"
ID_TOKEN_COOKIE = "kalvor-ostrel-id-token"
DEFAULT_LIFETIME = 3600
AUTH_FLOWS = ("USER_SRP_AUTH", "REFRESH_TOKEN_AUTH", "REFRESH_TOKEN", "CUSTOM_AUTH", "ADMIN_NO_SRP_AUTH",
              "USER_PASSWORD_AUTH", "ADMIN_USER_PASSWORD_AUTH", "USER_AUTH")
SERVED_FLOWS = ("USER_PASSWORD_AUTH", "REFRESH_TOKEN_AUTH")
# The operations the service takes unsigned; every other one must carry a signature that holds.
UNSIGNED_OPERATIONS = frozenset((
    "AssociateSoftwareToken", "ChangePassword", "CompleteWebAuthnRegistration", "ConfirmDevice",
    "ConfirmForgotPassword", "ConfirmSignUp", "DeleteUser", "DeleteUserAttributes", "DeleteWebAuthnCredential",
    "ForgetDevice", "ForgotPassword", "GetDevice", "GetUser", "GetUserAttributeVerificationCode",
    "GetUserAuthFactors", "GlobalSignOut", "InitiateAuth", "ListDevices", "ListWebAuthnCredentials",
    "ResendConfirmationCode", "RespondToAuthChallenge", "RevokeToken", "SetUserMFAPreference", "SetUserSettings",
    "SignUp", "StartWebAuthnRegistration", "UpdateAuthEventFeedback", "UpdateDeviceStatus", "UpdateUserAttributes",
    "VerifySoftwareToken", "VerifyUserAttribute"))


def b64url(data):
    return base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def error(code, message, status=400):
    """A JSON 1.1 error answer (an answer of sim.py's form)."""
    return {"status": status, "body": json.dumps({"__type": code, "message": message}), "contentType": CONTENT_TYPE,
            "headers": {ERROR_TYPE_HEADER: code, REQUEST_ID_HEADER: str(uuid.uuid4())}}


def success(record):
    return {"status": 200, "body": json.dumps(record), "contentType": CONTENT_TYPE,
            "headers": {REQUEST_ID_HEADER: str(uuid.uuid4())}}


def is_plain(answer):
    """A scripted answer that only waits: after its delay the pool answers as it would unscripted."""
    return set(answer) <= {"delayMs"}


class UserPool(scriptedservice.Json11Service):
    TARGET_PREFIX = TARGET_PREFIX
    UNSIGNED_OPERATIONS = UNSIGNED_OPERATIONS
    error = staticmethod(error)

    def __init__(self, credentials, clock=time.time):
        self.credentials = credentials  # gives the pages' (user, password) when called
        self.clock = clock
        self.key = secrets.token_bytes(32)
        self.endpoint = None  # set once its listener is up
        self.lock = threading.Lock()
        self.signing = signing.SigningCheck(dict(signing.DEFAULTS, region=REGION))
        self.reset()

    @property
    def issuer(self):
        return "%s/%s" % (self.endpoint, POOL_ID)

    def ready(self):
        return {"endpoint": self.endpoint, "region": REGION, "userPoolId": POOL_ID, "clientId": CLIENT_ID}

    def reset(self):
        with self.lock:
            self.lifetime = DEFAULT_LIFETIME
            self.scripts = []
            self.repeat = False
            self.requests = []
            self.refresh_tokens = {}  # token -> {"user", "clientId", "revoked"}
            self.id_tokens = []  # every id token issued, in order
            self.pings = []
            self.reset_admin()
            self.reset_listing()
        self.signing.reset()

    # Tokens.

    def sign(self, claims):
        header = b64url(json.dumps({"alg": "HS256", "typ": "JWT", "kid": "sim-key-1"},
                                     separators=(",", ":")).encode())
        body = b64url(json.dumps(claims, separators=(",", ":")).encode())
        signature = hmac.new(self.key, ("%s.%s" % (header, body)).encode("ascii"), hashlib.sha256).digest()
        return "%s.%s.%s" % (header, body, b64url(signature))

    def claims_of(self, token):
        """The claims of a token signed here, else None (no check of their values)."""
        parts = token.split(".")
        if len(parts) != 3:
            return None
        expected = hmac.new(self.key, ("%s.%s" % (parts[0], parts[1])).encode("ascii"), hashlib.sha256).digest()
        try:
            if not hmac.compare_digest(b64url_decode(parts[2]), expected):
                return None
            claims = json.loads(b64url_decode(parts[1]))
        except (ValueError, TypeError):
            return None
        return claims if isinstance(claims, dict) else None

    def tokens(self, user, client_id, with_refresh):
        """An authentication result for |user|; a new refresh token with |with_refresh|."""
        with self.lock:
            lifetime = self.lifetime
        now = int(self.clock())
        subject = str(uuid.uuid5(uuid.NAMESPACE_URL, "quorvel-sim-user:" + user))
        common = {"sub": subject, "iss": self.issuer, "iat": now, "auth_time": now, "exp": now + lifetime}
        id_token = self.sign(dict(common, aud=client_id, token_use="id", jti=str(uuid.uuid4()),
                                  **{"ostrel:username": user}))
        access_id = str(uuid.uuid4())
        access_token = self.sign(dict(common, client_id=client_id, token_use="access", username=user, jti=access_id))
        result = {"AccessToken": access_token, "ExpiresIn": lifetime, "TokenType": "Bearer", "IdToken": id_token}
        with self.lock:
            self.id_tokens.append(id_token)
            self.access_ids.setdefault(user, []).append(access_id)
            if with_refresh:
                refresh = b64url(secrets.token_bytes(48))
                self.refresh_tokens[refresh] = {"user": user, "clientId": client_id, "revoked": False}
                result["RefreshToken"] = refresh
        return result

    def live_id_token(self, token):
        """Why |token| is no live id token of this pool, or None when it is one."""
        claims = self.claims_of(token or "")
        if claims is None:
            return "not signed by the pool"
        if claims.get("token_use") != "id" or claims.get("iss") != self.issuer:
            return "not an id token of the pool"
        exp = claims.get("exp")
        if not isinstance(exp, (int, float)) or exp <= self.clock():
            return "expired"
        return None

    # The portal's ping with an id token.

    def ping_answer(self, token):
        problem = self.live_id_token(token)
        with self.lock:
            self.pings.append({"accepted": problem is None, "problem": problem})
        if problem:
            return {"status": 401, "json": {"message": "the id token is not valid: " + problem}}
        value = b64url(hashlib.sha256(self.key + token.encode()).digest())
        return {"status": 200, "empty": True,
                "setCookies": ["%s=%s; Path=/; Secure; HttpOnly" % (ID_TOKEN_COOKIE, value)]}

    # The service.

    def answer(self, method, path, headers, body):
        """The answer to one request of the pool's listener (recorded and scripts taken by the caller)."""
        if method != "POST" or path != "/":
            return error("UnknownOperationException", "The pool answers POST / only.", 404)
        target = headers.get("X-Kexo-Target") or ""
        operations = dict(self.admin_operations(), **self.token_operations(), InitiateAuth=self.initiate_auth)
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

    def initiate_auth(self, request):
        flow = request.get("AuthFlow")
        client_id = request.get("ClientId")
        parameters = request.get("AuthParameters", {})
        if not isinstance(parameters, dict) or not all(isinstance(v, str) for v in parameters.values()):
            return error("SerializationException", "AuthParameters must map texts to texts.")
        if not isinstance(client_id, str) or not client_id:
            return error("InvalidParameterException", "1 validation error detected: Value null at 'clientId' "
                         "failed to satisfy constraint: Member must not be null")
        if not isinstance(flow, str) or flow not in AUTH_FLOWS:
            return error("InvalidParameterException", "1 validation error detected: Value '%s' at 'authFlow' "
                         "failed to satisfy constraint: Member must satisfy enum value set: [%s]"
                         % (flow, ", ".join(AUTH_FLOWS)))
        if client_id != CLIENT_ID:
            return error("ResourceNotFoundException", "User pool client %s does not exist." % client_id)
        if flow not in SERVED_FLOWS:
            return error("InvalidParameterException", "%s flow not enabled for this client" % flow)
        if flow == "USER_PASSWORD_AUTH":
            for name in ("USERNAME", "PASSWORD"):
                if not parameters.get(name):
                    return error("InvalidParameterException", "Missing required parameter " + name)
            user = self.credentials()[0]
            if parameters["USERNAME"] != user or parameters["PASSWORD"] != self.password_of(user):
                return error("NotAuthorizedException", "Incorrect username or password.")
            if self.is_disabled(user):
                return error("NotAuthorizedException", "User is disabled.")
            return success({"AuthenticationResult": self.tokens(user, client_id, True), "ChallengeParameters": {}})
        token = parameters.get("REFRESH_TOKEN")
        if not token:
            return error("InvalidParameterException", "Missing required parameter REFRESH_TOKEN")
        with self.lock:
            entry = self.refresh_tokens.get(token)
            entry = dict(entry) if entry else None
        if entry is None or entry["clientId"] != client_id:
            return error("NotAuthorizedException", "Invalid Refresh Token")
        if entry["revoked"]:
            return error("NotAuthorizedException", "Refresh Token has been revoked")
        if self.is_disabled(entry["user"]):
            return error("NotAuthorizedException", "User is disabled.")
        return success({"AuthenticationResult": self.tokens(entry["user"], client_id, False),
                        "ChallengeParameters": {}})

    # Control routes under /_sim/userpool.

    def control(self, method, path, request):
        """The result of a control route, or None for a route it does not have."""
        if path == "/_sim/userpool" and method == "GET":
            with self.lock:
                return {"lifetimeSeconds": self.lifetime, "idTokens": list(self.id_tokens),
                        "refreshTokens": [dict(v, token=k) for k, v in self.refresh_tokens.items()],
                        "pings": list(self.pings), "user": self.user_state()}
        if path == "/_sim/userpool/requests" and method == "GET":
            with self.lock:
                return {"requests": list(self.requests)}
        if path == "/_sim/userpool/users":
            return self.listing_control(method, request)
        if path == "/_sim/userpool/signing":
            # The signer that requests of signed operations must match; a reset restores the defaults.
            return self.signing.configure(request) if method == "POST" else self.signing.settings()
        if path == "/_sim/userpool/config" and method == "POST":
            lifetime = request.get("tokenLifetimeSeconds", DEFAULT_LIFETIME)
            if not isinstance(lifetime, int) or isinstance(lifetime, bool):
                raise ValueError("tokenLifetimeSeconds takes a whole number")
            with self.lock:
                self.lifetime = lifetime
            return {"ok": True}
        if path == "/_sim/userpool/revoke" and method == "POST":
            with self.lock:
                entry = self.refresh_tokens.get(request.get("refreshToken"))
                if entry:
                    entry["revoked"] = True
            return {"ok": True, "known": entry is not None}
        if path == "/_sim/userpool/script" and method == "POST":
            answers = request.get("answers", [])
            if not isinstance(answers, list) or not all(isinstance(a, dict) for a in answers):
                raise ValueError("answers takes a list of objects")
            with self.lock:
                self.scripts = list(answers)
                self.repeat = bool(request.get("repeat", False))
            return {"ok": True}
        if path == "/_sim/userpool/issue" and method == "POST":
            # Tokens for the pages' user without a request of the service (for tests that start signed in).
            return self.tokens(self.credentials()[0], CLIENT_ID, True)
        return None

    def refresh_token_for(self, user):
        """A refresh token for the pages' sign-in of |user|, as the portal's user-pool sign-in gets one."""
        return self.tokens(user, CLIENT_ID, True)["RefreshToken"]

    # Administrator operations and the user's own password change, in memory for the pages' user and pool. The
    # other operations of the service answer only from scripts.

    def admin_operations(self):
        return {"AdminGetUser": self.admin_get_user, "AdminDisableUser": self.admin_disable_user,
                "AdminEnableUser": self.admin_enable_user, "AdminUserGlobalSignOut": self.admin_global_sign_out,
                "ChangePassword": self.change_password, "CreateGroup": self.create_group,
                "AdminAddUserToGroup": self.admin_add_user_to_group,
                "AdminListGroupsForUser": self.admin_list_groups_for_user}

    def reset_admin(self):
        """Called under the lock by reset()."""
        now = self.clock()
        self.access_ids = {}  # user -> ids ("jti") of the access tokens issued to it
        self.revoked_access = set()
        self.user = {"password": None, "enabled": True, "created": now, "modified": now}
        self.groups = {}  # name -> group record, in creation order
        self.memberships = []  # names of the groups the user is in, in joining order

    def user_state(self):
        """Called under the lock."""
        return {"enabled": self.user["enabled"], "passwordChanged": self.user["password"] is not None,
                "groups": list(self.memberships)}

    def password_of(self, user):
        with self.lock:
            changed = self.user["password"]
        return changed if changed is not None else self.credentials()[1]

    def is_disabled(self, user):
        with self.lock:
            return user == self.credentials()[0] and not self.user["enabled"]

    def in_pool(self, request):
        pool = request.get("UserPoolId")
        if pool != POOL_ID:
            return error("ResourceNotFoundException", "User pool %s does not exist." % pool)
        return None

    def the_user(self, request):
        """The error answer when the request does not name the pages' user of the pool, else None."""
        problem = self.in_pool(request)
        if problem is None and request.get("Username") != self.credentials()[0]:
            problem = error("UserNotFoundException", "User does not exist.")
        return problem

    def touch(self, **changes):
        with self.lock:
            self.user.update(changes, modified=self.clock())

    def admin_get_user(self, request):
        problem = self.the_user(request)
        if problem:
            return problem
        user = self.credentials()[0]
        with self.lock:
            record = dict(self.user)
        subject = str(uuid.uuid5(uuid.NAMESPACE_URL, "quorvel-sim-user:" + user))
        attributes = [{"Name": "sub", "Value": subject}, {"Name": "email", "Value": user + "@quorvel.example"},
                      {"Name": "email_verified", "Value": "true"}]
        return success({"Username": user, "UserAttributes": attributes, "UserCreateDate": record["created"],
                        "UserLastModifiedDate": record["modified"], "Enabled": record["enabled"],
                        "UserStatus": "CONFIRMED"})

    def admin_disable_user(self, request):
        problem = self.the_user(request)
        if problem:
            return problem
        self.touch(enabled=False)
        return success({})

    def admin_enable_user(self, request):
        problem = self.the_user(request)
        if problem:
            return problem
        self.touch(enabled=True)
        return success({})

    def admin_global_sign_out(self, request):
        problem = self.the_user(request)
        if problem:
            return problem
        user = self.credentials()[0]
        with self.lock:
            for entry in self.refresh_tokens.values():
                if entry["user"] == user:
                    entry["revoked"] = True
            self.revoked_access.update(self.access_ids.get(user, []))
        return success({})

    def access_problem(self, token):
        """Why |token| is no live access token of the pages' user, or None."""
        claims = self.claims_of(token if isinstance(token, str) else "")
        if claims is None or claims.get("token_use") != "access" or claims.get("iss") != self.issuer:
            return "Invalid Access Token"
        with self.lock:
            revoked = claims.get("jti") in self.revoked_access
        if revoked:
            return "Access Token has been revoked"
        exp = claims.get("exp")
        if not isinstance(exp, (int, float)) or exp <= self.clock():
            return "Access Token has expired"
        if claims.get("username") != self.credentials()[0]:
            return "Invalid Access Token"
        return None

    def change_password(self, request):
        problem = self.access_problem(request.get("AccessToken"))
        if problem:
            return error("NotAuthorizedException", problem)
        user = self.credentials()[0]
        if self.is_disabled(user):
            return error("NotAuthorizedException", "User is disabled.")
        proposed = request.get("ProposedPassword")
        if not isinstance(proposed, str) or not proposed:
            return error("InvalidParameterException", "1 validation error detected: Value at 'proposedPassword' "
                         "failed to satisfy constraint: Member must not be null")
        if request.get("PreviousPassword") != self.password_of(user):
            return error("NotAuthorizedException", "Incorrect username or password.")
        self.touch(password=proposed)
        return success({})

    def create_group(self, request):
        problem = self.in_pool(request)
        if problem:
            return problem
        name = request.get("GroupName")
        if not isinstance(name, str) or not name:
            return error("InvalidParameterException", "1 validation error detected: Value at 'groupName' failed "
                         "to satisfy constraint: Member must not be null")
        now = self.clock()
        group = {"GroupName": name, "UserPoolId": POOL_ID, "CreationDate": now, "LastModifiedDate": now}
        for key in ("Description", "RoleArn", "Precedence"):
            if key in request:
                group[key] = request[key]
        with self.lock:
            if name in self.groups:
                return error("GroupExistsException", "A group with the name already exists.")
            self.groups[name] = group
        return success({"Group": group})

    def admin_add_user_to_group(self, request):
        problem = self.the_user(request)
        if problem:
            return problem
        with self.lock:
            known = request.get("GroupName") in self.groups
            if known and request["GroupName"] not in self.memberships:
                self.memberships.append(request["GroupName"])
        return success({}) if known else error("ResourceNotFoundException", "Group not found.")

    def admin_list_groups_for_user(self, request):
        problem = self.the_user(request)
        if problem:
            return problem
        limit = request.get("Limit", 60)
        token = request.get("NextToken")
        if not isinstance(limit, int) or isinstance(limit, bool) or not 1 <= limit <= 60:
            return error("InvalidParameterException", "Limit must be between 1 and 60.")
        try:
            start = int(b64url_decode(token).decode("ascii")) if token is not None else 0
        except (ValueError, TypeError):
            start = -1
        with self.lock:
            groups = [dict(self.groups[name]) for name in self.memberships]
        if not 0 <= start <= len(groups):
            return error("InvalidParameterException", "Invalid pagination token.")
        result = {"Groups": groups[start:start + limit]}
        if start + limit < len(groups):
            result["NextToken"] = b64url(str(start + limit).encode("ascii"))
        return success(result)

    # The user's own token operations (GetUser, GlobalSignOut by access token, RevokeToken by refresh token, all
    # unsigned) and the listings of users (ListUsers, ListUsersInGroup) over the users a control route adds, in pages
    # of "Limit".

    def token_operations(self):
        return {"GetUser": self.get_user, "GlobalSignOut": self.global_sign_out, "RevokeToken": self.revoke_token,
                "ListUsers": self.list_users, "ListUsersInGroup": self.list_users_in_group}

    def reset_listing(self):
        """Called under the lock by reset()."""
        self.listed = []  # the added users' records, in the order added, each with the names of its groups

    def listing_control(self, method, request):
        if method == "GET":
            with self.lock:
                return {"users": [{"username": u["Username"], "groups": list(u["groups"])} for u in self.listed]}
        users = request.get("users", [])
        if not isinstance(users, list) or not all(
                isinstance(u, dict) and isinstance(u.get("username"), str) and u["username"]
                and isinstance(u.get("groups", []), list) and all(isinstance(g, str) for g in u.get("groups", []))
                for u in users):
            raise ValueError("users takes a list of {\"username\": text, \"groups\": [text, ...]}")
        now = self.clock()
        with self.lock:
            known = set(u["Username"] for u in self.listed)
            for u in users:
                if u["username"] in known:
                    raise ValueError("the user %s is already added" % u["username"])
                known.add(u["username"])
            for u in users:
                subject = str(uuid.uuid5(uuid.NAMESPACE_URL, "quorvel-sim-user:" + u["username"]))
                self.listed.append({"Username": u["username"], "Attributes": [{"Name": "sub", "Value": subject}],
                                    "UserCreateDate": now, "UserLastModifiedDate": now, "Enabled": True,
                                    "UserStatus": "CONFIRMED", "groups": list(u.get("groups", []))})
            return {"ok": True, "count": len(self.listed)}

    def live_user(self, request):
        """The error answer unless the request's "AccessToken" is a live one of the enabled pages' user."""
        problem = self.access_problem(request.get("AccessToken"))
        if problem:
            return error("NotAuthorizedException", problem)
        if self.is_disabled(self.credentials()[0]):
            return error("NotAuthorizedException", "User is disabled.")
        return None

    def get_user(self, request):
        problem = self.live_user(request)
        if problem:
            return problem
        user = self.credentials()[0]
        subject = str(uuid.uuid5(uuid.NAMESPACE_URL, "quorvel-sim-user:" + user))
        return success({"Username": user, "UserAttributes": [
            {"Name": "sub", "Value": subject}, {"Name": "email", "Value": user + "@quorvel.example"},
            {"Name": "email_verified", "Value": "true"}]})

    def global_sign_out(self, request):
        problem = self.live_user(request)
        if problem:
            return problem
        user = self.credentials()[0]
        with self.lock:
            for entry in self.refresh_tokens.values():
                if entry["user"] == user:
                    entry["revoked"] = True
            self.revoked_access.update(self.access_ids.get(user, []))
        return success({})

    def revoke_token(self, request):
        token, client_id = request.get("Token"), request.get("ClientId")
        if not isinstance(token, str) or not token:
            return error("InvalidParameterException", "1 validation error detected: Value null at 'token' failed "
                         "to satisfy constraint: Member must not be null")
        if client_id != CLIENT_ID:
            return error("UnauthorizedException", "Invalid client id.")
        if self.claims_of(token) is not None:
            return error("UnsupportedTokenTypeException", "Only refresh tokens can be revoked.")
        with self.lock:
            entry = self.refresh_tokens.get(token)
            if entry is not None and entry["clientId"] != client_id:
                return error("UnauthorizedException", "The token was not issued to this client.")
            if entry is not None:
                entry["revoked"] = True
        # An unknown token is revoked already: nothing to say about it.
        return success({})

    def page_of(self, request, users, token_key):
        """One page of |users| as ListUsers answers it, its token under |token_key|."""
        limit = request.get("Limit", 60)
        if not isinstance(limit, int) or isinstance(limit, bool) or not 1 <= limit <= 60:
            return error("InvalidParameterException", "Limit must be between 1 and 60.")
        token = request.get(token_key)
        try:
            start = int(b64url_decode(token).decode("ascii")) if token is not None else 0
        except (ValueError, TypeError, AttributeError):
            start = -1
        if not 0 <= start <= len(users):
            return error("InvalidParameterException", "Invalid pagination token.")
        page = [dict((k, v) for k, v in u.items() if k != "groups") for u in users[start:start + limit]]
        result = {"Users": page}
        if start + limit < len(users):
            result[token_key] = b64url(str(start + limit).encode("ascii"))
        return success(result)

    def list_users(self, request):
        problem = self.in_pool(request)
        if problem:
            return problem
        with self.lock:
            users = list(self.listed)
        return self.page_of(request, users, "PaginationToken")

    def list_users_in_group(self, request):
        problem = self.in_pool(request)
        if problem:
            return problem
        group = request.get("GroupName")
        with self.lock:
            known = group in self.groups or any(group in u["groups"] for u in self.listed)
            users = [u for u in self.listed if group in u["groups"]]
        if not known:
            return error("ResourceNotFoundException", "Group not found.")
        return self.page_of(request, users, "NextToken")
