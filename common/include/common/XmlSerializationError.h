#pragma once

#include "common/SerializationError.h"

namespace common {

// A failed XML encoding or decoding of a record.
using XmlSerializationError = SerializationError<RecordFormat::xml>;

} // namespace common
