#pragma once

#include <string_view>

namespace services {

// The texts of the dimension names and of two dimension values.
class MetricDimensions {
public:
    MetricDimensions() = delete;

    static constexpr std::string_view ClientIdDimensionName = "CID";
    static constexpr std::string_view ClientTypeDimensionName = "ClientType";
    static constexpr std::string_view OsVersionDimensionName = "OsVersion";
    static constexpr std::string_view ClientVersionDimensionName = "ClientVersion";
    static constexpr std::string_view NewClientVersionDimensionName = "NewClientVersion";
    static constexpr std::string_view StorageTypeDimensionName = "StorageType";
    static constexpr std::string_view RegionDimensionName = "Region";
    static constexpr std::string_view Windows = "Windows";
    static constexpr std::string_view macOS = "macOS";
    static constexpr std::string_view ClientModeDimensionName = "ClientMode";
    static constexpr std::string_view ClientTransportTypeDimension = "TransportType";
    static constexpr std::string_view TazuAccountId = "TazuAccountId";
};

} // namespace services
