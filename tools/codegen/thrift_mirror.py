#!/usr/bin/env python3
"""Makes plain C++ records that mirror the enumerations and structures of a Thrift IDL, and the conversions between
them and the classes that `thrift --gen cpp` makes, so that public headers never include Thrift's.

Reads the subset of Thrift that the project's IDLs use: `namespace`, `enum` and `struct` (no services, unions,
exceptions, typedefs, constants, sets, binary or default values), with the field annotations

    quorvel.enum = "E"   an i32 field holding a value of enumeration E (mirrored as the enum class E)
    quorvel.kind = "K"   the payload of kind K of its structure (an envelope), K being an enumerator of the
                         enumeration named by the envelope's own quorvel.enum field

Writes, under --out:
    include/<header dir>/<Name>.h       one header per enumeration and structure
    include/<header dir>/<Envelope>Payload.h
                                        per envelope: the traits template <Envelope>Payload<P> naming, for payload
                                        type P, its kind, its type name and its member
    private/WireConversion.h, .cpp      toWire / fromWire for every structure, toString for every enumeration (from
                                        Thrift's generated name tables), describePayload for every envelope

Files whose content is unchanged are not rewritten. `--list` prints the paths it would write, one a line.
"""

import argparse
import os
import re
import sys

BASE_TYPES = {
    "bool": "bool",
    "i8": "std::int8_t",
    "byte": "std::int8_t",
    "i16": "std::int16_t",
    "i32": "std::int32_t",
    "i64": "std::int64_t",
    "double": "double",
    "string": "std::string",
}

TOKEN = re.compile(
    r"""(?P<doc>/\*\*.*?\*/)|(?P<block>/\*.*?\*/)|(?P<line>(//|\#)[^\n]*)|(?P<string>"[^"]*")|"""
    r"""(?P<int>-?\d+)|(?P<ident>[A-Za-z_][A-Za-z0-9_.]*)|(?P<punct>[{}()<>,;:=])|(?P<space>\s+)|(?P<bad>.)""",
    re.S,
)


class IdlError(Exception):
    pass


class Tokens:
    def __init__(self, text, path):
        self.items = []
        self.path = path
        line = 1
        for m in TOKEN.finditer(text):
            kind = m.lastgroup
            value = m.group()
            if kind == "bad":
                raise IdlError(f"{path}:{line}: unexpected character {value!r}")
            if kind == "doc":
                self.items.append(("doc", clean_doc(value), line))
            elif kind not in ("block", "line", "space"):
                self.items.append((kind, value, line))
            line += value.count("\n")
        self.pos = 0

    def peek(self):
        return self.items[self.pos] if self.pos < len(self.items) else ("eof", "", 0)

    def take(self, expected=None):
        kind, value, line = self.peek()
        if expected is not None and value != expected:
            raise IdlError(f"{self.path}:{line}: expected {expected!r}, found {value!r}")
        self.pos += 1
        return kind, value, line

    def ident(self):
        kind, value, line = self.take()
        if kind != "ident":
            raise IdlError(f"{self.path}:{line}: expected a name, found {value!r}")
        return value

    def doc(self):
        if self.peek()[0] == "doc":
            return self.take()[1]
        return None

    def separator(self):
        if self.peek()[1] in (",", ";"):
            self.take()


def clean_doc(text):
    body = text[3:-2]
    lines = [re.sub(r"^\s*\*?\s?", "", ln).rstrip() for ln in body.splitlines()]
    return "\n".join(ln for ln in lines if ln).strip()


def parse_type(tokens):
    name = tokens.ident()
    if name == "list":
        tokens.take("<")
        elem = parse_type(tokens)
        tokens.take(">")
        return ("list", elem)
    if name == "map":
        tokens.take("<")
        key = parse_type(tokens)
        tokens.take(",")
        value = parse_type(tokens)
        tokens.take(">")
        return ("map", key, value)
    if name in ("set", "binary"):
        raise IdlError(f"{tokens.path}: type {name} is not supported")
    if name in BASE_TYPES:
        return ("base", name)
    return ("named", name)


def parse(text, path):
    tokens = Tokens(text, path)
    model = {"namespaces": {}, "enums": [], "structs": []}
    while tokens.peek()[0] != "eof":
        doc = tokens.doc()
        if tokens.peek()[0] == "eof":
            break
        keyword = tokens.ident()
        if keyword == "namespace":
            lang = tokens.ident()
            model["namespaces"][lang] = tokens.ident()
        elif keyword == "enum":
            name = tokens.ident()
            tokens.take("{")
            members = []
            while tokens.peek()[1] != "}":
                tokens.doc()
                member = tokens.ident()
                tokens.take("=")
                members.append((member, int(tokens.take()[1])))
                tokens.separator()
            tokens.take("}")
            model["enums"].append({"name": name, "doc": doc, "members": members})
        elif keyword == "struct":
            name = tokens.ident()
            tokens.take("{")
            fields = []
            while tokens.peek()[1] != "}":
                field_doc = tokens.doc()
                kind, value, line = tokens.take()
                if kind != "int":
                    raise IdlError(f"{path}:{line}: expected a field id, found {value!r}")
                tokens.take(":")
                requiredness = "default"
                if tokens.peek()[1] in ("required", "optional"):
                    requiredness = tokens.take()[1]
                ftype = parse_type(tokens)
                fname = tokens.ident()
                if tokens.peek()[1] == "=":
                    raise IdlError(f"{path}:{line}: default values are not supported")
                annotations = {}
                if tokens.peek()[1] == "(":
                    tokens.take("(")
                    while tokens.peek()[1] != ")":
                        key = tokens.ident()
                        tokens.take("=")
                        annotations[key] = tokens.take()[1].strip('"')
                        tokens.separator()
                    tokens.take(")")
                tokens.separator()
                fields.append(
                    {
                        "id": int(value),
                        "name": fname,
                        "requiredness": requiredness,
                        "type": ftype,
                        "doc": field_doc,
                        "annotations": annotations,
                        "line": line,
                    }
                )
            tokens.take("}")
            model["structs"].append({"name": name, "doc": doc, "fields": fields})
        else:
            raise IdlError(f"{path}: {keyword!r} is not supported")
    resolve(model, path)
    return model


def resolve(model, path):
    enums = {e["name"]: e for e in model["enums"]}
    structs = {s["name"]: s for s in model["structs"]}
    for s in model["structs"]:
        ids = set()
        for f in s["fields"]:
            where = f"{path}:{f['line']}: {s['name']}.{f['name']}"
            if f["id"] in ids:
                raise IdlError(f"{where}: field id {f['id']} used twice")
            ids.add(f["id"])
            enum = f["annotations"].get("quorvel.enum")
            if enum is not None:
                if f["type"] != ("base", "i32") or enum not in enums:
                    raise IdlError(f"{where}: quorvel.enum needs an i32 field and a declared enumeration")
                f["type"] = ("enum", enum)
            f["type"] = check_type(f["type"], structs, enums, where)
        kinds = [f for f in s["fields"] if "quorvel.kind" in f["annotations"]]
        if kinds:
            kind_fields = [f for f in s["fields"] if f["type"][0] == "enum"]
            if len(kind_fields) != 1:
                raise IdlError(f"{path}: envelope {s['name']} needs exactly one quorvel.enum field")
            kind_enum = enums[kind_fields[0]["type"][1]]
            names = [m for m, _ in kind_enum["members"]]
            seen = [f["annotations"]["quorvel.kind"] for f in kinds]
            if sorted(seen) != sorted(names):
                raise IdlError(f"{path}: envelope {s['name']} must have one payload per {kind_enum['name']}")
            for f in kinds:
                if f["type"][0] != "struct" or f["requiredness"] != "optional":
                    raise IdlError(f"{path}: payload {s['name']}.{f['name']} must be an optional structure")
            s["envelope"] = {"kind_field": kind_fields[0], "enum": kind_enum, "payloads": kinds}


def check_type(t, structs, enums, where):
    """The type with its named parts resolved to structures; fails on what the mirror does not support."""
    if t[0] == "named":
        if t[1] in enums:
            raise IdlError(f"{where}: declare enumeration fields as i32 with quorvel.enum")
        if t[1] not in structs:
            raise IdlError(f"{where}: unknown type {t[1]}")
        return ("struct", t[1])
    if t[0] == "list":
        elem = check_type(t[1], structs, enums, where)
        if elem[0] not in ("base", "struct"):
            raise IdlError(f"{where}: only lists of base types and structures are supported")
        return ("list", elem)
    if t[0] == "map" and (t[1][0] != "base" or t[2][0] != "base"):
        raise IdlError(f"{where}: only maps between base types are supported")
    return t


def cpp_type(t):
    if t[0] == "base":
        return BASE_TYPES[t[1]]
    if t[0] in ("struct", "enum"):
        return t[1]
    if t[0] == "list":
        return f"std::vector<{cpp_type(t[1])}>"
    return f"std::map<{cpp_type(t[1])}, {cpp_type(t[2])}>"


def type_uses(t, out):
    if t[0] in ("struct", "enum"):
        out.add(t[1])
    elif t[0] == "list":
        out.add("<vector>")
        type_uses(t[1], out)
    elif t[0] == "map":
        out.add("<map>")
        type_uses(t[1], out)
        type_uses(t[2], out)
    elif t[1] == "string":
        out.add("<string>")
    elif t[1] != "bool" and t[1] != "double":
        out.add("<cstdint>")


def comment(doc, indent=""):
    if not doc:
        return ""
    return "".join(f"{indent}// {line}\n" for line in doc.splitlines())


BANNER = "// Made at build time by tools/codegen/thrift_mirror.py from {idl}; do not edit.\n"


def enum_header(e, ns, header_dir, idl):
    members = "".join(f"    {name} = {value},\n" for name, value in e["members"])
    return (
        BANNER.format(idl=idl)
        + "#pragma once\n\n#include <cstdint>\n#include <string>\n\n"
        + f"namespace {ns} {{\n\n"
        + comment(e["doc"])
        + f"enum class {e['name']} : std::int32_t {{\n{members}}};\n\n"
        + "// The enumerator's name, or the number for a value this build does not know.\n"
        + f"[[nodiscard]] std::string toString({e['name']} value);\n\n"
        + f"}} // namespace {ns}\n"
    )


def struct_header(s, ns, header_dir, idl):
    uses = set()
    for f in s["fields"]:
        type_uses(f["type"], uses)
        if f["requiredness"] == "optional":
            uses.add("<optional>")
    system = sorted(u for u in uses if u.startswith("<"))
    local = sorted(u for u in uses if not u.startswith("<") and u != s["name"])
    includes = "".join(f'#include "{header_dir}/{u}.h"\n' for u in local)
    if local and system:
        includes += "\n"
    includes += "".join(f"#include {u}\n" for u in system)
    fields = ""
    for f in s["fields"]:
        fields += comment(f["doc"], "    ")
        t = cpp_type(f["type"])
        if f["requiredness"] == "optional":
            fields += f"    std::optional<{t}> {f['name']}{{}};\n"
        else:
            fields += f"    {t} {f['name']}{{}};\n"
    if fields:
        fields += "\n"
    return (
        BANNER.format(idl=idl)
        + "#pragma once\n\n"
        + (includes + "\n" if includes else "")
        + f"namespace {ns} {{\n\n"
        + comment(s["doc"])
        + f"struct {s['name']} {{\n{fields}"
        + f"    bool operator==(const {s['name']} &) const = default;\n}};\n\n"
        + f"}} // namespace {ns}\n"
    )


def payload_header(s, ns, header_dir, idl):
    env = s["envelope"]
    name = s["name"]
    kind_enum = env["enum"]["name"]
    includes = [name, kind_enum]
    specialisations = ""
    for f in env["payloads"]:
        payload = f["type"][1]
        specialisations += (
            f"template <> struct {name}Payload<{payload}> {{\n"
            f"    static constexpr {kind_enum} kind = {kind_enum}::{f['annotations']['quorvel.kind']};\n"
            f'    static constexpr std::string_view typeName = "{payload}";\n'
            f"    static constexpr std::optional<{payload}> {name}::*member = &{name}::{f['name']};\n"
            "};\n\n"
        )
    return (
        BANNER.format(idl=idl)
        + "#pragma once\n\n"
        + "".join(f'#include "{header_dir}/{i}.h"\n' for i in includes)
        + "\n#include <optional>\n#include <string_view>\n\n"
        + f"namespace {ns} {{\n\n"
        + f"// For each payload type of a {name}: the kind it belongs to, its type name and the member that holds it.\n"
        + f"template <class Payload> struct {name}Payload;\n\n"
        + specialisations
        + f"}} // namespace {ns}\n"
    )


def to_wire_expr(t, value):
    if t[0] == "enum":
        return f"static_cast<std::int32_t>({value})"
    if t[0] == "struct":
        return f"toWire({value})"
    if t[0] == "list" and t[1][0] == "struct":
        return f"toWireList({value})"
    return value


def from_wire_expr(t, value):
    if t[0] == "enum":
        return f"static_cast<{t[1]}>({value})"
    if t[0] == "struct":
        return f"fromWire(std::move({value}))"
    if t[0] == "list" and t[1][0] == "struct":
        return f"fromWireList(std::move({value}))"
    return f"std::move({value})"


def conversion_header(model, ns, wire_ns, header_dir, wire_header, idl):
    decls = ""
    for s in model["structs"]:
        n = s["name"]
        decls += f"[[nodiscard]] wire::{n} toWire(const {n} &in);\n"
        decls += f"[[nodiscard]] {n} fromWire(wire::{n} &&in);\n"
    envelopes = ""
    for s in model["structs"]:
        if "envelope" in s:
            kind = s["envelope"]["enum"]["name"]
            envelopes += (
                f"// The payload of |kind| in |message|; none for a value of {kind} this build does not know.\n"
                f"[[nodiscard]] std::optional<PayloadDescription> describePayload(const {s['name']} &message, "
                f"{kind} kind);\n"
            )
    includes = "".join(f'#include "{header_dir}/{s["name"]}.h"\n' for s in model["structs"])
    return (
        BANNER.format(idl=idl)
        + "#pragma once\n\n"
        + includes
        + f'\n#include "{wire_header}"\n\n#include <optional>\n#include <string>\n#include <string_view>\n\n'
        + f"namespace {ns} {{\n\n"
        + ("" if wire_ns == f"{ns}::wire" else f"namespace wire = ::{wire_ns};\n\n")
        + decls
        + "\n// What an envelope holds for one kind.\n"
        + "struct PayloadDescription {\n"
        + "    std::string_view typeName;\n"
        + "    bool present = false;\n"
        + "    // The payload's request id, when it has one and it is set.\n"
        + "    const std::string *requestId = nullptr;\n"
        + "};\n\n"
        + envelopes
        + f"\n}} // namespace {ns}\n"
    )


def conversion_source(model, ns, idl):
    out = BANNER.format(idl=idl) + '#include "WireConversion.h"\n\n#include <utility>\n#include <vector>\n\n'
    out += f"namespace {ns} {{\n\nnamespace {{\n\n"
    out += (
        "template <class T> auto toWireList(const std::vector<T> &in) {\n"
        "    std::vector<decltype(toWire(in.front()))> out;\n"
        "    out.reserve(in.size());\n"
        "    for (const auto &element : in) {\n"
        "        out.push_back(toWire(element));\n"
        "    }\n"
        "    return out;\n"
        "}\n\n"
        "template <class T> auto fromWireList(std::vector<T> &&in) {\n"
        "    std::vector<decltype(fromWire(std::move(in.front())))> out;\n"
        "    out.reserve(in.size());\n"
        "    for (auto &element : in) {\n"
        "        out.push_back(fromWire(std::move(element)));\n"
        "    }\n"
        "    return out;\n"
        "}\n\n"
        "std::string nameFromTable(const std::map<int, const char *> &table, std::int32_t value) {\n"
        "    auto found = table.find(value);\n"
        "    return found != table.end() ? std::string(found->second) : std::to_string(value);\n"
        "}\n\n"
        "} // namespace\n\n"
    )
    for e in model["enums"]:
        out += (
            f"std::string toString({e['name']} value) {{\n"
            f"    return nameFromTable(wire::_{e['name']}_VALUES_TO_NAMES, static_cast<std::int32_t>(value));\n"
            "}\n\n"
        )
    for s in model["structs"]:
        n = s["name"]
        body = ""
        for f in s["fields"]:
            fn = f["name"]
            # Assigned rather than through __set_, which would copy a converted temporary once more. Required
            # fields have no __isset flag.
            if f["requiredness"] == "optional":
                body += (
                    f"    if (in.{fn}) {{\n        out.{fn} = {to_wire_expr(f['type'], '*in.' + fn)};\n"
                    f"        out.__isset.{fn} = true;\n    }}\n"
                )
            elif f["requiredness"] == "default":
                body += f"    out.{fn} = {to_wire_expr(f['type'], 'in.' + fn)};\n    out.__isset.{fn} = true;\n"
            else:
                body += f"    out.{fn} = {to_wire_expr(f['type'], 'in.' + fn)};\n"
        param = "in" if s["fields"] else "/*in*/"
        out += f"wire::{n} toWire(const {n} &{param}) {{\n    wire::{n} out;\n{body}    return out;\n}}\n\n"
        body = ""
        for f in s["fields"]:
            fn = f["name"]
            if f["requiredness"] == "optional":
                body += f"    if (in.__isset.{fn}) {{\n        out.{fn} = {from_wire_expr(f['type'], 'in.' + fn)};\n    }}\n"
            else:
                body += f"    out.{fn} = {from_wire_expr(f['type'], 'in.' + fn)};\n"
        out += f"{n} fromWire(wire::{n} &&{param}) {{\n    {n} out;\n{body}    return out;\n}}\n\n"
    structs = {s["name"]: s for s in model["structs"]}
    for s in model["structs"]:
        if "envelope" not in s:
            continue
        env = s["envelope"]
        kind = env["enum"]["name"]
        out += f"std::optional<PayloadDescription> describePayload(const {s['name']} &message, {kind} kind) {{\n"
        out += "    switch (kind) {\n"
        for f in env["payloads"]:
            payload = structs[f["type"][1]]
            out += f"        case {kind}::{f['annotations']['quorvel.kind']}: {{\n"
            out += f'            PayloadDescription d{{"{payload["name"]}", message.{f["name"]}.has_value(), nullptr}};\n'
            rid = next((pf for pf in payload["fields"] if pf["name"] == "requestId"), None)
            if rid is not None and rid["type"] == ("base", "string"):
                if rid["requiredness"] == "optional":
                    out += (
                        f"            if (message.{f['name']} && message.{f['name']}->requestId) {{\n"
                        f"                d.requestId = &*message.{f['name']}->requestId;\n"
                        "            }\n"
                    )
                else:
                    out += (
                        f"            if (message.{f['name']}) {{\n"
                        f"                d.requestId = &message.{f['name']}->requestId;\n"
                        "            }\n"
                    )
            out += "            return d;\n        }\n"
        out += "    }\n    return std::nullopt;\n}\n\n"
    out += f"}} // namespace {ns}\n"
    return out


def outputs(model, out_dir, header_dir):
    files = {}
    inc = os.path.join(out_dir, "include", header_dir)
    for e in model["enums"]:
        files[os.path.join(inc, e["name"] + ".h")] = ("enum", e)
    for s in model["structs"]:
        files[os.path.join(inc, s["name"] + ".h")] = ("struct", s)
        if "envelope" in s:
            files[os.path.join(inc, s["name"] + "Payload.h")] = ("payload", s)
    files[os.path.join(out_dir, "private", "WireConversion.h")] = ("conv_h", None)
    files[os.path.join(out_dir, "private", "WireConversion.cpp")] = ("conv_cpp", None)
    return files


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("idl")
    parser.add_argument("--out", required=True)
    parser.add_argument("--namespace", required=True, help="C++ namespace of the records, e.g. platform::datachannel")
    parser.add_argument("--header-dir", required=True, help="include path of the headers, e.g. platform/datachannel")
    parser.add_argument("--wire-header", required=True, help="the header thrift --gen cpp made, as included")
    parser.add_argument("--list", action="store_true", help="print the files it writes and stop")
    args = parser.parse_args()

    with open(args.idl, encoding="utf-8") as f:
        text = f.read()
    try:
        model = parse(text, args.idl)
    except IdlError as error:
        print(f"thrift_mirror: {error}", file=sys.stderr)
        return 1
    if "cpp" not in model["namespaces"]:
        print(f"thrift_mirror: {args.idl} has no cpp namespace", file=sys.stderr)
        return 1
    wire_ns = model["namespaces"]["cpp"].replace(".", "::")
    idl = os.path.basename(args.idl)
    files = outputs(model, args.out, args.header_dir)
    if args.list:
        print("\n".join(files))
        return 0
    for path, (kind, item) in files.items():
        if kind == "enum":
            content = enum_header(item, args.namespace, args.header_dir, idl)
        elif kind == "struct":
            content = struct_header(item, args.namespace, args.header_dir, idl)
        elif kind == "payload":
            content = payload_header(item, args.namespace, args.header_dir, idl)
        elif kind == "conv_h":
            content = conversion_header(model, args.namespace, wire_ns, args.header_dir, args.wire_header, idl)
        else:
            content = conversion_source(model, args.namespace, idl)
        write_if_changed(path, content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
