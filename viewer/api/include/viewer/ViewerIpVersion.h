#pragma once

namespace viewer {

enum class ViewerIpVersion { Ipv4, Ipv6 };

} // namespace viewer
