#pragma once

#include "common/SerializationError.h"

namespace common {

// A failed JSON encoding or decoding of a record.
using JsonSerializationError = SerializationError<RecordFormat::json>;

} // namespace common
