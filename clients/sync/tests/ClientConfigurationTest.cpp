// The sync client and its configuration: the bodies every generated client shares, over this client's types
// and texts.

#include "clients/sync/OstrelSyncClient.h"
#include "clients/sync/Plugins.h"

#include "support/ClientTraits.h"

#include "clients/runners/testkit/ClientConfigurationBodies.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

namespace clients::sync::configurationtest {
namespace {

struct Traits : testing::ClientTraits {
    static constexpr std::string_view endpointInEuWest3 = "https://ostrel-sync.eu-west-3.tazucloud.com";
    static constexpr std::string_view emptyInputBody = "";

    static void callOnce(const Client &client) {
        const ListRecordsInput list{.datasetName = "d", .identityId = "i", .identityPoolId = "p"};
        (void)platform::async::syncWait(client.listRecords(list));
    }
};

QUORVEL_CLIENT_CONFIGURATION_TESTS(Traits)

} // namespace
} // namespace clients::sync::configurationtest
