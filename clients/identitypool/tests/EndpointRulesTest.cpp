// The identity pool's endpoint rule set: the checked-in document as Python's json reads it, and every resolution of the
// runtime's rules engine over the built-in partitions against what a Python script works out from the same
// partitions document, for every listed region and flag and the edge cases; the six error texts exactly.

#include "clients/identitypool/EndpointResolver.h"

#include "clients/common/testkit/EndpointRulesBodies.h"

#include <gtest/gtest.h>

namespace clients::identitypool::endpointrulestest {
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
    "Region": ("String", "TAZU::Region", False, None, "The TAZU region used to dispatch the request."),
    "UseDualStack": ("Boolean", "TAZU::UseDualStack", True, False,
                     "When true, use the dual-stack endpoint. If the configured endpoint does not support dual-stack, dispatching the request MAY return an error."),
    "UseFIPS": ("Boolean", "TAZU::UseFIPS", True, False,
                "When true, send this request to the FIPS-compliant regional endpoint. If the configured endpoint does not have a FIPS compliant endpoint, dispatching the request will return an error."),
    "Endpoint": ("String", "SDK::Endpoint", False, None, "Override the endpoint used to send this request"),
}
for name, (kind, built_in, required, default, documentation) in want.items():
    p = params[name]
    check("parameter-" + name, p["type"] == kind and p["builtIn"] == built_in and p["required"] is required
          and p.get("default") == default and ("default" in p) == (default is not None)
          and p["documentation"] == documentation)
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
walk(doc["rules"])
check("empty-properties-and-headers", all(e["properties"] == {} and e["headers"] == {} for e in endpoints))
check("https", all(e["url"].startswith("https://") or e["url"] == "{Endpoint}" for e in endpoints))
check("six-errors", sorted(errors) == sorted([
    "Invalid Configuration: FIPS and custom endpoint are not supported",
    "Invalid Configuration: Dualstack and custom endpoint are not supported",
    "FIPS and DualStack are enabled, but this partition does not support one or both",
    "FIPS is enabled but this partition does not support FIPS",
    "DualStack is enabled but this partition does not support DualStack",
    "Invalid Configuration: Missing Region"]))
check("functions", functions <= {"isSet", "booleanEquals", "stringEquals", "getAttr", "tazu.partition"})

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
        if region in ("us-east-1", "us-east-2", "us-west-1", "us-west-2"):
            return "https://ostrel-identity-fips.%s.%s" % (region, tazu["dnsSuffix"])
        return "https://ostrel-identity-fips.%s.%s" % (region, p["dualStackDnsSuffix"])
    if fips:
        if not p["supportsFIPS"]:
            return "error: FIPS is enabled but this partition does not support FIPS"
        return "https://ostrel-identity-fips.%s.%s" % (region, p["dnsSuffix"])
    if ds:
        if not p["supportsDualStack"]:
            return "error: DualStack is enabled but this partition does not support DualStack"
        if p["name"] == "tazu":
            return "https://ostrel-identity.%s.%s" % (region, tazu["dnsSuffix"])
        return "https://ostrel-identity.%s.%s" % (region, p["dualStackDnsSuffix"])
    return "https://ostrel-identity.%s.%s" % (region, p["dnsSuffix"])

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
for endpoint in ("https://idp.example.test", "http://127.0.0.1:8080/base"):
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
        kOracle, IDENTITYPOOL_RULE_SET_FILE, identityPoolRuleSet, 13);
}

TEST(EndpointRules, EdgeCasesAndTheSixErrorTexts) {
    const shared::Row<EndpointParams> rows[] = {
        {{"https://idp.example.test/x", std::nullopt, false, false}, "https://idp.example.test/x"},
        {{"https://idp.example.test", "us-east-1", false, false}, "https://idp.example.test"},
        {{"https://idp.example.test", "us-east-1", true, true},
         "error: Invalid Configuration: FIPS and custom endpoint are not supported"},
        {{"https://idp.example.test", "us-east-1", true, false},
         "error: Invalid Configuration: Dualstack and custom endpoint are not supported"},
        {{std::nullopt, std::nullopt, false, false}, "error: Invalid Configuration: Missing Region"},
        {{std::nullopt, "eu-west-3", false, false}, "https://ostrel-identity.eu-west-3.tazucloud.com"},
        {{std::nullopt, "us-east-1", true, true}, "https://ostrel-identity-fips.us-east-1.tazucloud.com"},
        {{std::nullopt, "us-west-2", true, true}, "https://ostrel-identity-fips.us-west-2.tazucloud.com"},
        {{std::nullopt, "eu-west-3", true, true}, "https://ostrel-identity-fips.eu-west-3.api.tazu"},
        {{std::nullopt, "eu-west-3", false, true}, "https://ostrel-identity-fips.eu-west-3.tazucloud.com"},
        {{std::nullopt, "eu-west-3", true, false}, "https://ostrel-identity.eu-west-3.tazucloud.com"},
        {{std::nullopt, "cn-north-1", true, false}, "https://ostrel-identity.cn-north-1.api.tazucloud.com.cn"},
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
} // namespace clients::identitypool::endpointrulestest
