#pragma once

namespace clients::runners {

// How an operation is authenticated: signed with SigV4, or sent unsigned.
enum class OperationAuth { sigv4, none };

} // namespace clients::runners
