"""Tests of service_client.py: what it rejects and how it says so, --check, --list and reruns."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "service_client.py")

# The sample description; the build also compiles what it generates (tools/codegen/CMakeLists.txt).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.json"), encoding="utf-8") as sample:
    BASE = json.load(sample)


def run(description, *args):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sample.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(description, f)
        result = subprocess.run([sys.executable, GENERATOR, path, *args], capture_output=True, text=True)
        return result.returncode, result.stdout, result.stderr.replace(path, "sample.json")


def changed(edit):
    description = copy.deepcopy(BASE)
    edit(description)
    return description


def structure(description, name):
    return next(s for s in description["structures"] if s["name"] == name)


class Rejections(unittest.TestCase):
    CASES = [
        ("unknown member type",
         lambda d: structure(d, "FetchInput")["members"][0].update(kind="ItemTyp"),
         "sample.json: FetchInput.item: unknown type 'ItemTyp'"),
        ("unknown element type",
         lambda d: structure(d, "FetchOutput")["members"][0].update(kind="list<Item>"),
         "sample.json: FetchOutput.items: unknown type 'Item'"),
        ("unknown input",
         lambda d: d["operations"][0].update(input="FetchIn"),
         "sample.json: operation Fetch: input: unknown type 'FetchIn'"),
        ("unknown error in an operation",
         lambda d: d["operations"][1].update(errors=["WorseException"]),
         "sample.json: operation Drop: unknown error 'WorseException'"),
        ("unknown error in a shared list",
         lambda d: d["errorLists"].update(common=["WorseException"]),
         "sample.json: errorLists.common: unknown error 'WorseException'"),
        ("type declared twice",
         lambda d: d["enumerations"].append({"name": "ItemType", "cases": []}),
         "sample.json: ItemType: type 'ItemType' is declared twice"),
        ("reached from an input without a writer",
         lambda d: structure(d, "ItemType").update(writer=False),
         "sample.json: ItemType: reached from operation Fetch input through FetchInput.item but has no writer"),
        ("reached from an output without a reader",
         lambda d: structure(d, "ItemType").update(reader=False),
         "sample.json: ItemType: reached from operation Fetch output through FetchOutput.items but has no reader"),
        ("read default of the wrong kind",
         lambda d: structure(d, "FetchOutput")["members"][1].update(readDefault=""),
         "sample.json: FetchOutput.count: readDefault \"\" does not fit the kind 'int'"),
        ("Boolean read default on an integer",
         lambda d: structure(d, "FetchOutput")["members"][1].update(readDefault=False),
         "sample.json: FetchOutput.count: readDefault false does not fit the kind 'int'"),
        ("read default on a structure",
         lambda d: structure(d, "FetchInput")["members"][0].update(readDefault={}),
         "sample.json: FetchInput.item: readDefault {} does not fit the kind 'ItemType'"),
        ("sensitive values on a member that is not a map",
         lambda d: structure(d, "ItemType")["members"][0].update(sensitiveValues=True),
         "sample.json: ItemType.mutable: only map members have sensitive values"),
        ("a debug order that leaves a member out",
         lambda d: structure(d, "ItemType").update(debugOrder=["tags"]),
         "sample.json: ItemType: debugOrder does not name every member once"),
        ("key used twice",
         lambda d: structure(d, "ItemType")["members"][1].update(key="Mutable"),
         "sample.json: ItemType.tags: key 'Mutable' used twice in ItemType"),
        ("an output shared by two operations",
         lambda d: d["operations"][1].update(output="FetchOutput"),
         "sample.json: operation Drop: output 'FetchOutput' is operation Fetch's too; "
         "each operation needs an output of its own"),
        ("error property key used twice",
         lambda d: d["errors"][0]["properties"].append({"name": "message"}),
         "sample.json: BadException.message: key 'message' used twice in BadException"),
    ]

    def test_each_rejection_names_its_place(self):
        for name, edit, message in self.CASES:
            with self.subTest(name):
                code, out, err = run(changed(edit), "--check")
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertEqual(err.strip(), message)

    def test_a_rejected_description_writes_nothing(self):
        with tempfile.TemporaryDirectory() as out:
            code, _, _ = run(changed(self.CASES[0][1]), "--out", out)
            self.assertEqual(code, 1)
            self.assertEqual(os.listdir(out), [])


    def test_paginator_members_must_exist(self):
        code, _, err = run(changed(lambda d: d["operations"][0]["paginator"].update(items="item")), "--check")
        self.assertEqual(code, 1)
        self.assertEqual(err.strip(),
                         "sample.json: operation Fetch: paginator items 'item' is not a member of FetchOutput")

    def test_paginator_token_must_be_the_inputs_page_token_and_items_a_list(self):
        for change, message in (
                (lambda d: next(s for s in d["structures"] if s["name"] == "FetchInput").pop("pageToken"),
                 "sample.json: operation Fetch: paginator inputToken 'nextToken' is not the pageToken of FetchInput"),
                (lambda d: d["operations"][0]["paginator"].update(items="nextToken"),
                 "sample.json: operation Fetch: paginator items 'nextToken' is not a list")):
            code, _, err = run(changed(change), "--check")
            self.assertEqual(code, 1)
            self.assertEqual(err.strip(), message)


class Check(unittest.TestCase):
    def test_counts(self):
        code, out, err = run(BASE, "--check")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "operations 2", "structures 7", "enumerations 1", "errors 1", "descriptions 2", "empty-outputs 1",
            "no-auth 1"])


class Outputs(unittest.TestCase):
    def test_list_names_what_is_written_and_a_rerun_rewrites_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sample.json")
            out = os.path.join(folder, "out")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(BASE, f)
            listed = subprocess.run([sys.executable, GENERATOR, path, "--out", out, "--list"], capture_output=True,
                                    text=True, check=True).stdout.splitlines()
            self.assertFalse(os.path.exists(out))
            subprocess.run([sys.executable, GENERATOR, path, "--out", out], check=True)
            written = sorted(os.path.join(root, name) for root, _, names in os.walk(out) for name in names)
            self.assertEqual(sorted(listed), written)
            stamps = {p: os.stat(p).st_mtime_ns for p in written}
            os.utime(path)
            subprocess.run([sys.executable, GENERATOR, path, "--out", out], check=True)
            self.assertEqual({p: os.stat(p).st_mtime_ns for p in written}, stamps)

    def test_the_client_methods_forward_each_operation_to_the_runner(self):
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(run(BASE, "--out", out)[0], 0)
            with open(os.path.join(out, "include/clients/sample/ClientOperations.h"), encoding="utf-8") as f:
                header = f.read()
            with open(os.path.join(out, "source/Structures.cpp"), encoding="utf-8") as f:
                source = f.read()
            self.assertIn("template <typename Client> class SampleClientOperations {", header)
            fetch = header.index("platform::async::Task<FetchOutput> fetch(FetchInput input) const {")
            drop = header.index("platform::async::Task<DropOutput> drop(DropInput input) const {")
            self.assertLess(fetch, drop, "in the description's order")
            self.assertIn("template run<FetchOperation>(std::move(input));", header)
            self.assertIn("template run<DropOperation>(std::move(input));", header)
            # The empty output's reader is the shared one, which never reads the body.
            self.assertIn("return clients::runners::emptyOutputReader<DropOutput>(std::move(response));", source)

    def test_keywords_take_a_trailing_underscore_and_keep_their_key(self):
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(run(BASE, "--out", out)[0], 0)
            with open(os.path.join(out, "include/clients/sample/Structures.h"), encoding="utf-8") as f:
                header = f.read()
            with open(os.path.join(out, "source/Structures.cpp"), encoding="utf-8") as f:
                source = f.read()
            self.assertIn("std::optional<bool> mutable_{};", header)
            self.assertIn('writer["Mutable"]', source)
            self.assertIn('reader["tagMap"]', source)
            self.assertIn('text.member("mutable", value.mutable_);', source)


if __name__ == "__main__":
    unittest.main()
