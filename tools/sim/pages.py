"""The portal's web pages and the SAML identity provider of the simulator.

They share the simulator's port and are told apart by the Host header: the portal's pages on PORTAL_HOST, the
service's SAML sign-in host SSO_HOST, the outside identity provider IDP_HOST and a site of nobody's, OTHER_HOST, for
frames and pages that must not drive the client. Every name ends in ".localhost", which resolves to loopback by
itself (GLib and curl both do so), and is in the simulator's server certificate. The portal's web API stays on
every other host, API_HOST among them.

The pages call the client through the page function invokeNative, as the portal does: "startNativeCatalog" after
a user-pool or SAML sign-in, "startStreamingRequest" for a session that is ready, "redirectToHome". A sign-in sets
an HttpOnly session cookie for the whole DOMAIN and makes a CSRF token; from then on the portal's web API expects
both (README.md).
"""

import base64
import hashlib
import html
import json
import secrets
import threading
from urllib.parse import parse_qsl, quote, urlsplit

import userpool

REGION = "us-west-2"
DOMAIN = "quorvel.localhost"
PORTAL_LABEL = "portal"
SSO_LABEL = "sso"
PORTAL_HOST = "%s.%s.%s" % (PORTAL_LABEL, REGION, DOMAIN)
API_HOST = "api.%s.%s" % (REGION, DOMAIN)
SSO_HOST = "%s.%s.%s" % (SSO_LABEL, REGION, DOMAIN)
IDP_HOST = "idp.localhost"
OTHER_HOST = "other.localhost"
HOSTNAMES = [PORTAL_HOST, API_HOST, SSO_HOST, IDP_HOST, OTHER_HOST]

SESSION_COOKIE = "kalvor-portal-session"
CSRF_HEADER = "x-kalvor-csrf-token"
STACK = "sim-stack"
FLEET = "sim-fleet"


def b64url_no_padding(data):
    return base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


def s256(verifier):
    return b64url_no_padding(hashlib.sha256(verifier.encode("utf-8")).digest())


def page(title, body, script=None, status=200):
    text = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title>" % html.escape(title)
    text += "<style>body{font-family:sans-serif;margin:40px;background:#f4f6f8}input{display:block;margin:8px 0;" \
            "padding:6px;width:320px}button{padding:8px 24px}</style></head><body>%s" % body
    if script:
        text += "<script>%s</script>" % script
    text += "</body></html>"
    return {"status": status, "body": text, "contentType": "text/html; charset=utf-8"}


def invoke(*messages):
    """A script that hands each message to invokeNative, in order, once the page is parsed."""
    return "".join("invokeNative(%s);" % json.dumps(m) for m in messages)


def bad_request():
    return page("400. Bad Request", "<div id='errorPage'><h1>400. Bad Request</h1>"
                "<p>The request could not be understood.</p></div>", status=400)


class Pages:
    """The pages' state: who signed in, the SAML starts and what the portal made of each SAML redirect."""

    def __init__(self, portal, port):
        self.portal = portal
        self.port = port
        self.lock = threading.Lock()
        self.reset()

    def url(self, host, path="/"):
        return "https://%s:%d%s" % (host, self.port, path)

    def ready(self):
        return {"portal": self.url(PORTAL_HOST), "api": self.url(API_HOST), "sso": self.url(SSO_HOST),
                "idp": self.url(IDP_HOST), "other": self.url(OTHER_HOST), "region": REGION, "domain": DOMAIN,
                "portalLabel": PORTAL_LABEL, "singleSignOnLabel": SSO_LABEL, "sessionCookie": SESSION_COOKIE,
                "csrfHeader": CSRF_HEADER}

    def reset(self):
        with self.lock:
            self.user = "sim-user"
            self.password = "sim-password"
            self.sign_ins = {}  # session cookie value -> {"user", "csrf", "via"}
            self.saml_starts = {}  # SAML session id -> PKCE challenge of its state
            self.artifacts = {}  # artifact -> SAML session id
            self.saml_log = []  # the portal's judgement of each SAML redirect, never the verifier itself
            self.visits = []
            self.pool_infos = {}  # session cookie value -> the UserPoolInfo its pages hand over

    def credentials(self):
        """The user and password that the user pool and the identity provider take."""
        with self.lock:
            return self.user, self.password

    def configure(self, request):
        with self.lock:
            self.user = request.get("user", self.user)
            self.password = request.get("password", self.password)

    def state(self):
        with self.lock:
            return {"signIns": [dict(v, cookie=k) for k, v in self.sign_ins.items()],
                    "samlStarts": sorted(self.saml_starts), "saml": list(self.saml_log), "visits": list(self.visits)}

    # Serving.

    @staticmethod
    def hostname(handler):
        host = handler.headers.get("Host", "")
        if host.startswith("["):
            return host[1:host.find("]")].lower()
        return host.rsplit(":", 1)[0].lower() if ":" in host else host.lower()

    def serve(self, handler, method, path, query, body):
        """The answer of a page host's route (an answer of sim.py's form), or None for the portal's web API."""
        host = self.hostname(handler)
        if host not in (PORTAL_HOST, SSO_HOST, IDP_HOST, OTHER_HOST):
            return None
        if host == PORTAL_HOST and (path.startswith("/api/") or path.startswith("/ctrl/")):
            return None
        with self.lock:
            self.visits.append({"host": host, "method": method, "path": path})
        items = parse_qsl(query, keep_blank_values=True)
        form = parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True) if method == "POST" else []
        if host == PORTAL_HOST:
            return self.portal_page(handler, method, path, items, form)
        if host == SSO_HOST:
            return self.sso_page(method, path, items)
        if host == IDP_HOST:
            return self.idp_page(method, path, items, form)
        return self.other_page(method, path)

    def signed_in(self, handler):
        cookies = {}
        for part in (handler.headers.get("Cookie") or "").split(";"):
            name, sep, value = part.strip().partition("=")
            if sep:
                cookies.setdefault(name, value)
        with self.lock:
            session = self.sign_ins.get(cookies.get(SESSION_COOKIE, ""))
            info = self.pool_infos.get(cookies.get(SESSION_COOKIE, ""))
        return dict(session, userPoolInfo=info) if session and info else session

    def sign_in(self, user, via):
        """A new portal session: its cookie (HttpOnly, for the whole domain) and its CSRF token, which the portal's
        web API expects from now on. A user-pool sign-in also gets the pool's refresh token, which the pages hand
        to the client as "UserPoolInfo"."""
        cookie = secrets.token_hex(16)
        csrf = secrets.token_hex(16)
        pool_info = None
        if via == "userpool" and getattr(self, "user_pool", None) is not None:
            pool_info = {"Username": user, "UserPoolId": userpool.POOL_ID, "ClientId": userpool.CLIENT_ID,
                         "RefreshToken": self.user_pool.refresh_token_for(user)}
        with self.lock:
            self.sign_ins[cookie] = {"user": user, "csrf": csrf, "via": via}
            if pool_info:
                self.pool_infos[cookie] = pool_info
        with self.portal.lock:
            self.portal.csrf = {"name": CSRF_HEADER, "value": csrf}
            self.portal.cookies = {SESSION_COOKIE: cookie}
        return "%s=%s; Domain=%s; Path=/; Secure; HttpOnly" % (SESSION_COOKIE, cookie, DOMAIN)

    def request_base(self, session):
        base = {"ApiEndpoint": self.url(API_HOST), "Region": REGION, "UserName": session["user"],
                "CSRFToken": {"TokenName": CSRF_HEADER, "TokenValue": session["csrf"]}}
        if session.get("userPoolInfo"):
            base["UserPoolInfo"] = dict(session["userPoolInfo"])
        return base

    def catalog_request(self, session):
        return dict(self.request_base(session), FleetName=FLEET, AuthHealthCheckTimerIntervalInMillis=300000,
                    SessionContext="sim-context")

    def streaming_request(self, session, endpoints):
        record = self.portal.session_record(secrets.token_hex(8), "ACTIVE")
        info = record["connectionInformation"]
        gateway = "wss://localhost:%d/mivo?%s" % (self.port, info["mivoConnectionAuthToken"])
        request = dict(self.request_base(session), GatewayEndpoint=gateway, SessionId=info["sessionId"],
                       TransportType="TCP", ApplicationId="app-1", IsImageBuilder=False, IsOnDemand=False,
                       SessionRemainingTimeInSeconds=3600, PlatformType="WINDOWS", SessionContext="sim-context")
        quic = self.portal.quic_endpoint()
        if quic:
            # The relay's UDP port; the websocket stays on the portal's port.
            request.update(TransportType="UDP", QuicEndpoint="%s?%s" % (quic, info["mivoConnectionAuthToken"]))
        if endpoints:
            if quic:
                transport, port = "udp", quic.rsplit(":", 1)[1]
            else:
                transport, port = "tcp", str(self.port)
            request["ExtendedMivoEndpoints"] = [
                {"Transport": transport, "Hostname": "localhost", "Port": port, "TcpHostname": "localhost",
                 "TcpPort": str(self.port), "GatewayType": "mivo", "IpVersion": "ipv4",
                 "AdditionalEndpointAttributes": {"authToken": info["mivoConnectionAuthToken"],
                                                  "routingPath": "/mivo"}}
                for _ in range(endpoints)]
        return request

    def portal_page(self, handler, method, path, items, form):
        query = dict(items)
        if method == "GET" and path.startswith("/stack/"):
            # A stack's start URL: its sign-in is the user pool's.
            return {"status": 302, "headers": {"Location": "/userpools#/signin?stack=" + quote(path[7:])},
                    "empty": True}
        if method == "GET" and path == "/userpools":
            return self.user_pool_form(None)
        if method == "POST" and path == "/userpools/signin":
            fields = dict(form)
            with self.lock:
                accepted = fields.get("username") == self.user and fields.get("password") == self.password
            if not accepted:
                return self.user_pool_form("The user name or password is incorrect.")
            cookie = self.sign_in(fields["username"], "userpool")
            return {"status": 302, "headers": {"Location": "/catalog"}, "setCookies": [cookie], "empty": True}
        if method == "GET" and path == "/multi-stack":
            return page("Choose a stack", "<h1>Choose a stack</h1><ul><li><a href='/stack/sim-stack'>sim-stack</a>"
                        "</li><li><a href='/stack/other-stack'>other-stack</a></li></ul>")
        if method == "GET" and path == "/bad-request":
            return bad_request()
        if method == "GET" and path == "/password":
            # A page behind HTTP authentication: the client has no credential to give.
            page_401 = page("Password", "<h1>A password is needed</h1>", status=401)
            page_401["headers"] = {"WWW-Authenticate": 'Basic realm="sim"'}
            return page_401
        if method == "GET" and path == "/never":
            return page("Waiting", "<h1>Preparing your session</h1>")
        if method == "GET" and path == "/malformed":
            return page("Malformed", "<h1>Malformed messages</h1>", invoke(
                {"version": 1, "payload": {}},
                {"name": "", "payload": {}},
                {"name": "StartNativeCatalog", "payload": {}},
                {"name": "startNativeCatalog", "version": "one", "payload": {}},
                {"name": "startNativeCatalog", "payload": "not an object"},
                {"name": "startNativeCatalog", "payload": {"CSRFToken": {"TokenName": "x"}}},
                {"name": "startStreamingRequest", "payload": {"TransportType": "udp"}},
                {"name": "redirectToHome", "payload": {"url": "https://example.invalid/"}}))
        if method == "GET" and path == "/saml2":
            return self.saml_redirect(handler, items)
        if method == "GET" and path == "/framed":
            frame_host = OTHER_HOST if query.get("frame") == "other" else PORTAL_HOST
            return page("Framed", "<h1>A page with a frame</h1><iframe width='600' height='200' src='%s'></iframe>"
                        % html.escape(self.url(frame_host, "/frame")))
        if method == "GET" and path == "/frame":
            return self.frame_page(PORTAL_HOST)
        session = self.signed_in(handler)
        if method == "GET" and path in ("/catalog", "/streaming", "/redirect"):
            if session is None:
                return {"status": 302, "headers": {"Location": "/userpools#/signin"}, "empty": True}
            if path == "/catalog":
                return page("Catalog", "<h1>Opening your catalog</h1>",
                            invoke({"name": "startNativeCatalog", "version": 1,
                                    "payload": self.catalog_request(session)}))
            if path == "/streaming":
                endpoints = int(query.get("endpoints", "0"))
                return page("Streaming", "<h1>Starting your session</h1>",
                            invoke({"name": "startStreamingRequest", "version": 1,
                                    "payload": self.streaming_request(session, endpoints)}))
            return page("Signed out", "<h1>Signed out</h1>",
                        invoke({"name": "redirectToHome", "payload": query.get("to", "")}))
        return page("Not found", "<h1>404</h1>", status=404)

    def user_pool_form(self, problem):
        body = "<h1>Sign in</h1>"
        if problem:
            body += "<p id='problem'>%s</p>" % html.escape(problem)
        body += ("<form method='post' action='/userpools/signin'><input type='hidden' id='stack' name='stack'>"
                 "<label>User name<input id='username' name='username' autocomplete='off' autofocus></label>"
                 "<label>Password<input id='password' name='password' type='password'></label>"
                 "<button id='signin' type='submit'>Sign in</button></form>")
        script = "document.getElementById('stack').value = (location.hash.split('stack=')[1] || '%s');" % STACK
        return page("Sign in", body, script)

    def frame_page(self, host):
        # What a frame of |host| asks of the client; the portal's own frames may, any other site's may not.
        session = {"user": "frame-of-" + host, "csrf": "frame-csrf"}
        return page("Frame", "<p>frame of %s</p>" % html.escape(host),
                    invoke({"name": "startNativeCatalog", "version": 1,
                            "payload": dict(self.catalog_request(session), FleetName="frame-of-" + host)}))

    def other_page(self, method, path):
        if method == "GET" and path == "/frame":
            return self.frame_page(OTHER_HOST)
        if method == "GET" and path == "/plain":
            session = {"user": "other-site", "csrf": "other-csrf"}
            return page("Another site", "<h1>Not the portal</h1>",
                        invoke({"name": "startNativeCatalog", "version": 1,
                                "payload": dict(self.catalog_request(session), FleetName="other-site")}))
        return page("Another site", "<h1>Another site</h1>")

    # SAML.

    def sso_page(self, method, path, items):
        """The service's SAML sign-in host: a start URL with "sessionid" and the client's "state" (the URL-safe
        base64 of "pkcecode=<S256 challenge>&sessionid=<the same id>") goes on to the identity provider."""
        if method != "GET" or path != "/saml/start":
            return page("Not found", "<h1>404</h1>", status=404)
        query = dict(items)
        session_id = query.get("sessionid", "")
        state = query.get("state", "")
        try:
            text = base64.urlsafe_b64decode(state + "=" * (-len(state) % 4)).decode("utf-8")
            fields = dict(parse_qsl(text, keep_blank_values=True, strict_parsing=True))
        except ValueError:
            return bad_request()
        if not session_id or fields.get("sessionid") != session_id or not fields.get("pkcecode"):
            return bad_request()
        with self.lock:
            self.saml_starts[session_id] = fields["pkcecode"]
        return {"status": 302, "headers": {"Location": self.url(IDP_HOST, "/login?request=" + quote(session_id))},
                "empty": True}

    def idp_page(self, method, path, items, form):
        """The outside identity provider: a login form, then the browser is sent back to the client with the
        "quorvel:" launch URL of a "saml2" URL on the portal host."""
        if path != "/login":
            return page("Not found", "<h1>404</h1>", status=404)
        if method == "GET":
            request = dict(items).get("request", "")
            return page("Identity provider", "<h1>Organisation sign-in</h1><form method='post' action='/login'>"
                        "<input type='hidden' name='request' value='%s'>"
                        "<input name='username'><input name='password' type='password'>"
                        "<button type='submit'>Sign in</button></form>" % html.escape(request, quote=True))
        fields = dict(form)
        with self.lock:
            known = fields.get("request", "") in self.saml_starts
            accepted = known and fields.get("username") == self.user and fields.get("password") == self.password
            artifact = secrets.token_hex(12)
            if accepted:
                self.artifacts[artifact] = fields["request"]
        if not accepted:
            return bad_request()
        redirect = self.url(PORTAL_HOST, "/saml2?SAMLart=" + artifact)
        launch = "quorvel:" + base64.b64encode(redirect.encode("utf-8")).decode("ascii")
        return {"status": 302, "headers": {"Location": launch}, "empty": True}

    def saml_redirect(self, handler, items):
        """The redirect loaded in the client: accepted only with one "pkceCodeVerifier" whose S256 is the state's
        challenge and the same "sessionid" as the start; then the user is signed in and the catalog opens."""
        verifiers = [v for k, v in items if k == "pkceCodeVerifier"]
        session_ids = [v for k, v in items if k == "sessionid"]
        artifact = dict(items).get("SAMLart", "")
        with self.lock:
            session_id = self.artifacts.get(artifact)
            challenge = self.saml_starts.get(session_id) if session_id else None
            verdict = {"artifactKnown": session_id is not None,
                       "oneVerifier": len(verifiers) == 1, "oneSessionId": len(session_ids) == 1,
                       "sessionMatches": session_ids == [session_id],
                       "verifierMatches": len(verifiers) == 1 and challenge is not None
                       and s256(verifiers[0]) == challenge}
            verdict["accepted"] = all(verdict.values())
            self.saml_log.append(verdict)
            if verdict["accepted"]:
                del self.artifacts[artifact]
        if not verdict["accepted"]:
            return bad_request()
        cookie = self.sign_in(self.user, "saml")
        with self.lock:
            session = next(v for k, v in self.sign_ins.items() if cookie.startswith(SESSION_COOKIE + "=" + k))
        answer = page("Signed in", "<h1>Signed in</h1>",
                      invoke({"name": "startNativeCatalog", "version": 1, "payload": self.catalog_request(session)}))
        answer["setCookies"] = [cookie]
        return answer


def control(pages, method, path, request):
    """The pages' control routes; None for a route they do not have."""
    if path == "/_sim/pages" and method == "GET":
        return pages.state()
    if path == "/_sim/pages/config" and method == "POST":
        pages.configure(request)
        return {"ok": True}
    return None
