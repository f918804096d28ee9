"""The simulator's user pool on its own HTTPS listener, driven with http.client and ssl: InitiateAuth's two flows and
their tokens, the JSON 1.1 errors, scripted answers, the recording, the portal's ping with an id token, the pages'
"UserPoolInfo" and the profile script's endpoint setting. One simulator serves every test; each test resets it."""

import base64
import json
import os
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from test_pages import Sim, messages

HERE = os.path.dirname(os.path.abspath(__file__))
PROFILE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "scripts", "sim-profile.py")
TARGET = "TazuOstrelIdentityProviderService.InitiateAuth"
JSON11 = "application/x-kexo-json-1.1"


def claims(token):
    body = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(body + "=" * (-len(body) % 4)))


class UserPoolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim()
        cls.pool = cls.sim.ready["identityProvider"]
        cls.endpoint = cls.pool["endpoint"]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("POST", "reset")

    def call(self, record, target=TARGET, content_type=JSON11):
        """One InitiateAuth-like call: (status, header fields, the body as JSON)."""
        headers = {"Content-Type": content_type}
        if target is not None:
            headers["X-Kexo-Target"] = target
        status, fields, text = self.sim.get(self.endpoint + "/", "POST", json.dumps(record), headers)
        return status, fields, json.loads(text) if text else None

    def password_auth(self, user="sim-user", password="sim-password", client=None):
        return self.call({"AuthFlow": "USER_PASSWORD_AUTH", "ClientId": client or self.pool["clientId"],
                          "AuthParameters": {"USERNAME": user, "PASSWORD": password}})

    def refresh_auth(self, token, client=None):
        return self.call({"AuthFlow": "REFRESH_TOKEN_AUTH", "ClientId": client or self.pool["clientId"],
                          "AuthParameters": {"REFRESH_TOKEN": token}})

    def test_its_own_host_in_the_ready_line(self):
        parts = urllib.parse.urlsplit(self.endpoint)
        self.assertEqual((parts.scheme, parts.hostname, parts.path), ("https", "localhost", ""))
        self.assertNotEqual(parts.port, self.sim.ready["port"])
        self.assertEqual(self.pool["region"], "us-west-2")
        self.assertTrue(self.pool["userPoolId"].startswith("us-west-2_"))
        self.assertTrue(self.pool["clientId"])
        # The portal's port does not answer the service.
        status, _, _ = self.sim.get(self.sim.ready["portal"]["api"], "POST", "{}", {"X-Kexo-Target": TARGET})
        self.assertEqual(status, 404)

    def test_both_flows_issue_signed_tokens_with_the_lifetime_set(self):
        self.sim.control("POST", "userpool/config", {"tokenLifetimeSeconds": 120})
        status, fields, record = self.password_auth()
        self.assertEqual((status, fields["content-type"]), (200, [JSON11]))
        first = record["AuthenticationResult"]
        self.assertEqual(set(first), {"AccessToken", "ExpiresIn", "TokenType", "IdToken", "RefreshToken"})
        self.assertEqual((first["ExpiresIn"], first["TokenType"]), (120, "Bearer"))
        self.sim.control("POST", "userpool/config", {"tokenLifetimeSeconds": 900})
        status, _, record = self.refresh_auth(first["RefreshToken"])
        self.assertEqual(status, 200)
        second = record["AuthenticationResult"]
        self.assertEqual(set(second), {"AccessToken", "ExpiresIn", "TokenType", "IdToken"}, "no new refresh token")
        self.assertEqual(second["ExpiresIn"], 900)
        for result, lifetime in ((first, 120), (second, 900)):
            for key, use in (("IdToken", "id"), ("AccessToken", "access")):
                with self.subTest(key=key, lifetime=lifetime):
                    header = json.loads(base64.urlsafe_b64decode(result[key].split(".")[0] + "=="))
                    self.assertEqual(header["alg"], "HS256")
                    body = claims(result[key])
                    self.assertEqual((body["token_use"], body["exp"] - body["iat"]), (use, lifetime))
                    self.assertLessEqual(abs(body["iat"] - time.time()), 60)
        self.assertNotEqual(first["IdToken"], second["IdToken"])
        self.assertEqual(claims(second["IdToken"])["aud"], self.pool["clientId"])
        state = self.sim.control("GET", "userpool")
        self.assertEqual(state["idTokens"], [first["IdToken"], second["IdToken"]])
        self.assertEqual(state["lifetimeSeconds"], 900)
        self.sim.control("POST", "reset")
        self.assertEqual(self.refresh_auth(first["RefreshToken"])[0], 400, "a reset forgets refresh tokens")
        self.assertEqual(self.sim.control("GET", "userpool")["lifetimeSeconds"], 3600)

    def test_errors_carry_their_code_in_the_header_and_the_body(self):
        refresh = self.password_auth()[2]["AuthenticationResult"]["RefreshToken"]
        revoked = self.password_auth()[2]["AuthenticationResult"]["RefreshToken"]
        self.assertEqual(self.sim.control("POST", "userpool/revoke", {"refreshToken": revoked}),
                         {"ok": True, "known": True})
        client = self.pool["clientId"]

        def flow(name, **parameters):
            return {"AuthFlow": name, "ClientId": client, "AuthParameters": parameters}

        cases = [
            ("wrong password", flow("USER_PASSWORD_AUTH", USERNAME="sim-user", PASSWORD="nope"), {},
             "NotAuthorizedException", "Incorrect username or password."),
            ("unknown user", flow("USER_PASSWORD_AUTH", USERNAME="someone", PASSWORD="sim-password"), {},
             "NotAuthorizedException", "Incorrect username or password."),
            ("no password", flow("USER_PASSWORD_AUTH", USERNAME="sim-user"), {},
             "InvalidParameterException", "Missing required parameter PASSWORD"),
            ("revoked refresh token", flow("REFRESH_TOKEN_AUTH", REFRESH_TOKEN=revoked), {},
             "NotAuthorizedException", "Refresh Token has been revoked"),
            ("unknown refresh token", flow("REFRESH_TOKEN_AUTH", REFRESH_TOKEN="x" + refresh), {},
             "NotAuthorizedException", "Invalid Refresh Token"),
            ("no refresh token", flow("REFRESH_TOKEN_AUTH"), {},
             "InvalidParameterException", "Missing required parameter REFRESH_TOKEN"),
            ("unknown client", dict(flow("REFRESH_TOKEN_AUTH", REFRESH_TOKEN=refresh), ClientId="other-client"), {},
             "ResourceNotFoundException", "User pool client other-client does not exist."),
            ("no client", {"AuthFlow": "REFRESH_TOKEN_AUTH", "AuthParameters": {"REFRESH_TOKEN": refresh}}, {},
             "InvalidParameterException", None),
            ("unknown flow", flow("MAGIC_AUTH"), {}, "InvalidParameterException", None),
            ("a flow not enabled", flow("USER_SRP_AUTH"), {},
             "InvalidParameterException", "USER_SRP_AUTH flow not enabled for this client"),
            ("another operation", flow("REFRESH_TOKEN_AUTH", REFRESH_TOKEN=refresh),
             {"target": "TazuOstrelIdentityProviderService.ForgotPassword"}, "UnknownOperationException",
             "Unknown operation: TazuOstrelIdentityProviderService.ForgotPassword"),
            ("no target", flow("REFRESH_TOKEN_AUTH", REFRESH_TOKEN=refresh), {"target": None},
             "UnknownOperationException", "Unknown operation: (none)"),
            ("plain JSON", flow("REFRESH_TOKEN_AUTH", REFRESH_TOKEN=refresh), {"content_type": "application/json"},
             "SerializationException", "Expected the content type " + JSON11),
        ]
        for what, record, options, code, message in cases:
            with self.subTest(what):
                status, fields, body = self.call(record, **options)
                self.assertEqual(status, 400)
                self.assertEqual(fields["x-kexon-errortype"], [code])
                self.assertEqual(fields["content-type"], [JSON11])
                self.assertEqual(set(body), {"__type", "message"})
                self.assertEqual(body["__type"], code)
                if message is not None:
                    self.assertEqual(body["message"], message)
        self.assertEqual(self.refresh_auth(refresh)[0], 200, "the other token still renews")
        self.assertEqual(self.sim.control("POST", "userpool/revoke", {"refreshToken": "unknown"})["known"], False)

    def test_scripted_answers_come_first_and_every_request_is_recorded(self):
        refresh = self.password_auth()[2]["AuthenticationResult"]["RefreshToken"]
        throttled = {"status": 400, "headers": {"X-Kexon-Errortype": "TooManyRequestsException"},
                     "json": {"__type": "TooManyRequestsException", "message": "slow down"}}
        self.sim.control("POST", "userpool/script", {"answers": [throttled, {"status": 503, "empty": True},
                                                                 {"delayMs": 300}]})
        status, fields, body = self.refresh_auth(refresh)
        self.assertEqual((status, fields["x-kexon-errortype"], body["__type"]),
                         (400, ["TooManyRequestsException"], "TooManyRequestsException"))
        self.assertEqual(self.refresh_auth(refresh)[:1], (503,))
        started = time.monotonic()
        status, _, body = self.refresh_auth(refresh)
        self.assertGreaterEqual(time.monotonic() - started, 0.3, "a delay alone still answers as unscripted")
        self.assertEqual(status, 200)
        self.assertIn("IdToken", body["AuthenticationResult"])
        self.assertEqual(self.refresh_auth(refresh)[0], 200, "then unscripted again")

        self.sim.control("POST", "userpool/script", {"answers": [{"never": True}]})
        raw = socket.create_connection(("127.0.0.1", urllib.parse.urlsplit(self.endpoint).port), timeout=0.5)
        tls = self.sim.context.wrap_socket(raw, server_hostname="localhost")
        tls.sendall(b"POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + JSON11.encode() +
                    b"\r\nX-Kexo-Target: " + TARGET.encode() + b"\r\nContent-Length: 2\r\n\r\n{}")
        with self.assertRaises(socket.timeout):
            tls.recv(1)
        tls.close()

        recorded = self.sim.control("GET", "userpool/requests")["requests"]
        self.assertEqual([r["status"] for r in recorded], [200, 400, 503, 200, 200, None])
        last = recorded[4]
        self.assertEqual((last["method"], last["path"]), ("POST", "/"))
        headers = {k.lower(): v for k, v in last["headers"]}
        self.assertEqual((headers["x-kexo-target"], headers["content-type"]), (TARGET, JSON11))
        self.assertEqual(last["json"], {"AuthFlow": "REFRESH_TOKEN_AUTH", "ClientId": self.pool["clientId"],
                                        "AuthParameters": {"REFRESH_TOKEN": refresh}})
        self.assertEqual(recorded[5]["json"], {})
        self.assertEqual(self.sim.control("GET", "requests")["requests"], [], "none is the portal's")

    def test_the_ping_takes_only_a_live_id_token_of_the_pool(self):
        ping = self.sim.ready["portal"]["api"] + "api/sping"
        result = self.password_auth()[2]["AuthenticationResult"]
        status, fields, _ = self.sim.get(ping, headers={"idToken": result["IdToken"]})
        self.assertEqual(status, 200)
        [cookie] = fields["set-cookie"]
        self.assertRegex(cookie, r"^kalvor-ostrel-id-token=[A-Za-z0-9_-]{20,}; Path=/; Secure; HttpOnly$")
        status, fields, _ = self.sim.get(ping)
        self.assertEqual((status, "set-cookie" in fields), (200, False), "without the header as before")

        self.sim.control("POST", "userpool/config", {"tokenLifetimeSeconds": -60})
        expired = self.refresh_auth(result["RefreshToken"])[2]["AuthenticationResult"]["IdToken"]
        header, body, signature = result["IdToken"].split(".")
        forged_claims = dict(claims(result["IdToken"]), exp=int(time.time()) + 86400)
        forged = ".".join([header, base64.urlsafe_b64encode(json.dumps(forged_claims).encode()).decode().rstrip("="),
                           signature])
        for what, token in (("expired", expired), ("an access token", result["AccessToken"]), ("forged", forged),
                            ("no JWT", "abc"), ("empty", "")):
            with self.subTest(what):
                status, fields, _ = self.sim.get(ping, headers={"idToken": token})
                self.assertEqual((status, "set-cookie" in fields), (401, False))
        pings = [r for r in self.sim.control("GET", "requests")["requests"] if r["path"] == "/api/sping"]
        self.assertEqual(len(pings), 7)
        self.assertIn(["idToken", result["IdToken"]], pings[0]["headers"])
        self.assertEqual([p["accepted"] for p in self.sim.control("GET", "userpool")["pings"]],
                         [True, False, False, False, False, False])

    def test_the_pages_hand_over_the_user_pool_info(self):
        portal = self.sim.pages["portal"].rstrip("/")
        form = urllib.parse.urlencode({"username": "sim-user", "password": "sim-password", "stack": "sim-stack"})
        _, fields, _ = self.sim.get(portal + "/userpools/signin", "POST", form,
                                    {"Content-Type": "application/x-www-form-urlencoded"})
        session = fields["set-cookie"][0].split(";")[0]
        infos = []
        for path in ("/catalog", "/streaming"):
            _, _, html = self.sim.get(portal + path, headers={"Cookie": session})
            infos.append(messages(html)[0]["payload"]["UserPoolInfo"])
        self.assertEqual(infos[0], infos[1])
        info = infos[0]
        self.assertEqual({k: v for k, v in info.items() if k != "RefreshToken"},
                         {"Username": "sim-user", "UserPoolId": self.pool["userPoolId"],
                          "ClientId": self.pool["clientId"]})
        status, _, body = self.refresh_auth(info["RefreshToken"], info["ClientId"])
        self.assertEqual(status, 200)
        self.assertEqual(claims(body["AuthenticationResult"]["IdToken"])["ostrel:username"], "sim-user")

    def test_the_profile_names_the_pool_and_the_simulators_ca(self):
        with tempfile.TemporaryDirectory() as home:
            subprocess.run(["/usr/bin/python3", PROFILE, json.dumps(self.sim.ready), home], check=True,
                           stdout=subprocess.DEVNULL, timeout=30)
            with open(os.path.join(home, "defaults", "com.quorvel.client.deployment.json")) as f:
                settings = json.load(f)
        self.assertEqual(settings["IdentityProviderEndpoint"], self.endpoint)
        self.assertEqual(settings["CAFile"], self.sim.ready["caFile"])


if __name__ == "__main__":
    unittest.main()
