// The default resolver over names that resolve without leaving the machine (the hosts file, or numeric), its
// errors, a reported failure and its two purges.
#include "support/NetworkTestSupport.h"

#include <tazu/io/io.h>

#include <algorithm>

namespace runtimekit {
namespace {

using testsupport::await;

class HostResolution : public testsupport::Network {
protected:
    // The good records of |host| in the C cache.
    std::size_t cachedAddresses(const std::string &host) {
        TAZUString name(host);
        return tazu_host_resolver_get_host_address_count(
            resolver->rawValue(),
            name.rawValue(),
            TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A | TAZU_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA);
    }
};

bool holds(const std::vector<HostAddress> &addresses, const std::string &address, HostAddressType type) {
    return std::any_of(addresses.begin(), addresses.end(), [&](const HostAddress &a) {
        return a.address == address && a.addressType == type;
    });
}

TEST_F(HostResolution, LoopbackNamesResolveToTheirAddressesWhateverTheService) {
    struct Case {
        const char *name;
        const char *address;
        HostAddressType type;
    };
    const Case kCases[] = {
        {"localhost", "127.0.0.1", HostAddressType::A},
        {"127.0.0.1", "127.0.0.1", HostAddressType::A},
        {"::1", "::1", HostAddressType::AAAA},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<HostAddress> addresses = await(resolver->resolveAddress({c.name}));
        EXPECT_TRUE(holds(addresses, c.address, c.type));
        for (const HostAddress &address : addresses) {
            EXPECT_EQ(address.hostName, c.name);
            EXPECT_FALSE(address.service);
        }
        std::vector<HostAddress> withService = await(resolver->resolveAddress({c.name, "https"}));
        EXPECT_TRUE(holds(withService, c.address, c.type));
    }
}

TEST_F(HostResolution, TheEmptyNameFailsWithTheResolversError) {
    EXPECT_EQ(testsupport::errorCodeOf(resolver->resolveAddress({""})), TAZU_IO_DNS_INVALID_NAME);
}

TEST_F(HostResolution, AReportedFailureRanksTheAddressDown) {
    std::vector<HostAddress> addresses = await(resolver->resolveAddress({"127.0.0.1"}));
    ASSERT_EQ(addresses.size(), 1u);
    ASSERT_EQ(cachedAddresses("127.0.0.1"), 1u);
    resolver->reportFailureOnAddress(addresses[0]);
    EXPECT_EQ(cachedAddresses("127.0.0.1"), 0u);
    // The address still comes back: a failed one is better than none.
    EXPECT_TRUE(holds(await(resolver->resolveAddress({"127.0.0.1"})), "127.0.0.1", HostAddressType::A));
}

TEST_F(HostResolution, PurgesEmptyTheCacheOfOneHostOrOfAll) {
    (void)await(resolver->resolveAddress({"127.0.0.1"}));
    (void)await(resolver->resolveAddress({"::1"}));
    ASSERT_EQ(cachedAddresses("127.0.0.1"), 1u);

    await(resolver->purgeCache(HostResolverArguments{"127.0.0.1"}));
    EXPECT_EQ(cachedAddresses("127.0.0.1"), 0u);
    EXPECT_EQ(cachedAddresses("::1"), 1u);

    // A name never resolved has nothing to purge, and the purge still completes.
    await(resolver->purgeCache(HostResolverArguments{"never-resolved.localhost"}));

    await(resolver->purgeCache());
    EXPECT_EQ(cachedAddresses("::1"), 0u);
}

} // namespace
} // namespace runtimekit
