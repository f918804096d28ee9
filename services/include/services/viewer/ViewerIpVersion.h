#pragma once

namespace services {

enum class ViewerIpVersion { Ipv4, Ipv6 };

} // namespace services
