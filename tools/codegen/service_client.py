#!/usr/bin/env python3
"""Makes the C++ of a generated service client from its description (clients/<service>/model/<service>.json): the
structures, enumerations and modeled errors, their debug texts, the JSON writers and readers, the error dispatchers
and the per-operation traits that the protocol's runner takes. tools/codegen/README.md documents the description.

    service_client.py DESCRIPTION --out DIR    writes the files (those whose content is unchanged are not rewritten)
    service_client.py DESCRIPTION --list       prints the paths it would write under --out, one a line
    service_client.py DESCRIPTION --check      checks the description and prints what it holds
    service_client.py DESCRIPTION --rule-set-symbol   prints the qualified name of the compacted rule set

A description that does not hold together is rejected with a message naming the place, and nothing is written.
"""

import argparse
import json
import os
import re
import sys

import client_class

PROTOCOLS = ("json1.1", "restjson")
BASE_ERRORS = ("TazuJSONError", "RestJSONError")
AUTHS = ("sigv4", "none")
SCALARS = {
    "string": "std::string",
    "bool": "bool",
    "int": "std::int64_t",
    "double": "double",
    "timestamp": "clientruntime::Instant",
    "data": "clientruntime::Data",
    "document": "clientruntime::Document",
}
CPP_KEYWORDS = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
    compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default
    delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline int long
    mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template this
    thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
    xor_eq""".split()
)
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class DescriptionError(Exception):
    pass


def cpp_name(name):
    """Member and case names that are C++ keywords take a trailing underscore (mutable_)."""
    return name + "_" if name in CPP_KEYWORDS else name


def upper_first(name):
    return name[:1].upper() + name[1:]


def lower_first(name):
    return name[:1].lower() + name[1:]


def cpp_string(text):
    return json.dumps(text, ensure_ascii=False)


# ---------------------------------------------------------------------------------------------------------------------
# The description


class Kind:
    """A member's kind: a scalar, list<K>, map<K> or a model type's name."""

    def __init__(self, text, place):
        self.text = text
        self.place = place
        self.element = None
        if text.startswith("list<") and text.endswith(">"):
            self.form = "list"
            self.element = Kind(text[5:-1], place)
        elif text.startswith("map<") and text.endswith(">"):
            self.form = "map"
            self.element = Kind(text[4:-1], place)
        elif text in SCALARS:
            self.form = text
        elif IDENTIFIER.match(text):
            self.form = "named"
        else:
            raise DescriptionError(f"{place}: kind '{text}' is not a scalar, list<...>, map<...> or a type name")

    def names(self):
        if self.form in ("list", "map"):
            return self.element.names()
        return [self.text] if self.form == "named" else []


class Member:
    def __init__(self, raw, owner, place):
        known = {"name", "key", "kind", "plain", "readDefault", "sensitive", "sensitiveValues", "strict"}
        check_keys(raw, known, place)
        self.name = need(raw, "name", str, place)
        if not IDENTIFIER.match(self.name):
            raise DescriptionError(f"{place}: '{self.name}' is not a member name")
        self.place = f"{owner}.{self.name}"
        self.key = raw.get("key", upper_first(self.name))
        self.kind = Kind(need(raw, "kind", str, self.place), self.place)
        self.has_plain = "plain" in raw
        self.plain = raw.get("plain")
        self.has_read_default = "readDefault" in raw
        self.read_default = raw.get("readDefault")
        self.sensitive = bool(raw.get("sensitive", False))
        self.strict = bool(raw.get("strict", False))
        # A map whose keys are shown and whose values are redacted.
        self.sensitive_values = bool(raw.get("sensitiveValues", False))
        self.cpp = cpp_name(self.name)


class Structure:
    def __init__(self, raw, place, types_namespace):
        check_keys(raw, {"name", "scope", "members", "sensitive", "reader", "writer", "pageToken", "debugOrder"}, place)
        self.name = need(raw, "name", str, place)
        self.place = self.name
        scope = raw.get("scope", "top")
        if scope not in ("top", "types"):
            raise DescriptionError(f"{self.place}: scope '{scope}' is neither 'top' nor 'types'")
        self.qualified = f"{types_namespace}::{self.name}" if scope == "types" else self.name
        self.scope = scope
        self.sensitive = bool(raw.get("sensitive", False))
        self.reader = bool(raw.get("reader", False))
        self.writer = bool(raw.get("writer", False))
        self.page_token = raw.get("pageToken")
        self.debug_order = raw.get("debugOrder")
        self.members = [
            Member(m, self.name, f"{self.name}.members[{i}]") for i, m in enumerate(need(raw, "members", list, place))
        ]
        self.empty_output = False


class Enumeration:
    def __init__(self, raw, place, types_namespace):
        check_keys(raw, {"name", "cases", "elementReader"}, place)
        self.name = need(raw, "name", str, place)
        self.place = self.name
        self.qualified = f"{types_namespace}::{self.name}"
        self.element_reader = raw.get("elementReader")
        self.cases = []
        for i, case in enumerate(need(raw, "cases", list, place)):
            if not (isinstance(case, list) and len(case) == 2 and all(isinstance(c, str) for c in case)):
                raise DescriptionError(f"{self.name}.cases[{i}]: a case is [name, raw value]")
            self.cases.append((case[0], case[1]))


class ModeledErrorType:
    def __init__(self, raw, place):
        check_keys(raw, {"name", "code", "fault", "retryable", "throttling", "properties"}, place)
        self.name = need(raw, "name", str, place)
        self.place = self.name
        self.code = raw.get("code", self.name)
        self.fault = raw.get("fault", "client")
        if self.fault not in ("client", "server"):
            raise DescriptionError(f"{self.name}: fault '{self.fault}' is neither 'client' nor 'server'")
        self.retryable = bool(raw.get("retryable", False))
        self.throttling = bool(raw.get("throttling", False))
        self.properties = []
        for i, p in enumerate(raw.get("properties", [])):
            member = Member(dict(p, kind=p.get("kind", "string")), self.name, f"{self.name}.properties[{i}]")
            if "key" not in p:
                member.key = member.name
            if member.kind.form != "string":
                raise DescriptionError(f"{member.place}: error properties are strings")
            self.properties.append(member)


class Operation:
    def __init__(self, raw, place, lists):
        check_keys(raw, {"name", "auth", "input", "output", "errors", "paginator", "http"}, place)
        self.name = need(raw, "name", str, place)
        self.place = f"operation {self.name}"
        self.method = lower_first(self.name)
        self.auth = raw.get("auth", "sigv4")
        if self.auth not in AUTHS:
            raise DescriptionError(f"{self.place}: auth '{self.auth}' is not one of {', '.join(AUTHS)}")
        self.input = need(raw, "input", str, self.place)
        self.output = need(raw, "output", str, self.place)
        errors = raw.get("errors", [])
        if isinstance(errors, str):
            if errors not in lists:
                raise DescriptionError(f"{self.place}: unknown error list '{errors}'")
            errors = lists[errors]
        self.errors = errors
        self.error_list = raw.get("errors") if isinstance(raw.get("errors"), str) else None
        self.paginator = raw.get("paginator")
        self.http = raw.get("http")


def check_keys(raw, known, place):
    if not isinstance(raw, dict):
        raise DescriptionError(f"{place}: an object is expected")
    unknown = sorted(set(raw) - known)
    if unknown:
        raise DescriptionError(f"{place}: unknown field '{unknown[0]}'")


def need(raw, key, kind, place):
    if key not in raw:
        raise DescriptionError(f"{place}: '{key}' is missing")
    if not isinstance(raw[key], kind):
        raise DescriptionError(f"{place}: '{key}' has the wrong type")
    return raw[key]


class Service:
    def __init__(self, raw):
        check_keys(raw, {"service", "errorLists", "operations", "structures", "enumerations", "errors"}, "description")
        s = need(raw, "service", dict, "description")
        check_keys(
            s,
            {
                "name", "module", "namespace", "typesNamespace", "headerDir", "protocol", "targetPrefix",
                "contentType", "signingName", "ruleSet", "baseError", "messageDefault", "client",
            },
            "service",
        )
        for key in ("name", "namespace", "typesNamespace", "headerDir", "protocol", "contentType",
                    "signingName", "ruleSet", "baseError"):
            need(s, key, str, "service")
        if s.get("protocol") != "restjson":
            need(s, "targetPrefix", str, "service")
        self.name = s["name"]
        self.module = s.get("module", self.name)
        self.namespace = s["namespace"]
        self.types_namespace = s["typesNamespace"]
        self.header_dir = s["headerDir"]
        self.protocol = s["protocol"]
        if self.protocol not in PROTOCOLS:
            raise DescriptionError(f"service: protocol '{self.protocol}' is not one of {', '.join(PROTOCOLS)}")
        self.target_prefix = s.get("targetPrefix", "")
        self.content_type = s["contentType"]
        self.signing_name = s["signingName"]
        self.rule_set = s["ruleSet"]
        self.base_error = s["baseError"]
        if self.base_error not in BASE_ERRORS:
            raise DescriptionError(f"service: base error '{self.base_error}' is not one of {', '.join(BASE_ERRORS)}")
        self.client = s.get("client")
        if self.client is not None:
            if not isinstance(self.client, dict):
                raise DescriptionError("service: 'client' has the wrong type")
            check_keys(self.client, {"title", "prose", "version", "ruleSetSymbol"}, "service: client")
            for key in ("title", "prose", "version", "ruleSetSymbol"):
                need(self.client, key, str, "service: client")
        self.message_default = s.get("messageDefault", "absent")
        if self.message_default not in ("absent", ""):
            raise DescriptionError("service: messageDefault is \"absent\" or \"\"")

        lists = raw.get("errorLists", {})
        if not isinstance(lists, dict):
            raise DescriptionError("errorLists: an object is expected")
        self.error_lists = lists
        self.structures = [
            Structure(x, f"structures[{i}]", self.types_namespace)
            for i, x in enumerate(need(raw, "structures", list, "description"))
        ]
        self.enumerations = [
            Enumeration(x, f"enumerations[{i}]", self.types_namespace)
            for i, x in enumerate(raw.get("enumerations", []))
        ]
        self.errors = [ModeledErrorType(x, f"errors[{i}]") for i, x in enumerate(raw.get("errors", []))]
        self.operations = [
            Operation(x, f"operations[{i}]", lists) for i, x in enumerate(need(raw, "operations", list, "description"))
        ]
        self.resolve()

    # The checks that span types.
    def resolve(self):
        self.types = {}
        for group in (self.structures, self.enumerations, self.errors):
            for t in group:
                if t.name in self.types:
                    raise DescriptionError(f"{t.place}: type '{t.name}' is declared twice")
                self.types[t.name] = t
        for name, codes in self.error_lists.items():
            for code in codes:
                if not isinstance(self.types.get(code), ModeledErrorType):
                    raise DescriptionError(f"errorLists.{name}: unknown error '{code}'")
        for s in self.structures:
            seen_names, seen_keys = set(), set()
            for m in s.members:
                if m.name in seen_names:
                    raise DescriptionError(f"{m.place}: member declared twice")
                if m.key in seen_keys:
                    raise DescriptionError(f"{m.place}: key '{m.key}' used twice in {s.name}")
                seen_names.add(m.name)
                seen_keys.add(m.key)
                for n in m.kind.names():
                    t = self.types.get(n)
                    if t is None:
                        raise DescriptionError(f"{m.place}: unknown type '{n}'")
                    if isinstance(t, ModeledErrorType):
                        raise DescriptionError(f"{m.place}: '{n}' is an error, not a member type")
                self.check_default(m, "plain", m.has_plain, m.plain)
                self.check_default(m, "readDefault", m.has_read_default, m.read_default)
                if m.strict and not isinstance(self.types.get(m.kind.text), Structure):
                    raise DescriptionError(f"{m.place}: only structure members are strict")
                if m.has_plain and m.kind.form not in ("bool", "int", "double"):
                    raise DescriptionError(f"{m.place}: only bool, int and double members are plain")
                if m.sensitive_values and m.kind.form != "map":
                    raise DescriptionError(f"{m.place}: only map members have sensitive values")
            if s.debug_order is not None and sorted(s.debug_order) != sorted(m.name for m in s.members):
                raise DescriptionError(f"{s.name}: debugOrder does not name every member once")
            if s.page_token is not None and s.page_token not in seen_names:
                raise DescriptionError(f"{s.name}: page-token member '{s.page_token}' is not a member")
        for e in self.enumerations:
            seen = set()
            for case, _ in e.cases:
                if case in seen or case == "sdkUnknown":
                    raise DescriptionError(f"{e.name}: case '{case}' declared twice")
                seen.add(case)
        for e in self.errors:
            keys = {"message"}
            for p in e.properties:
                if p.key in keys:
                    raise DescriptionError(f"{p.place}: key '{p.key}' used twice in {e.name}")
                keys.add(p.key)
        seen_ops = set()
        outputs_of = {}
        for op in self.operations:
            if op.name in seen_ops:
                raise DescriptionError(f"{op.place}: operation declared twice")
            seen_ops.add(op.name)
            for code in op.errors:
                if not isinstance(self.types.get(code), ModeledErrorType):
                    raise DescriptionError(f"{op.place}: unknown error '{code}'")
            op.input_type = self.structure_named(op.input, f"{op.place}: input")
            if op.output == "empty":
                name = op.name + "Output"
                if name in self.types:
                    raise DescriptionError(f"{op.place}: output 'empty' names '{name}', which is declared too")
                t = Structure({"name": name, "members": [], "reader": True}, op.place, self.types_namespace)
                t.empty_output = True
                self.structures.append(t)
                self.types[name] = t
                op.output_type = t
            else:
                op.output_type = self.structure_named(op.output, f"{op.place}: output")
            # An output's reader and error dispatcher are emitted on the output structure, per operation.
            other = outputs_of.setdefault(op.output_type.name, op)
            if other is not op:
                raise DescriptionError(
                    f"{op.place}: output '{op.output_type.name}' is operation {other.name}'s too; "
                    "each operation needs an output of its own")
            if self.protocol == "restjson":
                resolve_rest(self, op)
            else:
                if op.http is not None:
                    raise DescriptionError(f"{op.place}: 'http' bindings belong to the restjson protocol")
                self.reach(op.input_type, "writer", f"{op.place} input")
            self.reach(op.output_type, "reader", f"{op.place} output")
            if op.paginator is not None:
                self.check_paginator(op)

    def structure_named(self, name, place):
        t = self.types.get(name)
        if t is None:
            raise DescriptionError(f"{place}: unknown type '{name}'")
        if not isinstance(t, Structure):
            raise DescriptionError(f"{place}: '{name}' is not a structure")
        return t

    def reach(self, root, need_flag, origin):
        queue, seen = [(root, origin)], set()
        while queue:
            s, path = queue.pop(0)
            if s.name in seen:
                continue
            seen.add(s.name)
            if not getattr(s, need_flag):
                raise DescriptionError(f"{s.name}: reached from {path} but has no {need_flag}")
            for m in s.members:
                for n in m.kind.names():
                    t = self.types[n]
                    if isinstance(t, Structure):
                        queue.append((t, f"{path} through {s.name}.{m.name}"))

    def check_default(self, m, field, present, value):
        if not present:
            return
        form = m.kind.form
        if form == "named":
            form = "enumeration" if isinstance(self.types[m.kind.text], Enumeration) else "structure"
        fits = {
            "string": lambda v: v == "",
            "enumeration": lambda v: v == "",
            "int": lambda v: v == 0 and not isinstance(v, bool),
            "double": lambda v: v == 0 and not isinstance(v, bool),
            "timestamp": lambda v: v == 0 and not isinstance(v, bool),
            "bool": lambda v: v is False,
            "list": lambda v: v == [],
            "map": lambda v: v == {},
            "document": lambda v: v == {},
        }.get(form)
        if fits is None or not fits(value):
            raise DescriptionError(f"{m.place}: {field} {json.dumps(value)} does not fit the kind '{m.kind.text}'")

    def check_paginator(self, op):
        p = op.paginator
        check_keys(p, {"inputToken", "outputToken", "items", "pageSize"}, f"{op.place}: paginator")
        for field, owner in (("inputToken", op.input_type), ("outputToken", op.output_type),
                             ("items", op.output_type), ("pageSize", op.input_type)):
            if field == "pageSize" and field not in p:
                continue
            name = p.get(field)
            if name not in [m.name for m in owner.members]:
                raise DescriptionError(f"{op.place}: paginator {field} '{name}' is not a member of {owner.name}")
        if op.input_type.page_token != p["inputToken"]:
            raise DescriptionError(f"{op.place}: paginator inputToken '{p['inputToken']}' is not the pageToken of "
                                   f"{op.input_type.name}")
        items = next(m for m in op.output_type.members if m.name == p["items"])
        if items.kind.form != "list":
            raise DescriptionError(f"{op.place}: paginator items '{items.name}' is not a list")

    def sensitive(self, m):
        return m.sensitive or any(
            isinstance(self.types[n], Structure) and self.types[n].sensitive for n in [m.kind.text]
            if m.kind.form == "named"
        )

    def has_description(self, s):
        return s.sensitive or any(self.sensitive(m) or m.sensitive_values for m in s.members)

    def counts(self):
        return [
            ("operations", len(self.operations)),
            ("structures", len(self.structures)),
            ("enumerations", len(self.enumerations)),
            ("errors", len(self.errors)),
            ("descriptions", sum(1 for s in self.structures if self.has_description(s))),
            ("empty-outputs", sum(1 for s in self.structures if s.empty_output)),
            ("no-auth", sum(1 for op in self.operations if op.auth == "none")),
        ]


# ---------------------------------------------------------------------------------------------------------------------
# REST-JSON bindings: where each input member travels (a path label, a query item, a header or a body member)

HTTP_METHODS = {"DELETE": "delete_", "GET": "get", "HEAD": "head", "PATCH": "patch", "POST": "post", "PUT": "put"}
LABEL = re.compile(r"\{([^{}]*)\}")


class RestBindings:
    def __init__(self, method, segments, labels, query, headers, body):
        self.method = method
        self.segments = segments  # literal texts and ("label", member) pairs, in path order
        self.labels = labels  # the label members, in path order
        self.query = query  # (item name, member) pairs, in the order sent
        self.headers = headers  # (header name, member) pairs
        self.body = body  # member names, in the order written


def resolve_rest(service, op):
    """Checks |op|'s REST bindings against its input and records them on the operation and its input."""
    place = op.place
    http = op.http
    if http is None:
        raise DescriptionError(f"{place}: 'http' is missing")
    check_keys(http, {"method", "path", "query", "headers", "body"}, f"{place}: http")
    method = need(http, "method", str, f"{place}: http")
    if method not in HTTP_METHODS:
        raise DescriptionError(f"{place}: method '{method}' is not one of {', '.join(HTTP_METHODS)}")
    path = need(http, "path", str, f"{place}: http")
    if not path.startswith("/"):
        raise DescriptionError(f"{place}: path '{path}' does not start with '/'")
    inp = op.input_type
    members = {m.name: m for m in inp.members}
    bound = set()

    def bind(name, where, scalar_only):
        m = members.get(name)
        if m is None:
            raise DescriptionError(f"{place}: {where} names '{name}', which is not a member of {inp.name}")
        if name in bound:
            raise DescriptionError(f"{place}: member '{name}' is bound twice")
        bound.add(name)
        if scalar_only:
            t = service.types.get(m.kind.text) if m.kind.form == "named" else None
            if not (m.kind.form in ("string", "int", "bool") or isinstance(t, Enumeration)):
                raise DescriptionError(f"{place}: member '{name}' of kind '{m.kind.text}' cannot be {where}")
        return m

    segments, labels, at = [], [], 0
    for match in LABEL.finditer(path):
        if match.start() > at:
            segments.append(path[at:match.start()])
        m = bind(match.group(1), f"the path label '{match.group(1)}'", True)
        segments.append(("label", m))
        labels.append(m)
        at = match.end()
    if at < len(path):
        segments.append(path[at:])
    if any("{" in t or "}" in t for t in segments if isinstance(t, str)):
        raise DescriptionError(f"{place}: path '{path}' has an unmatched brace")

    def pairs(field, what):
        out = []
        for i, item in enumerate(http.get(field, [])):
            check_keys(item, {"name", "member"}, f"{place}: http.{field}[{i}]")
            name = need(item, "name", str, f"{place}: http.{field}[{i}]")
            member = need(item, "member", str, f"{place}: http.{field}[{i}]")
            out.append((name, bind(member, f"the {what} '{name}'", True)))
        return out

    query = pairs("query", "query item")
    headers = pairs("headers", "header")
    body = [bind(name, "the body", False) for name in http.get("body", [])]
    if getattr(inp, "rest_op", None) is not None:
        raise DescriptionError(f"{place}: input {inp.name} is the input of operation {inp.rest_op.name} too")
    inp.rest_op = op
    # The input's writer writes the body members only; the structures they hold need writers of their own.
    inp.writer = bool(body)
    op.rest = RestBindings(HTTP_METHODS[method], segments, labels, query, headers, body)
    for m in body:
        for n in m.kind.names():
            t = service.types[n]
            if isinstance(t, Structure):
                service.reach(t, "writer", f"{place} input through {inp.name}.{m.name}")


# ---------------------------------------------------------------------------------------------------------------------
# C++


class Emitter:
    def __init__(self, service):
        self.s = service
        self.ns = service.namespace
        self.tn = service.types_namespace
        self.base_error = f"sdkruntime::{service.base_error}"
        self.rest = service.protocol == "restjson"

    # Types -----------------------------------------------------------------------------------------------------------

    def value_type(self, kind):
        if kind.form == "list":
            return f"std::vector<{self.value_type(kind.element)}>"
        if kind.form == "map":
            return f"std::map<std::string, {self.value_type(kind.element)}>"
        if kind.form == "named":
            return self.s.types[kind.text].qualified
        return SCALARS[kind.form]

    def member_type(self, m):
        t = self.value_type(m.kind)
        return t if m.has_plain else f"std::optional<{t}>"

    def named(self, kind):
        return self.s.types[kind.text] if kind.form == "named" else None

    def ordered_structures(self):
        """Structures in an order where each follows those it holds (an optional needs a complete type)."""
        done, order, visiting = set(), [], set()

        def visit(s):
            if s.name in done:
                return
            if s.name in visiting:
                raise DescriptionError(f"{s.name}: holds itself")
            visiting.add(s.name)
            for m in s.members:
                for n in m.kind.names():
                    t = self.s.types[n]
                    if isinstance(t, Structure):
                        visit(t)
            visiting.discard(s.name)
            done.add(s.name)
            order.append(s)

        for s in self.s.structures:
            visit(s)
        return order

    # Expressions -----------------------------------------------------------------------------------------------------

    def reader_expr(self, kind):
        """A closure reading a required value of |kind| (a list element or map value)."""
        t = self.named(kind)
        if kind.form == "string":
            return "clients::runners::readRequiredString"
        if kind.form == "list":
            return (f"[](const clientruntime::json::Reader &node) {{ return clients::runners::required("
                    f"clients::runners::readList(node, {self.reader_expr(kind.element)})); }}")
        if kind.form == "map":
            return (f"[](const clientruntime::json::Reader &node) {{ return clients::runners::required("
                    f"clients::runners::readMap(node, {self.reader_expr(kind.element)})); }}")
        if isinstance(t, Enumeration):
            return (f"{self.tn}::{t.element_reader}" if t.element_reader
                    else f"clients::runners::readRequiredEnumeration<{t.qualified}>")
        if isinstance(t, Structure):
            return f"&{t.qualified}::read"
        return (f"[](const clientruntime::json::Reader &node) {{ return clients::runners::required("
                f"clients::runners::read{upper_first(kind.form)}(node)); }}")

    def read_expr(self, kind, node, strict=False):
        t = self.named(kind)
        if kind.form in ("list", "map"):
            return f"clients::runners::read{upper_first(kind.form)}({node}, {self.reader_expr(kind.element)})"
        if isinstance(t, Enumeration):
            return f"clients::runners::readEnumeration<{t.qualified}>({node})"
        if isinstance(t, Structure):
            how = "readStrictStructure" if strict else "readStructure"
            return f"clients::runners::{how}<{t.qualified}>({node})"
        return f"clients::runners::read{upper_first(kind.form)}({node})"

    def default_expr(self, m, value):
        t = self.named(m.kind)
        if isinstance(t, Enumeration):
            return f'{t.qualified}::sdkUnknown("")'
        form = m.kind.form
        if form == "string":
            return "std::string()"
        if form == "bool":
            return "true" if value else "false"
        if form == "int":
            return f"std::int64_t{{{int(value)}}}"
        if form == "double":
            return f"double{{{float(value)!r}}}"
        if form == "timestamp":
            return "clientruntime::Instant()"
        if form == "document":
            # A JSON object without members, not the null document.
            return "clientruntime::Document::map({})"
        return f"{self.value_type(m.kind)}()"

    def writer_expr(self, kind):
        """A closure writing one value of |kind| (a list element or map value) into a node."""
        t = self.named(kind)
        if kind.form == "list":
            return (f"[](const {self.value_type(kind)} &value, clientruntime::json::Writer &node) {{ "
                    f"clients::runners::writeList(node, value, {self.writer_expr(kind.element)}); }}")
        if kind.form == "map":
            return (f"[](const {self.value_type(kind)} &value, clientruntime::json::Writer &node) {{ "
                    f"clients::runners::writeMap(node, value, {self.writer_expr(kind.element)}); }}")
        if isinstance(t, Structure):
            return f"&{t.qualified}::write"
        if isinstance(t, Enumeration):
            return f"clients::runners::writeEnumElement<{t.qualified}>"
        return f"clients::runners::write{upper_first(kind.form)}Element"

    def write_stmt(self, m, value, node):
        t = self.named(m.kind)
        if m.kind.form in ("list", "map"):
            return (f"clients::runners::write{upper_first(m.kind.form)}({node}, {value}, "
                    f"{self.writer_expr(m.kind.element)});")
        if isinstance(t, Structure):
            return f"clients::runners::writeStructure({node}, {value});"
        if isinstance(t, Enumeration):
            return f"clients::runners::writeEnumeration({node}, {value});"
        return f"clients::runners::write{upper_first(m.kind.form)}({node}, {value});"

    # Files -----------------------------------------------------------------------------------------------------------

    def header(self, includes, body):
        lines = ["// Generated by tools/codegen/service_client.py from the service's description; do not edit.",
                 "#pragma once", ""]
        lines += [f"#include {i}" for i in includes]
        return "\n".join(lines) + "\n\n" + body

    def enumerations_h(self):
        out = [f"namespace {self.ns}::{self.tn} {{", ""]
        for e in self.s.enumerations:
            n = len(e.cases)
            out.append(f"class {e.name} final : public clients::runners::Enumeration<{e.name}> {{")
            out.append("public:")
            out.append("    enum class Case : std::size_t {")
            out.append("        sdkUnknown,")
            for case, _ in e.cases:
                out.append(f"        {cpp_name(case)},")
            out.append("    };")
            out.append(f"    static constexpr std::string_view kTypeName = {cpp_string(e.name)};")
            out.append(f"    static constexpr std::array<std::string_view, {n}> kRawValues{{")
            for _, raw in e.cases:
                out.append(f"        {cpp_string(raw)},")
            out.append("    };")
            out.append(f"    static constexpr std::array<std::string_view, {n}> kCaseNames{{")
            for case, _ in e.cases:
                out.append(f"        {cpp_string(case)},")
            out.append("    };")
            out.append("")
            out.append("    using Enumeration::Enumeration;")
            out.append(f"    {e.name}(Case value) : Enumeration(static_cast<std::size_t>(value)) {{}}")
            out.append("    [[nodiscard]] Case kind() const { return static_cast<Case>(index()); }")
            out.append("")
            for case, _ in e.cases:
                out.append(f"    static const {e.name} {cpp_name(case)};")
            out.append("};")
            out.append("")
            for case, _ in e.cases:
                c = cpp_name(case)
                out.append(f"inline const {e.name} {e.name}::{c}{{{e.name}::Case::{c}}};")
            out.append("")
            if e.element_reader:
                out.append(f"// A list element or map value that must be a {e.name}.")
                out.append(f"[[nodiscard]] {e.name} {e.element_reader}(const clientruntime::json::Reader &reader);")
                out.append("")
        out.append(f"}} // namespace {self.ns}::{self.tn}")
        out.append("")
        for e in self.s.enumerations:
            out.append(f"template <> struct std::hash<{self.ns}::{e.qualified}> "
                       f": clients::runners::EnumerationHash<{self.ns}::{e.qualified}> {{}};")
        return self.header(
            ['"clients/runners/Enumeration.h"', '"clientruntime/json/Reader.h"', "<array>", "<cstddef>",
             "<functional>", "<string_view>"],
            "\n".join(out) + "\n")

    def structure_decl(self, s):
        out = []
        if s.empty_output:
            out.append("// An output without members: its reader returns it without reading the body.")
        out.append(f"struct {s.name} {{")
        for m in s.members:
            t = self.member_type(m)
            # An initialiser on every member, so that designated initialisers may leave any of them out.
            init = "{}"
            if m.has_plain:
                init = " = " + self.default_expr(m, m.plain)
            out.append(f"    {t} {m.cpp}{init};")
        if s.members:
            out.append("")
        if self.s.has_description(s):
            out.append("    // The member values, sensitive ones as \"CONTENT_REDACTED\".")
            out.append("    [[nodiscard]] std::string debugDescription() const;")
        if s.writer:
            out.append(f"    static void write(const {s.name} &value, clientruntime::json::Writer &writer);")
        if getattr(s, "rest_op", None) is not None:
            out += self.rest_input_decl(s)
        if s.page_token is not None:
            token = next(m for m in s.members if m.name == s.page_token)
            out.append(f"    // The paginators' copy asking for the page of |token|: {token.name} replaced, the rest unchanged.")
            out.append(f"    using Token = {self.value_type(token.kind)};")
            out.append(f"    [[nodiscard]] {s.name} usingPaginationToken(const Token &token) const;")
        if s.reader:
            out.append("    // A node without content throws ReaderError::requiredValueNotPresent.")
            out.append(f"    [[nodiscard]] static {s.name} read(const clientruntime::json::Reader &reader);")
            out.append("    // The members below |reader|, whatever it holds.")
            out.append(f"    [[nodiscard]] static {s.name} readMembers(const clientruntime::json::Reader &reader);")
        for op in self.s.operations:
            if op.output_type is s:
                out.append("    [[nodiscard]] static platform::async::Task<" + s.name +
                           "> httpOutput(std::shared_ptr<clientruntime::HTTPResponse> response);")
                out.append("    // The error of the response, to be thrown.")
                out.append("    [[nodiscard]] static platform::async::Task<std::exception_ptr> "
                           "httpError(std::shared_ptr<clientruntime::HTTPResponse> response);")
                break
        out.append("};")
        out.append(f"[[nodiscard]] std::string describe(const {s.name} &value);")
        out.append("")
        return out

    def structures_h(self):
        out = []
        current = None
        for s in self.ordered_structures():
            if s.scope != current:
                if current is not None:
                    out.append(f"}} // namespace {self.ns}" + (f"::{self.tn}" if current == "types" else ""))
                    out.append("")
                out.append(f"namespace {self.ns}" + (f"::{self.tn}" if s.scope == "types" else "") + " {")
                out.append("")
                current = s.scope
            out += self.structure_decl(s)
        if current is not None:
            out.append(f"}} // namespace {self.ns}" + (f"::{self.tn}" if current == "types" else ""))
        rest = ['"clientruntime/Headers.h"', '"clientruntime/URIQueryItem.h"'] if self.rest else []
        return self.header(
            [f'"{self.s.header_dir}/Enumerations.h"', '"clientruntime/Data.h"', '"clientruntime/Document.h"',
             '"clientruntime/HTTPResponse.h"', '"clientruntime/Instant.h"', '"clientruntime/json/Reader.h"',
             '"clientruntime/json/Writer.h"', '"platform/async/Task.h"'] + rest +
            ["<cstdint>", "<exception>", "<map>", "<memory>", "<optional>", "<string>", "<vector>"],
            "\n".join(out) + "\n")

    def structures_cpp(self):
        out = ([f'#include "{self.s.header_dir}/Structures.h"', "",
                f'#include "{self.s.header_dir}/Errors.h"', "",
                '#include "clients/runners/DebugText.h"', '#include "clients/runners/JSONValues.h"',
                '#include "clients/runners/OperationHelpers.h"'] +
               (['#include "clients/runners/RestJSONBindings.h"'] if self.rest else []) + ["",
               '#include "clientruntime/PaginateToken.h"', "",
               f"namespace {self.ns} {{", ""])
        for e in self.s.enumerations:
            if e.element_reader:
                out.append(f"{e.qualified} {self.tn}::{e.element_reader}(const clientruntime::json::Reader &reader) {{")
                out.append(f"    return clients::runners::readRequiredEnumeration<{e.qualified}>(reader);")
                out.append("}")
                out.append("")
        for s in self.ordered_structures():
            q = s.qualified
            # describe
            out.append(f"std::string {self.tn + '::' if s.scope == 'types' else ''}describe(const {q} &value) {{")
            if s.sensitive:
                out.append("    (void)value;")
                out.append("    return std::string(clients::runners::kRedacted);")
            elif s.members and all(self.s.sensitive(m) for m in s.members):
                # Every member redacted: a fixed text, and the value is never read.
                fixed = ", ".join(f'{n}: "CONTENT_REDACTED"' for n in (s.debug_order or [m.name for m in s.members]))
                out.append("    (void)value;")
                out.append(f"    return {cpp_string(s.name + '(' + fixed + ')')};")
            else:
                if not s.members:
                    out.append("    (void)value;")
                out.append(f"    clients::runners::DebugText text({cpp_string(s.name)});")
                # Shown members first, then the redacted ones, unless the structure gives its own order.
                hidden = lambda m: self.s.sensitive(m) or m.sensitive_values
                order = ([next(m for m in s.members if m.name == n) for n in s.debug_order] if s.debug_order
                         else [m for m in s.members if not hidden(m)] + [m for m in s.members if hidden(m)])
                for m in order:
                    if self.s.sensitive(m):
                        out.append(f"    text.redacted({cpp_string(m.name)});")
                    elif m.sensitive_values:
                        out.append(f"    text.redactedValues({cpp_string(m.name)}, value.{m.cpp});")
                    else:
                        out.append(f"    text.member({cpp_string(m.name)}, value.{m.cpp});")
                out.append("    return std::move(text).str();")
            out.append("}")
            out.append("")
            if self.s.has_description(s):
                out.append(f"std::string {q}::debugDescription() const {{")
                out.append("    return describe(*this);")
                out.append("}")
                out.append("")
            if s.page_token is not None:
                token = next(m for m in s.members if m.name == s.page_token)
                out.append(f"static_assert(clientruntime::PaginateToken<{q}>);")
                out.append("")
                out.append(f"{q} {q}::usingPaginationToken(const Token &token) const {{")
                out.append(f"    {q} copy = *this;")
                out.append(f"    copy.{token.cpp} = token;")
                out.append("    return copy;")
                out.append("}")
                out.append("")
            if s.writer:
                out.append(f"void {q}::write(const {q} &value, clientruntime::json::Writer &writer) {{")
                out.append("    clients::runners::makeObject(writer);")
                if not s.members:
                    out.append("    (void)value;")
                for m in (s.rest_op.rest.body if getattr(s, "rest_op", None) is not None else s.members):
                    # An absent member writes nothing: its node is not made at all.
                    out.append(f"    if (clients::runners::isPresent(value.{m.cpp})) {{")
                    out.append("        " + self.write_stmt(m, f"value.{m.cpp}", f"*writer[{cpp_string(m.key)}]"))
                    out.append("    }")
                out.append("}")
                out.append("")
            if getattr(s, "rest_op", None) is not None:
                out += self.rest_input_cpp(s)
            if s.reader:
                out.append(f"{q} {q}::read(const clientruntime::json::Reader &reader) {{")
                out.append("    if (!reader.hasContent()) {")
                out.append("        throw clientruntime::ReaderError::requiredValueNotPresent();")
                out.append("    }")
                out.append("    return readMembers(reader);")
                out.append("}")
                out.append("")
                out.append(f"{q} {q}::readMembers(const clientruntime::json::Reader &reader) {{")
                if not s.members:
                    out.append("    (void)reader;")
                out.append(f"    {q} value;")
                for m in s.members:
                    expr = self.read_expr(m.kind, f"*reader[{cpp_string(m.key)}]", m.strict)
                    if m.has_read_default:
                        expr = f"{expr}.value_or({self.default_expr(m, m.read_default)})"
                    elif m.has_plain:
                        expr = f"{expr}.value_or({self.default_expr(m, m.plain)})"
                    out.append(f"    value.{m.cpp} = {expr};")
                out.append("    return value;")
                out.append("}")
                out.append("")
        for op in self.s.operations:
            q = op.output_type.qualified
            out.append(f"platform::async::Task<{q}> {q}::httpOutput(std::shared_ptr<clientruntime::HTTPResponse> "
                       "response) {")
            if op.output_type.empty_output:
                out.append(f"    return clients::runners::emptyOutputReader<{q}>(std::move(response));")
            else:
                out.append("    auto reading = response->data();")
                out.append("    const clientruntime::Data body = co_await std::move(reading);")
                out.append("    const std::shared_ptr<clientruntime::json::Reader> root = "
                           "clientruntime::json::Reader::from(body);")
                out.append("    co_return readMembers(*root);")
            out.append("}")
            out.append("")
            out.append(f"platform::async::Task<std::exception_ptr> {q}::httpError("
                       "std::shared_ptr<clientruntime::HTTPResponse> response) {")
            out.append("    auto reading = response->data();")
            out.append("    const clientruntime::Data body = co_await std::move(reading);")
            out.append("    const std::shared_ptr<clientruntime::json::Reader> root = "
                       "clientruntime::json::Reader::from(body);")
            out.append(f"    co_return dispatch{op.name}Error(response, root);")
            out.append("}")
            out.append("")
        out.append(f"}} // namespace {self.ns}")
        return "// Generated by tools/codegen/service_client.py from the service's description; do not edit.\n" + \
            "\n".join(out) + "\n"

    def shared_lists(self):
        """The error lists that operations name, in the order of the description's errorLists."""
        used = {op.error_list for op in self.s.operations if op.error_list is not None}
        return [name for name in self.s.error_lists if name in used]

    @staticmethod
    def list_dispatcher(name):
        return f"dispatch{upper_first(name)}Errors"

    def errors_h(self):
        out = [f"namespace {self.ns} {{", ""]
        for e in self.s.errors:
            fault = "server" if e.fault == "server" else "client"
            out.append(f"class {e.name} final : public clients::runners::ModeledServiceError<{e.name}> {{")
            out.append("public:")
            out.append("    struct Properties {")
            out.append("        std::optional<std::string> message;")
            for p in e.properties:
                out.append(f"        std::optional<std::string> {p.cpp};")
            out.append("    };")
            out.append("")
            out.append(f"    static constexpr std::string_view kTypeName = {cpp_string(e.code)};")
            out.append(f"    static constexpr clientruntime::ErrorFault fault = clientruntime::ErrorFault::{fault};")
            out.append(f"    static constexpr bool isRetryable = {'true' if e.retryable else 'false'};")
            out.append(f"    static constexpr bool isThrottling = {'true' if e.throttling else 'false'};")
            out.append("")
            args = ", ".join(f"std::optional<std::string> {p} = std::nullopt"
                             for p in ["message"] + [p.cpp for p in e.properties])
            out.append(f"    explicit {e.name}({args});")
            out.append("")
            out.append(f"    // The error of a response whose code is {e.code}: its properties from the body, the "
                       "rest from |baseError|.")
            out.append(f"    [[nodiscard]] static {e.name} makeError(const {self.base_error} &baseError);")
            out.append("")
            out.append("    Properties properties;")
            out.append("};")
            out.append("")
        out.append("// The error of |response| among those of |codes|, in their order; an unmodeled code's otherwise.")
        for name in self.shared_lists():
            out.append(f"[[nodiscard]] std::exception_ptr {self.list_dispatcher(name)}(")
            out.append("    const std::shared_ptr<clientruntime::HTTPResponse> &response,")
            out.append("    const std::shared_ptr<clientruntime::json::Reader> &responseReader);")
        for op in self.s.operations:
            out.append(f"[[nodiscard]] std::exception_ptr dispatch{op.name}Error(")
            out.append("    const std::shared_ptr<clientruntime::HTTPResponse> &response,")
            out.append("    const std::shared_ptr<clientruntime::json::Reader> &responseReader);")
        out.append("")
        out.append(f"}} // namespace {self.ns}")
        return self.header(['"clients/runners/ModeledServiceError.h"', f'"sdkruntime/{self.s.base_error}.h"',
                            '"clientruntime/HTTPResponse.h"',
                            '"clientruntime/json/Reader.h"', "<exception>", "<memory>", "<optional>", "<string>",
                            "<string_view>"],
                           "\n".join(out) + "\n")

    def errors_cpp(self):
        out = [f'#include "{self.s.header_dir}/Errors.h"', "", '#include "clients/runners/JSONValues.h"',
               '#include "sdkruntime/UnknownTazuHTTPServiceError.h"', "",
               f"namespace {self.ns} {{", ""]
        msg = ".value_or(std::string())" if self.s.message_default == "" else ""
        for e in self.s.errors:
            params = ["message"] + [p.cpp for p in e.properties]
            out.append(f"{e.name}::{e.name}(" + ", ".join(f"std::optional<std::string> {p}" for p in params) + ")")
            out.append("    : properties{" + ", ".join(f"std::move({p})" for p in params) + "} {}")
            out.append("")
            out.append(f"{e.name} {e.name}::makeError(const {self.base_error} &baseError) {{")
            out.append(f"    {e.name} error;")
            out.append("    const clientruntime::json::Reader &body = *baseError.responseReader();")
            out.append(f'    error.properties.message = clients::runners::readString(*body["message"]){msg};')
            for p in e.properties:
                out.append(f"    error.properties.{p.cpp} = clients::runners::readString(*body[{cpp_string(p.key)}]);")
            out.append("    error.fill(baseError);")
            out.append("    return error;")
            out.append("}")
            out.append("")
        def dispatcher(name, codes):
            out.append(f"std::exception_ptr {name}(")
            out.append("    const std::shared_ptr<clientruntime::HTTPResponse> &response,")
            out.append("    const std::shared_ptr<clientruntime::json::Reader> &responseReader) {")
            out.append(f"    const {self.base_error} baseError(response, responseReader, false);")
            if codes:
                out.append("    const std::string &code = baseError.code();")
            for code in codes:
                t = self.s.types[code]
                out.append(f"    if (code == {t.name}::kTypeName) {{")
                out.append(f"        return std::make_exception_ptr({t.name}::makeError(baseError));")
                out.append("    }")
            out.append("    return sdkruntime::UnknownTazuHTTPServiceError::makeError(baseError);")
            out.append("}")
            out.append("")

        for name in self.shared_lists():
            dispatcher(self.list_dispatcher(name), self.s.error_lists[name])
        for op in self.s.operations:
            if op.error_list is None:
                dispatcher(f"dispatch{op.name}Error", op.errors)
                continue
            # An operation naming a shared list has that list's one dispatcher.
            out.append(f"std::exception_ptr dispatch{op.name}Error(")
            out.append("    const std::shared_ptr<clientruntime::HTTPResponse> &response,")
            out.append("    const std::shared_ptr<clientruntime::json::Reader> &responseReader) {")
            out.append(f"    return {self.list_dispatcher(op.error_list)}(response, responseReader);")
            out.append("}")
            out.append("")
        out.append(f"}} // namespace {self.ns}")
        return "// Generated by tools/codegen/service_client.py from the service's description; do not edit.\n" + \
            "\n".join(out) + "\n"

    def operations_h(self):
        s = self.s
        out = [f"namespace {self.ns} {{", ""]
        out.append(f"// What every operation of the service shares.")
        out.append(f"struct {s.name}Service {{")
        out.append(f"    static constexpr std::string_view name = {cpp_string(s.name)};")
        out.append(f"    static constexpr std::string_view module = {cpp_string(s.module)};")
        out.append(f"    static constexpr std::string_view protocol = {cpp_string(s.protocol)};")
        out.append(f"    static constexpr std::string_view targetPrefix = {cpp_string(s.target_prefix)};")
        out.append(f"    static constexpr std::string_view contentType = {cpp_string(s.content_type)};")
        out.append(f"    static constexpr std::string_view signingName = {cpp_string(s.signing_name)};")
        out.append(f"    static constexpr std::string_view ruleSet = {cpp_string(s.rule_set)};")
        no_auth = [op.method for op in s.operations if op.auth == "none"]
        out.append("    // The operations sent unsigned, by method name, in the order they are compared.")
        out.append(f"    static constexpr std::array<std::string_view, {len(no_auth)}> noAuthOperations{{")
        for name in no_auth:
            out.append(f"        {cpp_string(name)},")
        out.append("    };")
        out.append("};")
        out.append("")
        for op in s.operations:
            i, o = op.input_type.qualified, op.output_type.qualified
            auth = "none" if op.auth == "none" else "sigv4"
            out.append(f"struct {op.name}Operation {{")
            out.append(f"    using Input = {i};")
            out.append(f"    using Output = {o};")
            out.append(f"    static constexpr std::string_view name = {cpp_string(op.name)};")
            out.append(f"    static constexpr std::string_view methodName = {cpp_string(op.method)};")
            out.append(f"    static constexpr std::string_view target = {cpp_string(s.target_prefix + '.' + op.name)};")
            out.append(f"    static constexpr clients::runners::OperationAuth auth = "
                       f"clients::runners::OperationAuth::{auth};")
            out.append("    // The shared error list whose dispatcher the operation uses; empty for a list of its own.")
            out.append(f"    static constexpr std::string_view errorList = {cpp_string(op.error_list or '')};")
            out.append("    // Whether the output has no members, so that its reader never reads the body.")
            out.append(f"    static constexpr bool emptyOutput = {'true' if op.output_type.empty_output else 'false'};")
            if self.rest:
                out += self.rest_traits(op)
            else:
                out.append(f"    static void write(const Input &value, clientruntime::json::Writer &writer) {{ "
                           f"Input::write(value, writer); }}")
            out.append("    [[nodiscard]] static platform::async::Task<Output> "
                       "httpOutput(std::shared_ptr<clientruntime::HTTPResponse> response) {")
            out.append("        return Output::httpOutput(std::move(response));")
            out.append("    }")
            out.append("    [[nodiscard]] static platform::async::Task<std::exception_ptr> "
                       "httpError(std::shared_ptr<clientruntime::HTTPResponse> response) {")
            out.append("        return Output::httpError(std::move(response));")
            out.append("    }")
            out.append("};")
            out.append("")
        out.append("// Every operation of the service, in the description's order.")
        out.append(f"using {s.name}Operations = std::tuple<")
        for n, op in enumerate(s.operations):
            out.append(f"    {op.name}Operation" + ("," if n + 1 < len(s.operations) else ">;"))
        if not s.operations:
            out.append(">;")
        out.append("")
        out.append(f"}} // namespace {self.ns}")
        rest = ['"clientruntime/HTTPMethodType.h"'] if self.rest else []
        return self.header([f'"{s.header_dir}/Structures.h"', '"clients/runners/OperationAuth.h"'] + rest +
                           ["<array>", "<string_view>", "<tuple>"], "\n".join(out) + "\n")

    def client_operations_h(self):
        s = self.s
        out = [f"namespace {self.ns} {{", ""]
        paged = [op for op in s.operations if op.paginator is not None]
        for op in paged:
            i, o = op.input_type.qualified, op.output_type.qualified
            items = next(m for m in op.output_type.members if m.name == op.paginator["items"])
            element = self.value_type(items.kind.element)
            out.append(f"// {op.name} page by page, and the {items.name} of every page gathered.")
            out.append(f"struct {op.name}Paginator : clientruntime::PaginatorSequence<{i}, {o}> {{")
            out.append("    using PaginatorSequence::PaginatorSequence;")
            out.append(f"    // Every page's {items.name} in page order; a failing page's error, nothing of the pages "
                       "before it.")
            out.append(f"    [[nodiscard]] platform::async::Task<std::vector<{element}>> {cpp_name(items.name)}() "
                       "const {")
            out.append(f"        return clients::runners::gatherPageItems<{element}>("
                       f"clientruntime::PaginatorSequence<{i}, {o}>(*this), &{o}::{cpp_name(items.name)});")
            out.append("    }")
            out.append("};")
            out.append("")
        out.append("// The operation methods of the service's client, one per operation: each hands its input to the "
                   "client's")
        out.append("// run<Operation>(), the protocol's runner. A list operation also has <method>Paginated(input), "
                   "its pages as")
        out.append("// a sequence that holds a copy of the client (sending nothing until iterated).")
        out.append(f"template <typename Client> class {s.name}ClientOperations {{")
        out.append("public:")
        for op in s.operations:
            i, o = op.input_type.qualified, op.output_type.qualified
            out.append(f"    [[nodiscard]] platform::async::Task<{o}> {cpp_name(op.method)}({i} input) const {{")
            out.append(f"        return static_cast<const Client &>(*this).template run<{op.name}Operation>"
                       "(std::move(input));")
            out.append("    }")
            if op.paginator is not None:
                ti, to = cpp_name(op.paginator["inputToken"]), cpp_name(op.paginator["outputToken"])
                out.append(f"    [[nodiscard]] {op.name}Paginator {cpp_name(op.method)}Paginated({i} input) const {{")
                out.append(f"        return {op.name}Paginator(")
                out.append("            std::move(input),")
                out.append(f"            [](const {i} &page) {{ return page.{ti}; }},")
                out.append(f"            [](const {o} &page) {{ return page.{to}; }},")
                out.append("            {},")
                out.append(f"            [client = static_cast<const Client &>(*this)]({i} page) {{")
                out.append(f"                return client.{cpp_name(op.method)}(std::move(page));")
                out.append("            });")
                out.append("    }")
        out.append("")
        out.append("protected:")
        out.append(f"    {s.name}ClientOperations() = default;")
        out.append("};")
        out.append("")
        out.append(f"}} // namespace {self.ns}")
        return self.header([f'"{s.header_dir}/Operations.h"', '"clients/runners/Paginators.h"',
                            '"clientruntime/PaginatorSequence.h"', '"platform/async/Task.h"', "<utility>", "<vector>"],
                           "\n".join(out) + "\n")

    # REST-JSON -------------------------------------------------------------------------------------------------------

    def rest_input_decl(self, s):
        b = s.rest_op.rest
        out = ["    // The path with its labels encoded; none when a label is absent. An empty label throws "
               "HTTPClientError::pathCreationFailed.",
               f"    [[nodiscard]] static std::optional<std::string> urlPathProvider(const {s.name} &value);"]
        if b.query:
            out.append("    // The present members' query items, names and values encoded, in the order sent.")
            out.append(f"    [[nodiscard]] static std::vector<clientruntime::URIQueryItem> "
                       f"queryItemProvider(const {s.name} &value);")
        if b.headers:
            out.append("    // The present members' headers, unencoded; a CR, LF or NUL throws ClientError::invalidValue.")
            out.append(f"    [[nodiscard]] static clientruntime::Headers headerProvider(const {s.name} &value);")
        return out

    def rest_input_cpp(self, s):
        q, b = s.qualified, s.rest_op.rest
        # A fixed path reads nothing of the input.
        param = " &value" if b.labels else " &"
        out = [f"std::optional<std::string> {q}::urlPathProvider(const {q}{param}) {{"]
        for m in b.labels:
            out.append(f"    if (!value.{m.cpp}) {{")
            out.append("        return std::nullopt;")
            out.append("    }")
            out.append(f"    const std::string {m.cpp}Label = clients::runners::restText(*value.{m.cpp});")
            out.append(f"    clients::runners::requireNonEmptyLabel({m.cpp}Label);")
        out.append("    std::string path;")
        for seg in b.segments:
            if isinstance(seg, str):
                out.append(f"    path += {cpp_string(seg)};")
            else:
                out.append(f"    path += clients::runners::encodeLabel({seg[1].cpp}Label);")
        out.append("    return path;")
        out.append("}")
        out.append("")
        if b.query:
            out.append(f"std::vector<clientruntime::URIQueryItem> {q}::queryItemProvider(const {q} &value) {{")
            out.append("    std::vector<clientruntime::URIQueryItem> items;")
            for name, m in b.query:
                out.append(f"    if (value.{m.cpp}) {{")
                out.append(f"        items.push_back(clients::runners::queryItem({cpp_string(name)}, "
                           f"clients::runners::restText(*value.{m.cpp})));")
                out.append("    }")
            out.append("    return items;")
            out.append("}")
            out.append("")
        if b.headers:
            out.append(f"clientruntime::Headers {q}::headerProvider(const {q} &value) {{")
            out.append("    clientruntime::Headers headers;")
            for name, m in b.headers:
                out.append(f"    if (value.{m.cpp}) {{")
                out.append(f"        clients::runners::addHeader(headers, {cpp_string(name)}, "
                           f"clients::runners::restText(*value.{m.cpp}));")
                out.append("    }")
            out.append("    return headers;")
            out.append("}")
            out.append("")
        return out

    def rest_traits(self, op):
        b = op.rest
        out = [f"    static constexpr clientruntime::HTTPMethodType method = clientruntime::HTTPMethodType::{b.method};",
               f"    static constexpr bool hasQuery = {'true' if b.query else 'false'};",
               f"    static constexpr bool hasHeaders = {'true' if b.headers else 'false'};",
               f"    static constexpr bool hasBody = {'true' if b.body else 'false'};",
               "    [[nodiscard]] static std::optional<std::string> urlPath(const Input &value) { "
               "return Input::urlPathProvider(value); }"]
        if b.query:
            out.append("    [[nodiscard]] static std::vector<clientruntime::URIQueryItem> queryItems(const Input &value) "
                       "{ return Input::queryItemProvider(value); }")
        else:
            out.append("    [[nodiscard]] static std::vector<clientruntime::URIQueryItem> queryItems(const Input &) "
                       "{ return {}; }")
        if b.headers:
            out.append("    [[nodiscard]] static clientruntime::Headers headers(const Input &value) "
                       "{ return Input::headerProvider(value); }")
        else:
            out.append("    [[nodiscard]] static clientruntime::Headers headers(const Input &) { return {}; }")
        if b.body:
            out.append("    static void write(const Input &value, clientruntime::json::Writer &writer) { "
                       "Input::write(value, writer); }")
        else:
            out.append("    static void write(const Input &, clientruntime::json::Writer &) {}")
        return out

    def files(self):
        d = self.s.header_dir
        return [
            (f"include/{d}/Enumerations.h", self.enumerations_h),
            (f"include/{d}/Structures.h", self.structures_h),
            (f"include/{d}/Errors.h", self.errors_h),
            (f"include/{d}/Operations.h", self.operations_h),
            (f"include/{d}/ClientOperations.h", self.client_operations_h),
            ("source/Structures.cpp", self.structures_cpp),
            ("source/Errors.cpp", self.errors_cpp),
        ] + self.client_files()

    # The client class, its configuration, endpoints, plug-ins and auth schemes, and its tests' support, for a
    # description with a "client" object.
    def client_files(self):
        if self.s.client is None:
            return []
        files = client_class.ClientFiles(self.s, self.header)
        return files.files() + files.test_files()


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            raw = json.load(f)
    except json.JSONDecodeError as e:
        raise DescriptionError(f"line {e.lineno}: not JSON: {e.msg}")
    return Service(raw)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return False
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    return True


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("description")
    parser.add_argument("--out", help="the folder to write into")
    parser.add_argument("--list", action="store_true", help="print the paths that --out would write")
    parser.add_argument("--check", action="store_true", help="check the description and print what it holds")
    parser.add_argument("--rule-set-symbol", action="store_true",
                        help="print the qualified name of the client's compacted endpoint rule set")
    args = parser.parse_args(argv)
    try:
        service = load(args.description)
        emitter = Emitter(service)
        files = emitter.files()
        if args.rule_set_symbol:
            if service.client is None:
                raise DescriptionError("service: the description has no 'client' object")
            print(f"{service.namespace}::{service.client['ruleSetSymbol']}")
            return 0
        if args.check:
            emitter.ordered_structures()
            for name, n in service.counts():
                print(f"{name} {n}")
            return 0
        if not args.out:
            parser.error("--out is needed unless --check is given")
        if args.list:
            for rel, _ in files:
                print(os.path.join(args.out, rel))
            return 0
        rendered = [(os.path.join(args.out, rel), make()) for rel, make in files]
        for path, text in rendered:
            write_if_changed(path, text)
        return 0
    except DescriptionError as e:
        print(f"{args.description}: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
