#pragma once

namespace viewer {

// How a session's connection reaches its endpoint: directly, through the system's proxy settings, or through the
// HTTP proxy of ViewerProxy's host and port. The viewer maps them to NoProxy, System and Custom.
enum class ViewerProxyType { none, system, http };

} // namespace viewer
