#pragma once

namespace protocols {

// The kind of an entry of the viewer's notification list.
enum class NotificationJobType { FileJob = 0, PrintJob = 1, InfoJob = 2 };

} // namespace protocols
