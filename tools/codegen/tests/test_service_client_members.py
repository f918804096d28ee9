"""Tests of service_client.py: the page-token copy, the fixed text of a type whose members are all redacted,
document and bytes members, and strict structure members."""

import os
import tempfile
import unittest

from test_service_client import BASE, changed, run, structure


def generated(description):
    with tempfile.TemporaryDirectory() as out:
        code, _, err = run(description, "--out", out)
        if code != 0:
            raise AssertionError(err)
        with open(os.path.join(out, "include/clients/sample/Structures.h"), encoding="utf-8") as f:
            header = f.read()
        with open(os.path.join(out, "source/Structures.cpp"), encoding="utf-8") as f:
            source = f.read()
        return header, source


def with_extras(d):
    structure(d, "FetchInput")["pageToken"] = "nextToken"
    d["structures"].append({"name": "SecretsInput", "writer": True, "members": [
        {"name": "accessToken", "kind": "string", "sensitive": True},
        {"name": "hidden", "kind": "HiddenType"}]})
    d["structures"].append({"name": "BlobType", "scope": "types", "reader": True, "writer": True, "members": [
        {"name": "bytes", "kind": "data"},
        {"name": "settings", "kind": "document"}]})


class PageToken(unittest.TestCase):
    def test_the_copy_replaces_only_the_token(self):
        header, source = generated(changed(with_extras))
        self.assertIn("    using Token = std::string;\n"
                      "    [[nodiscard]] FetchInput usingPaginationToken(const Token &token) const;", header)
        self.assertIn("static_assert(clientruntime::PaginateToken<FetchInput>);", source)
        self.assertIn("FetchInput FetchInput::usingPaginationToken(const Token &token) const {\n"
                      "    FetchInput copy = *this;\n"
                      "    copy.nextToken = token;\n"
                      "    return copy;\n"
                      "}", source)
        # Only the structure that names a page token has one.
        self.assertEqual(header.count("usingPaginationToken"), 1)

    def test_a_page_token_must_be_a_member(self):
        code, _, err = run(changed(lambda d: structure(d, "FetchInput").update(pageToken="token")), "--check")
        self.assertEqual(code, 1)
        self.assertEqual(err.strip(), "sample.json: FetchInput: page-token member 'token' is not a member")


class FixedTexts(unittest.TestCase):
    def test_a_type_whose_members_are_all_redacted_never_reads_them(self):
        _, source = generated(changed(with_extras))
        start = source.index("std::string describe(const SecretsInput &value) {")
        body = source[start:source.index("}\n", start)]
        self.assertIn('return "SecretsInput(accessToken: \\"CONTENT_REDACTED\\", hidden: \\"CONTENT_REDACTED\\")";',
                      body)
        self.assertNotIn("value.", body)


class DebugOrder(unittest.TestCase):
    def describe_body(self, edit):
        def extras(d):
            d["structures"].append({"name": "LoginInput", "writer": True, "members": [
                {"name": "logins", "kind": "map<string>", "sensitiveValues": True},
                {"name": "secretKey", "kind": "string", "sensitive": True},
                {"name": "sessionToken", "kind": "string", "sensitive": True},
                {"name": "poolId", "kind": "string"}]})
            edit(structure(d, "LoginInput"))
        _, source = generated(changed(extras))
        start = source.index("std::string describe(const LoginInput &value) {")
        return source[start:source.index("}\n", start)]

    def calls(self, body):
        return [line.strip() for line in body.splitlines() if line.strip().startswith("text.")]

    def test_shown_members_come_first_then_the_redacted_in_declaration_order(self):
        self.assertEqual(self.calls(self.describe_body(lambda s: None)), [
            'text.member("poolId", value.poolId);',
            'text.redactedValues("logins", value.logins);',
            'text.redacted("secretKey");',
            'text.redacted("sessionToken");'])

    def test_a_debug_order_replaces_it(self):
        body = self.describe_body(lambda s: s.update(debugOrder=["sessionToken", "poolId", "secretKey", "logins"]))
        self.assertEqual(self.calls(body), [
            'text.redacted("sessionToken");',
            'text.member("poolId", value.poolId);',
            'text.redacted("secretKey");',
            'text.redactedValues("logins", value.logins);'])

    def test_sensitive_values_alone_give_a_debug_description(self):
        def extras(d):
            d["structures"].append({"name": "KeysOnlyInput", "writer": True, "members": [
                {"name": "logins", "kind": "map<string>", "sensitiveValues": True}]})
        header, _ = generated(changed(extras))
        start = header.index("struct KeysOnlyInput")
        self.assertIn("debugDescription() const;", header[start:header.index("\n};", start)])


class DocumentAndBytes(unittest.TestCase):
    def test_members_are_optional_values_written_and_read_by_their_kind(self):
        header, source = generated(changed(with_extras))
        self.assertIn("std::optional<clientruntime::Data> bytes{};", header)
        self.assertIn("std::optional<clientruntime::Document> settings{};", header)
        self.assertIn('clients::runners::writeData(*writer["Bytes"], value.bytes);', source)
        self.assertIn('clients::runners::writeDocument(*writer["Settings"], value.settings);', source)
        self.assertIn('value.bytes = clients::runners::readData(*reader["Bytes"]);', source)
        self.assertIn('value.settings = clients::runners::readDocument(*reader["Settings"]);', source)

    def test_a_document_read_default_is_an_empty_object(self):
        def extras(d):
            with_extras(d)
            structure(d, "BlobType")["members"][1]["readDefault"] = {}
        _, source = generated(changed(extras))
        self.assertIn('value.settings = clients::runners::readDocument(*reader["Settings"]).value_or('
                      'clientruntime::Document::map({}));', source)

    def test_a_document_read_default_must_be_an_empty_object(self):
        def extras(d):
            with_extras(d)
            structure(d, "BlobType")["members"][1]["readDefault"] = []
        code, _, err = run(changed(extras), "--check")
        self.assertEqual(code, 1)
        self.assertIn("BlobType.settings: readDefault [] does not fit the kind 'document'", err)


class StrictStructures(unittest.TestCase):
    def test_a_strict_member_passes_the_nested_readers_failure_on(self):
        _, source = generated(changed(lambda d: None))
        self.assertIn('value.kinds = clients::runners::readStrictStructure<SampleClientTypes::KindsType>(*reader["Kinds"]);',
                      source)
        # Without the mark a nested record that does not read is absent.
        plain = changed(lambda d: structure(d, "FetchOutput")["members"][4].pop("strict"))
        _, source = generated(plain)
        self.assertIn('value.kinds = clients::runners::readStructure<SampleClientTypes::KindsType>(*reader["Kinds"]);', source)

    def test_only_structure_members_are_strict(self):
        code, _, err = run(changed(lambda d: structure(d, "FetchOutput")["members"][3].update(strict=True)), "--check")
        self.assertEqual(code, 1)
        self.assertEqual(err.strip(), "sample.json: FetchOutput.nextToken: only structure members are strict")


if __name__ == "__main__":
    unittest.main()
