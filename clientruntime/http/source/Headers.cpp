#include "clientruntime/Headers.h"

#include "clientruntime/LogMasking.h"

#include "HeaderNames.h"

#include "platform/core/HashCombine.h"

#include <algorithm>

namespace clientruntime {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

std::vector<Header>::iterator firstMatch(std::vector<Header> &headers, std::string_view name) {
    const detail::HeaderNameMatcher matcher(name);
    return std::find_if(headers.begin(), headers.end(), [&](const Header &h) { return matcher.matches(h.name); });
}

// The entries sorted by name, entries of one name in their order: what equality and hashing compare.
std::vector<Header> sortedByName(std::vector<Header> headers) {
    std::stable_sort(headers.begin(), headers.end(), [](const Header &a, const Header &b) { return a.name < b.name; });
    return headers;
}

} // namespace

Headers::Headers() : lock_(std::make_shared<std::recursive_mutex>()) {}

Headers::Headers(const std::map<std::string, std::string> &headers) : Headers() {
    for (const auto &[name, value] : headers) {
        add(name, value);
    }
}

Headers::Headers(const std::map<std::string, std::vector<std::string>> &headers) : Headers() {
    for (const auto &[name, values] : headers) {
        add(name, values);
    }
}

Headers::Headers(const Headers &other) : lock_(other.lock_) {
    Guard guard(*lock_);
    headers_ = other.headers_;
}

Headers &Headers::operator=(const Headers &other) {
    if (this != &other) {
        std::shared_ptr<std::recursive_mutex> lock = other.lock_;
        std::vector<Header> entries;
        {
            Guard guard(*lock);
            entries = other.headers_;
        }
        lock_ = std::move(lock);
        headers_ = std::move(entries);
    }
    return *this;
}

// The source keeps its lock, so that it stays usable.
Headers::Headers(Headers &&other) noexcept : lock_(other.lock_) {
    Guard guard(*lock_);
    headers_ = std::move(other.headers_);
    other.headers_.clear();
}

Headers &Headers::operator=(Headers &&other) noexcept {
    if (this != &other) {
        std::shared_ptr<std::recursive_mutex> lock = other.lock_;
        std::vector<Header> entries;
        {
            Guard guard(*lock);
            entries = std::move(other.headers_);
            other.headers_.clear();
        }
        lock_ = std::move(lock);
        headers_ = std::move(entries);
    }
    return *this;
}

void Headers::add(Header header) {
    Guard guard(*lock_);
    auto match = firstMatch(headers_, header.name);
    if (match == headers_.end()) {
        headers_.push_back(std::move(header));
        return;
    }
    match->value.insert(
        match->value.end(), std::make_move_iterator(header.value.begin()), std::make_move_iterator(header.value.end()));
}

void Headers::add(std::string name, std::string value) {
    add(Header(std::move(name), std::move(value)));
}

void Headers::add(std::string name, std::vector<std::string> values) {
    add(Header(std::move(name), std::move(values)));
}

void Headers::addAll(const Headers &headers) {
    // Copied first under the other list's lock alone: the two locks are never held together.
    const std::vector<Header> entries = headers.headers();
    Guard guard(*lock_);
    headers_.insert(headers_.end(), entries.begin(), entries.end());
}

void Headers::update(Header header) {
    Guard guard(*lock_);
    auto match = firstMatch(headers_, header.name);
    if (match == headers_.end()) {
        headers_.push_back(std::move(header));
    } else {
        *match = std::move(header);
    }
}

void Headers::update(std::string name, std::string value) {
    update(Header(std::move(name), std::move(value)));
}

void Headers::update(std::string name, std::vector<std::string> values) {
    update(Header(std::move(name), std::move(values)));
}

void Headers::remove(std::string_view name) {
    Guard guard(*lock_);
    auto match = firstMatch(headers_, name);
    if (match != headers_.end()) {
        headers_.erase(match);
    }
}

std::optional<std::vector<std::string>> Headers::values(std::string_view name) const {
    const detail::HeaderNameMatcher matcher(name);
    Guard guard(*lock_);
    std::optional<std::vector<std::string>> found;
    for (const Header &header : headers_) {
        if (matcher.matches(header.name)) {
            if (!found) {
                found.emplace();
            }
            found->insert(found->end(), header.value.begin(), header.value.end());
        }
    }
    return found;
}

std::optional<std::string> Headers::value(std::string_view name) const {
    const detail::HeaderNameMatcher matcher(name);
    Guard guard(*lock_);
    bool found = false;
    bool first = true;
    std::string joined;
    for (const Header &header : headers_) {
        if (!matcher.matches(header.name)) {
            continue;
        }
        found = true;
        for (const std::string &value : header.value) {
            if (!first) {
                joined += ',';
            }
            joined += value;
            first = false;
        }
    }
    return found ? std::optional<std::string>(std::move(joined)) : std::nullopt;
}

bool Headers::exists(std::string_view name) const {
    const detail::HeaderNameMatcher matcher(name);
    Guard guard(*lock_);
    return std::any_of(headers_.begin(), headers_.end(), [&](const Header &h) { return matcher.matches(h.name); });
}

bool Headers::isEmpty() const {
    Guard guard(*lock_);
    return headers_.empty();
}

std::size_t Headers::count() const {
    Guard guard(*lock_);
    return headers_.size();
}

std::vector<Header> Headers::headers() const {
    Guard guard(*lock_);
    return headers_;
}

void Headers::setHeaders(std::vector<Header> headers) {
    Guard guard(*lock_);
    headers_ = std::move(headers);
}

std::vector<Header> Headers::takeHeaders() {
    Guard guard(*lock_);
    std::vector<Header> entries = std::move(headers_);
    headers_.clear();
    return entries;
}

std::map<std::string, std::vector<std::string>> Headers::dictionary() const {
    Guard guard(*lock_);
    std::map<std::string, std::vector<std::string>> map;
    for (const Header &header : headers_) {
        std::vector<std::string> &values = map[header.name];
        values.insert(values.end(), header.value.begin(), header.value.end());
    }
    return map;
}

std::string Headers::debugDescription() const {
    std::string text;
    for (const auto &[name, values] : dictionary()) {
        if (!text.empty()) {
            text += ", \n";
        }
        text += name;
        text += ": ";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                text += ", ";
            }
            text += loggedHeaderValue(name, values[i]);
        }
    }
    return text;
}

bool operator==(const Headers &a, const Headers &b) {
    // Each list's entries copied under its own lock alone.
    const std::vector<Header> first = sortedByName(a.headers());
    const std::vector<Header> second = sortedByName(b.headers());
    return first == second;
}

} // namespace clientruntime

std::size_t std::hash<clientruntime::Headers>::operator()(const clientruntime::Headers &headers) const noexcept {
    const std::vector<clientruntime::Header> entries = clientruntime::sortedByName(headers.headers());
    std::size_t seed = entries.size();
    for (const clientruntime::Header &header : entries) {
        platform::core::hashCombine(seed, std::hash<clientruntime::Header>{}(header));
    }
    return seed;
}
