#include "runtimekit/HostResolver.h"

#include "runtimekit/Box.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/EventLoopGroup.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/async/Continuation.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/io/host_resolver.h>

namespace runtimekit {

using platform::async::Continuation;
using platform::async::Task;

namespace {

using Addresses = std::vector<HostAddress>;
using PurgeBox = Box<Continuation<void>>;

void onResolved(
    tazu_host_resolver *, const tazu_string *, int errorCode, const tazu_array_list *hostAddresses, void *userData) {
    platform::core::guardCallback("HostResolver::onResolved", [&] {
        ContinuationCore<Addresses>::takeRetained(userData)->complete(errorCode, [hostAddresses] {
            Addresses addresses;
            if (hostAddresses == nullptr || hostAddresses->length == 0) {
                return addresses;
            }
            const auto *raw = static_cast<const tazu_host_address *>(hostAddresses->data);
            addresses.reserve(hostAddresses->length);
            for (std::size_t i = 0; i < hostAddresses->length; ++i) {
                addresses.push_back(HostAddress::fromC(raw[i]));
            }
            return addresses;
        });
    });
}

void onPurged(void *userData) {
    platform::core::guardCallback(
        "HostResolver::onPurged", [userData] { PurgeBox::takeRetained(userData)->contents.resume(); });
}

// Suspends until |start| (given the user data of a retained box) has been answered through onPurged; a purge the C
// resolver refuses at once ends at once, without an error.
template <typename Start> Task<void> purge(Start start) {
    co_await platform::async::withContinuation<void>([&](Continuation<void> continuation) {
        auto box = std::make_shared<PurgeBox>(std::move(continuation));
        void *userData = box->passRetained();
        if (start(userData) != 0) {
            PurgeBox::takeRetained(userData)->contents.resume();
        }
    });
}

} // namespace

HostAddress HostAddress::fromC(const tazu_host_address &raw) {
    HostAddress address;
    address.addressType = raw.record_type == TAZU_ADDRESS_RECORD_TYPE_AAAA ? HostAddressType::AAAA : HostAddressType::A;
    address.address = stringFromTazuString(raw.address);
    address.hostName = stringFromTazuString(raw.host);
    address.expiry = raw.expiry;
    address.useCount = raw.use_count;
    address.connectionFailureCount = raw.connection_failure_count;
    address.weight = raw.weight;
    return address;
}

std::shared_ptr<HostResolver> HostResolver::makeDefault(
    const EventLoopGroup &eventLoopGroup,
    std::size_t maxHosts,
    std::size_t maxTTL,
    std::function<void()> shutdownCallback) {
    auto core = ShutdownCallbackCore::make(std::move(shutdownCallback));
    tazu_shutdown_callback_options shutdownOptions = core->retainedShutdownOptions();
    tazu_host_resolver_default_options options{};
    options.max_entries = maxHosts;
    options.el_group = eventLoopGroup.rawValue();
    options.shutdown_options = &shutdownOptions;
    tazu_host_resolver *raw = tazu_host_resolver_new_default(processAllocator(), &options);
    if (raw == nullptr) {
        ShutdownCallbackCore::throwAfterFailedConstruction(shutdownOptions.shutdown_callback_user_data);
    }
    return std::make_shared<HostResolver>(Passkey{}, raw, maxTTL);
}

HostResolver::~HostResolver() {
    tazu_host_resolver_release(rawValue_);
}

tazu_host_resolution_config HostResolver::resolutionConfig() const {
    tazu_host_resolution_config config{};
    config.impl = tazu_default_dns_resolve;
    config.max_ttl = maxTTL_;
    return config;
}

Task<Addresses> HostResolver::resolveAddress(HostResolverArguments args) {
    TAZUString host(args.hostName);
    tazu_host_resolution_config config = resolutionConfig();
    co_return co_await awaitCCompletion<Addresses>([&](void *userData) {
        return tazu_host_resolver_resolve_host(rawValue_, host.rawValue(), onResolved, &config, userData);
    });
}

void HostResolver::reportFailureOnAddress(const HostAddress &address) {
    address.withCStruct([this](const tazu_host_address &raw) {
        (void)tazu_host_resolver_record_connection_failure(rawValue_, &raw);
        return 0;
    });
}

Task<void> HostResolver::purgeCache(HostResolverArguments args) {
    // The name lives in this frame until the purge has answered.
    TAZUString host(args.hostName);
    co_await purge([&](void *userData) {
        tazu_host_resolver_purge_host_options options{};
        options.host = host.rawValue();
        options.on_host_purge_complete_callback = onPurged;
        options.user_data = userData;
        return tazu_host_resolver_purge_host_cache(rawValue_, &options);
    });
}

Task<void> HostResolver::purgeCache() {
    co_await purge(
        [this](void *userData) { return tazu_host_resolver_purge_cache_with_callback(rawValue_, onPurged, userData); });
}

} // namespace runtimekit
