"""The endpoint rule-set oracle of every generated client's tests, given the service's host prefix.

Reads {"hostPrefix": text, "partitions": text, "ruleSetFile": path, "embedded": text} from the file named by its
argument; prints "check <name> <0|1>" for each property of the document, then
"case <endpoint> <region> <dualStack> <fips> <expected>" for each resolution it works out from the partitions
("-" for an absent text, "<empty>" for an empty region, "error: <text>" for an error).
"""
import json
import re
import sys

# What the services' rule sets differ in besides their host: the custom endpoint the cases use, the region
# parameter's documentation (None: any text), the custom endpoint's URL form, whether every other URL is one of the
# four templates, the functions the rules call (exactly, or at most), and whether the standard partition's dual-stack
# hosts (and FIPS with dual stack in the four US regions) keep the plain DNS suffix.
SERVICES = {
    "ostrel-idp": {
        "custom": "https://idp.example.test", "region": "The Tazu region used to dispatch the request.",
        "endpointUrl": "{Endpoint}", "templatesOnly": False,
        "functions": ({"isSet", "booleanEquals", "stringEquals", "getAttr", "tazu.partition"}, False),
        "tazuDualStackOnDnsSuffix": True,
    },
    "ostrel-identity": {
        "custom": "https://idp.example.test", "region": "The TAZU region used to dispatch the request.",
        "endpointUrl": "{Endpoint}", "templatesOnly": False,
        "functions": ({"isSet", "booleanEquals", "stringEquals", "getAttr", "tazu.partition"}, False),
        "tazuDualStackOnDnsSuffix": True,
    },
    "ostrel-sync": {
        "custom": "https://sync.example.test", "region": None,
        "endpointUrl": {"ref": "Endpoint"}, "templatesOnly": True,
        "functions": ({"isSet", "booleanEquals", "tazu.partition"}, True),
        "tazuDualStackOnDnsSuffix": False,
    },
}
DOCUMENTATION = {
    "UseDualStack": "When true, use the dual-stack endpoint. If the configured endpoint does not support dual-stack, "
                    "dispatching the request MAY return an error.",
    "UseFIPS": "When true, send this request to the FIPS-compliant regional endpoint. If the configured endpoint does "
               "not have a FIPS compliant endpoint, dispatching the request will return an error.",
    "Endpoint": "Override the endpoint used to send this request",
}

data = json.load(open(sys.argv[1]))
host = data["hostPrefix"]
service = SERVICES[host]
text = open(data["ruleSetFile"], encoding="utf-8").read()
doc = json.loads(text)


def check(name, ok):
    print("check", name, 1 if ok else 0)


check("members", list(doc) == ["version", "parameters", "rules"])
check("version", doc["version"] == "1.0")
params = doc["parameters"]
check("parameter-order", list(params) == ["Region", "UseDualStack", "UseFIPS", "Endpoint"])
want = {
    "Region": ("String", "TAZU::Region", False, None),
    "UseDualStack": ("Boolean", "TAZU::UseDualStack", True, False),
    "UseFIPS": ("Boolean", "TAZU::UseFIPS", True, False),
    "Endpoint": ("String", "SDK::Endpoint", False, None),
}
for name, (kind, built_in, required, default) in want.items():
    p = params[name]
    order = ["builtIn", "required"] + (["default"] if default is not None else []) + ["documentation", "type"]
    documentation = service["region"] if name == "Region" else DOCUMENTATION[name]
    if service["region"] is None:
        documented = isinstance(p["documentation"], str)
    else:
        documented = p["documentation"] == documentation
    check("parameter-" + name, p["type"] == kind and p["builtIn"] == built_in and p["required"] is required
          and p.get("default") == default and list(p) == order and documented)
check("compact", data["embedded"] == json.dumps(doc, separators=(",", ":")))
check("one-line", "\n" not in data["embedded"])

endpoints, errors, functions = [], [], set()


def walk(rules):
    for rule in rules:
        for condition in rule["conditions"]:
            functions.add(condition["fn"])
        if rule["type"] == "tree":
            walk(rule["rules"])
        elif rule["type"] == "endpoint":
            endpoints.append(rule["endpoint"])
        else:
            errors.append(rule["error"])


def in_order(rule):
    kind = rule["type"]
    body = {"tree": "rules", "error": "error", "endpoint": "endpoint"}[kind]
    ok = list(rule) == ["conditions", body, "type"]
    for c in rule["conditions"]:
        ok = ok and list(c) == (["fn", "argv", "assign"] if c["fn"] == "tazu.partition" else ["fn", "argv"])
    if kind == "endpoint":
        ok = ok and list(rule["endpoint"]) == ["url", "properties", "headers"]
    if kind == "tree":
        ok = ok and all(in_order(r) for r in rule["rules"])
    return ok


walk(doc["rules"])
check("members-in-order", all(in_order(r) for r in doc["rules"]))
check("empty-properties-and-headers", all(e["properties"] == {} and e["headers"] == {} for e in endpoints))
template = re.escape("https://" + host) + r"(-fips)?\.\{Region\}\.\{PartitionResult#(dnsSuffix|dualStackDnsSuffix)\}"
check("https", all(e["url"] == service["endpointUrl"] or (
    isinstance(e["url"], str) and (re.fullmatch(template, e["url"]) if service["templatesOnly"]
                                   else e["url"].startswith("https://")))
    for e in endpoints))
check("six-errors", sorted(errors) == sorted([
    "Invalid Configuration: FIPS and custom endpoint are not supported",
    "Invalid Configuration: Dualstack and custom endpoint are not supported",
    "FIPS and DualStack are enabled, but this partition does not support one or both",
    "FIPS is enabled but this partition does not support FIPS",
    "DualStack is enabled but this partition does not support DualStack",
    "Invalid Configuration: Missing Region"]))
known, exactly = service["functions"]
check("functions", functions == known if exactly else functions <= known)

parts = json.loads(data["partitions"])["partitions"]
tazu = next(p for p in parts if p["id"] == "tazu")["outputs"]


def partition(region):
    for p in parts:
        if region in p["regions"]:
            return p["outputs"]
    for p in parts:
        if re.match(p["regionRegex"], region):
            return p["outputs"]
    return tazu


def expect(endpoint, region, ds, fips):
    if endpoint is not None:
        if fips:
            return "error: Invalid Configuration: FIPS and custom endpoint are not supported"
        if ds:
            return "error: Invalid Configuration: Dualstack and custom endpoint are not supported"
        return endpoint
    if region is None:
        return "error: Invalid Configuration: Missing Region"
    p = partition(region)
    plain = service["tazuDualStackOnDnsSuffix"]
    if fips and ds:
        if not (p["supportsFIPS"] and p["supportsDualStack"]):
            return "error: FIPS and DualStack are enabled, but this partition does not support one or both"
        if plain and region in ("us-east-1", "us-east-2", "us-west-1", "us-west-2"):
            return "https://%s-fips.%s.%s" % (host, region, tazu["dnsSuffix"])
        return "https://%s-fips.%s.%s" % (host, region, p["dualStackDnsSuffix"])
    if fips:
        if not p["supportsFIPS"]:
            return "error: FIPS is enabled but this partition does not support FIPS"
        return "https://%s-fips.%s.%s" % (host, region, p["dnsSuffix"])
    if ds:
        if not p["supportsDualStack"]:
            return "error: DualStack is enabled but this partition does not support DualStack"
        if plain and p["name"] == "tazu":
            return "https://%s.%s.%s" % (host, region, tazu["dnsSuffix"])
        return "https://%s.%s.%s" % (host, region, p["dualStackDnsSuffix"])
    return "https://%s.%s.%s" % (host, region, p["dnsSuffix"])


cases = []
for p in parts:
    for region in p["regions"]:
        for ds in (False, True):
            for fips in (False, True):
                cases.append((None, region, ds, fips))
for region in ("", "xx-nowhere-1", "us-gov-west-9", "cn-north-9"):
    for ds in (False, True):
        for fips in (False, True):
            cases.append((None, region, ds, fips))
for endpoint in (service["custom"], "http://127.0.0.1:8080/base"):
    for region in (None, "us-east-1"):
        for ds in (False, True):
            for fips in (False, True):
                cases.append((endpoint, region, ds, fips))
for ds in (False, True):
    for fips in (False, True):
        cases.append((None, None, ds, fips))
for endpoint, region, ds, fips in cases:
    print("case", "-" if endpoint is None else endpoint, "-" if region is None else ("<empty>" if region == "" else region),
          int(ds), int(fips), expect(endpoint, region, ds, fips))
