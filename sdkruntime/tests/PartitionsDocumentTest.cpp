// The partitions document, checked by Python's json and re (its members in order, each listed region matched by
// its own partition's pattern alone, the "-global" ones by none, the DNS suffixes' sharing) and by the C runtime's
// partitions: parsed as it is, and resolved through DefaultEndpointResolver with a rule set of our own, once with
// the regions listed and once by the patterns alone.
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/TazuPartitionJSON.h"

#include "clientruntime/DefaultEndpointResolver.h"

#include "platform/testing/Python.h"

#include <tazu/common/allocator.h>
#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/sdkutils.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace sdkruntime::partitionsdocumenttest {
namespace {

constexpr const char *kChecker = R"PY(
import json, re, sys

problems = []
def check(ok, what):
    if not ok:
        problems.append(what)

def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    check(len(keys) == len(set(keys)), 'duplicate members %r' % keys)
    return dict(pairs)

doc = json.load(open(sys.argv[1]), object_pairs_hook=no_duplicates)
check(list(doc) == ['partitions', 'version'], 'top members %r' % list(doc))
check(doc['version'] == '1.1', 'version')
table = [
    ('tazu', 'us-east-1', True, True, 33), ('tazu-cn', 'cn-northwest-1', True, True, 3),
    ('tazu-us-gov', 'us-gov-west-1', True, True, 3), ('tazu-iso', 'us-iso-east-1', False, True, 3),
    ('tazu-iso-b', 'us-isob-east-1', False, True, 2), ('tazu-iso-e', 'eu-isoe-west-1', False, True, 2),
    ('tazu-iso-f', 'us-isof-south-1', False, True, 3), ('tazu-eusc', 'eusc-de-east-1', False, True, 1)]
partitions = doc['partitions']
check([p['id'] for p in partitions] == [t[0] for t in table], 'ids %r' % [p['id'] for p in partitions])
patterns = {p['id']: re.compile(p['regionRegex']) for p in partitions}
by_id = {p['id']: p for p in partitions}
for p, (pid, implicit, dual, fips, count) in zip(partitions, table):
    check(list(p) == ['id', 'outputs', 'regionRegex', 'regions'], '%s members %r' % (pid, list(p)))
    out = p['outputs']
    check(list(out) == ['dnsSuffix', 'dualStackDnsSuffix', 'implicitGlobalRegion', 'name', 'supportsDualStack',
                        'supportsFIPS'], '%s outputs %r' % (pid, list(out)))
    check(out['name'] == pid, '%s name' % pid)
    check(out['implicitGlobalRegion'] == implicit and implicit in p['regions'], '%s implicit region' % pid)
    check(out['supportsDualStack'] is dual and out['supportsFIPS'] is fips, '%s flags' % pid)
    check(all(isinstance(out[k], str) and re.fullmatch(r'[a-z0-9-]+(\.[a-z0-9-]+)+', out[k])
              for k in ('dnsSuffix', 'dualStackDnsSuffix')), '%s suffixes are domains' % pid)
    check(len(p['regions']) == count, '%s has %d regions' % (pid, len(p['regions'])))
    for region, value in p['regions'].items():
        check(list(value) == ['description'] and isinstance(value['description'], str) and value['description'],
              '%s description' % region)
        matched = [other for other, pattern in patterns.items() if pattern.search(region)]
        want = [] if region.endswith('-global') else [pid]
        check(matched == want, '%s matched by %r' % (region, matched))
suffixes = {p['id']: (p['outputs']['dnsSuffix'], p['outputs']['dualStackDnsSuffix']) for p in partitions}
check(suffixes['tazu'] == suffixes['tazu-us-gov'], 'tazu and tazu-us-gov share their suffixes')
check(suffixes['tazu'][0] != suffixes['tazu'][1], 'tazu has a dual-stack suffix of its own')
others = lambda pid: {s for o, pair in suffixes.items() if o != pid for s in pair}
check(suffixes['tazu-cn'][0] != suffixes['tazu-cn'][1] and not set(suffixes['tazu-cn']) & others('tazu-cn'),
      'tazu-cn has its own two suffixes')
for pid in ('tazu-iso', 'tazu-iso-b', 'tazu-iso-e', 'tazu-iso-f', 'tazu-eusc'):
    dns, dual = suffixes[pid]
    check(dns == dual and dns not in others(pid), '%s: one suffix of its own' % pid)
print('\n'.join(problems) if problems else 'ok')
)PY";

TEST(PartitionsDocument, PythonReadsItsMembersInOrderAndItsPatterns) {
    const ::testsupport::PythonResult result = ::testsupport::runPython(kChecker, std::string(tazuPartitionJSON));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
}

TEST(PartitionsDocument, DNSSuffixesAreTheCRuntimesServiceDomains) {
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(tazuPartitionJSON);
    std::map<std::string, std::string> dnsSuffix;
    for (const auto &partition : document["partitions"]) {
        dnsSuffix[partition["id"]] = partition["outputs"]["dnsSuffix"];
    }
    // The C providers build their hosts with these too (tazu/sdkutils/partitions_document.h).
    EXPECT_EQ(dnsSuffix["tazu"], "tazucloud.com");
    EXPECT_EQ(dnsSuffix["tazu-cn"], "tazucloud.com.cn");
    EXPECT_EQ(dnsSuffix["tazu-iso"], "c2s.ic.gov");
    EXPECT_EQ(dnsSuffix["tazu-iso-b"], "sc2s.sgov.gov");
    EXPECT_EQ(dnsSuffix["tazu-iso-e"], "cloud.adc-e.uk");
    EXPECT_EQ(dnsSuffix["tazu-iso-f"], "csp.hci.ic.gov");
    EXPECT_EQ(dnsSuffix["tazu-eusc"], "tazucloud.eu");
}

// Region -> "https://{partition}.{dnsSuffix}/{dualStackDnsSuffix}" through the rules engine's partition function.
constexpr const char *kRuleSet = R"JSON({
  "version": "1.0",
  "parameters": {"Region": {"type": "string", "required": true}},
  "rules": [
    {"type": "endpoint",
     "conditions": [{"fn": "tazu.partition", "argv": [{"ref": "Region"}], "assign": "PartitionResult"}],
     "endpoint": {"url": "https://{PartitionResult#name}.{PartitionResult#dnsSuffix}/{PartitionResult#dualStackDnsSuffix}",
                  "properties": {}, "headers": {}}},
    {"type": "error", "conditions": [], "error": "no partition"}
  ]
})JSON";

struct RegionParams {
    std::string region;
    [[nodiscard]] std::unique_ptr<clientruntime::EndpointsRequestContext> context() const {
        auto context = std::make_unique<clientruntime::EndpointsRequestContext>();
        context->add("Region", std::optional(region));
        return context;
    }
};

std::string expectedURL(const nlohmann::ordered_json &partition) {
    const auto &outputs = partition["outputs"];
    return "https://" + outputs["name"].get<std::string>() + "." + outputs["dnsSuffix"].get<std::string>() + "/" +
           outputs["dualStackDnsSuffix"].get<std::string>();
}

TEST(PartitionsDocument, TheCRuntimeResolvesEachRegionToItsPartition) {
    const std::string text(tazuPartitionJSON);
    tazu_sdkutils_library_init(tazu_default_allocator());
    tazu_partitions_config *config = tazu_partitions_config_new_from_string(
        tazu_default_allocator(),
        tazu_byte_cursor{text.size(), reinterpret_cast<uint8_t *>(const_cast<char *>(text.data()))});
    ASSERT_NE(config, nullptr) << "the C runtime refused the document";
    tazu_partitions_config_release(config);

    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    nlohmann::ordered_json patternsAlone = document;
    for (auto &partition : patternsAlone["partitions"]) {
        partition["regions"] = nlohmann::ordered_json::object();
    }
    const clientruntime::DefaultEndpointResolver<RegionParams> listed(text, kRuleSet);
    const clientruntime::DefaultEndpointResolver<RegionParams> byPattern(patternsAlone.dump(), kRuleSet);
    const nlohmann::ordered_json &fallback = document["partitions"][0]; // "tazu", the C runtime's default
    std::size_t regions = 0;
    for (const auto &partition : document["partitions"]) {
        for (const auto &[region, description] : partition["regions"].items()) {
            SCOPED_TRACE(region);
            ++regions;
            EXPECT_EQ(listed.resolve(RegionParams{region}).url()->absoluteString(), expectedURL(partition));
            const bool global = region.ends_with("-global");
            EXPECT_EQ(
                byPattern.resolve(RegionParams{region}).url()->absoluteString(),
                expectedURL(global ? fallback : partition))
                << (global ? "no pattern matches a global region" : "its own pattern matches");
        }
    }
    EXPECT_EQ(regions, 50u);
    EXPECT_EQ(listed.resolve(RegionParams{"xx-nowhere-1"}).url()->absoluteString(), expectedURL(fallback));
}

} // namespace
} // namespace sdkruntime::partitionsdocumenttest
