#pragma once

namespace clientruntime {

// The kinds of shape of the service model. Names that are C++ keywords carry a trailing underscore.
enum class ShapeType {
    blob,
    boolean,
    string,
    timestamp,
    byte,
    short_,
    integer,
    long_,
    float_,
    document,
    double_,
    bigDecimal,
    bigInteger,
    enum_,
    intEnum,
    list,
    set,
    map,
    structure,
    union_,
    member,
    service,
    resource,
    operation,
};

} // namespace clientruntime
