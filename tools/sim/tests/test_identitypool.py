"""The simulator's identity pool beside the user pool on its listener: the unsigned identity and credential
operations, the signed ones under the signature check (pools, identity records, developer identities, roles,
principal tags, resource tags), paging, errors and scripted answers. Requests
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


    def ok(self, operation, record, signed=True):
        status, _, body = self.call(operation, record, signed)
        self.assertEqual(status, 200, body)
        return body

    def refused(self, operation, record, code, signed=True):
        status, _, body = self.call(operation, record, signed)
        self.assertEqual((status, body["__type"]), (400, code))

    def test_pools_are_created_described_updated_and_deleted(self):
        self.refused("CreateIdentityPool", {"IdentityPoolName": "p"}, "InvalidParameterException")
        created = self.ok("CreateIdentityPool", {
            "IdentityPoolName": "second", "AllowUnauthenticatedIdentities": True,
            "OstrelIdentityProviders": [{"ProviderName": "idp.test", "ClientId": "c1"}],
            "IdentityPoolTags": {"team": "a"}, "SamlProviderZERNAs": []})
        pool_id = created["IdentityPoolId"]
        self.assertEqual(self.ok("DescribeIdentityPool", {"IdentityPoolId": pool_id}), created)
        self.refused("CreateIdentityPool", {"IdentityPoolName": "second", "AllowUnauthenticatedIdentities": False},
                     "ResourceConflictException")
        # An update replaces the whole description.
        updated = self.ok("UpdateIdentityPool", {"IdentityPoolId": pool_id, "IdentityPoolName": "renamed",
                                                 "AllowUnauthenticatedIdentities": False})
        self.assertEqual(updated, {"IdentityPoolId": pool_id, "IdentityPoolName": "renamed",
                                   "AllowUnauthenticatedIdentities": False})
        names = [p["IdentityPoolName"] for p in self.ok("ListIdentityPools", {"MaxResults": 10})["IdentityPools"]]
        self.assertEqual(names, ["QvSimIdentityPool", "renamed"])
        self.ok("DeleteIdentityPool", {"IdentityPoolId": pool_id})
        self.refused("DescribeIdentityPool", {"IdentityPoolId": pool_id}, "ResourceNotFoundException")
        self.refused("UpdateIdentityPool", {"IdentityPoolId": pool_id, "IdentityPoolName": "x",
                                            "AllowUnauthenticatedIdentities": False}, "ResourceNotFoundException")

    def test_identities_are_described_listed_unlinked_and_deleted(self):
        pool_id = self.pool["identityPoolId"]
        first = self.ok("GetId", {"IdentityPoolId": pool_id, "Logins": {"a.test": "ta", "b.test": "tb"}}, False)
        second = self.ok("GetId", {"IdentityPoolId": pool_id}, False)["IdentityId"]
        identity = first["IdentityId"]
        described = self.ok("DescribeIdentity", {"IdentityId": identity})
        self.assertEqual(described["Logins"], ["a.test", "b.test"])
        self.assertIsInstance(described["CreationDate"], float)
        page = self.ok("ListIdentities", {"IdentityPoolId": pool_id, "MaxResults": 1})
        rest = self.ok("ListIdentities", {"IdentityPoolId": pool_id, "MaxResults": 1, "NextToken": page["NextToken"]})
        self.assertEqual(sorted(i["IdentityId"] for i in page["Identities"] + rest["Identities"]),
                         sorted([identity, second]))
        self.assertNotIn("NextToken", rest)
        # Unlinking needs the login's current token and goes unsigned.
        self.refused("UnlinkIdentity", {"IdentityId": identity, "Logins": {"a.test": "wrong"},
                                        "LoginsToRemove": ["a.test"]}, "NotAuthorizedException", signed=False)
        self.ok("UnlinkIdentity", {"IdentityId": identity, "Logins": {"a.test": "ta"}, "LoginsToRemove": ["a.test"]},
                signed=False)
        self.assertEqual(self.ok("DescribeIdentity", {"IdentityId": identity})["Logins"], ["b.test"])
        self.assertEqual(self.ok("GetId", {"IdentityPoolId": pool_id, "Logins": {"b.test": "tb"}}, False),
                         {"IdentityId": identity})
        answer = self.ok("DeleteIdentities", {"IdentityIdsToDelete": [identity, "us-west-2:nobody"]})
        self.assertEqual(answer["UnprocessedIdentityIds"],
                         [{"IdentityId": "us-west-2:nobody", "ErrorCode": "InternalServerError"}])
        self.refused("DescribeIdentity", {"IdentityId": identity}, "ResourceNotFoundException")
        self.assertEqual([r["signed"] for r in self.recorded() if "LoginsToRemove" in (r["json"] or {})],
                         [False, False])

    def test_developer_identities_are_looked_up_merged_and_unlinked(self):
        pool_id = self.pool["identityPoolId"]
        provider = self.ok("DescribeIdentityPool", {"IdentityPoolId": pool_id})["DeveloperProviderName"]
        one = self.ok("GetOpenIdTokenForDeveloperIdentity", {"IdentityPoolId": pool_id,
                                                            "Logins": {provider: "user-1"}})["IdentityId"]
        two = self.ok("GetOpenIdTokenForDeveloperIdentity", {"IdentityPoolId": pool_id,
                                                            "Logins": {provider: "user-2"}})["IdentityId"]
        self.assertNotEqual(one, two)
        self.assertEqual(self.ok("LookupDeveloperIdentity", {"IdentityPoolId": pool_id,
                                                             "DeveloperUserIdentifier": "user-1"}),
                         {"IdentityId": one, "DeveloperUserIdentifierList": ["user-1"]})
        merged = self.ok("MergeDeveloperIdentities", {
            "IdentityPoolId": pool_id, "DeveloperProviderName": provider, "SourceUserIdentifier": "user-2",
            "DestinationUserIdentifier": "user-1"})
        self.assertEqual(merged, {"IdentityId": one})
        self.assertEqual(self.ok("LookupDeveloperIdentity", {"IdentityPoolId": pool_id, "IdentityId": one}),
                         {"IdentityId": one, "DeveloperUserIdentifierList": ["user-1", "user-2"]})
        unlink = {"IdentityPoolId": pool_id, "DeveloperProviderName": provider, "DeveloperUserIdentifier": "user-2",
                  "IdentityId": one}
        self.ok("UnlinkDeveloperIdentity", unlink)
        self.refused("UnlinkDeveloperIdentity", unlink, "ResourceNotFoundException")
        self.refused("LookupDeveloperIdentity", {"IdentityPoolId": pool_id, "DeveloperUserIdentifier": "user-2"},
                     "ResourceNotFoundException")

    def test_roles_and_principal_tags_come_back_as_set(self):
        pool_id = self.pool["identityPoolId"]
        mappings = {"idp.test:c1": {"Type": "Rules", "AmbiguousRoleResolution": "Deny", "RulesConfiguration": {
            "Rules": [{"Claim": "aud", "MatchType": "Equals", "Value": "app", "RoleZERNA": "zrn:role/a"}]}}}
        self.ok("SetIdentityPoolRoles", {"IdentityPoolId": pool_id, "Roles": {"authenticated": "zrn:role/b"},
                                         "RoleMappings": mappings})
        self.assertEqual(self.ok("GetIdentityPoolRoles", {"IdentityPoolId": pool_id}),
                         {"IdentityPoolId": pool_id, "Roles": {"authenticated": "zrn:role/b"},
                          "RoleMappings": mappings})
        # The maps are replaced whole.
        self.ok("SetIdentityPoolRoles", {"IdentityPoolId": pool_id, "Roles": {}})
        self.assertEqual(self.ok("GetIdentityPoolRoles", {"IdentityPoolId": pool_id}),
                         {"IdentityPoolId": pool_id, "Roles": {}})
        key = {"IdentityPoolId": pool_id, "IdentityProviderName": "idp.test"}
        self.assertEqual(self.ok("GetPrincipalTagAttributeMap", key), dict(key, UseDefaults=True))
        stored = dict(key, PrincipalTags={"team": "custom:team"}, UseDefaults=False)
        self.assertEqual(self.ok("SetPrincipalTagAttributeMap", stored), stored)
        self.assertEqual(self.ok("GetPrincipalTagAttributeMap", key), stored)
        self.refused("GetIdentityPoolRoles", {"IdentityPoolId": "us-west-2:nothing"}, "ResourceNotFoundException")

    def test_a_pools_tags_by_its_resource_name(self):
        zerna = "zrn:tazu:ostrel-identity:us-west-2:000000000000:identitypool/" + self.pool["identityPoolId"]
        self.ok("TagResource", {"ResourceZerna": zerna, "Tags": {"a": "1", "b": "2"}})
        self.ok("UntagResource", {"ResourceZerna": zerna, "TagKeys": ["a", "absent"]})
        self.assertEqual(self.ok("ListTagsForResource", {"ResourceZerna": zerna}), {"Tags": {"b": "2"}})
        self.assertEqual(self.ok("DescribeIdentityPool", {"IdentityPoolId": self.pool["identityPoolId"]})[
            "IdentityPoolTags"], {"b": "2"})
        self.refused("ListTagsForResource", {"ResourceZerna": zerna + "x"}, "ResourceNotFoundException")

    def test_every_other_operation_is_signed(self):
        for operation in ("CreateIdentityPool", "DescribeIdentityPool", "UpdateIdentityPool", "DescribeIdentity",
                          "ListIdentities", "DeleteIdentities", "GetOpenIdTokenForDeveloperIdentity",
                          "LookupDeveloperIdentity", "MergeDeveloperIdentities", "UnlinkDeveloperIdentity",
                          "GetIdentityPoolRoles", "SetIdentityPoolRoles", "GetPrincipalTagAttributeMap",
                          "SetPrincipalTagAttributeMap", "ListTagsForResource", "TagResource", "UntagResource"):
            with self.subTest(operation=operation):
                status, _, body = self.call(operation, {}, signed=False)
                self.assertEqual((status, body["__type"]), (403, "MissingAuthenticationTokenException"))
        status, _, body = self.call("UnlinkIdentity", {"IdentityId": "us-west-2:nobody", "LoginsToRemove": []})
        self.assertEqual((status, body["__type"]), (400, "ResourceNotFoundException"))


if __name__ == "__main__":
    unittest.main()
