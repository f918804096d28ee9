"""The simulator's user pool serves the user's own token operations unsigned (GetUser and GlobalSignOut by access
token, RevokeToken by refresh token) and the signed listings of users, ListUsers and ListUsersInGroup, in pages of
"Limit" over the users a control route adds."""

import json
import unittest

from test_pages import Sim
from test_userpool_admin import JSON11, PASSWORD, PREFIX, USER, Signer


def operation_of(entry):
    """The operation a recorded request named."""
    target = dict((k.lower(), v) for k, v in entry["headers"]).get("x-kexo-target", "")
    return target[len(PREFIX):]


class UserPoolTokensTest(unittest.TestCase):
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

    def call(self, operation, record, signer=None):
        """One call, unsigned unless a signer is given: (status, the body as JSON)."""
        body = json.dumps(record).encode()
        headers = signer.headers(self.host, operation, body) if signer else \
            {"Content-Type": JSON11, "X-Kexo-Target": PREFIX + operation}
        status, _, text = self.sim.get(self.endpoint + "/", "POST", body, headers)
        return status, json.loads(text) if text else None

    def sign_in(self):
        status, record = self.call("InitiateAuth", {"AuthFlow": "USER_PASSWORD_AUTH", "ClientId": self.pool["clientId"],
                                                    "AuthParameters": {"USERNAME": USER, "PASSWORD": PASSWORD}})
        self.assertEqual(status, 200, record)
        return record["AuthenticationResult"]

    def renew(self, token):
        return self.call("InitiateAuth", {"AuthFlow": "REFRESH_TOKEN_AUTH", "ClientId": self.pool["clientId"],
                                          "AuthParameters": {"REFRESH_TOKEN": token}})

    def add_users(self, users):
        return self.sim.control("POST", "userpool/users", {"users": users})

    def list_all(self, operation, token_key, limit, **members):
        """Every page of a listing, signed: the usernames of each page."""
        pages, token = [], None
        while True:
            request = dict({"UserPoolId": self.pool["userPoolId"], "Limit": limit}, **members)
            if token is not None:
                request[token_key] = token
            status, record = self.call(operation, request, Signer())
            self.assertEqual(status, 200, record)
            pages.append([u["Username"] for u in record["Users"]])
            token = record.get(token_key)
            if token is None:
                return pages

    def test_get_user_by_access_token_unsigned(self):
        tokens = self.sign_in()
        status, record = self.call("GetUser", {"AccessToken": tokens["AccessToken"]})
        self.assertEqual(status, 200, record)
        self.assertEqual(record["Username"], USER)
        self.assertEqual([a["Name"] for a in record["UserAttributes"]], ["sub", "email", "email_verified"])
        for name, token in (("id token", tokens["IdToken"]), ("refresh token", tokens["RefreshToken"]),
                            ("nothing", None)):
            with self.subTest(name):
                status, record = self.call("GetUser", {"AccessToken": token} if token else {})
                self.assertEqual((status, record["__type"]), (400, "NotAuthorizedException"))
        recorded = self.sim.control("GET", "userpool/requests")["requests"]
        self.assertEqual([(e["signed"], e["status"]) for e in recorded if operation_of(e) == "GetUser"],
                         [(False, 200)] + [(False, 400)] * 3)

    def test_global_sign_out_ends_the_refresh_and_access_tokens(self):
        tokens = self.sign_in()
        other = self.sign_in()
        status, record = self.call("GlobalSignOut", {"AccessToken": tokens["AccessToken"]})
        self.assertEqual((status, record), (200, {}))
        for token in (tokens["RefreshToken"], other["RefreshToken"]):
            status, record = self.renew(token)
            self.assertEqual((status, record["__type"], record["message"]),
                             (400, "NotAuthorizedException", "Refresh Token has been revoked"))
        status, record = self.call("GetUser", {"AccessToken": other["AccessToken"]})
        self.assertEqual((status, record["message"]), (400, "Access Token has been revoked"))
        # A new sign-in is live again.
        status, _ = self.renew(self.sign_in()["RefreshToken"])
        self.assertEqual(status, 200)

    def test_revoke_token_by_refresh_token(self):
        tokens = self.sign_in()
        kept = self.sign_in()
        cases = [
            ("another client", {"Token": tokens["RefreshToken"], "ClientId": "someone-else"}, 400,
             "UnauthorizedException"),
            ("no token", {"ClientId": self.pool["clientId"]}, 400, "InvalidParameterException"),
            ("an access token", {"Token": tokens["AccessToken"], "ClientId": self.pool["clientId"]}, 400,
             "UnsupportedTokenTypeException"),
            ("an unknown token", {"Token": "never-issued", "ClientId": self.pool["clientId"]}, 200, None),
        ]
        for name, request, status, code in cases:
            with self.subTest(name):
                got, record = self.call("RevokeToken", request)
                self.assertEqual((got, record.get("__type")), (status, code))
        status, _ = self.renew(tokens["RefreshToken"])
        self.assertEqual(status, 200, "a refused revocation leaves the token live")
        status, record = self.call("RevokeToken", {"Token": tokens["RefreshToken"], "ClientId": self.pool["clientId"]})
        self.assertEqual((status, record), (200, {}))
        status, record = self.renew(tokens["RefreshToken"])
        self.assertEqual((status, record["message"]), (400, "Refresh Token has been revoked"))
        self.assertEqual(self.renew(kept["RefreshToken"])[0], 200, "only the one token is revoked")
        recorded = self.sim.control("GET", "userpool/requests")["requests"]
        self.assertEqual([e["signed"] for e in recorded if operation_of(e) == "RevokeToken"], [False] * 5)

    def test_listings_in_pages_of_limit_in_order(self):
        names = ["user-%02d" % n for n in range(25)]
        self.add_users([{"username": n, "groups": ["staff"] if n.endswith(("0", "5")) else []} for n in names])
        self.assertEqual(self.list_all("ListUsers", "PaginationToken", 10),
                         [names[0:10], names[10:20], names[20:25]])
        self.assertEqual(self.list_all("ListUsers", "PaginationToken", 25), [names])
        self.assertEqual(self.list_all("ListUsersInGroup", "NextToken", 2, GroupName="staff"),
                         [["user-00", "user-05"], ["user-10", "user-15"], ["user-20"]])
        recorded = self.sim.control("GET", "userpool/requests")["requests"]
        self.assertTrue(all(e["signed"] and e["signatureHeld"] for e in recorded))

    def test_listing_refusals(self):
        self.add_users([{"username": "a", "groups": ["staff"]}])
        pool = self.pool["userPoolId"]
        cases = [
            ("unsigned", "ListUsers", {"UserPoolId": pool}, None, 403, "MissingAuthenticationTokenException"),
            ("another pool", "ListUsers", {"UserPoolId": "us-west-2_Other"}, Signer(), 400,
             "ResourceNotFoundException"),
            ("limit 0", "ListUsers", {"UserPoolId": pool, "Limit": 0}, Signer(), 400, "InvalidParameterException"),
            ("a token not given out", "ListUsers", {"UserPoolId": pool, "PaginationToken": "bm90LWEtbnVtYmVy"},
             Signer(), 400, "InvalidParameterException"),
            ("an unknown group", "ListUsersInGroup", {"UserPoolId": pool, "GroupName": "nobody"}, Signer(), 400,
             "ResourceNotFoundException"),
        ]
        for name, operation, request, signer, status, code in cases:
            with self.subTest(name):
                got, record = self.call(operation, request, signer)
                self.assertEqual((got, record["__type"]), (status, code))
        # The users are the ones added, once each; a reset forgets them.
        with self.assertRaises(AssertionError):
            self.add_users([{"username": "a"}])
        self.sim.control("POST", "reset")
        status, record = self.call("ListUsers", {"UserPoolId": pool}, Signer())
        self.assertEqual((status, record), (200, {"Users": []}))


if __name__ == "__main__":
    unittest.main()
