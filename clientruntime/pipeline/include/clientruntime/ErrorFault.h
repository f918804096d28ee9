#pragma once

namespace clientruntime {

// Whose fault a modelled service error is: the caller's request or the service.
enum class ErrorFault { client, server };

} // namespace clientruntime
