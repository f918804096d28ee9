"""The simulator's user pool checks the signature of every signed operation against the signer a control route sets,
records whether it held without keeping it, and serves the administrator's operations, ChangePassword and groups in
memory for the pages' user. Requests are signed here by the tests' one Python signer."""

import json
import os
import sys
import time
import unittest

from test_pages import Sim

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import signing  # noqa: E402

PREFIX = "TazuOstrelIdentityProviderService."
JSON11 = "application/x-kexo-json-1.1"
USER, PASSWORD = "sim-user", "sim-password"


class Signer:
    def __init__(self, **settings):
        self.settings = dict(signing.DEFAULTS, **settings)

    def headers(self, host, operation, body, date=None):
        headers = [("Host", host), ("Content-Type", JSON11), ("X-Kexo-Target", PREFIX + operation)]
        s = self.settings
        case = {"method": "POST", "path": "/", "region": s["region"], "service": s["service"],
                "akid": s["accessKeyId"], "secret": s["secretAccessKey"], "token": s["sessionToken"],
                "date": date or time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()), "signature_type": 0,
                "algorithm": 0, "body": body.hex(), "headers": headers, "unsigned_headers": [],
                "omit_session_token": False, "signed_body_value": "", "signed_body_header": False,
                "normalize": True, "double_encode": True, "expiration": 0}
        added = [(bytes.fromhex(k).decode(), bytes.fromhex(v).decode())
                 for k, v in signing.ORACLE.sign(case)["headers"]]
        return dict(headers[1:] + added)


class UserPoolAdminTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim()
        cls.pool = cls.sim.ready["identityProvider"]
        cls.endpoint = cls.pool["endpoint"]
        cls.host = cls.endpoint.split("//", 1)[1]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("POST", "reset")

    def call(self, operation, record, signer=Signer(), tamper=None):
        """One call: (status, the body as JSON); unsigned when |signer| is None."""
        body = json.dumps(record).encode()
        if signer is None:
            headers = {"Content-Type": JSON11, "X-Kexo-Target": PREFIX + operation}
        else:
            headers = signer.headers(self.host, operation, body)
        status, _, text = self.sim.get(self.endpoint + "/", "POST", tamper(body) if tamper else body, headers)
        return status, json.loads(text) if text else None

    def admin(self, operation, **members):
        return self.call(operation, dict({"UserPoolId": self.pool["userPoolId"], "Username": USER}, **members))

    def sign_in(self, password=PASSWORD):
        return self.call("InitiateAuth", {"AuthFlow": "USER_PASSWORD_AUTH", "ClientId": self.pool["clientId"],
                                          "AuthParameters": {"USERNAME": USER, "PASSWORD": password}}, None)

    def renew(self, token):
        return self.call("InitiateAuth", {"AuthFlow": "REFRESH_TOKEN_AUTH", "ClientId": self.pool["clientId"],
                                          "AuthParameters": {"REFRESH_TOKEN": token}}, None)

    def recorded(self):
        return self.sim.control("GET", "userpool/requests")["requests"]

    def test_a_signed_request_holds_and_its_recording_keeps_no_signature(self):
        status, record = self.admin("AdminGetUser")
        self.assertEqual(status, 200, record)
        self.assertEqual((record["Username"], record["Enabled"], record["UserStatus"]), (USER, True, "CONFIRMED"))
        names = [a["Name"] for a in record["UserAttributes"]]
        self.assertEqual(names, ["sub", "email", "email_verified"])
        [entry] = self.recorded()
        self.assertEqual((entry["signed"], entry["signatureHeld"], entry["signatureProblem"]), (True, True, None))
        authorization = dict((k.lower(), v) for k, v in entry["headers"])["authorization"]
        self.assertIn("Credential=" + signing.DEFAULTS["accessKeyId"], authorization)
        self.assertNotIn("Signature=", json.dumps(entry))

    def test_mismatches_are_refused_with_403_and_recorded_as_not_holding(self):
        flip = lambda body: body.replace(b"sim-user", b"sim-usex")
        cases = [
            ("unsigned", None, None, "MissingAuthenticationTokenException", None),
            ("wrong secret", Signer(secretAccessKey="not-the-secret"), None, "InvalidSignatureException",
             "the signature does not match"),
            ("wrong key", Signer(accessKeyId="AKIDSOMEONEELSE"), None, "UnrecognizedClientException",
             "the access key is not the one expected"),
            ("wrong region", Signer(region="eu-central-1"), None, "InvalidSignatureException",
             "the region is eu-central-1, not us-west-2"),
            ("wrong service", Signer(service="ostrel-identity"), None, "InvalidSignatureException",
             "the service is ostrel-identity, not ostrel-idp"),
            ("unexpected token", Signer(sessionToken="tok"), None, "UnrecognizedClientException",
             "the session token is not the one expected"),
            ("body changed after signing", Signer(), flip, "InvalidSignatureException",
             "the signature does not match"),
        ]
        for name, signer, tamper, code, problem in cases:
            with self.subTest(name):
                self.sim.control("POST", "reset")
                # A script waiting for the pool is not spent on a refused request.
                self.sim.control("POST", "userpool/script", {"answers": [{"status": 200, "body": "{}"}]})
                body = json.dumps({"UserPoolId": self.pool["userPoolId"], "Username": USER}).encode()
                headers = {"Content-Type": JSON11, "X-Kexo-Target": PREFIX + "AdminDisableUser"} \
                    if signer is None else signer.headers(self.host, "AdminDisableUser", body)
                status, fields, text = self.sim.get(self.endpoint + "/", "POST", tamper(body) if tamper else body,
                                                    headers)
                self.assertEqual((status, fields["x-kexon-errortype"]), (403, [code]))
                self.assertEqual(json.loads(text)["__type"], code)
                [entry] = self.recorded()
                self.assertEqual((entry["signed"], entry["signatureHeld"], entry["signatureProblem"]),
                                 (signer is not None, False if signer else None, problem))
                self.assertEqual(entry["status"], 403)
                self.assertTrue(self.sim.control("GET", "userpool")["user"]["enabled"], "nothing was done")
                self.assertEqual(self.admin("DeleteGroup")[0], 200, "the script is still there")

    def test_the_control_route_sets_the_expected_signer(self):
        chosen = {"accessKeyId": "AKIDCHOSEN", "secretAccessKey": "chosen-secret", "sessionToken": "chosen-token",
                  "region": "eu-west-1", "service": "ostrel-idp"}
        shown = self.sim.control("POST", "userpool/signing", chosen)
        self.assertEqual(shown, {"accessKeyId": "AKIDCHOSEN", "region": "eu-west-1", "service": "ostrel-idp",
                                 "secretSet": True, "sessionTokenSet": True})
        self.assertEqual(self.admin("AdminGetUser")[0], 403, "the defaults no longer hold")
        status, _ = self.call("AdminGetUser", {"UserPoolId": self.pool["userPoolId"], "Username": USER},
                              Signer(**chosen))
        self.assertEqual(status, 200)
        token = dict((k.lower(), v) for k, v in self.recorded()[-1]["headers"])["x-kexo-security-token"]
        self.assertEqual(token, "(redacted)")
        self.sim.control("POST", "reset")
        self.assertEqual(self.admin("AdminGetUser")[0], 200, "a reset restores the defaults")

    def test_unsigned_operations_go_through_unsigned(self):
        _, record = self.sign_in()
        status, answer = self.call("ChangePassword", {"AccessToken": "not-a-token", "PreviousPassword": PASSWORD,
                                                      "ProposedPassword": "x"}, None)
        self.assertEqual((status, answer["__type"], answer["message"]),
                         (400, "NotAuthorizedException", "Invalid Access Token"))
        self.assertEqual([(e["signed"], e["signatureHeld"]) for e in self.recorded()], [(False, None)] * 2)

    def test_a_disabled_user_signs_in_and_renews_only_once_enabled_again(self):
        refresh = self.sign_in()[1]["AuthenticationResult"]["RefreshToken"]
        self.assertEqual(self.admin("AdminDisableUser"), (200, {}))
        self.assertEqual(self.admin("AdminGetUser")[1]["Enabled"], False)
        for status, answer in (self.sign_in(), self.renew(refresh)):
            self.assertEqual((status, answer["__type"], answer["message"]),
                             (400, "NotAuthorizedException", "User is disabled."))
        self.assertEqual(self.admin("AdminEnableUser"), (200, {}))
        self.assertEqual(self.sign_in()[0], 200)
        self.assertEqual(self.renew(refresh)[0], 200)

    def test_a_global_sign_out_revokes_refresh_and_access_tokens(self):
        result = self.sign_in()[1]["AuthenticationResult"]
        self.assertEqual(self.admin("AdminUserGlobalSignOut"), (200, {}))
        status, answer = self.renew(result["RefreshToken"])
        self.assertEqual((status, answer["message"]), (400, "Refresh Token has been revoked"))
        status, answer = self.call("ChangePassword", {"AccessToken": result["AccessToken"],
                                                      "PreviousPassword": PASSWORD, "ProposedPassword": "new"}, None)
        self.assertEqual((status, answer["message"]), (400, "Access Token has been revoked"))
        self.assertEqual(self.sign_in()[0], 200, "a new sign-in works")

    def test_change_password_then_sign_in_with_the_new_one(self):
        access = self.sign_in()[1]["AuthenticationResult"]["AccessToken"]
        change = lambda previous: self.call("ChangePassword", {"AccessToken": access, "PreviousPassword": previous,
                                                               "ProposedPassword": "fresh-password"}, None)
        status, answer = change("wrong")
        self.assertEqual((status, answer["__type"]), (400, "NotAuthorizedException"))
        self.assertEqual(change(PASSWORD), (200, {}))
        self.assertEqual(self.sign_in()[1]["__type"], "NotAuthorizedException")
        self.assertEqual(self.sign_in("fresh-password")[0], 200)
        self.assertTrue(self.sim.control("GET", "userpool")["user"]["passwordChanged"])

    def test_groups_created_joined_and_listed_by_page(self):
        pool = self.pool["userPoolId"]
        for name in ("readers", "writers", "admins"):
            status, answer = self.call("CreateGroup", {"GroupName": name, "UserPoolId": pool, "Precedence": 0})
            self.assertEqual((status, answer["Group"]["GroupName"], answer["Group"]["Precedence"]), (200, name, 0))
        status, answer = self.call("CreateGroup", {"GroupName": "readers", "UserPoolId": pool})
        self.assertEqual((status, answer["__type"]), (400, "GroupExistsException"))
        self.assertEqual(self.admin("AdminAddUserToGroup", GroupName="missing")[1]["__type"],
                         "ResourceNotFoundException")
        for name in ("writers", "readers", "writers"):
            self.assertEqual(self.admin("AdminAddUserToGroup", GroupName=name), (200, {}))
        first = self.admin("AdminListGroupsForUser", Limit=1)[1]
        self.assertEqual([g["GroupName"] for g in first["Groups"]], ["writers"])
        second = self.admin("AdminListGroupsForUser", Limit=1, NextToken=first["NextToken"])[1]
        self.assertEqual(([g["GroupName"] for g in second["Groups"]], "NextToken" in second), (["readers"], False))
        self.assertEqual(self.admin("AdminListGroupsForUser", NextToken="@@")[1]["__type"],
                         "InvalidParameterException")

    def test_unknown_user_and_pool_and_other_targets(self):
        cases = [
            ("AdminGetUser", {"UserPoolId": self.pool["userPoolId"], "Username": "nobody"}, "UserNotFoundException"),
            ("AdminDisableUser", {"UserPoolId": "us-west-2_Other", "Username": USER}, "ResourceNotFoundException"),
            ("CreateGroup", {"UserPoolId": self.pool["userPoolId"]}, "InvalidParameterException"),
            ("DeleteGroup", {"UserPoolId": self.pool["userPoolId"], "GroupName": "g"}, "UnknownOperationException"),
        ]
        for operation, record, code in cases:
            with self.subTest(operation):
                status, answer = self.call(operation, record)
                self.assertEqual((status, answer["__type"]), (400, code))


if __name__ == "__main__":
    unittest.main()
