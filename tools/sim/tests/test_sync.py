"""The simulator's sync service on its own HTTPS listener, driven with http.client: ListRecords after a sync count
with a session token, UpdateRecords' "replace" and "remove" and its refusal of a stale "SyncCount", labels decoded
from the path as sent, the REST-JSON errors, scripted answers, and the signature every request must carry (signed
here by the tests' one Python signer); datasets listed, described and deleted, usage from what was written, a bulk
publish followed to its end, events and configuration per pool, devices and their subscriptions. One simulator
serves every test; each resets it."""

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

    def write(self, path, **values):
        _, _, listed = self.list_records(path=path)
        patches = [{"Op": "replace", "Key": k, "SyncCount": 0, "Value": v} for k, v in sorted(values.items())]
        self.assertEqual(self.update(patches, listed["SyncSessionToken"], path=path)[0], 200)

    def test_datasets_listed_described_and_deleted_and_the_usage_of_what_was_written(self):
        quote = lambda s: urllib.parse.quote(s, safe="-_.~")
        pool, identity = "us-west-2:pool", "us-west-2:id/1"
        identity_path = "/identitypools/%s/identities/%s" % (quote(pool), quote(identity))
        self.write(dataset_path(dataset="a"), k1="vv", k2="w")
        self.write(dataset_path(dataset="b"), k="é")
        self.write(dataset_path(identity="other"), k="v")
        status, _, first = self.call("GET", identity_path + "/datasets?maxResults=1")
        self.assertEqual(status, 200)
        self.assertEqual((first["Count"], [d["DatasetName"] for d in first["Datasets"]]), (1, ["a"]))
        _, _, rest = self.call("GET", identity_path + "/datasets?nextToken=%s" % first["NextToken"])
        self.assertEqual(([d["DatasetName"] for d in rest["Datasets"]], rest.get("NextToken")), (["b"], None))
        status, _, described = self.call("GET", dataset_path(dataset="a"))
        self.assertEqual(status, 200)
        dataset = described["Dataset"]
        self.assertEqual((dataset["DatasetName"], dataset["IdentityId"], dataset["NumRecords"],
                          dataset["DataStorage"], dataset["LastModifiedBy"]), ("a", identity, 2, 7, "dev1"))
        self.assertLessEqual(dataset["CreationDate"], dataset["LastModifiedDate"])
        _, _, usage = self.call("GET", identity_path)
        self.assertEqual((usage["IdentityUsage"]["DatasetCount"], usage["IdentityUsage"]["DataStorage"]), (2, 10))
        _, _, pools = self.call("GET", "/identitypools")
        self.assertEqual([(u["IdentityPoolId"], u["DataStorage"], u["SyncSessionsCount"])
                          for u in pools["IdentityPoolUsages"]], [(pool, 12, 3)])
        self.assertEqual((pools["Count"], pools["MaxResults"]), (1, 60))
        status, _, deleted = self.call("DELETE", dataset_path(dataset="a"))
        self.assertEqual((status, deleted["Dataset"]["NumRecords"]), (200, 2))
        self.assertEqual(self.call("GET", dataset_path(dataset="a"))[2]["code"], "ResourceNotFound")
        self.assertEqual(self.call("DELETE", dataset_path(dataset="a"))[0], 404)
        _, _, pool_usage = self.call("GET", "/identitypools/" + quote(pool))
        self.assertEqual(pool_usage["IdentityPoolUsage"]["DataStorage"], 5)
        for target in (identity_path + "/datasets?maxResults=0", "/identitypools?nextToken=x"):
            with self.subTest(target):
                self.assertEqual(self.call("GET", target)[2]["code"], "InvalidParameter")

    def test_a_bulk_publish_moves_to_succeeded_over_later_detail_calls(self):
        details = lambda: self.call("POST", "/identitypools/p1/getBulkPublishDetails")[2]
        self.assertEqual(details(), {"IdentityPoolId": "p1", "BulkPublishStatus": "NOT_STARTED"})
        status, _, started = self.call("POST", "/identitypools/p1/bulkpublish")
        self.assertEqual((status, started), (200, {"IdentityPoolId": "p1"}))
        self.assertEqual(self.call("POST", "/identitypools/p1/bulkpublish")[2]["code"], "DuplicateRequest")
        running = details()
        self.assertEqual(running["BulkPublishStatus"], "IN_PROGRESS")
        self.assertNotIn("BulkPublishCompleteTime", running)
        done = details()
        self.assertEqual(done["BulkPublishStatus"], "SUCCEEDED")
        self.assertEqual(done["BulkPublishStartTime"], running["BulkPublishStartTime"])
        self.assertGreaterEqual(done["BulkPublishCompleteTime"], done["BulkPublishStartTime"])
        self.assertEqual(self.call("POST", "/identitypools/p1/bulkpublish")[2]["code"], "AlreadyStreamed")
        self.assertEqual(self.call("POST", "/identitypools/p2/bulkpublish")[0], 200)

    def test_events_and_configuration_kept_per_pool(self):
        events = {"SyncTrigger": "fn:1", "": "x"}
        self.assertEqual(self.call("POST", "/identitypools/p1/events", {"Events": events})[:3:2], (200, {}))
        self.assertEqual(self.call("GET", "/identitypools/p1/events")[2], {"Events": events})
        self.assertEqual(self.call("GET", "/identitypools/p2/events")[2], {"Events": {}})
        self.call("POST", "/identitypools/p1/events", {})
        self.assertEqual(self.call("GET", "/identitypools/p1/events")[2], {"Events": {}})
        push = {"ApplicationZernas": ["z1"], "RoleZerna": "r"}
        streams = {"StreamName": "s", "StreamingStatus": "ENABLED"}
        status, _, set_answer = self.call("POST", "/identitypools/p1/configuration", {"PushSync": push})
        self.assertEqual((status, set_answer), (200, {"IdentityPoolId": "p1", "PushSync": push}))
        self.call("POST", "/identitypools/p1/configuration", {"OstrelStreams": streams})
        self.assertEqual(self.call("GET", "/identitypools/p1/configuration")[2],
                         {"IdentityPoolId": "p1", "PushSync": push, "OstrelStreams": streams})
        self.assertEqual(self.call("GET", "/identitypools/p2/configuration")[2], {"IdentityPoolId": "p2"})
        refused = (("events", {"Events": {"a": 1}}), ("configuration", {"PushSync": {"ApplicationZernas": [1]}}),
                   ("configuration", {"OstrelStreams": {"StreamingStatus": "PAUSED"}}))
        for target, record in refused:
            with self.subTest(record):
                self.assertEqual(self.call("POST", "/identitypools/p1/" + target, record)[2]["code"],
                                 "InvalidParameter")
        self.assertEqual(self.call("GET", "/identitypools/p1/configuration")[2]["PushSync"], push)

    def test_devices_registered_subscribed_and_unsubscribed(self):
        device_path = "/identitypools/p1/identity/i1/device"
        status, _, first = self.call("POST", device_path, {"Platform": "GCM", "Token": "t"})
        self.assertEqual(status, 200)
        second = self.call("POST", device_path, {"Platform": "APNS", "Token": "t"})[2]
        self.assertNotEqual(first["DeviceId"], second["DeviceId"])
        for record in ({"Token": "t"}, {"Platform": "gcm", "Token": "t"}, {"Platform": "QOV"}):
            with self.subTest(record):
                self.assertEqual(self.call("POST", device_path, record)[2]["code"], "InvalidParameter")
        subscription = "/identitypools/p1/identities/i1/datasets/d1/subscriptions/" + first["DeviceId"]
        self.assertEqual(self.call("POST", subscription)[:3:2], (200, {}))
        self.assertEqual(self.call("DELETE", subscription)[:3:2], (200, {}))
        self.assertEqual(self.call("DELETE", subscription)[0], 404)
        # A device of another identity, or none at all, is not found; an unsigned request is refused first.
        for target in ("/identitypools/p1/identities/i2/datasets/d1/subscriptions/" + first["DeviceId"],
                       "/identitypools/p1/identities/i1/datasets/d1/subscriptions/nobody"):
            with self.subTest(target):
                self.assertEqual(self.call("POST", target)[2]["code"], "ResourceNotFound")
        self.assertEqual(self.call("POST", subscription, sign=False)[2]["code"], "MissingAuthenticationToken")
        self.assertEqual(self.call("POST", device_path, {"Platform": "GCM", "Token": "t"}, sign=False)[0], 403)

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
