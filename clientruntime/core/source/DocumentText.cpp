/*
 * Turns a shape type or a floating value into the pieces that document descriptions and overflow
 * messages are put together from. The two name lookups return views of string literals, so their
 * results need no owner and stay valid for the whole run. The numeric documents join documentName
 * with a number for a description, and kindWord with a number and a target for an overflow
 * message.
 */
#include "DocumentText.h"

#include "NumberText.h"

#include "platform/foundation/DecimalText.h"

namespace clientruntime::detail {

std::string_view documentName(ShapeType type) {
    switch (type) {
        case ShapeType::blob:
            return "BlobDocument";
        case ShapeType::boolean:
            return "BooleanDocument";
        case ShapeType::string:
            return "StringDocument";
        case ShapeType::timestamp:
            return "TimestampDocument";
        case ShapeType::byte:
            return "ByteDocument";
        case ShapeType::short_:
            return "ShortDocument";
        case ShapeType::integer:
            return "IntegerDocument";
        case ShapeType::long_:
            return "LongDocument";
        case ShapeType::float_:
            return "FloatDocument";
        case ShapeType::double_:
            return "DoubleDocument";
        case ShapeType::bigDecimal:
            return "BigDecimalDocument";
        case ShapeType::bigInteger:
            return "BigIntegerDocument";
        case ShapeType::list:
            return "ListDocument";
        case ShapeType::map:
            return "StringMapDocument";
        // The null document carries the structure type, so this case names that document and not a
        // structure.
        case ShapeType::structure:
            return "NullDocument";
        default:
            return "Document";
    }
}

std::string_view kindWord(ShapeType type) {
    switch (type) {
        case ShapeType::byte:
            return "Byte ";
        case ShapeType::short_:
            return "Short ";
        case ShapeType::integer:
            return "Int ";
        case ShapeType::long_:
            return "Long ";
        case ShapeType::bigInteger:
            return "BigInteger ";
        case ShapeType::float_:
            return "Float ";
        case ShapeType::double_:
            return "Double ";
        case ShapeType::bigDecimal:
            return "BigDecimal ";
        default:
            // Each word above ends in its own space, so callers put the number straight after it;
            // an empty word leaves no stray space.
            return "";
    }
}

std::string floatingText(double value, bool single) {
    // Narrowing first gives the shortest digits of a float: 0.1f kept as a double would be written
    // 0.10000000149011612.
    return platform::foundation::withFraction(single ? shortestText(static_cast<float>(value)) : shortestText(value));
}

} // namespace clientruntime::detail
