// The sync service's endpoint rule set: the checked-in document as Python's json reads it, and every resolution of the
// runtime's rules engine over the built-in partitions against what a Python script works out from the same
// partitions document, for every listed region and flag and the edge cases; the six error texts exactly.

#include "clients/sync/EndpointResolver.h"

#include "clients/common/testkit/EndpointRulesBodies.h"

#include <gtest/gtest.h>

namespace clients::sync::endpointrulestest {
namespace {

// The oracle (the input and output lines are described in the shared driver).
constexpr const char *kOracle = R"PY(
import json, re, sys
data = json.load(open(sys.argv[1]))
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
    check("parameter-" + name, p["type"] == kind and p["builtIn"] == built_in and p["required"] is required
          and p.get("default") == default and list(p) == order and isinstance(p["documentation"], str))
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
check("https", all(e["url"] == {"ref": "Endpoint"} or re.fullmatch(
    r"https://ostrel-sync(-fips)?\.\{Region\}\.\{PartitionResult#(dnsSuffix|dualStackDnsSuffix)\}", e["url"])
    for e in endpoints))
check("six-errors", sorted(errors) == sorted([
    "Invalid Configuration: FIPS and custom endpoint are not supported",
    "Invalid Configuration: Dualstack and custom endpoint are not supported",
    "FIPS and DualStack are enabled, but this partition does not support one or both",
    "FIPS is enabled but this partition does not support FIPS",
    "DualStack is enabled but this partition does not support DualStack",
    "Invalid Configuration: Missing Region"]))
check("functions", functions == {"isSet", "booleanEquals", "tazu.partition"})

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
    if fips and ds:
        if not (p["supportsFIPS"] and p["supportsDualStack"]):
            return "error: FIPS and DualStack are enabled, but this partition does not support one or both"
        return "https://ostrel-sync-fips.%s.%s" % (region, p["dualStackDnsSuffix"])
    if fips:
        if not p["supportsFIPS"]:
            return "error: FIPS is enabled but this partition does not support FIPS"
        return "https://ostrel-sync-fips.%s.%s" % (region, p["dnsSuffix"])
    if ds:
        if not p["supportsDualStack"]:
            return "error: DualStack is enabled but this partition does not support DualStack"
        return "https://ostrel-sync.%s.%s" % (region, p["dualStackDnsSuffix"])
    return "https://ostrel-sync.%s.%s" % (region, p["dnsSuffix"])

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
for endpoint in ("https://sync.example.test", "http://127.0.0.1:8080/base"):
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
)PY";

namespace shared = clients::common::testkit::endpointrules;

TEST(EndpointRules, TheDocumentAndEveryResolutionAgreeWithPython) {
    shared::theDocumentAndEveryResolutionAgreeWithPython<DefaultEndpointResolver, EndpointParams>(
        kOracle, SYNC_RULE_SET_FILE, syncRuleSet, 14);
}

TEST(EndpointRules, EdgeCasesAndTheSixErrorTexts) {
    const shared::Row<EndpointParams> rows[] = {
        {{"https://sync.example.test/x", std::nullopt, false, false}, "https://sync.example.test/x"},
        {{"https://sync.example.test", "us-east-1", false, false}, "https://sync.example.test"},
        {{"https://sync.example.test", "us-east-1", true, true},
         "error: Invalid Configuration: FIPS and custom endpoint are not supported"},
        {{"https://sync.example.test", std::nullopt, true, false},
         "error: Invalid Configuration: Dualstack and custom endpoint are not supported"},
        {{std::nullopt, std::nullopt, false, false}, "error: Invalid Configuration: Missing Region"},
        {{std::nullopt, std::nullopt, true, true}, "error: Invalid Configuration: Missing Region"},
        {{std::nullopt, "eu-west-3", false, false}, "https://ostrel-sync.eu-west-3.tazucloud.com"},
        {{std::nullopt, "eu-west-3", true, false}, "https://ostrel-sync.eu-west-3.api.tazu"},
        {{std::nullopt, "eu-west-3", false, true}, "https://ostrel-sync-fips.eu-west-3.tazucloud.com"},
        {{std::nullopt, "eu-west-3", true, true}, "https://ostrel-sync-fips.eu-west-3.api.tazu"},
        {{std::nullopt, "us-iso-east-1", true, false},
         "error: DualStack is enabled but this partition does not support DualStack"},
        {{std::nullopt, "us-iso-east-1", true, true},
         "error: FIPS and DualStack are enabled, but this partition does not support one or both"},
    };
    shared::edgeCases<DefaultEndpointResolver, EndpointParams>(rows);
}

TEST(EndpointRules, ARejectedDocumentFailsTheResolversCreation) {
    shared::aRejectedDocumentFailsTheResolversCreation<DefaultEndpointResolver>();
}

} // namespace
} // namespace clients::sync::endpointrulestest
