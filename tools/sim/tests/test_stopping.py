"""The simulator's own process: however it is asked to stop, it ends by itself and leaves none of its folders behind.

Each run gets a temporary root of the test's own as TMPDIR, so every folder the simulator makes is inside it and
nothing another run owns is looked at.
"""

import json
import os
import signal
import ssl
import subprocess
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(os.path.dirname(HERE), "sim.py")
LIMIT = 10.0


def everything_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, folders, files in os.walk(root) for name in folders + files)


class StoppingTest(unittest.TestCase):
    def control(self, ready, method, route, body=None):
        context = ssl.create_default_context(cafile=ready["caFile"])
        data = json.dumps(body).encode() if body is not None else b"{}"
        request = urllib.request.Request(ready["control"] + route, data=data, method=method)
        with urllib.request.urlopen(request, context=context, timeout=LIMIT) as answer:
            return json.loads(answer.read())

    def test_removes_its_folders_however_it_stops(self):
        def close_stdin(process, ready):
            process.stdin.close()

        def shutdown_route(process, ready):
            self.assertEqual(self.control(ready, "POST", "shutdown"), {"ok": True})

        def send(number):
            return lambda process, ready: process.send_signal(number)

        cases = [("its standard input closes", close_stdin), ("POST /_sim/shutdown", shutdown_route),
                 ("SIGTERM", send(signal.SIGTERM)), ("SIGINT", send(signal.SIGINT)), ("SIGHUP", send(signal.SIGHUP))]
        for name, stop in cases:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="sim-stopping-") as root:
                process = subprocess.Popen(["/usr/bin/python3", SIM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           env=dict(os.environ, TMPDIR=root))
                try:
                    ready = json.loads(process.stdout.readline())
                    folder = os.path.dirname(ready["caFile"])
                    self.assertEqual(os.path.dirname(folder), root)
                    # A file in the instance's storage and a reset (a new storage tree), under the root too.
                    self.control(ready, "POST", "instance/files", {"put": {"Docs/a.txt": "words"}})
                    self.control(ready, "POST", "reset")
                    self.control(ready, "POST", "instance/files", {"put": {"b.txt": "more"}})
                    made = everything_under(root)
                    self.assertIn(os.path.relpath(ready["caFile"], root), made)
                    self.assertTrue([p for p in made if p.endswith(os.sep + "b.txt")], made)

                    stop(process, ready)
                    # It ends by itself (a signal's default action would give a negative code) and cleans up.
                    self.assertEqual(process.wait(timeout=LIMIT), 0)
                    self.assertEqual(everything_under(root), [])
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait(timeout=LIMIT)
                    for stream in (process.stdin, process.stdout):
                        if not stream.closed:
                            stream.close()


if __name__ == "__main__":
    unittest.main()
