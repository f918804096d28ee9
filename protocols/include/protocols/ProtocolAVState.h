#pragma once

namespace protocols {

// The state of an audio or webcam device.
enum class ProtocolAVState { unavailable = 0, available = 1, active = 2, busy = 3 };

} // namespace protocols
