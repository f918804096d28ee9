// The user pool's endpoint rule set: the checked-in document as Python's json reads it, and every resolution of the
// runtime's rules engine over the built-in partitions against what the shared Python oracle works out
// from the same partitions document, for every listed region and flag and the edge cases; the six error texts exactly.

#include "clients/userpool/EndpointResolver.h"

#include "clients/runners/testkit/EndpointRulesBodies.h"

#include <gtest/gtest.h>

namespace clients::userpool::endpointrulestest {
namespace {

namespace shared = clients::runners::testkit::endpointrules;

TEST(EndpointRules, TheDocumentAndEveryResolutionAgreeWithPython) {
    shared::theDocumentAndEveryResolutionAgreeWithPython<DefaultEndpointResolver, EndpointParams>(
        "ostrel-idp", USERPOOL_RULE_SET_FILE, userPoolRuleSet);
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
        {{std::nullopt, "eu-west-3", false, false}, "https://ostrel-idp.eu-west-3.tazucloud.com"},
        {{std::nullopt, "us-east-1", true, true}, "https://ostrel-idp-fips.us-east-1.tazucloud.com"},
        {{std::nullopt, "us-west-2", true, true}, "https://ostrel-idp-fips.us-west-2.tazucloud.com"},
        {{std::nullopt, "eu-west-3", true, true}, "https://ostrel-idp-fips.eu-west-3.api.tazu"},
        {{std::nullopt, "eu-west-3", false, true}, "https://ostrel-idp-fips.eu-west-3.tazucloud.com"},
        {{std::nullopt, "eu-west-3", true, false}, "https://ostrel-idp.eu-west-3.tazucloud.com"},
        {{std::nullopt, "cn-north-1", true, false}, "https://ostrel-idp.cn-north-1.api.tazucloud.com.cn"},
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
} // namespace clients::userpool::endpointrulestest
