#pragma once

namespace protocols {

enum class ProtocolFileState { started, inProgress, completed, failed };

} // namespace protocols
