"""The simulator's identity pool beside the user pool on its listener: the unsigned identity and credential
operations, the signed listing and deletion under the signature check, paging, errors and scripted answers. Requests
are signed here by the tests' one Python signer."""

import json
import os
import sys
import time
import unittest

from test_pages import Sim

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import signing  # noqa: E402

PREFIX = "TazuOstrelIdentityService."
JSON11 = "application/x-kexo-json-1.1"


def signed_headers(host, operation, body, **settings):
    s = dict(dict(signing.DEFAULTS, region="us-west-2", service="ostrel-identity"), **settings)
    headers = [("Host", host), ("Content-Type", JSON11), ("X-Kexo-Target", PREFIX + operation)]
    case = {"method": "POST", "path": "/", "region": s["region"], "service": s["service"], "akid": s["accessKeyId"],
            "secret": s["secretAccessKey"], "token": s["sessionToken"],
            "date": time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()), "signature_type": 0, "algorithm": 0,
            "body": body.hex(), "headers": headers, "unsigned_headers": [], "omit_session_token": False,
            "signed_body_value": "", "signed_body_header": False, "normalize": True, "double_encode": True,
            "expiration": 0}
    added = [(bytes.fromhex(k).decode(), bytes.fromhex(v).decode()) for k, v in signing.ORACLE.sign(case)["headers"]]
    return dict(headers[1:] + added)


class IdentityPoolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim()
        cls.pool = cls.sim.ready["identityPool"]
        cls.endpoint = cls.pool["endpoint"]
        cls.host = cls.endpoint.split("//", 1)[1]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("POST", "reset")

    def call(self, operation, record, signed=False, **settings):
        """(status, headers, body as JSON) of one call, signed with the default signer or |settings|."""
        body = json.dumps(record).encode()
        headers = signed_headers(self.host, operation, body, **settings) if signed else \
            {"Content-Type": JSON11, "X-Kexo-Target": PREFIX + operation}
        status, answer_headers, text = self.sim.get(self.endpoint + "/", "POST", body, headers)
        return status, answer_headers, json.loads(text) if text else None

    def recorded(self):
        return self.sim.control("GET", "identitypool/requests")["requests"]

    def test_the_ready_line_names_the_pool_beside_the_user_pool(self):
        self.assertEqual(self.pool["endpoint"], self.sim.ready["identityProvider"]["endpoint"])
        self.assertEqual(self.pool["region"], "us-west-2")
        self.assertTrue(self.pool["identityPoolId"].startswith("us-west-2:"))

    def test_an_identity_its_credentials_and_token_unsigned(self):
        logins = {"idp.example.test": "login-token"}
        status, _, first = self.call("GetId", {"IdentityPoolId": self.pool["identityPoolId"], "Logins": logins})
        self.assertEqual(status, 200)
        _, _, again = self.call("GetId", {"IdentityPoolId": self.pool["identityPoolId"], "Logins": logins})
        self.assertEqual(first["IdentityId"], again["IdentityId"], "the same logins, the same identity")
        status, _, answer = self.call("GetCredentialsForIdentity", {"IdentityId": first["IdentityId"],
                                                                    "Logins": logins})
        self.assertEqual(status, 200)
        credentials = answer["Credentials"]
        self.assertEqual(sorted(credentials), ["AccessKeyId", "Expiration", "SecretKey", "SessionToken"])
        self.assertGreater(credentials["Expiration"], time.time())
        status, _, token = self.call("GetOpenIdToken", {"IdentityId": first["IdentityId"]})
        self.assertEqual(status, 200)
        self.assertTrue(token["Token"])
        self.assertEqual([r["signed"] for r in self.recorded()], [False] * 4)
        # The user pool's own operations still reach the user pool on the same listener.
        status, _, _ = self.sim.get(self.endpoint + "/", "POST", b"{}", {
            "Content-Type": JSON11, "X-Kexo-Target": "TazuOstrelIdentityProviderService.InitiateAuth"})
        self.assertEqual(status, 400)
        self.assertEqual(len(self.recorded()), 4)

    def test_errors_are_json_1_1(self):
        cases = [
            ("GetId", {"IdentityPoolId": "us-west-2:nothing"}, False, "ResourceNotFoundException"),
            ("GetId", {}, False, "InvalidParameterException"),
            ("GetCredentialsForIdentity", {"IdentityId": "us-west-2:nobody"}, False, "ResourceNotFoundException"),
            ("GetId", {"IdentityPoolId": "p", "Logins": {"a": 1}}, False, "SerializationException"),
            ("ListIdentityPools", {}, True, "InvalidParameterException"),
            ("DescribeNothing", {}, True, "UnknownOperationException"),
        ]
        for operation, record, signed, code in cases:
            with self.subTest(operation=operation, code=code):
                status, headers, body = self.call(operation, record, signed)
                self.assertEqual(status, 400)
                self.assertEqual(headers["x-kexon-errortype"], [code])
                self.assertEqual(body["__type"], code)
                self.assertIn("message", body)

    def test_signed_listing_pages_and_deletion(self):
        self.sim.control("POST", "identitypool/pools", {"names": ["two", "three"]})
        status, _, page = self.call("ListIdentityPools", {"MaxResults": 2}, signed=True)
        self.assertEqual(status, 200)
        self.assertEqual(len(page["IdentityPools"]), 2)
        status, _, last = self.call("ListIdentityPools", {"MaxResults": 2, "NextToken": page["NextToken"]},
                                    signed=True)
        self.assertEqual([p["IdentityPoolName"] for p in last["IdentityPools"]], ["three"])
        self.assertNotIn("NextToken", last)
        status, _, _ = self.call("DeleteIdentityPool", {"IdentityPoolId": self.pool["identityPoolId"]}, signed=True)
        self.assertEqual(status, 200)
        status, _, body = self.call("DeleteIdentityPool", {"IdentityPoolId": self.pool["identityPoolId"]},
                                    signed=True)
        self.assertEqual((status, body["__type"]), (400, "ResourceNotFoundException"))
        for entry in self.recorded():
            self.assertEqual((entry["signed"], entry["signatureHeld"]), (True, True))
            self.assertNotIn("Signature=", json.dumps(entry["headers"]))

    def test_signed_operations_need_a_signature_that_holds(self):
        cases = [
            ({}, False, "MissingAuthenticationTokenException"),
            ({"secretAccessKey": "wrong"}, True, "InvalidSignatureException"),
            ({"accessKeyId": "AKIDOTHER"}, True, "UnrecognizedClientException"),
            ({"service": "ostrel-idp"}, True, "InvalidSignatureException"),
        ]
        for settings, signed, code in cases:
            with self.subTest(code=code, settings=settings):
                self.sim.control("POST", "reset")
                status, _, body = self.call("ListIdentityPools", {"MaxResults": 5}, signed=signed, **settings)
                self.assertEqual((status, body["__type"]), (403, code))
                entry = self.recorded()[-1]
                self.assertEqual(entry["signed"], signed)
                self.assertEqual(entry["signatureHeld"], False if signed else None)
        # The control route changes the signer expected.
        self.sim.control("POST", "reset")
        self.assertEqual(self.sim.control("POST", "identitypool/signing", {"secretAccessKey": "wrong"})["service"],
                         "ostrel-identity")
        status, _, _ = self.call("ListIdentityPools", {"MaxResults": 5}, signed=True, secretAccessKey="wrong")
        self.assertEqual(status, 200)

    def test_scripted_answers_come_first(self):
        self.sim.control("POST", "identitypool/script", {"answers": [
            {"status": 503, "json": {"__type": "ServiceUnavailable"}}]})
        status, _, _ = self.call("GetId", {"IdentityPoolId": self.pool["identityPoolId"]})
        self.assertEqual(status, 503)
        status, _, _ = self.call("GetId", {"IdentityPoolId": self.pool["identityPoolId"]})
        self.assertEqual(status, 200)
        self.assertEqual([r["status"] for r in self.recorded()], [503, 200])


if __name__ == "__main__":
    unittest.main()
