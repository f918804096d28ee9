// The fuzz target's seeds through the target's own entry (responseOutcome, which LLVMFuzzerTestOneInput calls): each
// named seed comes to the operation, the output read and the dispatched error it was written for.
#include "../fuzz/responses.cpp"

#include "clients/runners/testkit/FuzzSeedBodies.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace shared = clients::runners::testkit::fuzzseeds;

const std::filesystem::path kSeeds =
    std::filesystem::path(__FILE__).parent_path() / ".." / "fuzz" / "corpus" / "responses";

TEST(ResponsesFuzzTarget, EachNamedSeedComesToWhatItWasWrittenFor) {
    const shared::NamedSeed rows[] = {
        // A modeled code in the error-type header, and namespaced in the body (its suffix after ":" dropped).
        {"header-code", {"InitiateAuth", "read", "modeled NotAuthorizedException"}},
        // The same body with a null among the challenge names, which the output reader refuses.
        {"namespaced", {"InitiateAuth", "reader error", "modeled InvalidParameterException"}},
        // Outputs that read (a list where the output wants an object reads as an empty output); as error bodies they
        // carry no code.
        {"empty", {"InitiateAuth", "read", "missingRequiredData"}},
        {"renewal", {"InitiateAuth", "read", "missingRequiredData"}},
        {"list-of-records", {"InitiateAuth", "read", "missingRequiredData"}},
        {"last-operations", {"GetLogDeliveryConfiguration", "read", "missingRequiredData"}},
        {"pool-settings", {"DescribeUserPool", "read", "missingRequiredData"}},
        {"user-and-event", {"AdminGetUser", "read", "missingRequiredData"}},
    };
    shared::eachNamedSeedComesToWhatItWasWrittenFor(kSeeds, rows, responseOutcome);
}

TEST(ResponsesFuzzTarget, SeedsAndTheirMutationsFailOnlyWithTypedErrors) {
    shared::seedsAndTheirMutationsFailOnlyWithTypedErrors(kSeeds, responseOutcome);
}

} // namespace
