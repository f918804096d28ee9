"""Tests of service_client.py's REST-JSON bindings: what it refuses, naming operation and member, and what it emits."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "service_client.py")

# The REST-JSON sample description; the build also compiles what it generates (tools/codegen/CMakeLists.txt).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "rest_sample.json"), encoding="utf-8") as sample:
    BASE = json.load(sample)


def run(description, *args):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "rest.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(description, f)
        result = subprocess.run([sys.executable, GENERATOR, path, *args], capture_output=True, text=True)
        return result.returncode, result.stdout, result.stderr.replace(path, "rest.json")


def changed(edit):
    description = copy.deepcopy(BASE)
    edit(description)
    return description


def http(d):
    return d["operations"][0]["http"]


class Refusals(unittest.TestCase):
    CASES = [
        ("a label naming a member the input lacks",
         lambda d: http(d).update(path="/pools/{pool}/items/{itemId}"),
         "operation Put: the path label 'pool' names 'pool', which is not a member of PutInput"),
        ("a query item naming a member the input lacks",
         lambda d: http(d)["query"].append({"name": "x", "member": "nothing"}),
         "operation Put: the query item 'x' names 'nothing', which is not a member of PutInput"),
        ("a member in two labels",
         lambda d: http(d).update(path="/pools/{poolId}/items/{poolId}"),
         "operation Put: member 'poolId' is bound twice"),
        ("a label that is a query item too",
         lambda d: http(d)["query"].append({"name": "pool", "member": "poolId"}),
         "operation Put: member 'poolId' is bound twice"),
        ("a header that is a body member too",
         lambda d: http(d)["body"].append("context"),
         "operation Put: member 'context' is bound twice"),
        ("a list in a label",
         lambda d: http(d).update(path="/pools/{tags}"),
         "operation Put: member 'tags' of kind 'list<string>' cannot be the path label 'tags'"),
        ("a structure in a query item",
         lambda d: http(d)["query"].append({"name": "i", "member": "item"}),
         "operation Put: member 'item' of kind 'Item' cannot be the query item 'i'"),
        ("a list in a header",
         lambda d: http(d)["headers"].append({"name": "x-tags", "member": "tags"}),
         "operation Put: member 'tags' of kind 'list<string>' cannot be the header 'x-tags'"),
        ("an unknown method",
         lambda d: http(d).update(method="FETCH"),
         "operation Put: method 'FETCH' is not one of DELETE, GET, HEAD, PATCH, POST, PUT"),
        ("a path without its leading slash",
         lambda d: http(d).update(path="pools/{poolId}"),
         "operation Put: path 'pools/{poolId}' does not start with '/'"),
        ("an unmatched brace",
         lambda d: http(d).update(path="/pools/{poolId"),
         "operation Put: path '/pools/{poolId' has an unmatched brace"),
        ("an operation without bindings",
         lambda d: d["operations"][0].pop("http"),
         "operation Put: 'http' is missing"),
        ("an unknown binding field",
         lambda d: http(d).update(labels=[]),
         "operation Put: http: unknown field 'labels'"),
        ("a body structure without a writer",
         lambda d: d["structures"][2].update(writer=False),
         "Item: reached from operation Put input through PutInput.item but has no writer"),
        ("bindings on a JSON 1.1 operation",
         lambda d: d["service"].update(protocol="json1.1", targetPrefix="T", baseError="TazuJSONError"),
         "operation Put: 'http' bindings belong to the restjson protocol"),
    ]

    def test_each_refusal_names_operation_and_member(self):
        for name, edit, message in self.CASES:
            with self.subTest(name):
                code, out, err = run(changed(edit), "--check")
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertEqual(err.strip(), "rest.json: " + message)

    def test_the_base_description_holds(self):
        code, out, err = run(BASE, "--check")
        self.assertEqual((code, err), (0, ""))


class Emitted(unittest.TestCase):
    def generated(self, name):
        with tempfile.TemporaryDirectory() as out:
            code, _, err = run(BASE, "--out", out)
            self.assertEqual((code, err), (0, ""))
            with open(os.path.join(out, name), encoding="utf-8") as f:
                return f.read()

    def test_the_labels_are_checked_in_path_order_before_the_path_is_made(self):
        text = self.generated("source/Structures.cpp")
        start = text.index("PutInput::urlPathProvider")
        body = text[start:text.index("\n}\n", start)]
        order = [body.index(text) for text in
                 ("value.poolId)", "value.itemId)", "value.version)", "std::string path;")]
        self.assertEqual(order, sorted(order))
        self.assertEqual(body.count("requireNonEmptyLabel"), 3)

    def test_a_fixed_path_reads_nothing_of_the_input(self):
        # A named parameter left unused does not compile under the project's warnings.
        text = self.generated("source/Structures.cpp")
        self.assertIn("ListPoolsInput::urlPathProvider(const ListPoolsInput &) {", text)

    def test_the_body_writer_writes_the_body_members_only(self):
        text = self.generated("source/Structures.cpp")
        start = text.index("void PutInput::write")
        body = text[start:text.index("\n}\n", start)]
        self.assertIn('"Tags"', body)
        self.assertIn('"Item"', body)
        for key in ('"PoolId"', '"Count"', '"Context"'):
            self.assertNotIn(key, body)

    def test_the_traits_carry_the_method_and_the_steps(self):
        text = self.generated("include/clients/rest/Operations.h")
        self.assertIn("clientruntime::HTTPMethodType::post", text)
        self.assertIn("hasQuery = true", text)
        self.assertIn("hasHeaders = true", text)
        self.assertIn("hasBody = true", text)
        errors = self.generated("source/Errors.cpp")
        self.assertIn("sdkruntime::RestJSONError baseError(response, responseReader, false)", errors)


if __name__ == "__main__":
    unittest.main()
