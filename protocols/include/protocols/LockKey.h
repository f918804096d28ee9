#pragma once

namespace protocols {

enum class LockKey { CapsLock, NumLock, ScrollLock, Kana };

} // namespace protocols
