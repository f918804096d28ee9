// The identity pool's endpoint rule set: the checked-in document as Python's json reads it, and every resolution of the
// runtime's rules engine over the built-in partitions against what the shared Python oracle works out
// from the same partitions document, for every listed region and flag and the edge cases; the six error texts exactly.

#include "clients/identitypool/EndpointResolver.h"

#include "clients/runners/testkit/EndpointRulesBodies.h"

#include <gtest/gtest.h>

namespace clients::identitypool::endpointrulestest {
namespace {

namespace shared = clients::runners::testkit::endpointrules;

TEST(EndpointRules, TheDocumentAndEveryResolutionAgreeWithPython) {
    shared::theDocumentAndEveryResolutionAgreeWithPython<DefaultEndpointResolver, EndpointParams>(
        "ostrel-identity", IDENTITYPOOL_RULE_SET_FILE, identityPoolRuleSet);
}

TEST(EndpointRules, EdgeCasesAndTheSixErrorTexts) {
    const auto rows = shared::plainSuffixEdgeCases<EndpointParams>("ostrel-identity");
    shared::edgeCases<DefaultEndpointResolver, EndpointParams>(rows);
}

TEST(EndpointRules, ARejectedDocumentFailsTheResolversCreation) {
    shared::aRejectedDocumentFailsTheResolversCreation<DefaultEndpointResolver>();
}

} // namespace
} // namespace clients::identitypool::endpointrulestest
