#pragma once

#include "runtimekit/Allocator.h"
#include "runtimekit/TAZUString.h"

#include <tazu/io/host_resolver.h>

#include <cstdint>
#include <optional>
#include <string>

namespace runtimekit {

// The kind of a resolved address, with the C record type as its position.
enum class HostAddressType : std::uint32_t { A = 0, AAAA = 1 };

// One resolved address of a host name, as the C resolver keeps it.
struct HostAddress {
    using RawType = tazu_host_address;

    HostAddressType addressType = HostAddressType::A;
    std::string address; // the textual IP address
    std::string hostName;
    std::optional<std::string> service = std::nullopt; // not used by the resolver
    std::uint64_t expiry = 0;
    std::size_t useCount = 0;
    std::size_t connectionFailureCount = 0;
    std::uint8_t weight = 0;

    // A copy of a C record.
    [[nodiscard]] static HostAddress fromC(const tazu_host_address &raw);

    // The C record over new C strings of |address| and |hostName|, destroyed when |body| returns.
    template <typename Body> auto withCStruct(Body &&body) const {
        TAZUString addressString(address);
        TAZUString hostString(hostName);
        tazu_host_address raw{};
        raw.allocator = processAllocator();
        raw.host = hostString.rawValue();
        raw.address = addressString.rawValue();
        raw.record_type = static_cast<tazu_address_record_type>(addressType);
        raw.expiry = expiry;
        raw.use_count = useCount;
        raw.connection_failure_count = connectionFailureCount;
        raw.weight = weight;
        return body(static_cast<const tazu_host_address &>(raw));
    }

    friend bool operator==(const HostAddress &, const HostAddress &) = default;
};

} // namespace runtimekit
