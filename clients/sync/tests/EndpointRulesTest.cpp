// The sync service's endpoint rule set: the checked-in document as Python's json reads it, and every resolution of the
// runtime's rules engine over the built-in partitions against what the shared Python oracle works out
// from the same partitions document, for every listed region and flag and the edge cases; the six error texts exactly.

#include "clients/sync/EndpointResolver.h"

#include "clients/runners/testkit/EndpointRulesBodies.h"

#include <gtest/gtest.h>

namespace clients::sync::endpointrulestest {
namespace {

namespace shared = clients::runners::testkit::endpointrules;

TEST(EndpointRules, TheDocumentAndEveryResolutionAgreeWithPython) {
    shared::theDocumentAndEveryResolutionAgreeWithPython<DefaultEndpointResolver, EndpointParams>(
        "ostrel-sync", SYNC_RULE_SET_FILE, syncRuleSet);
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
