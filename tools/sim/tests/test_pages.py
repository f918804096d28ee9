"""The simulator's portal pages and SAML identity provider, driven from Python over HTTPS.

Run with /usr/bin/python3 -m unittest discover -s tools/sim/tests. One simulator serves every test; each test
resets it first. The page hosts end in ".localhost"; the client below connects to 127.0.0.1 and names the host
in the TLS handshake and the Host header, as a browser resolving them to loopback does.
"""

import base64
import hashlib
import http.client
import json
import os
import re
import socket
import ssl
import subprocess
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(os.path.dirname(HERE), "sim.py")
LIMIT = 5.0


class Sim:
    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", SIM], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.ready = json.loads(self.process.stdout.readline())
        self.pages = self.ready["pages"]
        self.context = ssl.create_default_context(cafile=self.ready["caFile"])

    def get(self, url, method="GET", body=None, headers=None, binary=False):
        """One request to |url| on loopback: (status, headers as a dict of lists, body text or, |binary|, bytes)."""
        parts = urllib.parse.urlsplit(url)
        raw = socket.create_connection(("127.0.0.1", parts.port), timeout=LIMIT)
        connection = http.client.HTTPSConnection(parts.hostname, parts.port, context=self.context, timeout=LIMIT)
        connection.sock = self.context.wrap_socket(raw, server_hostname=parts.hostname)
        target = parts.path + ("?" + parts.query if parts.query else "")
        connection.request(method, target, body=body, headers=headers or {})
        answer = connection.getresponse()
        fields = {}
        for name, value in answer.getheaders():
            fields.setdefault(name.lower(), []).append(value)
        data = answer.read()
        text = data if binary else data.decode("utf-8")
        connection.close()
        return answer.status, fields, text

    def control(self, method, route, body=None):
        data = json.dumps(body) if body is not None else ("{}" if method == "POST" else None)
        status, _, text = self.get(self.ready["control"] + route, method, data)
        assert status == 200, text
        return json.loads(text)

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=LIMIT)


def messages(html):
    """The invokeNative messages of a page, in order."""
    return [json.loads(m) for m in re.findall(r"invokeNative\((.*?)\);", html)]


def b64url(data):
    return base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


class PagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("POST", "reset")
        self.portal = self.sim.pages["portal"].rstrip("/")

    def sign_in(self, password="sim-password"):
        form = urllib.parse.urlencode({"username": "sim-user", "password": password, "stack": "sim-stack"})
        return self.sim.get(self.portal + "/userpools/signin", "POST", form,
                            {"Content-Type": "application/x-www-form-urlencoded"})

    def test_the_user_pool_sign_in_sets_an_http_only_domain_cookie_and_guards_the_api(self):
        status, fields, _ = self.sim.get(self.portal + "/stack/sim-stack")
        self.assertEqual((status, fields["location"]), (302, ["/userpools#/signin?stack=sim-stack"]))
        self.assertEqual(self.sign_in("wrong")[0], 200, "a wrong password shows the form again")
        status, fields, _ = self.sign_in()
        self.assertEqual((status, fields["location"]), (302, ["/catalog"]))
        cookie = fields["set-cookie"][0]
        self.assertRegex(cookie, r"^kalvor-portal-session=[0-9a-f]{32}; Domain=quorvel\.localhost; Path=/; Secure; "
                                 r"HttpOnly$")
        session = cookie.split(";")[0]
        status, _, html = self.sim.get(self.portal + "/catalog", headers={"Cookie": session})
        [catalog] = messages(html)
        self.assertEqual(catalog["name"], "startNativeCatalog")
        request = catalog["payload"]
        self.assertEqual(request["ApiEndpoint"], self.sim.pages["api"])
        csrf = request["CSRFToken"]
        api = request["ApiEndpoint"] + "api/listCatalogs"
        self.assertEqual(self.sim.get(api, "POST", "{}")[0], 403, "neither cookie nor token")
        self.assertEqual(self.sim.get(api, "POST", "{}", {csrf["TokenName"]: csrf["TokenValue"]})[0], 403)
        status, _, _ = self.sim.get(api, "POST", "{}", {csrf["TokenName"]: csrf["TokenValue"], "Cookie": session})
        self.assertNotEqual(status, 403)

    def test_the_default_catalog_serves_the_icons_it_names(self):
        session = self.sign_in()[1]["set-cookie"][0].split(";")[0]
        _, _, html = self.sim.get(self.portal + "/catalog", headers={"Cookie": session})
        request = messages(html)[0]["payload"]
        csrf = request["CSRFToken"]
        status, _, body = self.sim.get(request["ApiEndpoint"] + "api/catalog",
                                       headers={csrf["TokenName"]: csrf["TokenValue"], "Cookie": session})
        self.assertEqual(status, 200, body)
        applications = [app for fleet in json.loads(body) for app in fleet["applications"]]
        self.assertTrue(applications)
        for app in applications:
            with self.subTest(app["name"]):
                status, fields, data = self.sim.get(app["iconURL"], binary=True)
                self.assertEqual((status, fields["content-type"]), (200, ["image/png"]))
                self.assertTrue(data.startswith(b"\x89PNG\r\n\x1a\n"))

    def test_streaming_pages_carry_the_gateway_and_their_endpoints(self):
        session = self.sign_in()[1]["set-cookie"][0].split(";")[0]
        _, _, html = self.sim.get(self.portal + "/streaming?endpoints=3", headers={"Cookie": session})
        [start] = messages(html)
        self.assertEqual(start["name"], "startStreamingRequest")
        payload = start["payload"]
        self.assertEqual(len(payload["ExtendedMivoEndpoints"]), 3)
        gateway = urllib.parse.urlsplit(payload["GatewayEndpoint"])
        self.assertEqual(dict(urllib.parse.parse_qsl(gateway.query))["sessionId"], payload["SessionId"])
        status, fields, _ = self.sim.get(self.portal + "/streaming")
        self.assertEqual((status, fields["location"]), (302, ["/userpools#/signin"]), "signed out")

    def start_saml(self, session_id, challenge, state_session_id=None):
        state = b64url(urllib.parse.urlencode({"pkcecode": challenge,
                                               "sessionid": state_session_id or session_id}).encode())
        query = urllib.parse.urlencode({"sessionid": session_id, "state": state})
        return self.sim.get(self.sim.pages["sso"].rstrip("/") + "/saml/start?" + query)

    def saml_redirect(self, session_id, verifier):
        """The identity provider's answer for a started sign-in: the "saml2" URL inside its "quorvel:" launch URL."""
        challenge = b64url(hashlib.sha256(verifier.encode()).digest())
        status, fields, _ = self.start_saml(session_id, challenge)
        self.assertEqual(status, 302)
        login = urllib.parse.urlsplit(fields["location"][0])
        request = dict(urllib.parse.parse_qsl(login.query))["request"]
        form = urllib.parse.urlencode({"request": request, "username": "sim-user", "password": "sim-password"})
        status, fields, _ = self.sim.get(fields["location"][0].split("?")[0], "POST", form)
        self.assertEqual(status, 302)
        launch = fields["location"][0]
        self.assertTrue(launch.startswith("quorvel:"))
        return base64.b64decode(launch[len("quorvel:"):]).decode()

    def test_the_saml_redirect_takes_only_the_verifier_of_its_state_and_the_same_session(self):
        self.assertEqual(self.start_saml("s1", "c")[0], 302)
        self.assertEqual(self.start_saml("s1", "c", "s2")[0], 400, "the state names another session")
        self.assertEqual(self.start_saml("", "c")[0], 400)
        verifier = "v" * 43
        cases = [
            ("the verifier and the session", [("pkceCodeVerifier", verifier), ("sessionid", "s1")], True),
            ("another verifier", [("pkceCodeVerifier", "w" * 43), ("sessionid", "s1")], False),
            ("another session", [("pkceCodeVerifier", verifier), ("sessionid", "s2")], False),
            ("no verifier", [("sessionid", "s1")], False),
            ("two verifiers", [("pkceCodeVerifier", verifier), ("pkceCodeVerifier", verifier),
                               ("sessionid", "s1")], False),
        ]
        for what, items, accepted in cases:
            with self.subTest(what):
                redirect = self.saml_redirect("s1", verifier)
                self.assertTrue(redirect.startswith(self.portal + "/saml2?SAMLart="))
                status, fields, html = self.sim.get(redirect + "&" + urllib.parse.urlencode(items))
                self.assertEqual(status, 200 if accepted else 400)
                if accepted:
                    self.assertEqual(messages(html)[0]["name"], "startNativeCatalog")
                    self.assertIn("HttpOnly", fields["set-cookie"][0])
                else:
                    self.assertIn("400. Bad Request", html)
        verdicts = self.sim.control("GET", "pages")["saml"]
        self.assertEqual([v["accepted"] for v in verdicts], [True, False, False, False, False])
        self.assertNotIn(verifier, json.dumps(verdicts), "the portal's log keeps no verifier")

    def test_other_pages(self):
        cases = [
            (self.portal + "/multi-stack", 200, []),
            (self.portal + "/bad-request", 400, []),
            (self.portal + "/never", 200, []),
            (self.portal + "/password", 401, []),
            (self.sim.pages["other"].rstrip("/") + "/plain", 200, ["startNativeCatalog"]),
        ]
        for url, status, names in cases:
            with self.subTest(url):
                got, _, html = self.sim.get(url)
                self.assertEqual(got, status)
                self.assertEqual([m["name"] for m in messages(html)], names)
        _, fields, _ = self.sim.get(self.portal + "/password")
        self.assertEqual(fields["www-authenticate"], ['Basic realm="sim"'])
        _, _, html = self.sim.get(self.portal + "/framed?frame=other")
        self.assertIn(self.sim.pages["other"].rstrip("/") + "/frame", html)
        _, _, html = self.sim.get(self.portal + "/malformed")
        self.assertGreater(len(messages(html)), 5)


if __name__ == "__main__":
    unittest.main()
