#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <concepts>

namespace services {

// An answer without content: encodes to {} and decodes from any JSON value; its text form is "{}".
//   struct EmptyResponseModel : ContentlessAnswer<EmptyResponseModel> {};
template <class Derived> struct ContentlessAnswer : DescribedRecord<Derived> {};

} // namespace services

namespace platform::foundation {

template <class T>
requires std::derived_from<T, services::ContentlessAnswer<T>>
struct CodingTraits<T> {
    static Value encode(const T &) { return Value::emptyObject(); }
    static T decode(const Value &, const DecodingContext &) { return {}; }
};

} // namespace platform::foundation
