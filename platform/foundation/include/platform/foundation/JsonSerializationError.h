#pragma once

#include "platform/foundation/SerializationError.h"

namespace platform::foundation {

// A failed JSON encoding or decoding of a record.
using JsonSerializationError = SerializationError<RecordFormat::json>;

} // namespace platform::foundation
