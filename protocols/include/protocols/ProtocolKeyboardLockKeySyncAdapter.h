#pragma once

#include "protocols/LockKeyStates.h"

#include <functional>

namespace protocols {

class ProtocolKeyboardLockKeySyncAdapter {
public:
    using UpdateLockKeyStatesAction = std::function<void(const LockKeyStates &)>;

    virtual ~ProtocolKeyboardLockKeySyncAdapter() = default;

    // Brings the remote lock keys in step with the local ones.
    virtual void syncLockKeys(const LockKeyStates &newLockKeyStates, const LockKeyStates &existingLockKeyStates) = 0;
    // The action the adapter calls, from its own thread, with the remote side's lock states; replaces the earlier one.
    virtual void setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction action) = 0;
};

} // namespace protocols
