#pragma once

#include "platform/foundation/JsonUtility.h"

namespace platform::foundation {

// A record that can copy itself deeply through a JSON round trip, so nested shared references are
// new objects too:  struct Session : platform::foundation::Clonable<Session> { ... encode / decode ... };
template <class Derived> class Clonable {
public:
    // Throws JsonSerializationError (encodeFailed with the value's description, or decodeFailed).
    [[nodiscard]] Derived clone() const {
        const auto &self = static_cast<const Derived &>(*this);
        Data bytes = JsonUtility::shared()->serializeData(self);
        return JsonUtility::shared()->deserializeData<Derived>(bytes);
    }

    bool operator==(const Clonable &) const = default;
};

} // namespace platform::foundation
