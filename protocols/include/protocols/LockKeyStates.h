#pragma once

namespace protocols {

// The four lock keys of one side, all off by default.
struct LockKeyStates {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    bool kana = false;

    friend bool operator==(const LockKeyStates &, const LockKeyStates &) = default;
};

} // namespace protocols
