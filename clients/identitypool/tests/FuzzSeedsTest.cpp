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
        // A modeled code in the body, with and without the namespace prefix the dispatcher strips.
        {"code", {"GetId", "read", "modeled TooManyRequestsException"}},
        {"error", {"DescribeIdentityPool", "read", "modeled NotAuthorizedException"}},
        // Outputs that read; as error bodies they carry no code.
        {"credentials", {"GetCredentialsForIdentity", "read", "missingRequiredData"}},
        {"identities", {"ListIdentities", "read", "missingRequiredData"}},
        {"pool", {"DescribeIdentityPool", "read", "missingRequiredData"}},
        // A null in a list of records, and in the maps and lists of the role mappings: the reader refuses them.
        {"pools", {"ListIdentityPools", "reader error", "missingRequiredData"}},
        {"roles", {"GetIdentityPoolRoles", "reader error", "missingRequiredData"}},
    };
    shared::eachNamedSeedComesToWhatItWasWrittenFor(kSeeds, rows, responseOutcome);
}

TEST(ResponsesFuzzTarget, SeedsAndTheirMutationsFailOnlyWithTypedErrors) {
    shared::seedsAndTheirMutationsFailOnlyWithTypedErrors(kSeeds, responseOutcome);
}

} // namespace
