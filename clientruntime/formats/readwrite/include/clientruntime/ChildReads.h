#pragma once

#include "clientruntime/ReaderError.h"
#include "clientruntime/WrenfoldReader.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace clientruntime::detail {

// For the formats with native maps (JSON, CBOR): what |closure| reads from each of |children|, under the key
// |keyOf| gives the child, a later child of a key replacing an earlier one. A child that is null and reads as
// requiredValueNotPresent is left out; requiredValueNotPresent from any other child, and every other error, fails
// the whole read.
template <typename R, typename F, typename KeyOf>
std::map<std::string, ReadingResult<F, R>>
mapOfChildren(const std::vector<std::shared_ptr<R>> &children, F &closure, KeyOf keyOf) {
    std::map<std::string, ReadingResult<F, R>> map;
    for (const std::shared_ptr<R> &child : children) {
        try {
            map.insert_or_assign(keyOf(*child), std::invoke(closure, std::as_const(*child)));
        } catch (const ReaderError &error) {
            if (error.errorCase() != ReaderError::Case::requiredValueNotPresent) {
                throw;
            }
            if (child->readNullIfPresent() != true) {
                throw ReaderError::requiredValueNotPresent();
            }
        }
    }
    return map;
}

// What |closure| reads from each of |children| (pointers to readers of type R), in order; the first error fails
// the whole read.
template <typename R, typename F, typename Children>
std::vector<ReadingResult<F, R>> listOfChildren(const Children &children, F &closure) {
    std::vector<ReadingResult<F, R>> list;
    list.reserve(children.size());
    for (const auto &child : children) {
        list.push_back(std::invoke(closure, std::as_const(*child)));
    }
    return list;
}

} // namespace clientruntime::detail
