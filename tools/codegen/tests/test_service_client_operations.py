"""Tests of service_client.py: the shared dispatcher of an error list, the operation traits that say which list and
whether the output is empty, and the list of every operation."""

import os
import tempfile
import unittest

from test_service_client import BASE, changed, run


def generated(description, *names):
    with tempfile.TemporaryDirectory() as out:
        code, _, err = run(description, "--out", out)
        if code != 0:
            raise AssertionError(err)
        texts = []
        for name in names:
            with open(os.path.join(out, name), encoding="utf-8") as f:
                texts.append(f.read())
        return texts


def with_second_user(d):
    # A third operation on the same shared list as Fetch.
    d["operations"].append({"name": "Peek", "input": "DropInput", "output": "empty", "errors": "common"})


class SharedLists(unittest.TestCase):
    def test_operations_naming_a_list_call_its_one_dispatcher(self):
        (source,) = generated(changed(with_second_user), "source/Errors.cpp")
        self.assertEqual(source.count("std::exception_ptr dispatchCommonErrors("), 1)
        for op in ("Fetch", "Peek"):
            start = source.index(f"std::exception_ptr dispatch{op}Error(")
            body = source[start:source.index("}\n", start)]
            self.assertIn("return dispatchCommonErrors(response, responseReader);", body)
        # An operation with codes of its own compares them itself.
        start = source.index("std::exception_ptr dispatchDropError(")
        body = source[start:source.index("\n}\n", start)]
        self.assertIn("if (code == BadException::kTypeName) {", body)

    def test_a_list_no_operation_names_has_no_dispatcher(self):
        unused = changed(lambda d: d["errorLists"].update(spare=["BadException"]))
        header, source = generated(unused, "include/clients/sample/Errors.h", "source/Errors.cpp")
        self.assertNotIn("dispatchSpareErrors", header + source)


class Traits(unittest.TestCase):
    def test_the_list_and_the_empty_output_are_known_per_operation(self):
        (header,) = generated(changed(with_second_user), "include/clients/sample/Operations.h")

        def traits(op):
            start = header.index(f"struct {op}Operation {{")
            return header[start:header.index("\n};\n", start)]

        self.assertIn('static constexpr std::string_view errorList = "common";', traits("Fetch"))
        self.assertIn("static constexpr bool emptyOutput = false;", traits("Fetch"))
        self.assertIn('static constexpr std::string_view errorList = "";', traits("Drop"))
        self.assertIn("static constexpr bool emptyOutput = true;", traits("Drop"))
        self.assertIn("using SampleOperations = std::tuple<\n"
                      "    FetchOperation,\n"
                      "    DropOperation,\n"
                      "    PeekOperation>;", header)


if __name__ == "__main__":
    unittest.main()
