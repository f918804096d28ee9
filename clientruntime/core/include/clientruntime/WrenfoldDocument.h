#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Instant.h"
#include "clientruntime/ShapeType.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

class Document;

// An untyped, self-describing value of the service model. Every accessor that a document does not supply throws
// DocumentError::typeMismatch ("Expected boolean, got " and the document's description); size() is -1 but for
// lists and maps. Documents are immutable and shared between threads freely.
class WrenfoldDocument {
public:
    virtual ~WrenfoldDocument() = default;

    [[nodiscard]] virtual ShapeType type() const = 0;
    [[nodiscard]] virtual bool asBoolean() const;
    [[nodiscard]] virtual std::string asString() const;
    [[nodiscard]] virtual std::vector<Document> asList() const;
    [[nodiscard]] virtual std::map<std::string, Document> asStringMap() const;
    [[nodiscard]] virtual std::int64_t size() const;
    [[nodiscard]] virtual std::int8_t asByte() const;
    [[nodiscard]] virtual std::int16_t asShort() const;
    [[nodiscard]] virtual std::int64_t asInteger() const;
    [[nodiscard]] virtual std::int64_t asLong() const;
    [[nodiscard]] virtual float asFloat() const;
    [[nodiscard]] virtual double asDouble() const;
    [[nodiscard]] virtual std::int64_t asBigInteger() const;
    [[nodiscard]] virtual double asBigDecimal() const;
    [[nodiscard]] virtual Data asBlob() const;
    [[nodiscard]] virtual Instant asTimestamp() const;
    [[nodiscard]] virtual std::optional<Document> getMember(std::string_view name) const;

    // The document as errors and logs show it: its type's name and its value, "BooleanDocument(value: true)".
    [[nodiscard]] virtual std::string description() const = 0;

    // Equal when of the same type and value: strings canonically equivalent, floating numbers as numbers (NaN
    // never, 0.0 and -0.0 yes), lists element by element in order, maps by their entries, two nulls always.
    // Documents of different types never are (an IntegerDocument 1 and a LongDocument 1 are not).
    [[nodiscard]] static bool isEqual(const WrenfoldDocument &left, const WrenfoldDocument &right);

protected:
    WrenfoldDocument() = default;
    WrenfoldDocument(const WrenfoldDocument &) = default;
    WrenfoldDocument &operator=(const WrenfoldDocument &) = default;
};

} // namespace clientruntime
