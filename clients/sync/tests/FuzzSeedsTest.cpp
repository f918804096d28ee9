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
        // A modeled code in the body, in the error-type header, and namespaced.
        {"device-code", {"RegisterDevice", "read", "modeled InvalidConfiguration"}},
        {"header-code", {"UpdateRecords", "read", "modeled ResourceConflict"}},
        {"namespaced", {"DescribeDataset", "read", "modeled InternalError"}},
        // Outputs that read; as error bodies they carry no code.
        {"empty", {"ListRecords", "read", "missingRequiredData"}},
        {"list-records", {"ListRecords", "read", "missingRequiredData"}},
        {"shared-types", {"DescribeIdentityPoolUsage", "read", "missingRequiredData"}},
        {"usage-and-publish", {"GetBulkPublishDetails", "read", "missingRequiredData"}},
        // A null record, a null in a map or list, a number where a text belongs: the reader refuses them.
        {"null-record", {"ListRecords", "reader error", "missingRequiredData"}},
        {"events-datasets", {"GetOstrelEvents", "reader error", "missingRequiredData"}},
        {"pool-configuration", {"GetIdentityPoolConfiguration", "reader error", "missingRequiredData"}},
    };
    shared::eachNamedSeedComesToWhatItWasWrittenFor(kSeeds, rows, responseOutcome);
}

TEST(ResponsesFuzzTarget, SeedsAndTheirMutationsFailOnlyWithTypedErrors) {
    shared::seedsAndTheirMutationsFailOnlyWithTypedErrors(kSeeds, responseOutcome);
}

} // namespace
