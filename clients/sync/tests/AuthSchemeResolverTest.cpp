// The sync service's auth-scheme resolver as one table: the same SigV4 option whatever the operation's name, and the
// contexts and parameters it refuses.

#include "clients/sync/AuthSchemeResolver.h"

#include "clients/runners/testkit/AuthSchemeBodies.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::sync::authschemetest {
namespace {

namespace shared = clients::runners::testkit::authscheme;
using shared::kForeignParameters;
using shared::kMissingRegion;
using shared::kNoOperation;
using shared::Row;
using shared::sigv4;

// Builds the table that the single test hands to the shared check for this client's default
// resolver. A loop turns each operation name into a row that expects the same option for region
// r1, and hand-written edge rows are appended after it. The operation names are used both as row
// label and as context value, so a failing row names its operation.
std::vector<Row> rows() {
    const std::string operations[] = {"listRecords", "updateRecords", "deleteDataset", "bulkPublish", "anything"};
    std::vector<Row> rows;
    for (const std::string &name : operations) {
        rows.push_back({name, name, "r1", false, sigv4("r1")});
    }
    // The last row lacks both values yet expects the missing-operation result, so the operation
    // has to be looked at before the region. An empty region still yields an option.
    const Row edges[] = {
        {"no region, the operation named", "listRecords", std::nullopt, false, kMissingRegion},
        {"an empty region counts as present", "updateRecords", "", false, sigv4("")},
        {"parameters of another type", "listRecords", "r1", true, kForeignParameters},
        {"no operation in the context", std::nullopt, "r1", false, kNoOperation},
        {"no operation and no region", std::nullopt, std::nullopt, false, kNoOperation},
    };
    rows.insert(rows.end(), std::begin(edges), std::end(edges));
    return rows;
}

TEST(AuthSchemeResolver, Table) {
    const std::vector<Row> all = rows();
    shared::table<DefaultOstrelSyncAuthSchemeResolver>(all, "ostrel-sync");
}

} // namespace
} // namespace clients::sync::authschemetest
