"""The simulator's sync service on its own HTTPS listener, driven with http.client: ListRecords after a sync count
with a session token, UpdateRecords' "replace" and "remove" and its refusal of a stale "SyncCount", labels decoded
from the path as sent, the REST-JSON errors, scripted answers, and the signature every request must carry (signed
here by the tests' one Python signer). One simulator serves every test; each resets it."""

import json
import os
import sys
import time
import unittest
import urllib.parse

from test_pages import Sim

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import signing  # noqa: E402

SYNC = dict(signing.DEFAULTS, service="ostrel-sync")


def signed_headers(host, method, target, body, **settings):
    """The request's headers with the signature the Python signer gives under |settings| (the sync defaults)."""
    s = dict(SYNC, **settings)
    headers = [("Host", host)] + ([("Content-Type", "application/json")] if body else [])
    case = {"method": method, "path": target, "region": s["region"], "service": s["service"],
            "akid": s["accessKeyId"], "secret": s["secretAccessKey"], "token": s["sessionToken"],
            "date": time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()), "signature_type": 0,
            "algorithm": 0, "body": body.hex(), "headers": headers, "unsigned_headers": [],
            "omit_session_token": False, "signed_body_value": "", "signed_body_header": False,
            "normalize": True, "double_encode": True, "expiration": 0}
    added = [(bytes.fromhex(k).decode(), bytes.fromhex(v).decode()) for k, v in signing.ORACLE.sign(case)["headers"]]
    return dict(headers + added)


def dataset_path(pool="us-west-2:pool", identity="us-west-2:id/1", dataset="settings"):
    quote = lambda s: urllib.parse.quote(s, safe="-_.~")
    return "/identitypools/%s/identities/%s/datasets/%s" % (quote(pool), quote(identity), quote(dataset))


class SyncTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim()
        cls.endpoint = cls.sim.ready["sync"]["endpoint"]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("POST", "reset")

    def call(self, method, target, record=None, sign=True, **settings):
        body = json.dumps(record).encode() if record is not None else b""
        host = urllib.parse.urlsplit(self.endpoint).netloc
        headers = signed_headers(host, method, target, body, **settings) if sign else \
            ({"Content-Type": "application/json"} if body else {})
        status, fields, text = self.sim.get(self.endpoint + target, method, body or None, headers)
        return status, fields, json.loads(text) if text else None

    def list_records(self, last=None, path=None, **query):
        if last is not None:
            query["lastSyncCount"] = str(last)
        target = (path or dataset_path()) + "/records"
        if query:
            target += "?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)
        return self.call("GET", target)

    def update(self, patches, token, path=None):
        return self.call("POST", path or dataset_path(),
                         {"DeviceId": "dev1", "RecordPatches": patches, "SyncSessionToken": token})

    def test_its_own_host_and_region_in_the_ready_line(self):
        ready = self.sim.ready["sync"]
        self.assertEqual(ready["region"], "us-west-2")
        parts = urllib.parse.urlsplit(ready["endpoint"])
        self.assertEqual((parts.scheme, parts.hostname), ("https", self.sim.ready["host"]))
        self.assertNotEqual(parts.port, self.sim.ready["port"])

    def test_records_written_then_listed_after_a_sync_count(self):
        status, _, empty = self.list_records(0)
        self.assertEqual(status, 200)
        self.assertEqual((empty["Count"], empty["DatasetExists"], empty["Records"]), (0, False, []))
        status, _, written = self.update([
            {"Op": "replace", "Key": "a", "SyncCount": 0, "Value": "1"},
            {"Op": "replace", "Key": "b", "SyncCount": 0, "Value": "2", "DeviceLastModifiedDate": 10.5},
        ], empty["SyncSessionToken"])
        self.assertEqual(status, 200)
        self.assertEqual([(r["Key"], r["SyncCount"]) for r in written["Records"]], [("a", 1), ("b", 2)])
        self.assertEqual(written["Records"][1]["DeviceLastModifiedDate"], 10.5)
        status, _, after = self.list_records(1)
        self.assertEqual(status, 200)
        self.assertEqual([(r["Key"], r["Value"]) for r in after["Records"]], [("b", "2")])
        self.assertEqual((after["DatasetSyncCount"], after["DatasetExists"], after["LastModifiedBy"]),
                         (2, True, "dev1"))
        self.assertNotEqual(after["SyncSessionToken"], empty["SyncSessionToken"])
        _, _, limited = self.list_records(0, maxResults="1")
        self.assertEqual((limited["Count"], len(limited["Records"])), (1, 1))

    def test_remove_and_the_refusals_of_update(self):
        _, _, first = self.list_records()
        self.update([{"Op": "replace", "Key": "a", "SyncCount": 0, "Value": "1"}], first["SyncSessionToken"])
        _, _, second = self.list_records()
        cases = [
            ("a stale sync count", [{"Op": "replace", "Key": "a", "SyncCount": 0, "Value": "2"}],
             second["SyncSessionToken"], 409, "ResourceConflict"),
            ("a used session token", [{"Op": "replace", "Key": "a", "SyncCount": 1, "Value": "2"}],
             first["SyncSessionToken"], 400, "InvalidParameter"),
            ("an unknown operation", [{"Op": "merge", "Key": "a", "SyncCount": 1}],
             second["SyncSessionToken"], 400, "InvalidParameter"),
        ]
        for name, patches, token, status, code in cases:
            with self.subTest(name):
                got, fields, body = self.update(patches, token)
                self.assertEqual(got, status)
                self.assertEqual(fields["x-kexon-errortype"], [code])
                self.assertEqual(body["code"], code)
                self.assertIn("message", body)
                self.assertTrue(fields["x-kexo-request-id"][0])
        # The refused requests changed nothing, and the token the conflict met is still good.
        status, _, removed = self.update([{"Op": "remove", "Key": "a", "SyncCount": 1}], second["SyncSessionToken"])
        self.assertEqual(status, 200)
        self.assertEqual(removed["Records"][0]["SyncCount"], 2)
        self.assertNotIn("Value", removed["Records"][0])

    def test_labels_are_decoded_per_segment_and_datasets_kept_apart(self):
        _, _, token = self.list_records(path=dataset_path(dataset="a/b"))
        self.update([{"Op": "replace", "Key": "k", "SyncCount": 0, "Value": "v"}], token["SyncSessionToken"],
                    path=dataset_path(dataset="a/b"))
        _, _, same = self.list_records(0, path=dataset_path(dataset="a/b"))
        _, _, other = self.list_records(0, path=dataset_path(dataset="a"))
        self.assertEqual(len(same["Records"]), 1)
        self.assertEqual(other["Records"], [])
        for target in ("/identitypools/p//identities/i/datasets/d/records", "/identitypools/p/records", "/other"):
            with self.subTest(target):
                status, fields, body = self.call("GET", target)
                self.assertEqual(status, 404)
                self.assertEqual(body["code"], "ResourceNotFound")

    def test_every_request_is_signed_for_ostrel_sync_and_refused_otherwise(self):
        target = dataset_path() + "/records?syncSessionToken=a%2Bb%3D&lastSyncCount=0"
        cases = [
            ("signed as expected, ':' '/' '+' '=' encoded", {}, True, 200, None),
            ("unsigned", {}, False, 403, "MissingAuthenticationToken"),
            ("a wrong secret", {"secretAccessKey": "not-the-secret"}, True, 403, "InvalidSignature"),
            ("another access key", {"accessKeyId": "AKIDOTHER00000000000"}, True, 403, "UnrecognizedClient"),
            ("another service", {"service": "ostrel-idp"}, True, 403, "InvalidSignature"),
        ]
        for name, settings, sign, status, code in cases:
            with self.subTest(name):
                got, fields, body = self.call("GET", target, sign=sign, **settings)
                self.assertEqual(got, status)
                if code:
                    self.assertEqual(fields["x-kexon-errortype"], [code])
        recorded = self.sim.control("GET", "sync/requests")["requests"]
        self.assertEqual([r["signatureHeld"] for r in recorded], [True, None, False, False, False])
        for entry in recorded:
            for name, value in entry["headers"]:
                if name.lower() == "authorization":
                    self.assertNotIn("Signature=", value)
        # Another signer set for the service is the one expected until a reset.
        self.sim.control("POST", "sync/signing", {"secretAccessKey": "not-the-secret"})
        self.assertEqual(self.call("GET", target, secretAccessKey="not-the-secret")[0], 200)
        self.sim.control("POST", "reset")
        self.assertEqual(self.call("GET", target, secretAccessKey="not-the-secret")[0], 403)

    def test_scripted_answers_go_out_first_and_requests_are_recorded(self):
        self.sim.control("POST", "sync/script", {"answers": [
            {"status": 503, "body": json.dumps({"code": "ServiceUnavailable"}),
             "headers": {"X-Kexon-Errortype": "ServiceUnavailable"}}]})
        status, _, body = self.list_records(0)
        self.assertEqual((status, body["code"]), (503, "ServiceUnavailable"))
        status, _, _ = self.list_records(0)
        self.assertEqual(status, 200)
        requests = self.sim.control("GET", "sync/requests")["requests"]
        self.assertEqual([(r["method"], r["status"]) for r in requests], [("GET", 503), ("GET", 200)])
        self.assertTrue(requests[0]["target"].endswith("/records?lastSyncCount=0"))


if __name__ == "__main__":
    unittest.main()
