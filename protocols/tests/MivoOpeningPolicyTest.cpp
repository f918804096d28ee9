#include "protocols/MivoOpeningPolicy.h"

#include "protocols/MivoProtocolConfiguration.h"

#include <gtest/gtest.h>

#include <vector>

namespace protocols {
namespace {

using T = ProtocolTransportType;

MivoProtocolConfiguration
config(ProtocolTransportSelection selection, std::vector<ProtocolConnectionEndpoint> extended) {
    return MivoProtocolConfiguration(
        "quorvel-client",
        "instance.example",
        4433,
        "/mivo",
        8443,
        selection,
        std::nullopt,
        false,
        false,
        "session-1",
        "token-1",
        "extension-1",
        false,
        std::move(extended),
        {},
        ProtocolProxyType::NoProxy,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt);
}

std::vector<T> transports(const std::vector<ProtocolConnectionEndpoint> &endpoints) {
    std::vector<T> out;
    for (const auto &endpoint : endpoints) {
        out.push_back(endpoint.transport);
    }
    return out;
}

TEST(MivoOpeningPolicy, BuildsTheHostsEndpointsAsTheTransportSelectionAllows) {
    struct Case {
        const char *name;
        ProtocolTransportSelection selection;
        std::vector<T> want;
    };
    const Case kCases[] = {
        {"auto: QUIC, then WebSocket", ProtocolTransportSelection::AUTO, {T::Quic, T::WebSocket}},
        {"UDP: QUIC alone", ProtocolTransportSelection::UDP, {T::Quic}},
        {"TCP: WebSocket alone", ProtocolTransportSelection::TCP, {T::WebSocket}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        MivoOpeningPolicy policy;
        const auto endpoints = policy.planEndpoints(config(c.selection, {}));
        EXPECT_EQ(transports(endpoints), c.want);
        for (const auto &endpoint : endpoints) {
            EXPECT_EQ(
                endpoint,
                (ProtocolConnectionEndpoint{
                    endpoint.transport,
                    false,
                    "instance.example",
                    4433,
                    "/mivo",
                    8443,
                    "session-1",
                    "token-1",
                    ProtocolIpVersion::Ipv4,
                    "extension-1"}));
        }
        EXPECT_EQ(policy.maxUnSuccessfulConnections(), 2);
    }
}

TEST(MivoOpeningPolicy, TriesExtendedEndpointsAsGivenEachConnectOnce) {
    const std::vector<ProtocolConnectionEndpoint> extended = {
        {T::WebSocket, true, "gateway.example", 1, "/a", 2, "s", "t", ProtocolIpVersion::Ipv4, "x"},
        {T::Quic, false, "other.example", 3, "/b", 4, "s", "t", ProtocolIpVersion::Ipv6, ""},
    };
    MivoOpeningPolicy policy;
    EXPECT_EQ(policy.planEndpoints(config(ProtocolTransportSelection::UDP, extended)), extended);
    EXPECT_EQ(policy.maxUnSuccessfulConnections(), 1);
    policy.reset();
    EXPECT_FALSE(policy.connectFailed());
}

TEST(MivoOpeningPolicy, RetriesUnderTheLimitCountsAcrossEndpointsAndFallsBack) {
    MivoOpeningPolicy policy;
    (void)policy.planEndpoints(config(ProtocolTransportSelection::AUTO, {}));
    policy.reset();
    EXPECT_TRUE(policy.connectFailed()) << "the first failure of QUIC is tried again";
    EXPECT_FALSE(policy.connectFailed()) << "the second is not";
    EXPECT_FALSE(policy.isFallbackConnection());
    policy.endpointFailed();
    EXPECT_TRUE(policy.isFallbackConnection());
    EXPECT_EQ(policy.retriesBeforeFallback(), 1);
    EXPECT_FALSE(policy.connectFailed()) << "the failed attempts of one opening count across its endpoints";
    EXPECT_EQ(policy.unSuccessfulConnections(), 3);

    policy.reset();
    EXPECT_EQ(policy.unSuccessfulConnections(), 0);
    EXPECT_FALSE(policy.isFallbackConnection());
    EXPECT_EQ(policy.retriesBeforeFallback(), 0);
    EXPECT_EQ(policy.maxUnSuccessfulConnections(), 2) << "a new opening keeps the limit";
}

} // namespace
} // namespace protocols
