"""Tests of the client-level files service_client.py writes for a description with a "client" object (the client
class, its configuration, endpoints, plug-ins and auth schemes, and its tests' support): what it rejects, that every
name comes from the description, that the clients' folders hold none of them by hand, and that regenerating a real
client's description reproduces its generated tree file for file (tests/check_generated.py, which the build also runs
for each client against its build tree)."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
GENERATOR = os.path.join(os.path.dirname(HERE), "service_client.py")
CHECK = os.path.join(HERE, "check_generated.py")
CLIENTS = ("userpool", "identitypool", "sync")

with open(os.path.join(HERE, "sample.json"), encoding="utf-8") as sample:
    BASE = json.load(sample)
CLIENT = {"title": "Sample Service", "prose": "sample service", "version": "9.8.7", "ruleSetSymbol": "sampleRuleSet"}


def generate(description, *args):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "sample.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(description, f)
    out = os.path.join(folder, "out")
    result = subprocess.run([sys.executable, GENERATOR, path, "--out", out, *args], capture_output=True, text=True)
    return result, out


def with_client(**changes):
    description = copy.deepcopy(BASE)
    description["service"]["client"] = dict(CLIENT, **changes)
    return description


def read(folder, rel):
    with open(os.path.join(folder, rel), encoding="utf-8") as f:
        return f.read()


class ClientFiles(unittest.TestCase):
    def test_without_a_client_object_no_client_file_is_written(self):
        result, out = generate(copy.deepcopy(BASE), "--list")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("Client.h", result.stdout)
        self.assertNotIn("tests/support", result.stdout)

    def test_the_client_files_and_their_names(self):
        result, out = generate(with_client())
        self.assertEqual(result.returncode, 0, result.stderr)
        name = BASE["service"]["name"]
        d = BASE["service"]["headerDir"]
        for rel in (f"include/{d}/{name}Client.h", f"include/{d}/{name}ClientConfiguration.h",
                    f"include/{d}/EndpointResolver.h", f"include/{d}/Plugins.h", f"include/{d}/AuthSchemeResolver.h",
                    f"source/{name}Client.cpp", f"source/{name}ClientConfiguration.cpp", "source/EndpointResolver.cpp",
                    "source/Plugins.cpp", "source/AuthSchemeResolver.cpp", "tests/support/FakeEngine.h",
                    "tests/support/Bodies.h", "tests/support/Clients.h", "tests/support/Probes.h"):
            self.assertTrue(os.path.exists(os.path.join(out, rel)), rel)
        client = read(out, f"include/{d}/{name}Client.h")
        self.assertIn(f'static constexpr std::string_view version = "9.8.7";', client)
        self.assertIn('static constexpr std::string_view serviceName = "Sample Service";', client)
        self.assertIn("sampleRuleSet", read(out, "source/EndpointResolver.cpp"))
        self.assertIn(f"class Default{name}AuthSchemeResolver final", read(out, f"include/{d}/AuthSchemeResolver.h"))

    def test_the_unsigned_check_only_where_the_service_has_unsigned_operations(self):
        signed = with_client()
        for op in signed["operations"]:
            op.pop("auth", None)
        result, out = generate(signed)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("noAuthOperations", read(out, "source/AuthSchemeResolver.cpp"))
        unsigned = with_client()
        unsigned["operations"][0]["auth"] = "none"
        result, out = generate(unsigned)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("noAuthOperations", read(out, "source/AuthSchemeResolver.cpp"))

    def test_rejections(self):
        cases = [
            ("a member missing", lambda c: c.pop("version"), "service: client: 'version' is missing"),
            ("an unknown member", lambda c: c.update(colour="red"), "service: client: unknown field 'colour'"),
            ("a member of the wrong type", lambda c: c.update(title=3), "service: client: 'title' has the wrong type"),
        ]
        for name, edit, message in cases:
            with self.subTest(name):
                description = with_client()
                edit(description["service"]["client"])
                result, out = generate(description)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_the_rule_set_symbol(self):
        result, _ = generate(with_client(), "--rule-set-symbol")
        self.assertEqual(result.stdout, BASE["service"]["namespace"] + "::sampleRuleSet\n")
        result, _ = generate(copy.deepcopy(BASE), "--rule-set-symbol")
        self.assertEqual(result.returncode, 1)


class RealClients(unittest.TestCase):
    def test_no_hand_written_file_where_the_generator_writes(self):
        for client in CLIENTS:
            with self.subTest(client):
                description = os.path.join(ROOT, "clients", client, "model", client + ".json")
                listed = subprocess.run([sys.executable, GENERATOR, description, "--out", "OUT", "--list"],
                                        capture_output=True, text=True, check=True).stdout.split()
                listed = [os.path.relpath(x, "OUT") for x in listed]
                for rel in listed:
                    self.assertFalse(os.path.exists(os.path.join(ROOT, "clients", client, rel)), rel)

    def test_regenerating_reproduces_the_tree(self):
        for client in CLIENTS:
            with self.subTest(client):
                description = os.path.join(ROOT, "clients", client, "model", client + ".json")
                with tempfile.TemporaryDirectory() as folder:
                    subprocess.run([sys.executable, GENERATOR, description, "--out", folder], check=True)
                    result = subprocess.run([sys.executable, CHECK, description, folder], capture_output=True,
                                            text=True)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_changed_or_missing_file_is_found(self):
        description = os.path.join(ROOT, "clients", "sync", "model", "sync.json")
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, GENERATOR, description, "--out", folder], check=True)
            plugins = os.path.join(folder, "source", "Plugins.cpp")
            with open(plugins, "a", encoding="utf-8") as f:
                f.write("// edited\n")
            os.remove(os.path.join(folder, "tests", "support", "Clients.h"))
            result = subprocess.run([sys.executable, CHECK, description, folder], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("differs: source/Plugins.cpp", result.stdout)
            self.assertIn("missing: tests/support/Clients.h", result.stdout)


if __name__ == "__main__":
    unittest.main()
