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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("bucket", bucket);
        out.encode("key", key);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("bucket", bucket);
        in.decode("key", key);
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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("name", name);
        out.encode("displayName", displayName);
        out.encode("enabled", enabled);
        out.encode("order", order);
        out.encode("rating", rating);
        out.encode("iconLocation", iconLocation);
        out.encode("tags", tags);
        out.encode("mirrors", mirrors);
        out.encode("metadata", metadata);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("name", name);
        in.decode("displayName", displayName);
        in.decode("enabled", enabled);
        in.decode("order", order);
        in.decode("rating", rating);
        in.decode("iconLocation", iconLocation);
        in.decode("tags", tags);
        in.decode("mirrors", mirrors);
        in.decode("metadata", metadata);
    }
    friend bool operator==(const Application &, const Application &) = default;
};

// A record with required members.
struct Feedback {
    std::string comment;
    std::int32_t rating = 0;
    std::vector<std::string> answers;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("comment", comment);
        out.encode("rating", rating);
        out.encode("answers", answers);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("comment", comment);
        in.decode("rating", rating);
        in.decode("answers", answers);
    }
    friend bool operator==(const Feedback &, const Feedback &) = default;
};

inline Application sampleApplication() {
    Application a;
    a.name = "notepad";
    a.displayName = "Note <pad> & \"friends\" — é";
    a.enabled = true;
    a.order = -42;
    a.rating = 4.25;
    a.iconLocation = Location{"icons", "notepad.png"};
    a.tags = std::vector<std::string>{"editor", "text"};
    a.mirrors = std::vector<Location>{Location{"a", std::nullopt}, Location{"b", "k"}};
    a.metadata = std::map<std::string, std::string>{{"owner", "ops"}, {"tier", "1"}};
    return a;
}

} // namespace testsupport
