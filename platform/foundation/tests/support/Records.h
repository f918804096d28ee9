/*
 * Sample records for the coding tests. A record names its members once, in a fields() template
 * that passes them to a visitor, and the same listing serves encoding and decoding. Defaulted
 * equality lets a test compare a whole record after a round trip.
 */
#pragma once

#include "platform/foundation/Coding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Location {
    std::optional<std::string> bucket;
    std::optional<std::string> key;

    // Members are passed by reference so that a decoder can assign to them as well as an encoder
    // read them.
    template <class Fields> void fields(Fields &f) {
        f("bucket", bucket);
        f("key", key);
    }
    friend bool operator==(const Location &, const Location &) = default;
};

// A record in the shape of the portal's: optional members, a nested record, lists and a table.
struct Application {
    std::optional<std::string> name;
    std::optional<std::string> displayName;
    std::optional<bool> enabled;
    std::optional<std::int64_t> order;
    std::optional<double> rating;
    std::optional<Location> iconLocation;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::vector<Location>> mirrors;
    std::optional<std::map<std::string, std::string>> metadata;

    // A member added to the record must be listed here too, or it would be lost in a round trip
    // and the comparison would fail. The order matters as well: a test expects name to be the
    // first element written.
    template <class Fields> void fields(Fields &f) {
        f("name", name);
        f("displayName", displayName);
        f("enabled", enabled);
        f("order", order);
        f("rating", rating);
        f("iconLocation", iconLocation);
        f("tags", tags);
        f("mirrors", mirrors);
        f("metadata", metadata);
    }
    friend bool operator==(const Application &, const Application &) = default;
};

// A record with required members.
struct Feedback {
    std::string comment;
    std::int32_t rating = 0;
    std::vector<std::string> answers;

    template <class Fields> void fields(Fields &f) {
        f("comment", comment);
        f("rating", rating);
        f("answers", answers);
    }
    friend bool operator==(const Feedback &, const Feedback &) = default;
};

inline Application sampleApplication() {
    Application a;
    a.name = "notepad";
    // Holds characters that need escaping in markup, plus non-ASCII ones, so an encoder that skips
    // either shows up.
    a.displayName = "Note <pad> & \"friends\" — é";
    a.enabled = true;
    a.order = -42;
    a.rating = 4.25;
    a.iconLocation = Location{"icons", "notepad.png"};
    a.tags = std::vector<std::string>{"editor", "text"};
    // The first mirror has no key, which tests an absent optional inside a list element.
    a.mirrors = std::vector<Location>{Location{"a", std::nullopt}, Location{"b", "k"}};
    a.metadata = std::map<std::string, std::string>{{"owner", "ops"}, {"tier", "1"}};
    return a;
}

} // namespace testsupport
