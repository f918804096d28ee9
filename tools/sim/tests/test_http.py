"""The simulator's HTTP abilities for the client runtime's engine: every method, chunked request bodies with their
recorded length and SHA-256, answers closed before their head, and bodies sent in pieces apart behind a gate."""

import hashlib
import http.client
import json
import os
import socket
import ssl
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(os.path.dirname(HERE), "sim.py")
LIMIT = 10.0


class HttpAbilitiesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process = subprocess.Popen(["/usr/bin/python3", SIM], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        cls.ready = json.loads(cls.process.stdout.readline())
        cls.context = ssl.create_default_context(cafile=cls.ready["caFile"])

    @classmethod
    def tearDownClass(cls):
        cls.process.stdin.close()
        cls.process.wait(timeout=LIMIT)
        cls.process.stdout.close()

    def connect(self):
        return http.client.HTTPSConnection("localhost", self.ready["port"], context=self.context, timeout=LIMIT)

    def control(self, route, body):
        connection = self.connect()
        connection.request("POST", "/_sim/" + route, body=json.dumps(body))
        answer = connection.getresponse()
        self.assertEqual(answer.status, 200)
        text = answer.read()
        connection.close()
        return json.loads(text)

    def requests(self):
        connection = self.connect()
        connection.request("GET", "/_sim/requests")
        records = json.loads(connection.getresponse().read())["requests"]
        connection.close()
        return records

    def setUp(self):
        self.control("reset", {})

    def test_every_method_is_recorded_and_head_has_no_body(self):
        for method in ("PATCH", "OPTIONS", "HEAD", "PUT", "DELETE"):
            with self.subTest(method):
                self.control("script", {"method": method, "path": "/echo", "answers": [{"body": "answer"}]})
                connection = self.connect()
                connection.request(method, "/echo", body=b"sent" if method != "HEAD" else None)
                answer = connection.getresponse()
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.getheader("Content-Length"), "6")
                self.assertEqual(answer.read(), b"" if method == "HEAD" else b"answer")
                connection.close()
        self.assertEqual([r["method"] for r in self.requests()], ["PATCH", "OPTIONS", "HEAD", "PUT", "DELETE"])

    def test_chunked_bodies_are_decoded_and_long_ones_keep_length_and_digest(self):
        small = b"hello, chunks"
        large = os.urandom((1 << 20) + 3)
        for body in (small, large):
            connection = self.connect()
            connection.request("POST", "/upload", body=iter([body[:5], body[5:]]), encode_chunked=True)
            connection.getresponse().read()
            connection.close()
        first, second = self.requests()
        self.assertEqual((first["body"], first["bodyLength"], first["bodyTruncated"]), ("hello, chunks", 13, False))
        self.assertEqual(first["bodySha256"], hashlib.sha256(small).hexdigest())
        self.assertEqual((second["body"], second["bodyLength"], second["bodyTruncated"]), ("", len(large), True))
        self.assertEqual(second["bodySha256"], hashlib.sha256(large).hexdigest())

    def test_closes_before_its_head(self):
        self.control("script", {"method": "GET", "path": "/gone", "answers": [{"closeBeforeHead": True}]})
        connection = self.connect()
        connection.request("GET", "/gone")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            connection.getresponse()
        connection.close()

    def test_pieces_wait_at_their_gate_and_may_be_chunked_or_cut(self):
        for extra in ({}, {"chunked": True}, {"cutAfterPieces": True}):
            with self.subTest(extra=extra):
                answer = {"pieces": ["one", "two"], "gate": "g", **extra}
                self.control("script", {"method": "GET", "path": "/pieces", "answers": [answer]})
                raw = socket.create_connection(("127.0.0.1", self.ready["port"]), timeout=LIMIT)
                tls = self.context.wrap_socket(raw, server_hostname="localhost")
                tls.sendall(b"GET /pieces HTTP/1.1\r\nHost: localhost\r\n\r\n")
                received = b""
                while b"one" not in received:
                    received += tls.recv(65536)
                # The rest waits for the gate.
                tls.settimeout(0.2)
                with self.assertRaises(socket.timeout):
                    tls.recv(65536)
                tls.settimeout(LIMIT)
                self.control("gate", {"name": "g"})
                while True:
                    more = tls.recv(65536)
                    if not more:
                        break
                    received += more
                    if received.endswith(b"two") and not extra or received.endswith(b"0\r\n\r\n"):
                        break
                tls.close()
                self.assertIn(b"two", received)
                self.control("reset", {})


if __name__ == "__main__":
    unittest.main()
