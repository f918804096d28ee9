#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace clientruntime {

// One header of a list: its name in the letter case it was given and its values in the order they were added.
struct Header {
    Header(std::string name, std::vector<std::string> values) : name(std::move(name)), value(std::move(values)) {}
    // The value moves in: a braced list would copy it out of its const elements.
    Header(std::string name, std::string value) : name(std::move(name)) { this->value.push_back(std::move(value)); }

    std::string name;
    std::vector<std::string> value;

    // Equal names (letter case counts) and the same values in any order.
    friend bool operator==(const Header &a, const Header &b);
    // By name alone, byte by byte (capitals before small letters); equal names compare as equal.
    friend bool operator<(const Header &a, const Header &b) { return a.name < b.name; }
    friend bool operator>(const Header &a, const Header &b) { return b.name < a.name; }
    friend bool operator<=(const Header &a, const Header &b) { return !(b.name < a.name); }
    friend bool operator>=(const Header &a, const Header &b) { return !(a.name < b.name); }
};

} // namespace clientruntime

// The name, then the number of values and each of them in sorted order: equal headers hash equally.
template <> struct std::hash<clientruntime::Header> {
    std::size_t operator()(const clientruntime::Header &header) const noexcept;
};
